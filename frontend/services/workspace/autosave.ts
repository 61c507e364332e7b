// The save of changed records into the linked workspace folder, run by the autosave timer and by
// `saveNow`. Only what is marked is written, the whole workspace after a deletion. A folder that
// changed on disk while changes are unsaved is not written over without the user's word.

import {
  AUTOSAVE_DEBOUNCE_MS,
  AUTOSAVE_MIN_INTERVAL_MS,
  cancelPendingAutosave,
  isAutosaveEnabled,
  noteSuccessfulSave,
  setAutosaveEnabled,
  setAutosaveSaver,
  takeFullExportFlag,
  type AutosaveResult,
} from '../../store/middleware/autosaveMiddleware';
import {
  clearWorkspaceChanges,
  getDirtyCollectionIds,
  getDirtyEnvironmentIds,
  hasUnsavedChanges,
} from '../../store/middleware/dirtyTrackingMiddleware';
import type { AppState } from '../../store/records';
import { marksOf } from '../../store/workspaceChanges';
import { clearWorkspaceMarks, setFolderConflict, setSyncStatus } from '../../store/workspaceSyncSlice';
import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import { FOLDER_NOT_FOUND_MESSAGE, getWorkspaceMtime, isWorkspaceFolder, recordFolderMtime } from './workspaceSync';
import { workspaceIo } from './workspaceIo';
import { runInWorkspaceQueue, type WorkspaceTaskKind } from './workspaceQueue';

export {
  AUTOSAVE_DEBOUNCE_MS,
  AUTOSAVE_MIN_INTERVAL_MS,
  clearWorkspaceChanges,
  getDirtyCollectionIds,
  getDirtyEnvironmentIds,
  hasUnsavedChanges,
  isAutosaveEnabled,
  setAutosaveEnabled,
  type AutosaveResult,
};

type StateReader = () => Pick<AppState, 'collection' | 'environment' | 'workspaceSync'>;
type AppDispatch = Dispatch<UnknownAction>;

export const FOLDER_CHANGED_MESSAGE =
  'The workspace folder changed on disk while changes were unsaved. Sync from the folder or save to overwrite it.';

export interface SaveOptions {
  /** Write even when the folder changed on disk since it was last read (the user confirmed). */
  overwrite?: boolean;
  /** Write the whole workspace. */
  full?: boolean;
  kind?: WorkspaceTaskKind;
}

function messageOf(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err) return err;
  return 'Unknown save error';
}

/** One save, run inside the workspace queue, so it never overlaps a sync, an export or another save. */
export function performAutosave(getState: StateReader, dispatch: AppDispatch, options: SaveOptions = {}): Promise<AutosaveResult> {
  return runInWorkspaceQueue(options.kind ?? 'autosave', () => saveMarked(getState, dispatch, options));
}

async function saveMarked(getState: StateReader, dispatch: AppDispatch, options: SaveOptions): Promise<AutosaveResult> {
  const errors: string[] = [];
  try {
    const state = getState();
    const linked = state.workspaceSync.linkedWorkspace;
    if (!linked) return { success: true, errors: [] };
    const marks = marksOf(state.workspaceSync.changes);
    const deleted = marks.deletedCollections.length > 0 || marks.deletedEnvironments.length > 0;
    const anything = marks.collections.length + marks.environments.length > 0 || deleted;
    if (!anything && !options.full) return { success: true, errors: [] };

    const folder = linked.path;
    if (!(await isWorkspaceFolder(folder))) {
      dispatch(setSyncStatus('error'));
      return { success: false, errors: [FOLDER_NOT_FOUND_MESSAGE] };
    }
    if (!options.overwrite && anything && linked.lastFolderMtime !== null) {
      const mtime = await getWorkspaceMtime(folder);
      if (mtime !== null && mtime > linked.lastFolderMtime) {
        dispatch(setFolderConflict(true));
        return { success: false, errors: [FOLDER_CHANGED_MESSAGE] };
      }
    }

    const io = workspaceIo();
    if (options.full || deleted) {
      const written = await io.writeWorkspaceInPlace(state.collection.collections, state.environment.environments, folder);
      if (!written.success) errors.push(written.error ?? 'Unknown error');
    } else {
      for (const id of marks.collections) {
        const collection = state.collection.collections.find((c) => c.id === id);
        if (!collection) continue;
        const saved = await io.saveCollectionToWorkspace(collection, folder);
        if (!saved.success) errors.push(`Collection "${collection.name}": ${saved.error ?? 'Unknown error'}`);
      }
      for (const id of marks.environments) {
        const environment = state.environment.environments.find((e) => e.id === id);
        if (!environment) continue;
        const saved = await io.saveEnvironmentToWorkspace(environment, state.environment.environments, folder);
        if (!saved.success) errors.push(`Environment "${environment.name}": ${saved.error ?? 'Unknown error'}`);
      }
    }
    if (errors.length === 0) {
      dispatch(clearWorkspaceMarks({ upTo: marks.revision }));
      dispatch(setFolderConflict(false));
      noteSuccessfulSave();
      await recordFolderMtime(folder, dispatch);
    }
    return { success: errors.length === 0, errors };
  } catch (err) {
    errors.push(messageOf(err));
    return { success: false, errors };
  }
}

let boundStore: { getState: StateReader; dispatch: AppDispatch } | null = null;

/** Connects the autosave timer to the application's store; called once where the store is made. */
export function connectAutosave(store: { getState: StateReader; dispatch: AppDispatch }): void {
  boundStore = store;
  setAutosaveSaver((full) => performAutosave(store.getState, store.dispatch, { full }));
}

/**
 * Cancels a pending autosave and saves now, whatever the switch says. Waits for a save that is
 * running (the queue) rather than refusing.
 */
export function saveNow(getState?: StateReader, options: Omit<SaveOptions, 'kind'> = {}): Promise<AutosaveResult> {
  cancelPendingAutosave();
  const store = boundStore;
  const reader = getState ?? store?.getState;
  if (!reader || !store) return Promise.resolve({ success: false, errors: ['Workspace saving is not available'] });
  const full = takeFullExportFlag() || options.full === true;
  return performAutosave(reader, store.dispatch, { ...options, full, kind: 'save' });
}
