// Connects the workspace services to the application's store once, at start: the autosave timer
// saves through it, a write into the linked folder waits until the stored state knows it is
// coming, and a close writes its stored state out.

import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import type { AppState } from '../../store/records';
import { notePendingWrites } from '../../store/workspaceSyncSlice';
import { connectAutosave } from './autosave';
import { setStoreFlusher } from './closeGuard';
import { setWriteAheadStore } from './workspaceBaseline';

export function connectWorkspaceServices(
  store: { getState: () => AppState; dispatch: Dispatch<UnknownAction> },
  persistor: { flush(): Promise<unknown> },
  storeProgress: (() => number) | null = null,
): void {
  connectAutosave(store);
  setStoreFlusher(() => persistor.flush(), storeProgress);
  setWriteAheadStore({
    async record(root, files) {
      // Only the linked folder's files are known across a restart; an export elsewhere need not wait.
      if (store.getState().workspaceSync.linkedWorkspace?.path !== root) return;
      store.dispatch(notePendingWrites({ path: root, files }));
      await persistor.flush();
    },
    holds(root, rel, fingerprint) {
      const baseline = store.getState().workspaceSync.baseline;
      return baseline?.path === root && baseline.pending !== undefined && Object.hasOwn(baseline.pending, rel) && baseline.pending[rel] === fingerprint;
    },
  });
}
