// The write of one autosave or save: what is marked goes into the linked folder. Loaded with the
// first save, so that the page's start does not load the folder reader and writer.

import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import { noteSuccessfulSave, type AutosaveResult } from '../../store/middleware/autosaveMiddleware';
import type { AppState } from '../../store/records';
import { marksOf } from '../../store/workspaceChanges';
import { clearWorkspaceMarks, setFolderConflict, setSyncStatus } from '../../store/workspaceSyncSlice';
import { FOLDER_CHANGED_MESSAGE, FOLDER_NOT_FOUND_MESSAGE, isWorkspaceFolder, storeBaseline, writeGuardFor } from './workspaceSync';
import { workspaceFs } from './workspaceIo';
import { rememberWorkspaceIds } from './workspaceOwnership';
import { saveCollectionsToWorkspace, saveEnvironmentToWorkspace, writeWorkspaceInPlace } from './workspaceWriter';
import type { SaveOptions } from './autosave';

type StateReader = () => Pick<AppState, 'collection' | 'environment' | 'workspaceSync'>;

function messageOf(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err) return err;
  return 'Unknown save error';
}

export async function saveMarked(getState: StateReader, dispatch: Dispatch<UnknownAction>, options: SaveOptions): Promise<AutosaveResult> {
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
      // A vanished folder is never re-created; the widget offers to link another one.
      dispatch(setSyncStatus('error'));
      return { success: false, errors: [FOLDER_NOT_FOUND_MESSAGE] };
    }
    const guard = await writeGuardFor(folder, state, options.overwrite === true);

    const fs = workspaceFs();
    // Only records the folder is known to hold are ever removed from it; records deleted before a
    // restart (their marks are kept with the stored state) are ours to remove too.
    rememberWorkspaceIds(folder, [...marks.deletedCollections, ...marks.deletedEnvironments, ...(marks.deletedItems ?? [])]);
    const { collections } = state.collection;
    const { environments } = state.environment;
    let conflict = false;
    if (options.full || deleted) {
      const written = await writeWorkspaceInPlace(collections, environments, folder, fs, guard);
      if (written.errorCode === 'FOLDER_CHANGED') conflict = true;
      else if (!written.success) errors.push(written.error ?? 'Unknown error');
    } else {
      const changed = marks.collections
        .map((id) => collections.find((c) => c.id === id))
        .filter((c): c is NonNullable<typeof c> => c !== undefined);
      if (changed.length > 0) {
        // One call for all: nothing is removed unless every collection was written, so an item
        // moved from one collection to another always keeps a file.
        const saved = await saveCollectionsToWorkspace(changed, collections, folder, fs, guard);
        if (saved.errorCode === 'FOLDER_CHANGED') conflict = true;
        else if (saved.error && saved.errors.length === 0) errors.push(saved.error);
        else for (const e of saved.errors) errors.push(`Collection "${e.name}": ${e.error}`);
      }
      for (const id of marks.environments) {
        const environment = environments.find((e) => e.id === id);
        if (!environment) continue;
        const saved = await saveEnvironmentToWorkspace(environment, environments, folder, fs, guard);
        if (saved.errorCode === 'FOLDER_CHANGED') conflict = true;
        else if (!saved.success) errors.push(`Environment "${environment.name}": ${saved.error ?? 'Unknown error'}`);
      }
    }
    // What was written, even by a save that stopped half-way, is what the folder holds now.
    storeBaseline(folder, dispatch);
    if (conflict) {
      // Someone else changed a file we were about to write over: the user decides.
      dispatch(setFolderConflict(true));
      errors.unshift(FOLDER_CHANGED_MESSAGE);
    }
    if (errors.length === 0) {
      dispatch(clearWorkspaceMarks({ upTo: marks.revision }));
      dispatch(setFolderConflict(false));
      if (getState().workspaceSync.linkedWorkspace?.syncStatus === 'error') dispatch(setSyncStatus('idle'));
      noteSuccessfulSave();
    }
    return { success: errors.length === 0, errors };
  } catch (err) {
    errors.push(messageOf(err));
    return { success: false, errors };
  }
}
