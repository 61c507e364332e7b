// Asks whoever hosts the import dialog (the sidebar) to open it on a given tab. The host cancels the
// event to say it took it; otherwise the caller falls back to a hint.

export const OPEN_IMPORT_EVENT = 'korvanex:open-import';

/** The import dialog's tabs. */
export type ImportTab = 'collection' | 'environment' | 'folder';

export function requestImportDialog(tab: ImportTab): boolean {
  const event = new CustomEvent<{ tab: ImportTab }>(OPEN_IMPORT_EVENT, { detail: { tab }, cancelable: true });
  return !window.dispatchEvent(event);
}
