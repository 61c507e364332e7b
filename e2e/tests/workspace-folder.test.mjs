// The workspace writer and reader in the real app, over the bridge and the host's file commands:
// links planted where the writer works never lead it outside the folder.

import assert from 'node:assert/strict';
import { lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { removeDirs, startApp } from '../lib/index.mjs';
import { installWorkspaceServices } from '../lib/workspace-services.mjs';

const request = (id, url) => ({ id, method: 'GET', url, headers: [], params: [], bodyType: 'none', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' }, auth: { type: 'none' } });

function snapshot(dir) {
  const out = {};
  for (const name of readdirSync(dir).sort()) {
    const p = path.join(dir, name);
    const st = lstatSync(p);
    out[name] = st.isDirectory() ? snapshot(p) : st.isSymbolicLink() ? 'link' : readFileSync(p, 'utf8');
  }
  return out;
}

describe('workspace folder in the real app', () => {
  let app;
  let base;
  before(async () => {
    base = mkdtempSync(path.join(os.tmpdir(), 'kvx-ws-e2e-'));
    app = await startApp();
    await installWorkspaceServices(app);
  });
  after(async () => {
    await app?.stop();
    removeDirs(app?.dirs);
    if (base && !process.env.KVX_E2E_KEEP) rmSync(base, { recursive: true, force: true });
  });

  it('leaves canaries behind links at temporary names and linked folders untouched', async () => {
    const canaries = path.join(base, 'canaries');
    mkdirSync(path.join(canaries, 'dir'), { recursive: true });
    // The linked folder holds records in our format, one with the collection's own id, to tempt the clean-up.
    writeFileSync(path.join(canaries, 'dir', '_collection.json'), JSON.stringify({ id: 'col-1', name: 'API' }));
    writeFileSync(path.join(canaries, 'dir', '_folder.json'), JSON.stringify({ id: 'fold-1', name: 'Sub', order: [] }));
    writeFileSync(path.join(canaries, 'dir', 'a.json'), JSON.stringify({ id: 'req-1', name: 'a', request: {} }));
    writeFileSync(path.join(canaries, 'file.txt'), 'canary');
    const before = snapshot(canaries);

    const collections = [
      {
        id: 'col-1',
        name: 'API',
        description: 'd',
        items: [
          { id: 'fold-1', name: 'Sub', description: '', items: [{ id: 'req-1', name: 'a', request: request('r-1', 'https://a.test/') }] },
          { id: 'req-2', name: 'b', request: request('r-2', 'https://b.test/') },
        ],
      },
    ];
    const environments = [{ id: 'env-1', name: 'Dev', variables: { a: '1' } }];
    const exported = await app.run(
      (c, e, parent) => window.__kvxWorkspace.exportWorkspace(c, e, parent, { workspaceName: 'E2E Workspace' }),
      collections,
      environments,
      base,
    );
    assert.equal(exported.success, true, exported.error);
    const root = exported.path;
    assert.equal(root, path.join(base, 'e2e-workspace'));

    const link = (target, at) => symlinkSync(target, path.join(root, at));
    link(path.join(canaries, 'file.txt'), 'workspace.json.tmp');
    link(path.join(canaries, 'file.txt'), 'collections/api/b.json.tmp');
    link(path.join(canaries, 'file.txt'), 'collections/api/sub/a.json.tmp');
    link(path.join(canaries, 'file.txt'), 'environments/dev.env.tmp');
    link(path.join(canaries, 'dir'), 'collections/linked');
    link(path.join(canaries, 'dir'), 'collections/api/sub-linked');
    // Where the renamed collection's folder belongs, a link to the canaries waits.
    link(path.join(canaries, 'dir'), 'collections/renamed');
    writeFileSync(path.join(root, 'README.md'), 'readme');
    writeFileSync(path.join(root, 'collections', '.gitkeep'), '');

    const renamed = structuredClone(collections);
    renamed[0].name = 'Renamed';
    renamed[0].items[0].items[0].request.url = 'https://a2.test/';
    const changedEnv = [{ ...environments[0], variables: { a: '2' } }];
    const results = await app.run(
      async (c, e, folder) => {
        const ws = window.__kvxWorkspace;
        return {
          full: await ws.writeWorkspaceInPlace(c, e, folder),
          partial: await ws.saveCollectionsToWorkspace(c, c, folder),
          env: await ws.saveEnvironmentToWorkspace(e[0], e, folder),
          read: await ws.importWorkspace(folder),
        };
      },
      renamed,
      changedEnv,
      root,
    );
    for (const key of ['full', 'partial', 'env']) assert.equal(results[key].success, true, `${key}: ${results[key].error}`);
    assert.deepEqual(results.read.collections, renamed);
    assert.deepEqual(results.read.environments, changedEnv);
    assert.deepEqual(results.read.warnings, []);

    assert.deepEqual(snapshot(canaries), before, 'the canaries are untouched');
    for (const at of ['collections/linked', 'collections/api/sub-linked', 'collections/renamed']) {
      assert.ok(lstatSync(path.join(root, at)).isSymbolicLink(), `${at} is still a link`);
    }
    // Exactly one real folder holds the collection's id; the user's files stay.
    const holders = readdirSync(path.join(root, 'collections'), { withFileTypes: true })
      .filter((d) => d.isDirectory())
      .filter((d) => {
        try {
          return JSON.parse(readFileSync(path.join(root, 'collections', d.name, '_collection.json'), 'utf8')).id === 'col-1';
        } catch {
          return false;
        }
      })
      .map((d) => d.name);
    assert.deepEqual(holders, ['renamed-2']);
    assert.equal(readFileSync(path.join(root, 'README.md'), 'utf8'), 'readme');
    assert.ok(lstatSync(path.join(root, 'collections', '.gitkeep')).isFile());
    assert.match(readFileSync(path.join(root, 'environments', 'dev.env'), 'utf8'), /\na=2$/);
    const leftovers = [];
    const walk = (dir) => {
      for (const d of readdirSync(dir, { withFileTypes: true })) {
        if (d.name.endsWith('.tmp')) leftovers.push(path.relative(root, path.join(dir, d.name)));
        if (d.isDirectory()) walk(path.join(dir, d.name));
      }
    };
    walk(root);
    assert.deepEqual(leftovers, []);
  });
});
