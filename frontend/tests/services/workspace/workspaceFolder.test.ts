import * as fsp from 'node:fs/promises';
import * as path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { forgetWorkspaceIds } from '../../../services/workspace/workspaceOwnership';
import { importWorkspace, protectAppRecords, validateWorkspace } from '../../../services/workspace/workspaceReader';
import {
  exportWorkspace,
  saveCollectionsToWorkspace,
  saveCollectionToWorkspace,
  saveEnvironmentToWorkspace,
  writeWorkspaceInPlace,
} from '../../../services/workspace/workspaceWriter';
import type { WorkspaceFs } from '../../../services/workspace/workspaceFs';
import { createCollection, createEnvironment, createFolder, createRequestItem, type Collection, type Environment, type Folder } from '../../../store/records';
import { BACKENDS, allIds, awkwardCollections, awkwardEnvironments, byId, clone, normalise } from './fixtures';

beforeEach(() => {
  forgetWorkspaceIds();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

async function listTree(fs: WorkspaceFs, dir: string, prefix = ''): Promise<string[]> {
  const out: string[] = [];
  for (const e of await fs.readDir(dir)) {
    out.push(prefix + e.name + (e.is_dir ? '/' : ''));
    if (e.is_dir) out.push(...(await listTree(fs, e.path.replace(/\\(?=[^\\]*$)/, '/'), prefix + e.name + '/')));
  }
  return out.sort();
}

async function newWorkspace(fs: WorkspaceFs, root: string, collections: Collection[], environments: Environment[]) {
  const r = await exportWorkspace(collections, environments, root, { workspaceName: 'Team API' }, fs);
  expect(r.success, r.error).toBe(true);
  return r.path;
}

describe.each(BACKENDS)('workspace folder on $name', (backend) => {
  let ctx: Awaited<ReturnType<Backend['make']>>;
  type Backend = (typeof BACKENDS)[number];
  beforeEach(async () => {
    ctx = await backend.make();
  });
  afterEach(() => ctx.done());

  it('reads back awkward trees with identical records, ids and order', async () => {
    const collections = awkwardCollections();
    const environments = awkwardEnvironments();
    const r = await exportWorkspace(collections, environments, ctx.root, { workspaceName: 'Team API' }, ctx.fs);
    expect(r).toMatchObject({ success: true, path: `${ctx.root}/team-api`, stats: { collections: 5, environments: 4 } });
    expect(r.warnings).toEqual(['Skipped 1 variables whose names cannot be written to a .env file (environment "Dev")']);

    const tree = await listTree(ctx.fs, r.path);
    // Every name of a level is distinct even without regard to case, and none is hidden or a descriptor by accident.
    const levels = new Map<string, string[]>();
    for (const p of tree) {
      const bare = p.replace(/\/$/, '');
      const cut = bare.lastIndexOf('/');
      const level = bare.slice(0, cut + 1);
      levels.set(level, [...(levels.get(level) ?? []), bare.slice(cut + 1)]);
    }
    for (const [level, names] of levels) {
      const keys = names.map((n) => n.toLowerCase());
      expect(new Set(keys).size, level).toBe(keys.length);
      for (const base of names) {
        expect(Buffer.byteLength(base), base).toBeLessThan(120);
        if (!['_collection.json', '_folder.json', '_manifest.json', '.gitignore'].includes(base)) expect(base, level).toMatch(/^[^._]/);
      }
    }

    const back = await importWorkspace(r.path, ctx.fs);
    expect(back.success).toBe(true);
    expect(back.warnings).toEqual([]);
    expect(byId(back.collections)).toEqual(byId(collections));
    const expectedEnvs = clone(environments);
    delete expectedEnvs[0].variables['a=b'];
    expect(back.environments).toEqual(expectedEnvs);
    expect(back.stats).toEqual({ collections: 5, requests: 29, folders: 7, environments: 4 });

    // Writing the same records again leaves the same names, and the read is still identical.
    const again = await writeWorkspaceInPlace(collections, environments, r.path, ctx.fs);
    expect(again.success).toBe(true);
    expect(await listTree(ctx.fs, r.path)).toEqual(tree);
    expect(byId((await importWorkspace(r.path, ctx.fs)).collections)).toEqual(byId(collections));
  });

  it('after renames, moves and deletions leaves one copy of each record and every file it does not own', async () => {
    const api = createCollection('API', undefined, [
      createFolder('Users', undefined, [createRequestItem('List'), createRequestItem('Create')]),
      createFolder('Admin', undefined, []),
      createRequestItem('Health'),
      createRequestItem('Gone'),
    ]);
    const other = createCollection('Other', undefined, [createRequestItem('Keep')]);
    const doomed = createCollection('Doomed', undefined, [createRequestItem('x')]);
    const dev = createEnvironment('Dev', { a: '1' });
    const prod = createEnvironment('Prod', { b: '2' });
    const root = await newWorkspace(ctx.fs, ctx.root, [api, other, doomed], [dev, prod]);

    const userFiles: Record<string, string> = {
      'README.md': 'workspace readme',
      'collections/README.md': 'collections readme',
      'collections/api/.gitkeep': '',
      'collections/api/users/notes.txt': 'user notes',
      'collections/other/README.md': 'moves with nothing',
      'environments/.env.example': 'A=',
      '.gitignore': 'my own rules',
    };
    for (const [rel, text] of Object.entries(userFiles)) await ctx.fs.writeFile(`${root}/${rel}`, text);

    // Rename a collection, a folder and a request; move a request between folders and between
    // collections; delete a request, a collection and an environment; rename an environment.
    const next = clone([api, other]);
    const [nApi, nOther] = next;
    nApi.name = 'Public API';
    const users = nApi.items[0] as Folder;
    const admin = nApi.items[1] as Folder;
    users.name = 'People';
    users.items[0].name = 'List all';
    admin.items.push(users.items.splice(1, 1)[0]);
    nOther.items.push(nApi.items.splice(2, 1)[0]);
    nApi.items.splice(2, 1);
    const envs = [{ ...clone(dev), name: 'Development' }];

    const r = await writeWorkspaceInPlace(next, envs, root, ctx.fs);
    expect(r.success, r.error).toBe(true);
    const back = await importWorkspace(root, ctx.fs);
    expect(byId(back.collections)).toEqual(byId(next));
    expect(back.environments).toEqual(envs);
    expect(back.warnings).toEqual([]);

    const tree = await listTree(ctx.fs, root);
    for (const [rel, text] of Object.entries(userFiles)) {
      const found = tree.find((p) => p.toLowerCase() === rel.toLowerCase());
      expect(found, rel).toBeDefined();
      expect(await ctx.fs.readFile(`${root}/${found}`)).toBe(text);
    }
    // The renamed collection's old folder keeps only what the user put there (the renamed folder
    // item inside it keeps its descriptor; the reader prefers the copy its level lists).
    expect(tree.filter((p) => p.toLowerCase().startsWith('collections/api/'))).toEqual([
      'collections/api/',
      'collections/api/.gitkeep',
      'collections/api/users/',
      'collections/api/users/_folder.json',
      'collections/api/users/notes.txt',
    ]);
    expect(tree.some((p) => p.startsWith('collections/doomed'))).toBe(false);
    expect(tree.filter((p) => p.startsWith('environments/'))).toEqual(['environments/', 'environments/.env.example', 'environments/_manifest.json', 'environments/development.env']);
  });

  it('removes only what it wrote or last read, never files it cannot parse', async () => {
    const api = createCollection('API', undefined, [createRequestItem('mine'), createRequestItem('deleted later')]);
    const root = await newWorkspace(ctx.fs, ctx.root, [api], []);
    // A colleague's request arrives (say by a pull) after our last read, and a file is left with conflict markers.
    const theirs = { id: 'their-id', name: 'theirs', request: { url: 'x' } };
    await ctx.fs.writeFile(`${root}/collections/api/theirs.json`, JSON.stringify(theirs));
    await ctx.fs.writeFile(`${root}/collections/api/conflict.json`, '<<<<<<< HEAD\n{"id": "c"}\n=======\n>>>>>>> x');
    const edited = clone(api);
    edited.items.pop();

    expect((await writeWorkspaceInPlace([edited], [], root, ctx.fs)).success).toBe(true);
    let tree = await listTree(ctx.fs, root);
    expect(tree).toContain('collections/api/theirs.json');
    expect(tree).toContain('collections/api/conflict.json');
    expect(tree).not.toContain('collections/api/deleted-later.json');

    // Once read, the colleague's request is known; deleting it in the app removes its file. The
    // collection with the unparsable file is reported as damaged and the app keeps its own copy.
    const read = await importWorkspace(root, ctx.fs);
    expect(read.damagedCollectionIds).toEqual([api.id]);
    expect(read.warnings).toEqual(['Failed to parse request file: collections/api/conflict.json']);
    const appCopy = { ...edited, name: 'API (app)' };
    expect(protectAppRecords(read, [appCopy], []).collections).toEqual([appCopy]);
    expect((await writeWorkspaceInPlace([edited], [], root, ctx.fs)).success).toBe(true);
    tree = await listTree(ctx.fs, root);
    expect(tree).not.toContain('collections/api/theirs.json');
    expect(tree).toContain('collections/api/conflict.json');
  });

  it('reads a request file whose method is not one the app sends as a GET', async () => {
    const root = await newWorkspace(ctx.fs, ctx.root, [createCollection('API')], []);
    const methods: Record<string, unknown> = { a: 'GET;touch x;#', b: 'GET$(id)', c: 'patch', d: 7 };
    for (const [name, method] of Object.entries(methods)) {
      await ctx.fs.writeFile(`${root}/collections/api/${name}.json`, JSON.stringify({ id: name, name, request: { url: 'https://h.test', method } }));
    }
    const read = await importWorkspace(root, ctx.fs);
    const got = Object.fromEntries(read.collections[0].items.map((i) => [i.name, (i as { request: { method: string } }).request.method]));
    expect(got).toEqual({ a: 'GET', b: 'GET', c: 'PATCH', d: 'GET' });
  });

  it("never takes over a collection folder someone else added under the same name", async () => {
    const root = await newWorkspace(ctx.fs, ctx.root, [], []);
    const theirs = { id: 'their-collection', name: 'Users', description: '', created: 'x', modified: 'x' };
    await ctx.fs.createDir(`${root}/collections/users`);
    await ctx.fs.writeFile(`${root}/collections/users/_collection.json`, JSON.stringify(theirs));
    await ctx.fs.writeFile(`${root}/collections/users/list.json`, JSON.stringify({ id: 'their-request', name: 'list', request: { url: 'u' } }));
    const mine = createCollection('Users', undefined, [createRequestItem('mine')]);
    // Before the app has read it, their collection is no record of ours: neither save may take its folder.
    expect((await saveCollectionToWorkspace(mine, root, ctx.fs, [mine])).success).toBe(true);
    expect((await writeWorkspaceInPlace([mine], [], root, ctx.fs)).success).toBe(true);
    const read = await importWorkspace(root, ctx.fs);
    expect(read.collections.map((c) => [c.id, c.items.map((i) => i.id)]).sort()).toEqual(
      [
        [mine.id, [mine.items[0].id]],
        ['their-collection', ['their-request']],
      ].sort(),
    );
  });

  it('partial saves keep names in step with a full write and leave one folder or file per record', async () => {
    const first = createCollection('Users', undefined, [createRequestItem('a')]);
    const second = createCollection('users', undefined, [createRequestItem('b')]);
    const envA = createEnvironment('Dev', { a: '1' });
    const envB = createEnvironment('dev', { b: '2' });
    const root = await newWorkspace(ctx.fs, ctx.root, [first, second], [envA, envB]);
    expect(await listTree(ctx.fs, `${root}/collections`)).toEqual(['users-2/', 'users-2/_collection.json', 'users-2/_folder.json', 'users-2/b.json', 'users/', 'users/_collection.json', 'users/_folder.json', 'users/a.json']);

    // Renaming the first frees "users" for the second: a partial save of the first alone must
    // move the second too, or the folder "users" would keep the first one's old content.
    const renamed = { ...first, name: 'Accounts' };
    const r = await saveCollectionToWorkspace(renamed, root, ctx.fs, [renamed, second]);
    expect(r.success, r.error).toBe(true);
    expect((await listTree(ctx.fs, `${root}/collections`)).filter((p) => p.endsWith('/'))).toEqual(['accounts/', 'users/']);
    expect(byId((await importWorkspace(root, ctx.fs)).collections)).toEqual(byId([renamed, second]));

    const envRenamed = { ...envA, name: 'Staging' };
    expect((await saveEnvironmentToWorkspace(envRenamed, [envRenamed, envB], root, ctx.fs)).success).toBe(true);
    expect(await listTree(ctx.fs, `${root}/environments`)).toEqual(['_manifest.json', 'dev.env', 'staging.env']);
    expect((await importWorkspace(root, ctx.fs)).environments).toEqual([envRenamed, envB]);
  });

  it('refuses to write into a folder that is not one of its workspaces, and asks before replacing one', async () => {
    const c = [createCollection('C', undefined, [createRequestItem('r')])];
    await ctx.fs.createDir(`${ctx.root}/team-api`);
    await ctx.fs.writeFile(`${ctx.root}/team-api/thesis.tex`, 'mine');
    let r = await exportWorkspace(c, [], ctx.root, { workspaceName: 'Team API' }, ctx.fs);
    expect(r).toMatchObject({ success: false, errorCode: 'TARGET_NOT_WORKSPACE' });
    expect(await listTree(ctx.fs, `${ctx.root}/team-api`)).toEqual(['thesis.tex']);

    await ctx.fs.removeFile(`${ctx.root}/team-api/thesis.tex`);
    await ctx.fs.writeFile(`${ctx.root}/team-api/.gitkeep`, '');
    expect((await exportWorkspace(c, [], ctx.root, { workspaceName: 'Team API' }, ctx.fs)).success).toBe(true);

    forgetWorkspaceIds();
    const replacement = [createCollection('D', undefined, [])];
    r = await exportWorkspace(replacement, [], ctx.root, { workspaceName: 'Team API' }, ctx.fs);
    expect(r).toMatchObject({ success: false, errorCode: 'TARGET_IS_WORKSPACE', error: `A workspace already exists at "${ctx.root}/team-api". Replace its collections and environments with the current ones?` });
    r = await exportWorkspace(replacement, [], ctx.root, { workspaceName: 'Team API', overwriteExisting: true }, ctx.fs);
    expect(r.success).toBe(true);
    expect((await importWorkspace(r.path, ctx.fs)).collections.map((x) => x.name)).toEqual(['D']);
  });

  it('never re-creates a linked folder that disappeared', async () => {
    const root = await newWorkspace(ctx.fs, ctx.root, [], []);
    await ctx.fs.removeDir(root);
    const c = createCollection('C');
    const results = [
      await writeWorkspaceInPlace([c], [], root, ctx.fs),
      await saveCollectionToWorkspace(c, root, ctx.fs, [c]),
      await saveEnvironmentToWorkspace(createEnvironment('E'), [], root, ctx.fs),
    ];
    for (const r of results) expect(r).toMatchObject({ success: false, errorCode: 'FOLDER_NOT_FOUND', error: 'The linked workspace folder no longer exists. It may have been moved or deleted.' });
    expect(await ctx.fs.pathExists(root)).toBe(false);
  });
});

describe('failures part-way through a write', () => {
  function scenario() {
    const api = createCollection('API', undefined, [
      createFolder('Users', undefined, [createRequestItem('List'), createRequestItem('Create')]),
      createFolder('Admin', undefined, [createRequestItem('Audit')]),
      createRequestItem('Health'),
    ]);
    const other = createCollection('Other', undefined, [createRequestItem('Keep')]);
    const envs = [createEnvironment('Dev', { a: '1' }), createEnvironment('Prod', { b: '2' })];
    const next = clone([api, other]);
    next[0].name = 'Renamed API';
    const users = next[0].items[0] as Folder;
    users.name = 'People';
    (next[0].items[1] as Folder).items.push(users.items.pop()!);
    next[1].items.push(next[0].items.pop()!);
    next[1].items[0].name = 'Kept';
    const nextEnvs = [{ ...envs[1], name: 'Production' }, envs[0]];
    return { before: [api, other], envs, next, nextEnvs };
  }

  async function presentIds(fs: WorkspaceFs, root: string) {
    const read = await importWorkspace(root, fs);
    return new Set([...allIds(read.collections), ...read.environments.map((e) => e.id)]);
  }

  it('keeps a file for every record whichever write fails, full and partial, and the next save tidies up', async () => {
    const { before, envs, next, nextEnvs } = scenario();
    const mustStay = allIds(before).filter((id) => allIds(next).includes(id));
    const saves: Array<[string, (fs: WorkspaceFs, root: string) => Promise<{ success: boolean }>]> = [
      ['full', (fs, root) => writeWorkspaceInPlace(next, nextEnvs, root, fs)],
      ['partial', (fs, root) => saveCollectionsToWorkspace(next, next, root, fs)],
      ['environment', (fs, root) => saveEnvironmentToWorkspace(nextEnvs[0], nextEnvs, root, fs)],
    ];
    // Files carry the time of the save, and a file that already holds what a save would write is
    // not written again: a clock that ticks between runs would change how many writes there are.
    vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-01-02T03:04:05.678Z') });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    for (const [kind, save] of saves) {
      // Count the writes of an undisturbed run, then fail each one in turn.
      const probe = new MemoryWorkspaceFs();
      const root = await newWorkspace(probe, '/w', before, envs);
      const start = probe.callCount('writeFile');
      expect((await save(probe, root)).success).toBe(true);
      const writes = probe.callCount('writeFile') - start;
      expect(writes).toBeGreaterThan(kind === 'environment' ? 1 : 8);

      for (let n = 1; n <= writes; n++) {
        forgetWorkspaceIds();
        const fs = new MemoryWorkspaceFs();
        await newWorkspace(fs, '/w', before, envs);
        fs.failNth('writeFile', fs.callCount('writeFile') + n);
        expect((await save(fs, root)).success, `${kind} write ${n}`).toBe(false);
        expect(fs.callCount('removeFile') + fs.callCount('removeDir'), `${kind} write ${n}`).toBe(0);
        const ids = await presentIds(fs, root);
        for (const id of mustStay) expect(ids.has(id), `${kind} write ${n}: ${id}`).toBe(true);
        for (const e of envs) expect(ids.has(e.id)).toBe(true);

        fs.failureRules = [];
        expect((await save(fs, root)).success).toBe(true);
        if (kind !== 'environment') {
          expect(byId((await importWorkspace(root, fs)).collections)).toEqual(byId(next));
        }
        expect(Object.keys(fs.tree()).filter((p) => p.endsWith('.tmp')), `${kind} write ${n}`).toEqual([]);
      }
    }
  });

  it('a failed removal is logged and does not fail the save', async () => {
    const fs = new MemoryWorkspaceFs();
    const c = createCollection('C', undefined, [createRequestItem('old')]);
    const root = await newWorkspace(fs, '/w', [c], []);
    fs.failPath('removeFile', () => true, 'Permission denied (os error 13)');
    const renamed = clone(c);
    renamed.items[0].name = 'new';
    expect((await writeWorkspaceInPlace([renamed], [], root, fs)).success).toBe(true);
    expect(console.error).toHaveBeenCalledWith('[Workspace Export] Error cleaning up stale items:', expect.any(Error));
    // The reader keeps one copy: the one the level's order lists.
    const read = await importWorkspace(root, fs);
    expect(normalise(read.collections)).toEqual(normalise([renamed]));
    expect(read.warnings).toEqual([`Duplicate id ${c.items[0].id}: skipped collections/c/old.json`]);
  });
});

describe('export without environment values', () => {
  it('keeps the .env files of current environments and removes only those of vanished ones', async () => {
    const fs = new MemoryWorkspaceFs();
    const dev = createEnvironment('Dev', { token: 'secret' });
    const old = createEnvironment('Old', { x: '1' });
    const root = await newWorkspace(fs, '/w', [], [dev, old]);
    const r = await exportWorkspace([], [{ ...dev, name: 'Development', variables: {} }], '/w', { workspaceName: 'Team API', includeEnvironmentValues: false, overwriteExisting: true }, fs);
    expect(r.success).toBe(true);
    expect(Object.keys(fs.tree(`${root}/environments`))).toEqual(['_manifest.json', 'dev.env']);
    expect(fs.fileText(`${root}/environments/dev.env`)).toContain('token=secret');
  });
});

describe('reading missing and broken input', () => {
  it('reports what it could not read without dropping what it could', async () => {
    const fs = new MemoryWorkspaceFs();
    const dev = createEnvironment('Dev', { a: '1', 'b=c': 'kept in the app' });
    const gone = createEnvironment('Gone', { secret: 's' });
    const api = createCollection('API', 'd', [createRequestItem('r')]);
    const root = await newWorkspace(fs, '/w', [api], [dev, gone]);
    // `git clean -X` removed one .env; another file starts with a byte-order mark; a manifest entry points outside.
    await fs.removeFile(`${root}/environments/gone.env`);
    const request = fs.fileText(`${root}/collections/api/r.json`)!;
    await fs.writeFile(`${root}/collections/api/r.json`, '\uFEFF' + request);
    await fs.writeFile(`${root}/workspace.json`, '\uFEFF' + fs.fileText(`${root}/workspace.json`));
    const manifest = JSON.parse(fs.fileText(`${root}/environments/_manifest.json`)!);
    manifest.environments.push({ id: 'evil', name: 'Evil', file: '../../secrets.env', description: '' });
    await fs.writeFile(`${root}/environments/_manifest.json`, JSON.stringify(manifest));
    fs.setFile('/secrets.env', 'X=1');
    // Other JSON a user keeps beside the requests is neither a request nor damage.
    await fs.writeFile(`${root}/collections/api/notes.json`, '{"todo": ["x"]}');

    const read = await importWorkspace(root, fs);
    expect(read.success).toBe(true);
    expect(read.workspaceName).toBe('Team API');
    expect(read.collections).toEqual([{ ...api, description: 'd' }]);
    expect(read.environments.map((e) => [e.name, e.variables])).toEqual([
      ['Dev', { a: '1' }],
      ['Gone', {}],
      ['Evil', {}],
    ]);
    expect(read.unreadEnvironmentIds).toEqual([gone.id, 'evil']);
    expect(read.warnings).toEqual(['Environment file not found (may be gitignored): gone.env', 'Environment file not found (may be gitignored): ../../secrets.env']);
    expect(fs.calls.some((c) => c.path === '/secrets.env')).toBe(false);

    const applied = protectAppRecords(read, [api], [dev, gone]);
    expect(applied.environments.map((e) => e.variables)).toEqual([dev.variables, gone.variables, {}]);
  });

  it('validates what a folder holds', async () => {
    const fs = new MemoryWorkspaceFs();
    fs.mkdirp('/empty/collections');
    fs.setFile('/empty/workspace.json', '{"name":"N","type":"other"}');
    fs.mkdirp('/empty/collections/no-descriptor');
    expect(await validateWorkspace('/empty', fs)).toEqual({
      valid: false,
      workspaceName: 'N',
      hasCollections: true,
      hasEnvironments: false,
      collectionCount: 1,
      environmentCount: 0,
      collectionNames: ['no-descriptor'],
      environmentNames: [],
      errors: ['workspace.json does not have type "tolvan_workspace"'],
    });
    fs.mkdirp('/nothing');
    expect((await validateWorkspace('/nothing', fs)).errors).toEqual([
      'Missing workspace.json - this may not be a valid Tolvan workspace',
      'No collections or environments found in workspace',
    ]);
    fs.failPath('readDir', (p) => p.endsWith('collections'), 'Permission denied (os error 13)');
    expect(await importWorkspace('/empty', fs)).toMatchObject({ success: false, workspaceName: 'Unknown', error: 'Permission denied (os error 13)' });
  });
});

describe('links on disk', () => {
  it('never writes, reads or removes through a symbolic link', async () => {
    const backend = BACKENDS.find((b) => b.name === 'disk')!;
    const { fs, root: base, done } = await backend.make();
    try {
      const canaries = path.join(base, 'canaries');
      await fsp.mkdir(path.join(canaries, 'dir'), { recursive: true });
      const canaryFiles: Record<string, string> = {
        'dir/_collection.json': JSON.stringify({ id: 'canary', name: 'Canary' }),
        'dir/a.json': JSON.stringify({ id: 'canary-a', name: 'a', request: {} }),
        'dir/_folder.json': JSON.stringify({ id: 'canary', name: 'Canary', order: [] }),
        'file.txt': 'canary file',
      };
      for (const [rel, text] of Object.entries(canaryFiles)) await fsp.writeFile(path.join(canaries, rel), text);

      const api = createCollection('API', undefined, [createFolder('Sub', undefined, [createRequestItem('a')]), createRequestItem('b')]);
      const root = await newWorkspace(fs, base, [api], [createEnvironment('Dev', { a: '1' })]);
      // A link where the collection's folder belongs, one where a sub-folder belongs, links at
      // the temporary names of files we write, and a link to a folder of ours under another name.
      await fsp.rename(path.join(root, 'collections/api'), path.join(root, 'collections/moved'));
      await fsp.symlink(path.join(canaries, 'dir'), path.join(root, 'collections/api'));
      await fsp.symlink(path.join(canaries, 'dir'), path.join(root, 'collections/moved/sub-link'));
      await fsp.rm(path.join(root, 'collections/moved/sub'), { recursive: true });
      await fsp.symlink(path.join(canaries, 'dir'), path.join(root, 'collections/moved/sub'));
      await fsp.symlink(path.join(canaries, 'file.txt'), path.join(root, 'collections/moved/b.json.tmp'));
      await fsp.symlink(path.join(canaries, 'file.txt'), path.join(root, 'workspace.json.tmp'));
      await fsp.symlink(path.join(canaries, 'file.txt'), path.join(root, 'environments/dev.env.tmp'));

      const renamed = { ...api, name: 'API' };
      expect((await writeWorkspaceInPlace([renamed], [createEnvironment('Dev', { a: '2' })], root, fs)).success).toBe(true);
      expect((await saveCollectionToWorkspace(renamed, root, fs, [renamed])).success).toBe(true);
      const read = await importWorkspace(root, fs);
      expect(normalise(read.collections)).toEqual(normalise([renamed]));
      expect(allIds(read.collections)).not.toContain('canary-a');

      for (const [rel, text] of Object.entries(canaryFiles)) expect(await fsp.readFile(path.join(canaries, rel), 'utf8'), rel).toBe(text);
      expect((await fsp.readdir(path.join(canaries, 'dir'))).sort()).toEqual(['_collection.json', '_folder.json', 'a.json']);
      // The links themselves stay where they point to something of the user's.
      expect((await fsp.lstat(path.join(root, 'collections/api'))).isSymbolicLink()).toBe(true);
      expect(await listTree(fs, path.join(root, 'collections'))).toContain('api-2/');
    } finally {
      await done();
    }
  });
});
