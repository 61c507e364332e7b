// The app killed in the middle of a save and started again from its stored state as it stood at
// that moment: the files its own save had written are not someone else's change, while a change
// someone else made to them afterwards still is. The real store, persistence and stored parts run
// over an in-memory host and the in-memory folder.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({ data: new Map<string, string>() }));

vi.mock('../../../services/apiClient', () => ({
  apiClient: {
    async invoke(cmd: string, args: { key: string; value?: string }) {
      switch (cmd) {
        case 'get_stored_data':
          return host.data.get(args.key) ?? null;
        case 'set_stored_data':
          host.data.set(args.key, args.value ?? '');
          return null;
        case 'remove_stored_data':
          host.data.delete(args.key);
          return null;
      }
      return null;
    },
  },
}));

import { createHostBackedStore } from '../../../store/store';
import { addRequest, deleteItem, updateRequest } from '../../../store/collectionSlice';
import { resetAutosaveState } from '../../../store/middleware/autosaveMiddleware';
import type { Collection, Request } from '../../../store/records';
import { FOLDER_CHANGED_MESSAGE, saveNow } from '../../../services/workspace/autosave';
import { connectWorkspaceServices } from '../../../services/workspace/connectWorkspace';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { fingerprint, forgetBaseline, setWriteAheadStore } from '../../../services/workspace/workspaceBaseline';
import { setWorkspaceFs } from '../../../services/workspace/workspaceIo';
import { forgetWorkspaceIds } from '../../../services/workspace/workspaceOwnership';
import { linkWorkspaceFolder } from '../../../services/workspace/workspaceSync';
import { exportWorkspace, writeWorkspaceInPlace } from '../../../services/workspace/workspaceWriter';

const WAIT = { timeout: 10000 };
const ROOT = '/home/me/ws';
const req = (url: string) => ({ method: 'GET', url, headers: [], params: [], body: { type: 'none' } }) as unknown as Request;

function collections(): Collection[] {
  return [
    { id: 'A', name: 'Alpha', items: [{ id: 'a1', name: 'List Users', request: req('http://a/users') }] },
    {
      id: 'B',
      name: 'Beta',
      items: [
        { id: 'b1', name: 'One', request: req('http://b/1') },
        { id: 'b2', name: 'Two', request: req('http://b/2') },
        { id: 'b3', name: 'Three', request: req('http://b/3') },
      ],
    },
  ];
}

let fs: MemoryWorkspaceFs;

/** A fresh start of the app over what the host holds: nothing of an earlier run is in memory. */
async function startApp() {
  forgetBaseline();
  forgetWorkspaceIds();
  resetAutosaveState();
  const built = createHostBackedStore();
  await vi.waitFor(() => expect(built.store.getState()._persist.rehydrated).toBe(true), WAIT);
  connectWorkspaceServices(built.store, built.persistor);
  return built;
}

const edit = (id: string, name: string, url: string) => updateRequest({ collectionId: 'B', requestId: id, name, request: req(url) });

beforeEach(() => {
  host.data.clear();
  fs = new MemoryWorkspaceFs();
  fs.mkdirp('/home/me');
  setWorkspaceFs(fs);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  setWorkspaceFs(null);
  setWriteAheadStore(null);
  resetAutosaveState();
  vi.restoreAllMocks();
});

describe('a restart after a kill during a save', () => {
  it.each([
    { moment: 'after its last write', killedBefore: null, outside: false },
    { moment: 'after its last write', killedBefore: null, outside: true },
    { moment: 'between two writes', killedBefore: 'two.json', outside: false },
    { moment: 'between two writes', killedBefore: 'two.json', outside: true },
  ])('killed $moment; a file it wrote changed from outside afterwards: $outside', async ({ killedBefore, outside }) => {
    expect((await exportWorkspace(collections(), [], '/home/me', { workspaceName: 'ws' }, fs)).success).toBe(true);
    const first = await startApp();
    expect(await linkWorkspaceFolder(ROOT, first.store.dispatch, first.store.getState)).toEqual({ success: true });
    await first.persistor.flush();

    // The stored state as it stands when the app is killed: at the write of `killedBefore`, or
    // right after the save's last write landed. Nothing written after the kill lands.
    let storedAtKill: Map<string, string> | null = null;
    let storedAfterLastWrite = new Map(host.data);
    const write = fs.writeFile.bind(fs);
    fs.writeFile = async (path, ...rest) => {
      if (!storedAtKill && killedBefore !== null && path.endsWith(`/${killedBefore}`)) storedAtKill = new Map(host.data);
      if (storedAtKill) throw new Error('killed');
      await write(path, ...rest);
      storedAfterLastWrite = new Map(host.data);
    };
    first.store.dispatch(edit('b1', 'One', 'http://b/mine-1'));
    first.store.dispatch(edit('b2', 'Two', 'http://b/mine-2'));
    first.store.dispatch(edit('b3', 'Three', 'http://b/mine-3'));
    await saveNow();
    fs.writeFile = write;

    const one = `${ROOT}/collections/beta/one.json`;
    expect(fs.fileText(one)).toContain('http://b/mine-1');
    const pulled = fs.fileText(one)!.replace('http://b/mine-1', 'http://b/pulled');
    if (outside) fs.setFile(one, pulled);
    host.data = storedAtKill ?? storedAfterLastWrite;

    const second = await startApp();
    second.store.dispatch(edit('b1', 'One', 'http://b/again'));
    const saved = await saveNow();
    if (outside) {
      expect(saved).toEqual({ success: false, errors: [FOLDER_CHANGED_MESSAGE] });
      expect(fs.fileText(one)).toBe(pulled);
    } else {
      expect(saved).toEqual({ success: true, errors: [] });
      expect(fs.fileText(one)).toContain('http://b/again');
      expect(fs.fileText(`${ROOT}/collections/beta/three.json`)).toContain('http://b/mine-3');
    }
  });

  it('a file its save removed may take a new record of the same name', async () => {
    expect((await exportWorkspace(collections(), [], '/home/me', { workspaceName: 'ws' }, fs)).success).toBe(true);
    const first = await startApp();
    expect(await linkWorkspaceFolder(ROOT, first.store.dispatch, first.store.getState)).toEqual({ success: true });
    await first.persistor.flush();

    // Killed right after the removal landed.
    let storedAtKill: Map<string, string> | null = null;
    const remove = fs.removeFile.bind(fs);
    fs.removeFile = async (path, ...rest) => {
      if (storedAtKill) throw new Error('killed');
      await remove(path, ...rest);
      storedAtKill = new Map(host.data);
    };
    first.store.dispatch(deleteItem({ collectionId: 'B', itemId: 'b3' }));
    await saveNow();
    fs.removeFile = remove;
    const three = `${ROOT}/collections/beta/three.json`;
    expect(fs.fileText(three)).toBeUndefined();
    host.data = storedAtKill!;

    const second = await startApp();
    second.store.dispatch(addRequest({ collectionId: 'B', name: 'Three', request: req('http://b/new-3') }));
    expect(await saveNow()).toEqual({ success: true, errors: [] });
    expect(fs.fileText(three)).toContain('http://b/new-3');
  });

  it('every write waits until its file is recorded, and the writes waiting at once share one record', async () => {
    const many: Collection[] = [
      { id: 'M', name: 'Many', items: Array.from({ length: 60 }, (_, i) => ({ id: `m${i}`, name: `R ${i}`, request: req(`http://m/${i}`) })) },
    ];
    expect((await exportWorkspace(many, [], '/home/me', { workspaceName: 'ws' }, fs)).success).toBe(true);
    const recorded = new Map<string, string | null>();
    let records = 0;
    setWriteAheadStore({
      async record(root, files) {
        expect(root).toBe(ROOT);
        records++;
        await new Promise((r) => setTimeout(r, 1));
        for (const [rel, fp] of Object.entries(files)) recorded.set(rel, fp);
      },
      holds: () => false,
    });
    const unrecorded: string[] = [];
    const write = fs.writeFile.bind(fs);
    fs.writeFile = async (path, contents, ...rest) => {
      if (recorded.get(path.slice(ROOT.length + 1)) !== fingerprint(contents)) unrecorded.push(path);
      await write(path, contents, ...rest);
    };
    const edited = many.map((c) => ({ ...c, items: c.items.map((i) => ({ ...i, request: req(`${(i as { request: Request }).request.url}/v2`) })) }));
    expect((await writeWorkspaceInPlace(edited, [], ROOT, fs)).success).toBe(true);
    expect(unrecorded).toEqual([]);
    expect(recorded.size).toBeGreaterThanOrEqual(60);
    // One record per write would be 62.
    expect(records).toBeLessThan(recorded.size / 4);
  });
});
