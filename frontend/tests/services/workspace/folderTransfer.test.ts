import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { forgetWorkspaceIds } from '../../../services/workspace/workspaceOwnership';
import { resetAutosaveState } from '../../../store/middleware/autosaveMiddleware';
import { runInWorkspaceQueue, whenWorkspaceQueueIdle } from '../../../services/workspace/workspaceQueue';
import { applyFolderImport, exportToFolder, readWorkspaceFolder, validateFolder } from '../../../services/workspace/folderTransfer';
import { linkWorkspace, selectWorkspaceChanges } from '../../../store/workspaceSyncSlice';
import { updateCollection } from '../../../store/collectionSlice';
import type { Collection, Environment } from '../../../store/records';
import { awkwardCollections, awkwardEnvironments, byId, normalise } from './fixtures';
import { workspaceTestStore } from './workspaceStore';

let fs: MemoryWorkspaceFs;
beforeEach(() => {
  fs = new MemoryWorkspaceFs();
  fs.mkdirp('/out');
  forgetWorkspaceIds();
  resetAutosaveState();
});
afterEach(async () => {
  await whenWorkspaceQueueIdle();
  resetAutosaveState();
});

const never = async () => {
  throw new Error('no question expected');
};
const TARGET = '/out/korvanex-export';

async function exportAll(collections: Collection[], environments: Environment[], confirm: (q: string) => Promise<boolean> = never) {
  return exportToFolder(collections, environments, '/out', true, confirm, fs);
}

describe('export to a folder and import back', () => {
  it('an awkward workspace comes back into an empty app as it left, and a second import changes nothing', async () => {
    const collections = awkwardCollections();
    const environments = awkwardEnvironments();
    const { result, declined } = await exportAll(collections, environments);
    expect(declined).toBe(false);
    expect(result).toMatchObject({ success: true, path: TARGET });

    const check = await validateFolder(TARGET, fs);
    expect(check).toMatchObject({ valid: true, workspaceName: 'Korvanex Export', collectionCount: collections.length, environmentCount: environments.length });

    const store = workspaceTestStore();
    for (let round = 0; round < 2; round++) {
      const read = await readWorkspaceFolder(TARGET, fs);
      expect(read.success).toBe(true);
      applyFolderImport(store.dispatch, store.getState(), read);
    }
    const state = store.getState();
    expect(byId(state.collection.collections)).toEqual(byId(collections));
    // A variable name no .env line can hold is left out of the folder, and said so.
    const [dev, ...rest] = environments;
    const { 'a=b': _unwritable, ...devWritten } = dev.variables;
    expect(result.warnings.join(' ')).toContain('environment "Dev"');
    expect(normalise(state.environment.environments)).toEqual(normalise([{ ...dev, variables: devWritten }, ...rest]));
    // Not linked, and nothing left to save anywhere.
    expect(state.workspaceSync.linkedWorkspace).toBeNull();
    expect(selectWorkspaceChanges(state).collections).toEqual([]);
  });

  it('merges by id: known records are updated, unknown ones added, same-named ones stand side by side', async () => {
    const original: Collection = { id: 'C1', name: 'Shop', items: [] };
    await exportAll([{ ...original, name: 'Shop v2' }, { id: 'C2', name: 'New', items: [] }], []);
    const store = workspaceTestStore([original, { id: 'C3', name: 'New', items: [] }]);
    applyFolderImport(store.dispatch, store.getState(), await readWorkspaceFolder(TARGET, fs));
    expect(store.getState().collection.collections.map((c) => `${c.id}:${c.name}`)).toEqual(['C1:Shop v2', 'C3:New', 'C2:New']);
  });

  it('a collection whose file does not parse keeps the app copy; an environment without its values keeps the app values', async () => {
    const mine: Collection[] = [{ id: 'C1', name: 'Shop', items: [{ id: 'r1', name: 'List', request: { method: 'GET', url: 'https://shop/list' } as never }] }];
    const env: Environment = { id: 'E1', name: 'Prod', variables: { token: 'secret' } };
    await exportToFolder(mine, [env], '/out', false, never, fs);
    const requestFile = Object.keys(fs.tree(TARGET)).find((p) => p.endsWith('list.json'))!;
    fs.setFile(requestFile, '{ broken');
    const store = workspaceTestStore(mine, [env]);
    const read = await readWorkspaceFolder(TARGET, fs);
    expect(read.success).toBe(true);
    expect(read.warnings.length).toBeGreaterThan(0);
    applyFolderImport(store.dispatch, store.getState(), read);
    expect(normalise(store.getState().collection.collections)).toEqual(normalise(mine));
    expect(store.getState().environment.environments).toEqual([env]);
  });

  it('while another folder is linked, the merged records are marked so they reach that folder', async () => {
    await exportAll([{ id: 'C9', name: 'Team', items: [] }], [{ id: 'E9', name: 'Stage', variables: {} }]);
    const store = workspaceTestStore([{ id: 'C1', name: 'Mine', items: [] }]);
    store.dispatch(linkWorkspace({ path: '/elsewhere' }));
    store.dispatch(updateCollection({ id: 'C1', name: 'Mine, edited' }));
    applyFolderImport(store.dispatch, store.getState(), await readWorkspaceFolder(TARGET, fs));
    const marks = selectWorkspaceChanges(store.getState());
    expect([...marks.collections].sort()).toEqual(['C1', 'C9']);
    expect(marks.environments).toEqual(['E9']);
  });
});

describe('the export target', () => {
  const ours = async () => {
    await exportAll([{ id: 'C1', name: 'Old', items: [] }], []);
  };
  const foreign = async () => {
    fs.setFile(`${TARGET}/notes.txt`, 'mine');
  };

  it.each([
    { target: 'a folder of someone else', prepare: foreign, answer: true, code: 'TARGET_NOT_WORKSPACE', asked: false, declined: false, name: null },
    { target: 'our workspace, replace declined', prepare: ours, answer: false, code: 'TARGET_IS_WORKSPACE', asked: true, declined: true, name: 'Old' },
    { target: 'our workspace, replace agreed', prepare: ours, answer: true, code: undefined, asked: true, declined: false, name: 'New' },
  ])('$target', async ({ prepare, answer, code, asked, declined, name }) => {
    await prepare();
    const questions: string[] = [];
    const outcome = await exportAll([{ id: 'C2', name: 'New', items: [] }], [], async (q) => {
      questions.push(q);
      return answer;
    });
    expect(outcome.declined).toBe(declined);
    expect(outcome.result.errorCode).toBe(code);
    expect(outcome.result.success).toBe(code === undefined);
    expect(questions.length).toBe(asked ? 1 : 0);
    if (asked) expect(questions[0]).toContain(TARGET);
    const names = (await readWorkspaceFolder(TARGET, fs)).collections.map((c) => c.name);
    expect(names).toEqual(name ? [name] : []);
    if (!name) expect(fs.fileText(`${TARGET}/notes.txt`)).toBe('mine');
  });

  it('a failing question counts as "no"', async () => {
    await ours();
    const outcome = await exportAll([], [], async () => {
      throw new Error('dialog gone');
    });
    expect(outcome).toMatchObject({ declined: true, result: { errorCode: 'TARGET_IS_WORKSPACE' } });
  });
});

it('export and import wait for the folder operation already running', async () => {
  let release!: () => void;
  const held = runInWorkspaceQueue('sync', () => new Promise<void>((r) => (release = r)));
  const exported = exportAll([{ id: 'C1', name: 'One', items: [] }], []);
  const read = readWorkspaceFolder(TARGET, fs);
  await new Promise((r) => setTimeout(r, 20));
  expect(fs.calls.length).toBe(0);
  release();
  await held;
  expect((await exported).result.success).toBe(true);
  // Queued after the export, the read sees the finished folder.
  expect((await read).collections.map((c) => c.id)).toEqual(['C1']);
});
