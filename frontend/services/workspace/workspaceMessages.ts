// Texts the workspace services show, in a module of their own so that what shows them can do so
// without loading the folder reader and writer.

export const FOLDER_CHANGED_MESSAGE =
  'The workspace folder changed on disk while changes were unsaved. Sync from the folder or save to overwrite it.';
