// The workspace folder in the real app: linking an empty folder, autosave into it, reading an
// outside edit back on focus, and saving before the window closes.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { clickButton, freshDirs, removeDirs, startApp, storedSlice, waitFor } from '../lib/index.mjs';
import { closeWindowAsUser, dispatchInPage, pageState } from '../lib/workspace.mjs';

const request = (url) => ({
  method: 'GET',
  url,
  headers: [],
  params: [],
  body: { type: 'none', content: '' },
  auth: { type: 'none' },
});

async function clickText(app, text) {
  const el = await app.driver.wait(until.elementLocated(By.xpath(`//*[normalize-space(text())='${text}']`)), 10000);
  await app.driver.wait(until.elementIsVisible(el), 5000);
  await el.click();
}

async function waitForText(app, text, ms = 10000) {
  await waitFor(
    () => app.run((t) => document.body.innerText.includes(t), text),
    ms,
    `"${text}" on the page`,
  );
}

const list = (dir) => (existsSync(dir) ? readdirSync(dir).sort() : []);

describe('workspace folder', () => {
  let dirs;
  let picked;
  let ws;
  before(() => {
    dirs = freshDirs();
    picked = path.join(dirs.root, 'picked');
    mkdirSync(picked);
    ws = path.join(picked, 'korvanex-workspace');
  });
  after(() => removeDirs(dirs));

  it('links an empty folder, autosaves requests into it, keeps user files, and reads an outside edit on focus', async () => {
    const app = await startApp({ dirs, dialogAnswers: [picked] });
    try {
      await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 15000);
      await app.driver.findElement(By.css('.sidebar-footer .workspace-status')).click();
      await clickText(app, 'Link to Workspace Folder');
      await clickButton(app, 'Create Workspace');
      await waitForText(app, 'Workspace created and linked successfully');
      assert.deepEqual(app.dialogLog().map((d) => d.options?.title ?? d.title), ['Select Workspace Folder']);
      assert.ok(existsSync(path.join(ws, 'workspace.json')));
      assert.equal((await pageState(app)).workspaceSync.linkedWorkspace.path, ws);

      // Files of the user's own beside ours.
      writeFileSync(path.join(ws, 'README.md'), '# Our API\n');
      writeFileSync(path.join(ws, 'collections', '.gitkeep'), '');
      execFileSync('touch', ['-d', '+2 seconds', path.join(ws, 'collections', '.gitkeep')]);
      // Coming back to the app reads the changed folder; its new time is then known, so the
      // change is no conflict for the edits below.
      await app.run(() => window.dispatchEvent(new Event('focus')));
      await waitFor(async () => (await pageState(app)).workspaceSync.linkedWorkspace.lastSyncTime !== null, 10000, 'the focus read');

      let state = await dispatchInPage(app, { type: 'collection/addCollection', payload: { name: 'Pets' } });
      const pets = state.collection.collections.find((c) => c.name === 'Pets');
      await dispatchInPage(app, { type: 'collection/addRequest', payload: { collectionId: pets.id, name: 'List Pets', request: request('https://api.test/pets') } });
      state = await dispatchInPage(app, { type: 'collection/addRequest', payload: { collectionId: pets.id, name: 'Get Owner', request: request('https://api.test/owner') } });
      const owner = state.collection.collections.find((c) => c.id === pets.id).items.find((i) => i.name === 'Get Owner');
      const petsDir = path.join(ws, 'collections', 'pets');
      await waitFor(() => list(petsDir).includes('get-owner.json'), 20000, 'the request files');
      assert.ok(list(petsDir).includes('list-pets.json'));

      // An edit: the renamed request leaves one file under its new name.
      await dispatchInPage(app, {
        type: 'collection/updateRequest',
        payload: { collectionId: pets.id, requestId: owner.id, name: 'Find Owner', request: request('https://api.test/owner?x=1') },
      });
      await waitFor(() => list(petsDir).includes('find-owner.json') && !list(petsDir).includes('get-owner.json'), 20000, 'the renamed file');
      assert.ok(existsSync(path.join(ws, 'README.md')), 'README.md survives');
      assert.ok(existsSync(path.join(ws, 'collections', '.gitkeep')), '.gitkeep survives');
      const saved = JSON.parse(readFileSync(path.join(petsDir, 'find-owner.json'), 'utf8'));
      assert.equal(saved.request.url, 'https://api.test/owner?x=1');
      await waitFor(async () => (await pageState(app)).workspaceSync.changes.collections.length === 0, 10000, 'no unsaved marks');

      // An outside edit (as by a pull) reaches the app when the window regains focus.
      execFileSync('sed', ['-i', 's#https://api.test/pets#https://api.test/animals#', path.join(petsDir, 'list-pets.json')]);
      // The folder's time has a resolution of the file system; make sure the edit is newer.
      execFileSync('touch', ['-d', '+4 seconds', path.join(petsDir, 'list-pets.json')]);
      await app.run(() => window.dispatchEvent(new Event('focus')));
      await waitFor(
        async () => {
          const s = await pageState(app);
          return s.collection.collections.find((c) => c.id === pets.id).items.find((i) => i.name === 'List Pets').request.url === 'https://api.test/animals';
        },
        10000,
        'the outside edit in the app',
      );
      // Closed as a user closes it, so what the read learnt is stored: an app that is killed instead
      // may take the edited file for a change it never saw at its next start.
      assert.equal(await closeWindowAsUser(app), 0);
    } finally {
      await app.stop();
    }
  });

  it('a rename followed at once by closing the window exits 0 with the new name on disk', async () => {
    const app = await startApp({ dirs });
    try {
      await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 15000);
      const state = await pageState(app);
      assert.equal(state.workspaceSync.linkedWorkspace?.path, ws, 'the link survives a restart');
      const pets = state.collection.collections.find((c) => c.name === 'Pets');
      await dispatchInPage(app, { type: 'collection/updateCollection', payload: { id: pets.id, name: 'Animals' } });
      assert.equal(await closeWindowAsUser(app), 0);
    } finally {
      await app.stop();
    }
    const cols = list(path.join(ws, 'collections'));
    assert.ok(cols.includes('animals'), `collections: ${cols}`);
    assert.ok(!cols.includes('pets'), 'one folder per collection id');
    const desc = JSON.parse(readFileSync(path.join(ws, 'collections', 'animals', '_collection.json'), 'utf8'));
    assert.equal(desc.name, 'Animals');
    assert.ok(existsSync(path.join(ws, 'collections', 'animals', 'find-owner.json')));
  });

  it('the marks of unsaved changes outlive a restart', async () => {
    const app = await startApp({ dirs });
    try {
      await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 15000);
      // Autosave off for this run: the change stays unsaved; the window closes without saving.
      await app.driver.findElement(By.css('.sidebar-footer .workspace-status')).click();
      await clickText(app, 'Disable Autosave');
      const state = await pageState(app);
      const animals = state.collection.collections.find((c) => c.name === 'Animals');
      await dispatchInPage(app, { type: 'collection/updateCollection', payload: { id: animals.id, name: 'Zoo' } });
      await waitFor(async () => (await storedSlice(app, 'workspaceSync'))?.changes?.collections?.includes(animals.id), 10000, 'the stored mark');
      assert.equal(await closeWindowAsUser(app), 0);
    } finally {
      await app.stop();
    }
    assert.ok(list(path.join(ws, 'collections')).includes('animals'), 'nothing was saved with autosave off');
    const again = await startApp({ dirs });
    try {
      await again.driver.wait(until.elementLocated(By.css('.sidebar-footer .workspace-unsaved')), 15000);
      await again.driver.findElement(By.css('.sidebar-footer .workspace-status')).click();
      await clickText(again, 'Save Changes');
      await waitForText(again, 'Saved to workspace');
      assert.ok(list(path.join(ws, 'collections')).includes('zoo'));
      assert.ok(!list(path.join(ws, 'collections')).includes('animals'));
    } finally {
      await again.stop();
    }
  });
});
