// The workspace folder as the interface sees it: link state, unsaved marks, the operations, and a
// read of the folder whenever the window regains focus (when nothing waits to be saved).

import { useCallback, useEffect, useRef, useState } from 'react';
import { useStore } from 'react-redux';
import { message } from 'antd';
import { useAppSelector } from '../../store/hooks';
import type { AppState } from '../../store/records';
import { hasMarks } from '../../store/workspaceChanges';
import { selectWorkspaceChanges, selectFolderConflict, selectLinkedWorkspace, selectSyncInProgress } from '../../store/workspaceSyncSlice';
import { isAutosaveEnabled, saveNow, setAutosaveEnabled, type AutosaveResult, type SaveOptions } from '../../services/workspace/autosave';
import type { LinkResult, SimpleResult, SyncResult } from '../../services/workspace/workspaceSync';
import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import { readWarningsText } from './workspaceStatusRules';

// The folder's reader and writer are loaded by the first operation: most starts link no folder.
const workspaceOps = () => import('../../services/workspace/workspaceSync');
type WorkspaceOps = Awaited<ReturnType<typeof workspaceOps>>;

/** Runs `op` with the folder operations; when their code cannot be loaded, answers that failure. */
async function withOps<T extends { success: boolean; error?: string }>(op: (ops: WorkspaceOps) => T | Promise<T>): Promise<T> {
  let ops: WorkspaceOps;
  try {
    ops = await workspaceOps();
  } catch (err) {
    return { success: false, error: err instanceof Error && err.message ? err.message : 'The workspace operations could not be loaded' } as T;
  }
  return op(ops);
}

export interface WorkspaceSyncHookOptions {
  syncOnFocus?: boolean;
  focusDebounceMs?: number;
}

export function useWorkspaceSync(options: WorkspaceSyncHookOptions = {}) {
  const syncOnFocus = options.syncOnFocus ?? true;
  const focusDebounceMs = options.focusDebounceMs ?? 1000;
  const store = useStore<AppState>();
  const linked = useAppSelector(selectLinkedWorkspace);
  const isSyncing = useAppSelector(selectSyncInProgress);
  const conflict = useAppSelector(selectFolderConflict);
  const marks = useAppSelector(selectWorkspaceChanges);
  const [autosaveEnabled, setAutosaveCopy] = useState(isAutosaveEnabled);
  const lastFocusSync = useRef(0);
  const linkedPath = linked?.path ?? null;
  const unsaved = linked !== null && hasMarks(marks);

  const dispatch = store.dispatch as Dispatch<UnknownAction>;
  const getState = store.getState;

  const sync = useCallback(async (): Promise<SyncResult> => {
    const path = getState().workspaceSync.linkedWorkspace?.path;
    if (!path) return { success: false, error: 'No workspace linked' };
    return withOps((ops) => ops.syncWorkspace(path, dispatch, getState, { skipIfUnchanged: false }));
  }, [dispatch, getState]);

  const save = useCallback(async (): Promise<SimpleResult> => {
    const path = getState().workspaceSync.linkedWorkspace?.path;
    if (!path) return { success: false, error: 'No workspace linked' };
    return withOps((ops) => ops.saveLinkedWorkspace(path, getState, dispatch));
  }, [dispatch, getState]);

  const saveNowFn = useCallback(
    (saveOptions?: Omit<SaveOptions, 'kind'>): Promise<AutosaveResult> => saveNow(getState, saveOptions),
    [getState],
  );

  const link = useCallback(
    (folder: string, linkOptions: { initializeIfEmpty?: boolean; workspaceName?: string } = {}): Promise<LinkResult> =>
      withOps((ops) => ops.linkWorkspaceFolder(folder, dispatch, getState, { syncOnLink: true, mode: 'upsert', ...linkOptions })),
    [dispatch, getState],
  );

  const unlink = useCallback((): Promise<SimpleResult> => withOps((ops) => ops.unlinkWorkspaceFolder(dispatch, getState)), [dispatch, getState]);

  const setAutosave = useCallback((on: boolean) => {
    setAutosaveEnabled(on);
    setAutosaveCopy(on);
  }, []);

  useEffect(() => {
    if (!syncOnFocus || !linkedPath) return undefined;
    const onFocus = () => {
      const now = Date.now();
      if (now - lastFocusSync.current < focusDebounceMs) return;
      const state = getState();
      if (state.workspaceSync.syncInProgress || hasMarks(state.workspaceSync.changes)) return;
      lastFocusSync.current = now;
      void withOps((ops) => ops.syncWorkspace(linkedPath, dispatch, getState, { skipIfUnchanged: true })).then((result) => {
        // A read the user did not ask for still says what it could not take in, or why it failed.
        if (result.success) {
          const warning = readWarningsText(result.warnings);
          if (warning) message.warning(warning);
        } else if (result.errorCode !== 'SYNC_IN_PROGRESS') {
          message.error(result.error || 'Sync failed');
        }
      });
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [syncOnFocus, focusDebounceMs, linkedPath, isSyncing, dispatch, getState]);

  return {
    isLinked: linked !== null,
    linkedPath,
    syncStatus: linked?.syncStatus ?? 'idle',
    isSyncing,
    hasUnsavedChanges: unsaved,
    folderConflict: linked !== null && conflict,
    lastSyncTime: linked?.lastSyncTime ?? null,
    autosaveEnabled,
    sync,
    save,
    saveNow: saveNowFn,
    link,
    unlink,
    setAutosave,
    localChanges: { dirtyCollections: [...marks.collections], dirtyEnvironments: [...marks.environments] },
  };
}
