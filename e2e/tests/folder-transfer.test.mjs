// The workspace folder export and import in the real app: everything exported through the folder
// picker and read back into an emptied app gives the same records; an export into a folder that
// is not one of our workspaces is refused and leaves it alone; one into ours asks first.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { clickButton, freshDirs, startApp, stopAll, waitInPage } from '../lib/index.mjs';
import { seedCollections, storedRequest } from '../lib/collections.mjs';
import { dispatchInPage, pageState } from '../lib/workspace.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

const COLLECTIONS = [
  {
    id: 'col-shop',
    name: 'Shop',
    description: 'Orders and users',
    items: [
      { id: 'req-list', name: 'List orders', request: storedRequest('q-list', { method: 'GET', url: '{{base}}/orders?page=1', params: [{ key: 'page', value: '1', enabled: true }] }) },
      {
        id: 'fold-admin',
        name: 'Admin',
        description: 'Needs a token',
        items: [
          {
            id: 'req-create',
            name: 'Create order',
            request: storedRequest('q-create', {
              method: 'POST',
              url: '{{base}}/orders',
              headers: [{ key: 'X-Trace', value: 'e2e', enabled: true }],
              bodyType: 'json',
              body: { json: '{"sku": 7}', formData: [], urlencoded: [], raw: '', binaryPath: '' },
              auth: { type: 'bearer', bearerToken: 'tok-123' },
            }),
          },
          { id: 'fold-empty', name: 'Empty', items: [] },
          { id: 'req-delete', name: 'Delete order', request: storedRequest('q-delete', { method: 'DELETE', url: '{{base}}/orders/1' }) },
        ],
      },
    ],
  },
  { id: 'col-shop-2', name: 'shop', items: [{ id: 'req-ping', name: 'Ping', request: storedRequest('q-ping', { url: '{{base}}/ping' }) }] },
];

/** Records as a folder gives them back: a missing description reads as "", collections in any order. */
function comparable(state) {
  const clean = (v) => JSON.parse(JSON.stringify(v, (k, x) => (k === 'description' && x === '' ? undefined : x)));
  const byId = (a, b) => a.id.localeCompare(b.id);
  return { collections: clean(state.collection.collections).sort(byId), environments: clean(state.environment.environments).sort(byId) };
}

async function screenshot(app, name) {
  await waitInPage(app, () => !document.querySelector('.ant-zoom-enter, .ant-zoom-appear, .ant-fade-enter, .ant-fade-appear'), 'dialog animations to end');
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

const visibleText = (app, selector, text, what, ms = 15000) =>
  waitInPage(
    app,
    (sel, t) => [...document.querySelectorAll(sel)].some((el) => el.offsetParent !== null && el.textContent.includes(t)),
    what ?? `"${text}" in ${selector}`,
    ms,
    selector,
    text,
  );

async function openFolderTab(app, sidebarButton, dialogClass, openButton) {
  await app.run((label) => document.querySelector(`.sidebar-navigation button[aria-label="${label}"]`).click(), sidebarButton);
  await visibleText(app, `.${dialogClass} .ant-tabs-tab`, 'Folder (Git)');
  await app.run((cls) => [...document.querySelectorAll(`.${cls} .ant-tabs-tab`)].find((t) => t.textContent.includes('Folder (Git)')).click(), dialogClass);
  await clickButton(app, openButton);
}

async function exportInto(app) {
  await openFolderTab(app, 'Export', 'export-dialog', 'Export to Folder');
  await visibleText(app, '.folder-export-dialog', 'Export Summary');
  await clickButton(app, 'Browse');
}

async function closeAll(app) {
  await app.run(() => {
    for (const b of document.querySelectorAll('.ant-modal-close')) if (b.offsetParent !== null) b.click();
  });
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialogs to close');
}

describe('workspace folder export and import', { timeout: 240000 }, () => {
  const dirs = freshDirs();
  const out = path.join(dirs.root, 'exports');
  const foreign = path.join(dirs.root, 'someone-else');
  const written = path.join(out, 'korvanex-export');
  let app;
  let before_;

  before(async () => {
    mkdirSync(out, { recursive: true });
    mkdirSync(path.join(foreign, 'korvanex-export'), { recursive: true });
    writeFileSync(path.join(foreign, 'korvanex-export', 'notes.txt'), 'not yours');
    app = await startApp({ dirs, dialogAnswers: [out, foreign, out, true, written] });
    await seedCollections(app, COLLECTIONS, { baseUrl: 'http://127.0.0.1:9', variables: { token: 'secret-1' } });
    await dispatchInPage(app, { type: 'environment/addEnvironment', payload: { name: 'Stage', variables: { base: 'https://stage.test', empty: '' } } });
    before_ = comparable(await pageState(app));
  });

  after(() => stopAll(app, null, dirs));

  it('exports everything below the picked folder and shows what it wrote', async () => {
    await exportInto(app);
    await waitInPage(app, (p) => document.querySelector('.folder-export-dialog input[aria-label="Export location"]')?.value === p, 'the picked folder', 10000, out);
    await clickButton(app, 'Export', { last: true });
    await visibleText(app, '.folder-export-dialog', 'Export Successful!');
    for (const line of ['✓ 2 collections exported', '✓ 4 requests exported', '✓ 2 folders created', '✓ 2 environments exported']) {
      await visibleText(app, '.folder-export-stats', line);
    }
    await screenshot(app, 'folder-export-success.png');
    assert.equal(JSON.parse(readFileSync(path.join(written, 'workspace.json'), 'utf8')).name, 'Korvanex Export');
    assert.ok(existsSync(path.join(written, '.gitignore')));
    const picker = app.dialogLog().find((d) => d.options?.title === 'Select Export Folder' || JSON.stringify(d).includes('Select Export Folder'));
    assert.ok(picker, JSON.stringify(app.dialogLog()));
    await clickButton(app, 'Done');
    await closeAll(app);
  });

  it('refuses a folder that is not one of our workspaces and leaves it alone', async () => {
    await exportInto(app);
    await clickButton(app, 'Export', { last: true });
    await visibleText(app, '.folder-export-dialog', 'Export Failed');
    await visibleText(app, '.folder-export-dialog', 'is not a Korvanex workspace');
    await screenshot(app, 'folder-export-refused.png');
    assert.deepEqual(
      [readFileSync(path.join(foreign, 'korvanex-export', 'notes.txt'), 'utf8'), existsSync(path.join(foreign, 'korvanex-export', 'workspace.json'))],
      ['not yours', false],
    );
    await clickButton(app, 'Close', { last: true });
    await closeAll(app);
  });

  it('asks before replacing our own workspace, and replaces it when agreed', async () => {
    const firstWrite = readFileSync(path.join(written, 'workspace.json'), 'utf8');
    await exportInto(app);
    await clickButton(app, 'Export', { last: true });
    await visibleText(app, '.folder-export-dialog', 'Export Successful!');
    const asked = app.dialogLog().filter((d) => JSON.stringify(d).includes('A workspace already exists at'));
    assert.equal(asked.length, 1, JSON.stringify(app.dialogLog()));
    assert.notEqual(readFileSync(path.join(written, 'workspace.json'), 'utf8'), firstWrite);
    await clickButton(app, 'Done');
    await closeAll(app);
  });

  it('reads the folder back into an emptied app with the same records', async () => {
    for (const c of before_.collections) await dispatchInPage(app, { type: 'collection/deleteCollection', payload: c.id });
    for (const e of before_.environments) await dispatchInPage(app, { type: 'environment/deleteEnvironment', payload: e.id });
    // Removing the last environment leaves the app's fresh "Default" one, which the import keeps.
    const left = comparable(await pageState(app));
    assert.deepEqual([left.collections, left.environments.map((e) => e.name)], [[], ['Default']]);

    await openFolderTab(app, 'Import', 'import-dialog', 'Import from Folder');
    await visibleText(app, '.folder-import-dialog', 'Expected Folder Structure');
    await clickButton(app, 'Browse');
    await visibleText(app, '.folder-validation', 'Valid Workspace: Korvanex Export');
    await screenshot(app, 'folder-import-validated.png');
    await clickButton(app, 'Import', { last: true });
    await visibleText(app, '.folder-import-dialog', 'Import Successful!');
    await visibleText(app, '.folder-import-stats', '4 requests imported');
    await screenshot(app, 'folder-import-success.png');
    await clickButton(app, 'Done');

    const after_ = comparable(await pageState(app));
    assert.deepEqual(after_.collections, before_.collections);
    assert.deepEqual(after_.environments, [...before_.environments, ...left.environments].sort((a, b) => a.id.localeCompare(b.id)));
    // Nothing is linked by a one-off import.
    assert.equal((await pageState(app)).workspaceSync.linkedWorkspace, null);
  });
});
