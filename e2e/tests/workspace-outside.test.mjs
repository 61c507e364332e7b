// The linked folder in the real app while others write into it too: a user's own files under
// the names the app wants, hand edits of `.env` files, and an edit made while a focus read runs.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { clickButton, freshDirs, removeDirs, startApp, waitFor } from '../lib/index.mjs';
import { clickWorkspaceMenu, dispatchInPage, dispatchManyInPage, pageState } from '../lib/workspace.mjs';

const request = (url) => ({ method: 'GET', url, headers: [], params: [], body: { type: 'none', content: '' }, auth: { type: 'none' } });
const list = (dir) => (existsSync(dir) ? readdirSync(dir).sort() : []);

/** Makes a file newer than anything the app wrote, whatever the file system's time resolution. */
function touchLater(file, seconds) {
  execFileSync('touch', ['-d', `+${seconds} seconds`, file]);
}

/** Raises a focus event and waits for the read it starts to end. */
async function focusRead(app) {
  const before = (await pageState(app)).workspaceSync.linkedWorkspace.lastSyncTime;
  await app.run(() => window.dispatchEvent(new Event('focus')));
  await waitFor(async () => {
    const s = (await pageState(app)).workspaceSync;
    return !s.syncInProgress && s.linkedWorkspace.lastSyncTime !== before;
  }, 20000, 'the focus read');
}

/**
 * Runs in the page: once the store says the folder is being read, renames the request (as a user
 * typing at that moment would), then raises the focus event that starts the read.
 */
function renameDuringRead(collectionId, requestId, name, url) {
  const root = document.getElementById('root');
  const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
  let store = null;
  const stack = [root[key]];
  while (stack.length && !store) {
    const fiber = stack.pop();
    if (!fiber) continue;
    if (fiber.memoizedProps?.store?.dispatch) store = fiber.memoizedProps.store;
    if (fiber.sibling) stack.push(fiber.sibling);
    if (fiber.child) stack.push(fiber.child);
  }
  let done = false;
  const stop = store.subscribe(() => {
    if (done || store.getState().workspaceSync.linkedWorkspace?.syncStatus !== 'syncing') return;
    done = true;
    stop();
    const request = { method: 'GET', url, headers: [], params: [], body: { type: 'none', content: '' }, auth: { type: 'none' } };
    store.dispatch({ type: 'collection/updateRequest', payload: { collectionId, requestId, name, request } });
  });
  window.dispatchEvent(new Event('focus'));
  return true;
}

describe('workspace folder shared with others', () => {
  let dirs;
  let app;
  let ws;
  before(async () => {
    dirs = freshDirs();
    const picked = path.join(dirs.root, 'picked');
    mkdirSync(picked);
    ws = path.join(picked, 'korvanex-workspace');
    app = await startApp({ dirs, dialogAnswers: [picked] });
    await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 15000);
    await clickWorkspaceMenu(app, 'Link to Workspace Folder');
    await clickButton(app, 'Create Workspace', { ms: 30000 });
    await waitFor(() => existsSync(path.join(ws, 'workspace.json')), 15000, 'the new workspace');
    // The folder is written before the link is in the page's state: a change made before that is
    // marked but waits for the next read to be saved.
    await waitFor(async () => (await pageState(app)).workspaceSync.linkedWorkspace?.path === ws, 15000, 'the link in the page');
  });
  after(async () => {
    await app?.stop();
    removeDirs(dirs);
  });

  it("a user's own file or unlisted .env under a name the app wants stays as it is", async () => {
    let state = await dispatchInPage(app, { type: 'collection/addCollection', payload: { name: 'Pets' } });
    const pets = state.collection.collections.find((c) => c.name === 'Pets');
    const petsDir = path.join(ws, 'collections', 'pets');
    await waitFor(() => list(petsDir).includes('_collection.json'), 20000, 'the collection folder');
    const schema = '{\n  "$schema": "https://json-schema.org/draft/2020-12/schema",\n  "type": "object"\n}\n';
    writeFileSync(path.join(petsDir, 'schema.json'), schema);
    writeFileSync(path.join(ws, 'environments', 'local.env'), 'MY_SECRET=mine\n');
    touchLater(path.join(petsDir, 'schema.json'), 2);
    touchLater(path.join(ws, 'environments', 'local.env'), 2);
    await focusRead(app);

    await dispatchInPage(app, { type: 'collection/addRequest', payload: { collectionId: pets.id, name: 'Schema', request: request('https://api.test/schema') } });
    state = await dispatchInPage(app, { type: 'environment/addEnvironment', payload: { name: 'Local', variables: { base: 'https://local.test' } } });
    await waitFor(() => list(petsDir).includes('schema-2.json') && list(path.join(ws, 'environments')).includes('local-2.env'), 20000, 'the new files');
    assert.equal(readFileSync(path.join(petsDir, 'schema.json'), 'utf8'), schema);
    assert.match(readFileSync(path.join(petsDir, 'schema-2.json'), 'utf8'), /https:\/\/api\.test\/schema/);
    assert.equal(readFileSync(path.join(ws, 'environments', 'local.env'), 'utf8'), 'MY_SECRET=mine\n');
    assert.match(readFileSync(path.join(ws, 'environments', 'local-2.env'), 'utf8'), /base=https:\/\/local\.test/);
  });

  it('a hand edit of a .env file is read on focus and never written over', async () => {
    let state = await dispatchInPage(app, { type: 'environment/addEnvironment', payload: { name: 'Dev', variables: { token: 'abc', base: 'https://dev.test' } } });
    const dev = state.environment.environments.find((e) => e.name === 'Dev');
    const file = path.join(ws, 'environments', 'dev.env');
    await waitFor(() => existsSync(file), 20000, 'dev.env saved');
    await waitFor(async () => (await pageState(app)).workspaceSync.changes.environments.length === 0, 20000, 'nothing unsaved');

    writeFileSync(file, readFileSync(file, 'utf8').replace('token=abc', 'token=edited-by-hand'));
    touchLater(file, 4);
    await focusRead(app);
    state = await pageState(app);
    assert.equal(state.environment.environments.find((e) => e.id === dev.id).variables.token, 'edited-by-hand');

    // Edited by hand again; this time the app changes the environment before it reads the edit.
    writeFileSync(file, readFileSync(file, 'utf8').replace('token=edited-by-hand', 'token=second-edit'));
    touchLater(file, 6);
    await dispatchInPage(app, { type: 'environment/updateVariable', payload: { environmentId: dev.id, oldKey: 'base', newKey: 'base', value: 'https://dev2.test' } });
    await waitFor(async () => (await pageState(app)).workspaceSync.folderConflict === true, 20000, 'the conflict');
    assert.match(readFileSync(file, 'utf8'), /token=second-edit/);
  });

  it('a rename made while a focus read runs is kept, marked and saved', async () => {
    // Settle the conflict of the case before: the folder's copy wins.
    await clickWorkspaceMenu(app, 'Sync from Folder');
    await clickButton(app, 'Discard & Sync', { ms: 30000 });
    await waitFor(async () => {
      const s = (await pageState(app)).workspaceSync;
      return !s.syncInProgress && s.folderConflict !== true && s.changes.environments.length === 0;
    }, 20000, 'the manual read');

    let state = await dispatchInPage(app, { type: 'collection/addCollection', payload: { name: 'Big' } });
    const big = state.collection.collections.find((c) => c.name === 'Big');
    const actions = [];
    for (let i = 0; i < 300; i++) actions.push({ type: 'collection/addRequest', payload: { collectionId: big.id, name: `R ${i}`, request: request(`https://api.test/${i}`) } });
    await dispatchManyInPage(app, actions);
    const bigDir = path.join(ws, 'collections', 'big');
    await waitFor(() => list(bigDir).length >= 302, 60000, 'the big collection on disk');
    await waitFor(async () => (await pageState(app)).workspaceSync.changes.collections.length === 0, 30000, 'nothing unsaved');
    state = await pageState(app);
    const target = state.collection.collections.find((c) => c.id === big.id).items.find((i) => i.name === 'R 7');

    // A pull changes a request of another collection; the user renames R 7 while the app reads the pull.
    const other = path.join(ws, 'collections', 'pets', 'schema-2.json');
    writeFileSync(other, readFileSync(other, 'utf8').replace('https://api.test/schema', 'https://api.test/pulled'));
    touchLater(other, 10);
    await app.run(renameDuringRead, big.id, target.id, 'Renamed', 'https://api.test/7');
    await waitFor(async () => {
      const s = await pageState(app);
      return s.workspaceSync.linkedWorkspace.syncStatus === 'idle' && !s.workspaceSync.syncInProgress;
    }, 30000, 'the read to end');
    state = await pageState(app);
    const items = state.collection.collections.find((c) => c.id === big.id).items;
    assert.equal(items.find((i) => i.id === target.id).name, 'Renamed', 'the rename survives the read');
    const pets = state.collection.collections.find((c) => c.name === 'Pets');
    assert.equal(pets.items.find((i) => i.name === 'Schema').request.url, 'https://api.test/pulled', 'the pull is read');
    await waitFor(() => list(bigDir).includes('renamed.json') && !list(bigDir).includes('r-7.json'), 30000, 'the rename saved');
  });
});
