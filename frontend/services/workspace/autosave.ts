// The save of changed records into the linked workspace folder, run by the autosave timer and by
// `saveNow`. Only what is marked is written, the whole workspace after a deletion. A folder that
// changed on disk while changes are unsaved is not written over without the user's word.

import {
  AUTOSAVE_DEBOUNCE_MS,
  AUTOSAVE_MIN_INTERVAL_MS,
  cancelPendingAutosave,
  isAutosaveEnabled,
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
import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import { FOLDER_CHANGED_MESSAGE } from './workspaceMessages';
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

export { FOLDER_CHANGED_MESSAGE };

export interface SaveOptions {
  /** Write even when the folder changed on disk since it was last read (the user confirmed). */
  overwrite?: boolean;
  /** Write the whole workspace. */
  full?: boolean;
  kind?: WorkspaceTaskKind;
}

/**
 * One save, run inside the workspace queue, so it never overlaps a sync, an export or another save.
 * The code that writes is loaded by the first save (most starts never save into a folder).
 */
export function performAutosave(getState: StateReader, dispatch: AppDispatch, options: SaveOptions = {}): Promise<AutosaveResult> {
  return runInWorkspaceQueue(options.kind ?? 'autosave', async () => {
    try {
      const { saveMarked } = await import('./autosaveWrite');
      return await saveMarked(getState, dispatch, options);
    } catch (err) {
      return { success: false, errors: [err instanceof Error && err.message ? err.message : 'Unknown save error'] };
    }
  });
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
