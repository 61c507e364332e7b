// The linked folder is shared with the user's own files, teammates' pulls and other instances of
// the app: whatever any of them wrote must survive our saves and reads. Each case runs the real
// store and middlewares over the in-memory folder, changing it from outside at the awkward moment.

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { addRequest, updateCollection, updateRequest } from '../../../store/collectionSlice';
import { addEnvironment, updateVariable } from '../../../store/environmentSlice';
import { hasUnsavedChanges } from '../../../store/middleware/dirtyTrackingMiddleware';
import { resetAutosaveState } from '../../../store/middleware/autosaveMiddleware';
import type { Collection, Request, RequestItem } from '../../../store/records';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { setWorkspaceFs } from '../../../services/workspace/workspaceIo';
import { forgetWorkspaceIds } from '../../../services/workspace/workspaceOwnership';
import { FOLDER_CHANGED_MESSAGE, saveNow } from '../../../services/workspace/autosave';
import { linkWorkspaceFolder, syncWorkspace } from '../../../services/workspace/workspaceSync';
import { setLastFolderMtime } from '../../../store/workspaceSyncSlice';
import { workspaceTestStore } from './workspaceStore';

const req = (url: string) => ({ method: 'GET', url, headers: [], params: [], body: { type: 'none' } }) as unknown as Request;

function collections(): Collection[] {
  return [
    { id: 'A', name: 'Alpha', items: [{ id: 'r1', name: 'List Users', request: req('http://a/users') }] },
    {
      id: 'B',
      name: 'Beta',
      items: [
        { id: 'b1', name: 'One', request: req('http://b/1') },
        { id: 'b2', name: 'Two', request: req('http://b/2') },
      ],
    },
    { id: 'P', name: 'Pets', items: [] },
  ];
}

let fs: MemoryWorkspaceFs;
beforeEach(() => {
  fs = new MemoryWorkspaceFs();
  fs.mkdirp('/home/me');
  setWorkspaceFs(fs);
  forgetWorkspaceIds();
  resetAutosaveState();
});
afterEach(() => {
  setWorkspaceFs(null);
  resetAutosaveState();
});

async function linked() {
  const store = workspaceTestStore(collections(), [{ id: 'E', name: 'Dev', variables: { base: 'http://a', token: 'abc' } }]);
  const r = await linkWorkspaceFolder('/home/me', store.dispatch, store.getState, { initializeIfEmpty: true, workspaceName: 'ws' });
  expect(r).toEqual({ success: true });
  const root = store.getState().workspaceSync.linkedWorkspace!.path;
  return { store, root, at: (rel: string) => `${root}/${rel}` };
}

const itemOf = (c: Collection | undefined, id: string) => c?.items.find((i) => i.id === id) as RequestItem | undefined;

describe('files that are not ours', () => {
  it('a hand-written file or an unlisted .env under a wanted name stays; the new record takes the next name', async () => {
    const { store, at } = await linked();
    const schema = '{\n  "type": "object",\n  "properties": {}\n}';
    fs.setFile(at('collections/pets/schema.json'), schema);
    fs.setFile(at('environments/local.env'), 'MY_SECRET=kept');
    // The focus read ignores both ("Not a request file", not in the manifest).
    expect((await syncWorkspace(at(''), store.dispatch, store.getState)).success).toBe(true);

    store.dispatch(addRequest({ collectionId: 'P', name: 'Schema', request: req('http://p/schema') }));
    store.dispatch(addEnvironment({ name: 'Local', variables: { base: 'http://local' } }));
    expect(await saveNow()).toEqual({ success: true, errors: [] });

    expect(fs.fileText(at('collections/pets/schema.json'))).toBe(schema);
    expect(fs.fileText(at('collections/pets/schema-2.json'))).toContain('http://p/schema');
    expect(fs.fileText(at('environments/local.env'))).toBe('MY_SECRET=kept');
    expect(fs.fileText(at('environments/local-2.env'))).toContain('base=http://local');
    expect(fs.fileText(at('environments/_manifest.json'))).toContain('"file": "local-2.env"');
  });

  it("another instance's new environment is never removed by our save of one environment", async () => {
    const { store, at } = await linked();
    const manifest = JSON.parse(fs.fileText(at('environments/_manifest.json'))!);
    manifest.environments.push({ id: 'S', name: 'Staging', file: 'staging.env', description: '' });
    fs.setFile(at('environments/_manifest.json'), JSON.stringify(manifest, null, 2));
    fs.setFile(at('environments/staging.env'), '# Korvanex Environment: Staging\n\nSECRET=s3cret');

    store.dispatch(updateVariable({ environmentId: 'E', oldKey: 'token', newKey: 'token', value: 'def' }));
    const r = await saveNow();
    expect(fs.fileText(at('environments/staging.env'))).toContain('SECRET=s3cret');
    expect(fs.fileText(at('environments/_manifest.json'))).toContain('staging.env');
    // The manifest changed under us: the user is asked rather than the entry dropped.
    expect(r).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(store.getState().workspaceSync.folderConflict).toBe(true);
    expect(hasUnsavedChanges()).toBe(true);
  });
});

describe('hand edits of .env files', () => {
  it('a focus read takes an edited .env in, and a save never writes the old values over it', async () => {
    const { store, at } = await linked();
    const env = at('environments/dev.env');
    fs.setFile(env, fs.fileText(env)!.replace('token=abc', 'token=edited-by-hand'));
    expect((await syncWorkspace(at(''), store.dispatch, store.getState)).skipped).toBeUndefined();
    expect(store.getState().environment.environments[0].variables.token).toBe('edited-by-hand');

    // Edited again by hand, and this time the app changes the environment before reading it.
    fs.setFile(env, fs.fileText(env)!.replace('token=edited-by-hand', 'token=second-edit'));
    store.dispatch(updateVariable({ environmentId: 'E', oldKey: 'base', newKey: 'base', value: 'http://b' }));
    expect(await saveNow()).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(fs.fileText(env)).toContain('token=second-edit');
    expect(hasUnsavedChanges()).toBe(true);
  });
});

describe('outside changes that land while we work', () => {
  /** Changes Beta's files from outside at the first file write of the next save. */
  function pullDuringNextSave(at: (rel: string) => string) {
    let done = false;
    fs.failureRules.push((call) => {
      if (!done && call.op === 'writeFile') {
        done = true;
        const one = at('collections/beta/one.json');
        fs.setFile(one, fs.fileText(one)!.replace('http://b/1', 'http://b/pulled'));
        void fs.removeFile(at('collections/beta/two.json'));
      }
      return null;
    });
  }

  it('a pull during a save is read by the next focus read', async () => {
    const { store, at } = await linked();
    pullDuringNextSave(at);
    store.dispatch(updateCollection({ id: 'A', name: 'Alpha', description: 'mine' }));
    expect((await saveNow()).success).toBe(true);
    expect((await syncWorkspace(at(''), store.dispatch, store.getState)).skipped).toBeUndefined();
    const beta = store.getState().collection.collections.find((c) => c.id === 'B');
    expect(itemOf(beta, 'b1')?.request.url).toBe('http://b/pulled');
    expect(itemOf(beta, 'b2')).toBeUndefined();
  });

  it('a pull during a save is never written over by a later save, nor a file it deleted re-created', async () => {
    const { store, at } = await linked();
    pullDuringNextSave(at);
    store.dispatch(updateCollection({ id: 'A', name: 'Alpha', description: 'mine' }));
    expect((await saveNow()).success).toBe(true);
    store.dispatch(updateCollection({ id: 'B', name: 'Beta', description: 'mine too' }));
    expect(await saveNow()).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(fs.fileText(at('collections/beta/one.json'))).toContain('http://b/pulled');
    expect(fs.fileText(at('collections/beta/two.json'))).toBeUndefined();
  });

  it('an edit made while a read runs is kept and stays marked; its outside change is then not written over', async () => {
    const { store, at } = await linked();
    const mine = at('collections/alpha/list-users.json');
    fs.setFile(mine, fs.fileText(mine)!.replace('http://a/users', 'http://a/pulled'));
    const one = at('collections/beta/one.json');
    fs.setFile(one, fs.fileText(one)!.replace('http://b/1', 'http://b/pulled'));
    let edited = false;
    fs.failureRules.push((call) => {
      if (!edited && call.op === 'readFile' && call.path.includes('/collections/')) {
        edited = true;
        store.dispatch(updateRequest({ collectionId: 'A', requestId: 'r1', name: 'Renamed', request: req('http://a/users') }));
      }
      return null;
    });
    expect((await syncWorkspace(at(''), store.dispatch, store.getState)).success).toBe(true);
    const state = store.getState().collection.collections;
    expect(itemOf(state.find((c) => c.id === 'A'), 'r1')?.name).toBe('Renamed');
    expect(itemOf(state.find((c) => c.id === 'B'), 'b1')?.request.url).toBe('http://b/pulled');
    expect(store.getState().workspaceSync.changes?.collections).toEqual(['A']);

    expect(await saveNow()).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(fs.fileText(mine)).toContain('http://a/pulled');
  });

  it('a request file left with conflict markers is never written over, and the read says so', async () => {
    const { store, at } = await linked();
    const file = at('collections/alpha/list-users.json');
    const merged = '<<<<<<< HEAD\n{"id": "r1"}\n=======\n{"id": "r1", "x": 1}\n>>>>>>> theirs\n';
    fs.setFile(file, merged);
    const r = await syncWorkspace(at(''), store.dispatch, store.getState);
    expect(r.success).toBe(true);
    expect(r.warnings).toContain('Failed to parse request file: collections/alpha/list-users.json');

    store.dispatch(updateCollection({ id: 'A', name: 'Alpha', description: 'edited' }));
    expect(await saveNow()).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(fs.fileText(file)).toBe(merged);
  });
});

describe('two instances saving at the same moment', () => {
  it("a write that overlaps another instance's write of the same file fails instead of landing over it", async () => {
    const { store, at } = await linked();
    const one = at('collections/beta/one.json');
    const theirs = fs.fileText(one)!.replace('http://b/1', 'http://b/theirs');
    // The other instance writes the file after our check of it and before our write lands.
    fs.failureRules.push((call) => {
      if (call.op === 'writeFile' && call.path === one) fs.setFile(one, theirs);
      return null;
    });
    store.dispatch(updateRequest({ collectionId: 'B', requestId: 'b1', name: 'One', request: req('http://b/mine') }));
    expect(await saveNow()).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
    expect(fs.fileText(one)).toBe(theirs);
    expect(hasUnsavedChanges()).toBe(true);
  });
});

describe('after a kill in the middle of a save', () => {
  it('the half-written save is not taken for an outside change, and no second folder is made', async () => {
    const { store, at } = await linked();
    store.dispatch(updateCollection({ id: 'B', name: 'Beta Renamed' }));
    store.dispatch(updateRequest({ collectionId: 'B', requestId: 'b2', name: 'Two', request: req('http://b/two') }));
    // The app dies after a few files of the save landed: nothing after them is written, and the
    // stored state is the one from before the save.
    const stored = store.getState().workspaceSync;
    let writes = 0;
    fs.failureRules.push((call) => (call.op === 'writeFile' && ++writes > 3 ? 'killed' : null));
    expect((await saveNow()).success).toBe(false);
    fs.failureRules = [];
    forgetWorkspaceIds();
    store.dispatch(setLastFolderMtime(stored.linkedWorkspace!.lastFolderMtime!));
    store.dispatch({ type: 'workspaceSync/setWorkspaceBaseline', payload: stored.baseline });
    expect(await saveNow()).toEqual({ success: true, errors: [] });
    const dirs = Object.keys(fs.tree(at('collections'))).filter((p) => /^[^/]+\/$/.test(p));
    expect(dirs.sort()).toEqual(['alpha/', 'beta-renamed/', 'pets/']);
    expect(fs.fileText(at('collections/beta-renamed/two.json'))).toContain('http://b/two');
  });
});

describe('hostile or broken folders', () => {
  it('a folder nested too deep is left unread with a warning, and saves go on', async () => {
    const { store, at } = await linked();
    let dir = at('collections/alpha');
    for (let i = 0; i < 150; i++) dir += '/d';
    fs.setFile(`${dir}/deep.json`, JSON.stringify({ id: 'deep', name: 'deep', request: req('http://deep') }));
    const r = await syncWorkspace(at(''), store.dispatch, store.getState, { skipIfUnchanged: false });
    expect(r.success).toBe(true);
    expect(r.warnings?.some((w) => w.startsWith('Folder nested too deep, not read: collections/alpha/d/d/'))).toBe(true);
    expect(store.getState().collection.collections.find((c) => c.id === 'A')).toEqual(collections()[0]);
    store.dispatch(updateRequest({ collectionId: 'A', requestId: 'r1', name: 'List Users', request: req('http://a/new') }));
    expect(await saveNow()).toEqual({ success: true, errors: [] });
    expect(fs.fileText(`${dir}/deep.json`)).toContain('http://deep');
  });

  it('a request id found in two collections is told, and the copy that differs is never removed', async () => {
    const { store, at } = await linked();
    const copy = JSON.parse(fs.fileText(at('collections/alpha/list-users.json'))!);
    copy.request.url = 'http://copied/and/changed';
    fs.setFile(at('collections/beta/copied.json'), JSON.stringify(copy, null, 2));
    const r = await syncWorkspace(at(''), store.dispatch, store.getState, { skipIfUnchanged: false });
    expect(r.warnings).toContain('Duplicate id r1: skipped collections/beta/copied.json');
    store.dispatch(updateCollection({ id: 'B', name: 'Beta', description: 'saved' }));
    expect((await saveNow(undefined, { full: true })).success).toBe(true);
    expect(fs.fileText(at('collections/beta/copied.json'))).toContain('http://copied/and/changed');
  });

  it('once a vanished folder is back, a save clears the error status', async () => {
    const { store, at } = await linked();
    const descriptor = fs.fileText(at('workspace.json'))!;
    await fs.removeFile(at('workspace.json'));
    store.dispatch(updateCollection({ id: 'A', name: 'Alpha', description: 'x' }));
    expect((await saveNow()).success).toBe(false);
    expect(store.getState().workspaceSync.linkedWorkspace?.syncStatus).toBe('error');
    fs.setFile(at('workspace.json'), descriptor);
    expect(await saveNow()).toEqual({ success: true, errors: [] });
    expect(store.getState().workspaceSync.linkedWorkspace?.syncStatus).toBe('idle');
  });
});
