// The linked workspace folder and the state of its synchronisation.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import {
  createLinkedWorkspace,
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
    },
    unlinkWorkspace(state) {
      state.linkedWorkspace = null;
      state.lastApplyResult = null;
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
    setApplyResult(state, action: PayloadAction<WorkspaceApplyResult | null>) {
      state.lastApplyResult = action.payload;
      if (state.linkedWorkspace && action.payload) {
        state.linkedWorkspace.removedFromFolder = action.payload.removedFromFolder;
        state.linkedWorkspace.localOnlyItems = action.payload.localOnly;
      }
    },
  },
});

export const { linkWorkspace, unlinkWorkspace, setSyncStatus, setSyncInProgress, updateLastSyncTime, setApplyResult } =
  workspaceSyncSlice.actions;
export const workspaceSyncReducer = workspaceSyncSlice.reducer;
export default workspaceSyncSlice;

// Selectors
type WithSync = Pick<AppState, 'workspaceSync'>;
export const selectLinkedWorkspace = (state: WithSync): LinkedWorkspace | null => state.workspaceSync.linkedWorkspace;
export const selectSyncInProgress = (state: WithSync): boolean => state.workspaceSync.syncInProgress;
export const selectWorkspaceSync = (state: WithSync): WorkspaceSyncState => state.workspaceSync;
