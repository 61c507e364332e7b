// The linked workspace folder and the state of its synchronisation.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { addMarks, clearMarksForSnapshot, clearMarksUpTo, marksOf, type WorkspaceChangeSet } from './workspaceChanges';
import {
  createLinkedWorkspace,
  createWorkspaceChangeMarks,
  type Collection,
  type Environment,
  type WorkspaceChangeMarks,
  createWorkspaceSyncState,
  type AppState,
  type LinkedWorkspace,
  type SyncStatus,
  type WorkspaceApplyResult,
  type WorkspaceSyncState,
} from './records';

const workspaceSyncSlice = createSlice({
  name: 'workspaceSync',
  initialState: createWorkspaceSyncState(),
  reducers: {
    linkWorkspace(state, action: PayloadAction<{ path: string }>) {
      state.linkedWorkspace = createLinkedWorkspace(action.payload.path);
      if (state.baseline && state.baseline.path !== action.payload.path) state.baseline = null;
    },
    unlinkWorkspace(state) {
      state.linkedWorkspace = null;
      state.lastApplyResult = null;
      state.folderConflict = false;
      state.baseline = null;
    },
    /** What the linked folder's files held when last read or written, kept across restarts. */
    setWorkspaceBaseline(state, action: PayloadAction<{ path: string; files: Record<string, string> } | null>) {
      state.baseline = action.payload;
    },
    /**
     * Files of the linked folder about to be written (their new fingerprint) or removed (null);
     * recorded before the writes start, and dropped with the next stored baseline.
     */
    notePendingWrites(state, action: PayloadAction<{ path: string; files: Record<string, string | null> }>) {
      const { path, files } = action.payload;
      if (state.linkedWorkspace?.path !== path) return;
      if (!state.baseline || state.baseline.path !== path) state.baseline = { path, files: {} };
      state.baseline.pending = { ...state.baseline.pending, ...files };
    },
    setSyncStatus(state, action: PayloadAction<SyncStatus>) {
      if (state.linkedWorkspace) state.linkedWorkspace.syncStatus = action.payload;
    },
    setSyncInProgress(state, action: PayloadAction<boolean>) {
      state.syncInProgress = action.payload;
    },
    updateLastSyncTime(state, action: PayloadAction<{ syncTime: number; folderMtime?: number | null }>) {
      if (!state.linkedWorkspace) return;
      state.linkedWorkspace.lastSyncTime = action.payload.syncTime;
      if (action.payload.folderMtime !== undefined) state.linkedWorkspace.lastFolderMtime = action.payload.folderMtime;
    },
    markWorkspaceChanges(state, action: PayloadAction<WorkspaceChangeSet>) {
      state.changes = addMarks(marksOf(state.changes), action.payload);
    },
    /** Clears every mark, or with `upTo` only those a save took at that revision. */
    clearWorkspaceMarks(state, action: PayloadAction<{ upTo?: number } | undefined>) {
      const upTo = action.payload?.upTo;
      state.changes = upTo === undefined ? createWorkspaceChangeMarks() : clearMarksUpTo(marksOf(state.changes), upTo);
    },
    /** The folder's time after our own write, so that reading back what we wrote is not needed. */
    setLastFolderMtime(state, action: PayloadAction<number>) {
      if (state.linkedWorkspace) state.linkedWorkspace.lastFolderMtime = action.payload;
    },
    setFolderConflict(state, action: PayloadAction<boolean>) {
      state.folderConflict = action.payload;
    },
    setApplyResult(state, action: PayloadAction<WorkspaceApplyResult | null>) {
      state.lastApplyResult = action.payload;
      if (state.linkedWorkspace && action.payload) {
        state.linkedWorkspace.removedFromFolder = action.payload.removedFromFolder;
        state.linkedWorkspace.localOnlyItems = action.payload.localOnly;
      }
    },
  },
  extraReducers: (builder) => {
    // Applying the folder's records settles their marks in the same step, so no state is ever seen
    // with the folder's records and marks that would write them back over the folder.
    builder.addMatcher(
      (action): action is PayloadAction<{ collections: Collection[] }> => action.type === 'collection/applyCollectionsSnapshot',
      (state, action) => {
        const ids = (action.payload?.collections ?? []).map((c) => c.id);
        state.changes = clearMarksForSnapshot(marksOf(state.changes), 'collection', ids);
      },
    );
    builder.addMatcher(
      (action): action is PayloadAction<{ environments: Environment[] }> =>
        action.type === 'environment/applyEnvironmentsSnapshot',
      (state, action) => {
        const ids = (action.payload?.environments ?? []).map((e) => e.id);
        state.changes = clearMarksForSnapshot(marksOf(state.changes), 'environment', ids);
      },
    );
  },
});

export const {
  linkWorkspace,
  unlinkWorkspace,
  setSyncStatus,
  setSyncInProgress,
  updateLastSyncTime,
  setApplyResult,
  markWorkspaceChanges,
  clearWorkspaceMarks,
  setLastFolderMtime,
  setFolderConflict,
  setWorkspaceBaseline,
  notePendingWrites,
} = workspaceSyncSlice.actions;
export const workspaceSyncReducer = workspaceSyncSlice.reducer;
export default workspaceSyncSlice;

// Selectors
type WithSync = Pick<AppState, 'workspaceSync'>;
export const selectLinkedWorkspace = (state: WithSync): LinkedWorkspace | null => state.workspaceSync.linkedWorkspace;
export const selectSyncInProgress = (state: WithSync): boolean => state.workspaceSync.syncInProgress;
export const selectWorkspaceSync = (state: WithSync): WorkspaceSyncState => state.workspaceSync;
export const selectWorkspaceChanges = (state: WithSync): WorkspaceChangeMarks => marksOf(state.workspaceSync.changes);
export const selectFolderConflict = (state: WithSync): boolean => state.workspaceSync.folderConflict === true;
