import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  addCollection,
  addRequest,
  deleteCollection,
  moveItemToCollection,
  updateCollection,
  updateRequest,
} from '../../../store/collectionSlice';
import { addVariable } from '../../../store/environmentSlice';
import { hasUnsavedChanges } from '../../../store/middleware/dirtyTrackingMiddleware';
import { isAutosavePending, resetAutosaveState } from '../../../store/middleware/autosaveMiddleware';
import { linkWorkspace } from '../../../store/workspaceSyncSlice';
import type { Collection, Request } from '../../../store/records';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { setWorkspaceFs } from '../../../services/workspace/workspaceIo';
import { forgetWorkspaceIds } from '../../../services/workspace/workspaceOwnership';
import { FOLDER_CHANGED_MESSAGE, saveNow } from '../../../services/workspace/autosave';
import { workspaceTestStore } from './workspaceStore';
import {
  computeWorkspaceDiff,
  FOLDER_NOT_FOUND_MESSAGE,
  getWorkspaceMtime,
  linkWorkspaceFolder,
  syncWorkspace,
  unlinkWorkspaceFolder,
} from '../../../services/workspace/workspaceSync';
import { runInWorkspaceQueue, whenWorkspaceQueueIdle } from '../../../services/workspace/workspaceQueue';

const req = (url: string) => ({ method: 'GET', url, headers: [], params: [], body: { type: 'none' } }) as unknown as Request;

const ALPHA: Collection = {
  id: 'A',
  name: 'Alpha',
  items: [
    { id: 'r1', name: 'List Users', request: req('http://a/users') },
    { id: 'f1', name: 'Admin', items: [{ id: 'r2', name: 'Reset', request: req('http://a/reset') }] },
  ],
};
const BETA: Collection = { id: 'B', name: 'Beta', items: [] };

function makeStore(collections: Collection[] = [ALPHA, BETA]) {
  return workspaceTestStore(collections, [{ id: 'E', name: 'Dev', variables: { base: 'http://a' } }]);
}
type Store = ReturnType<typeof makeStore>;

let fs: MemoryWorkspaceFs;
beforeEach(() => {
  fs = new MemoryWorkspaceFs();
  fs.mkdirp('/home/me/empty');
  setWorkspaceFs(fs);
  forgetWorkspaceIds();
  resetAutosaveState();
});
afterEach(() => {
  setWorkspaceFs(null);
  resetAutosaveState();
});

/** Links a fresh workspace created from the store into /home/me/empty/korvanex-workspace. */
async function linkedNewWorkspace(store: Store): Promise<string> {
  const r = await linkWorkspaceFolder('/home/me/empty', store.dispatch, store.getState, {
    initializeIfEmpty: true,
    workspaceName: 'korvanex-workspace',
  });
  expect(r).toEqual({ success: true });
  return store.getState().workspaceSync.linkedWorkspace!.path;
}

const files = (root: string) => Object.keys(fs.tree(root)).filter((p) => !p.endsWith('/')).sort();

describe('linking', () => {
  it('an empty folder needs initialisation; creating writes the workspace below it, links it and leaves nothing unsaved', async () => {
    const store = makeStore();
    store.dispatch(updateCollection({ id: 'B', name: 'Beta' }));
    expect(await linkWorkspaceFolder('/home/me/empty', store.dispatch, store.getState)).toEqual({
      success: false,
      needsInitialization: true,
      error: 'This folder is empty or not a Korvanex workspace.',
    });
    const path = await linkedNewWorkspace(store);
    expect(path).toBe('/home/me/empty/korvanex-workspace');
    expect(files(path)).toEqual(
      expect.arrayContaining(['workspace.json', 'collections/alpha/list-users.json', 'collections/alpha/admin/reset.json', 'environments/dev.env']),
    );
    expect(hasUnsavedChanges()).toBe(false);
    expect(store.getState().workspaceSync.linkedWorkspace?.lastFolderMtime).not.toBeNull();
  });

  it('a missing folder is refused, and a workspace whose first read fails leaves no link', async () => {
    const store = makeStore();
    expect((await linkWorkspaceFolder('/nope', store.dispatch, store.getState)).error).toBe(
      'The selected folder does not exist or is inaccessible.',
    );
    fs.setFile('/ws/workspace.json', '{"version":"1.0","type":"tolvan_workspace","name":"w"}');
    fs.mkdirp('/ws/collections');
    fs.failPath('readDir', (p) => p === '/ws/collections', 'Permission denied (os error 13)');
    const r = await linkWorkspaceFolder('/ws', store.dispatch, store.getState);
    expect(r.success).toBe(false);
    expect(r.error).toMatch(/^Failed to sync workspace: /);
    expect(store.getState().workspaceSync.linkedWorkspace).toBeNull();
  });
});

describe('sync', () => {
  it('reads an outside edit into the store and leaves an unchanged folder unread', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    // Our own write is not a change: nothing is read and nothing dispatched.
    const seen: string[] = [];
    const dispatch = ((action: { type: string }) => {
      seen.push(action.type);
      return store.dispatch(action as never);
    }) as typeof store.dispatch;
    const readsBefore = fs.callCount('readFile');
    expect(await syncWorkspace(path, dispatch, store.getState)).toEqual({ success: true, skipped: true });
    expect(fs.callCount('readFile')).toBe(readsBefore);
    expect(seen.filter((t) => t !== 'workspaceSync/setSyncInProgress')).toEqual([]);

    const file = `${path}/collections/alpha/list-users.json`;
    fs.setFile(file, fs.fileText(file)!.replace('http://a/users', 'http://a/people'));
    const r = await syncWorkspace(path, store.dispatch, store.getState);
    expect(r.success).toBe(true);
    const item = store.getState().collection.collections[0].items[0] as { request: Request };
    expect(item.request.url).toBe('http://a/people');
    expect(store.getState().workspaceSync.syncInProgress).toBe(false);
  });

  it('records the folder lacks keep their marks after a read and are saved by the next autosave', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    unlinkWorkspaceFolder(store.dispatch, store.getState);
    store.dispatch(addCollection({ name: 'Local Only' }));
    expect((await linkWorkspaceFolder(path, store.dispatch, store.getState)).success).toBe(true);
    expect(hasUnsavedChanges()).toBe(true);
    expect(isAutosavePending()).toBe(true);
  });

  it('a file that does not parse and a missing .env keep what the application holds', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    fs.setFile(`${path}/collections/alpha/list-users.json`, '<<<<<<< HEAD\n{}\n=======\n');
    await fs.removeFile(`${path}/environments/dev.env`);
    const r = await syncWorkspace(path, store.dispatch, store.getState, { skipIfUnchanged: false });
    expect(r.success).toBe(true);
    expect(store.getState().collection.collections.find((c) => c.id === 'A')).toEqual(ALPHA);
    expect(store.getState().environment.environments[0].variables).toEqual({ base: 'http://a' });
  });

  it('a vanished folder answers FOLDER_NOT_FOUND and marks the link as failed', async () => {
    const store = makeStore();
    store.dispatch(linkWorkspace({ path: '/gone' }));
    const r = await syncWorkspace('/gone', store.dispatch, store.getState);
    expect(r).toEqual({ success: false, error: FOLDER_NOT_FOUND_MESSAGE, errorCode: 'FOLDER_NOT_FOUND' });
    expect(store.getState().workspaceSync.linkedWorkspace?.syncStatus).toBe('error');
  });

  it('two syncs started together: the second is refused at once, before anything is awaited', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    const first = syncWorkspace(path, store.dispatch, store.getState, { skipIfUnchanged: false });
    const second = await syncWorkspace(path, store.dispatch, store.getState, { skipIfUnchanged: false });
    expect(second.errorCode).toBe('SYNC_IN_PROGRESS');
    expect((await first).success).toBe(true);
  });

  it('getWorkspaceMtime counts a folder without collections/ as 0', async () => {
    fs.mkdirp('/bare');
    expect(await getWorkspaceMtime('/bare')).toBe(0);
  });
});

describe('saving', () => {
  it('a partial save writes only the marked collection; a move between collections rewrites both', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    store.dispatch(moveItemToCollection({ sourceCollectionId: 'A', itemId: 'r1', targetCollectionId: 'B' }));
    const writes = fs.callCount('writeFile');
    expect(await saveNow()).toEqual({ success: true, errors: [] });
    expect(fs.callCount('writeFile')).toBeGreaterThan(writes);
    expect(files(path).filter((f) => f.includes('list-users'))).toEqual(['collections/beta/list-users.json']);
    expect(hasUnsavedChanges()).toBe(false);
  });

  it('a deleted collection leaves the folder with a full save, also when it was deleted before a restart', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    store.dispatch(deleteCollection('A'));
    forgetWorkspaceIds(); // what a restart forgets
    expect((await saveNow()).success).toBe(true);
    expect(files(path).some((f) => f.startsWith('collections/alpha/'))).toBe(false);
  });

  it('a folder changed on disk while changes are unsaved is not written over until the user says so', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    const outside = `${path}/collections/alpha/list-users.json`;
    fs.setFile(outside, fs.fileText(outside)!.replace('List Users', 'Pulled'));
    store.dispatch(updateRequest({ collectionId: 'A', requestId: 'r1', name: 'List Users', request: req('http://a/mine') }));
    const r = await saveNow();
    expect(r).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(fs.fileText(outside)).toContain('Pulled');
    expect(store.getState().workspaceSync.folderConflict).toBe(true);
    expect(hasUnsavedChanges()).toBe(true);

    expect((await saveNow(undefined, { overwrite: true })).success).toBe(true);
    expect(fs.fileText(outside)).toContain('http://a/mine');
    expect(store.getState().workspaceSync.folderConflict).toBe(false);
  });

  it('a vanished folder is never re-created by a save; the marks stay', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    await fs.removeDir(path);
    store.dispatch(addVariable({ environmentId: 'E', key: 'k', value: 'v' }));
    expect(await saveNow()).toEqual({ success: false, errors: [FOLDER_NOT_FOUND_MESSAGE] });
    expect(await fs.pathExists(path)).toBe(false);
    expect(hasUnsavedChanges()).toBe(true);
    expect(store.getState().workspaceSync.linkedWorkspace?.syncStatus).toBe('error');
  });

  it('a failed write keeps every mark; the next save writes them', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    store.dispatch(addRequest({ collectionId: 'B', name: 'New', request: req('http://a/new') }));
    fs.failPath('writeFile', (p) => p.endsWith('/new.json'), 'No space left on device (os error 28)');
    const r = await saveNow();
    expect(r.success).toBe(false);
    expect(r.errors[0]).toMatch(/^Collection "Beta": /);
    expect(hasUnsavedChanges()).toBe(true);
    fs.failureRules.length = 0;
    expect((await saveNow()).success).toBe(true);
    expect(fs.fileText(`${path}/collections/beta/new.json`)).toContain('http://a/new');
  });

  it('an edit made while a save runs stays marked for the next one', async () => {
    const store = makeStore();
    await linkedNewWorkspace(store);
    store.dispatch(updateCollection({ id: 'A', name: 'Alpha' }));
    store.dispatch(addCollection({ name: 'Gamma' }));
    let edited = false;
    fs.failureRules.push((call) => {
      if (!edited && call.op === 'writeFile') {
        edited = true;
        store.dispatch(updateCollection({ id: 'B', name: 'Beta 2' }));
      }
      return null;
    });
    expect((await saveNow()).success).toBe(true);
    expect(hasUnsavedChanges()).toBe(true);
    expect(store.getState().workspaceSync.changes?.collections).toEqual(['B']);
  });

  it('a request deleted before a restart leaves the folder with the next save', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    store.dispatch({ type: 'collection/deleteItem', payload: { collectionId: 'A', itemId: 'r2' } });
    forgetWorkspaceIds(); // what a restart forgets; the marks are kept with the stored state
    expect((await saveNow()).success).toBe(true);
    expect(files(path).filter((f) => f.includes('reset'))).toEqual([]);
    expect(files(path)).toContain('collections/alpha/list-users.json');
  });

  it('unlinking forgets the link and the marks and leaves the folder', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    store.dispatch(updateCollection({ id: 'B', name: 'Beta 2' }));
    const before = fs.tree(path);
    unlinkWorkspaceFolder(store.dispatch, store.getState);
    expect(store.getState().workspaceSync.linkedWorkspace).toBeNull();
    expect(hasUnsavedChanges()).toBe(false);
    expect(fs.tree(path)).toEqual(before);
  });
});

describe('one queue', () => {
  it('runs folder operations one after another, also when one fails', async () => {
    const order: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => {
      release = r;
    });
    const a = runInWorkspaceQueue('save', async () => {
      order.push('a start');
      await gate;
      order.push('a end');
      throw new Error('boom');
    });
    const b = runInWorkspaceQueue('sync', async () => {
      order.push('b');
      return 2;
    });
    await Promise.resolve();
    expect(order).toEqual(['a start']);
    release();
    await expect(a).rejects.toThrow('boom');
    expect(await b).toBe(2);
    await whenWorkspaceQueueIdle();
    expect(order).toEqual(['a start', 'a end', 'b']);
  });

  it('a sync waits for a save that is running and then reads what it wrote', async () => {
    const store = makeStore();
    const path = await linkedNewWorkspace(store);
    store.dispatch(updateRequest({ collectionId: 'A', requestId: 'r1', name: 'Renamed', request: req('http://a/users') }));
    const saving = saveNow();
    const syncing = syncWorkspace(path, store.dispatch, store.getState, { skipIfUnchanged: false });
    expect((await saving).success).toBe(true);
    expect((await syncing).success).toBe(true);
    expect(store.getState().collection.collections[0].items.map((i) => i.name)).toContain('Renamed');
  });
});

describe('computeWorkspaceDiff', () => {
  it('lists added, updated (contents not compared) and removed records, collections before environments', () => {
    const at = 5;
    const diff = computeWorkspaceDiff(
      [ALPHA, BETA],
      [{ id: 'E', name: 'Dev', variables: {} }],
      {
        collections: [{ ...ALPHA, name: 'Alpha 2' }, { id: 'C', name: 'Gamma', items: [] }],
        environments: [{ id: 'E2', name: 'Stage', variables: {} }],
        sourcePath: '/w',
        timestamp: at,
      },
    );
    const brief = (l: { id: string; type: string; path: string }[]) => l.map((i) => `${i.type}:${i.id}:${i.path}`);
    expect(brief(diff.added)).toEqual(['collection:C:Gamma', 'environment:E2:environments/Stage']);
    expect(brief(diff.updated)).toEqual(['collection:A:Alpha 2']);
    expect(brief(diff.removedFromFolder)).toEqual(['collection:B:Beta', 'environment:E:environments/Dev']);
    expect([diff.localOnly, diff.errors]).toEqual([[], []]);
  });
});
