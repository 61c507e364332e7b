import { describe, expect, it } from 'vitest';
import {
  linkWorkspace,
  setApplyResult,
  setSyncStatus,
  unlinkWorkspace,
  updateLastSyncTime,
  workspaceSyncReducer,
} from '../../store/workspaceSyncSlice';
import { createWorkspaceApplyResult, createWorkspaceSyncState, type SyncItem } from '../../store/records';

const item: SyncItem = { id: 'i', type: 'request', name: 'R', path: 'C/R', lastSeen: 1 };

describe('workspace sync slice', () => {
  it('ignores folder changes while nothing is linked', () => {
    const s = createWorkspaceSyncState();
    expect(workspaceSyncReducer(s, setSyncStatus('syncing'))).toBe(s);
    expect(workspaceSyncReducer(s, updateLastSyncTime({ syncTime: 5 }))).toBe(s);
    const result = { ...createWorkspaceApplyResult(), removedFromFolder: [item] };
    expect(workspaceSyncReducer(s, setApplyResult(result))).toEqual({ ...s, lastApplyResult: result });
  });

  it('links keeping the last result, copies results in, and unlinks clearing it', () => {
    const result = { ...createWorkspaceApplyResult(), removedFromFolder: [item], localOnly: [{ ...item, id: 'l' }] };
    let s = workspaceSyncReducer(createWorkspaceSyncState(), setApplyResult(result));
    s = workspaceSyncReducer(s, linkWorkspace({ path: '/w' }));
    expect(s.lastApplyResult).toEqual(result);
    expect(s.linkedWorkspace).toEqual({ path: '/w', lastSyncTime: null, lastFolderMtime: null, syncStatus: 'idle', removedFromFolder: [], localOnlyItems: [] });
    s = workspaceSyncReducer(s, setApplyResult(result));
    expect(s.linkedWorkspace?.removedFromFolder).toEqual([item]);
    expect(s.linkedWorkspace?.localOnlyItems).toEqual([{ ...item, id: 'l' }]);
    s = workspaceSyncReducer(s, updateLastSyncTime({ syncTime: 10 }));
    s = workspaceSyncReducer(s, updateLastSyncTime({ syncTime: 20, folderMtime: 7 }));
    s = workspaceSyncReducer(s, updateLastSyncTime({ syncTime: 30 }));
    expect([s.linkedWorkspace?.lastSyncTime, s.linkedWorkspace?.lastFolderMtime]).toEqual([30, 7]);
    s = workspaceSyncReducer(s, unlinkWorkspace());
    expect([s.linkedWorkspace, s.lastApplyResult]).toEqual([null, null]);
  });
});
