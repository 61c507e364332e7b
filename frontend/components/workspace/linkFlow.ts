// The steps of linking a workspace folder, shared by the status widget and the settings dialog.

import type { LinkResult } from '../../services/workspace/workspaceSync';

export const WORKSPACE_FOLDER_PICKER_TITLE = 'Select Workspace Folder';
export const NEW_WORKSPACE_NAME = 'korvanex-workspace';

export type Toast = { kind: 'success' | 'error'; text: string } | null;

export type LinkFn = (folder: string, options?: { initializeIfEmpty?: boolean; workspaceName?: string }) => Promise<LinkResult>;

/** Links the picked folder; answers the toast, or that the folder needs initialisation. */
export async function linkPickedFolder(link: LinkFn, folder: string): Promise<{ toast: Toast; needsInitialization: boolean }> {
  const result = await link(folder);
  if (result.success) return { toast: { kind: 'success', text: 'Linked to workspace successfully' }, needsInitialization: false };
  if (result.needsInitialization) return { toast: null, needsInitialization: true };
  return { toast: { kind: 'error', text: result.error || 'Failed to link workspace' }, needsInitialization: false };
}

/** Writes a new workspace into the folder and links it. */
export async function createWorkspaceIn(link: LinkFn, folder: string): Promise<Toast> {
  const result = await link(folder, { initializeIfEmpty: true, workspaceName: NEW_WORKSPACE_NAME });
  return result.success
    ? { kind: 'success', text: 'Workspace created and linked successfully' }
    : { kind: 'error', text: result.error || 'Failed to create workspace' };
}
