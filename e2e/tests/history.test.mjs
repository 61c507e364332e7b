// History, saved requests and response comparison end to end against a local echo server.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import {
  freePort,
  freshDirs,
  reloadWithLocalEnvironment,
  removeDirs,
  startEchoServer,
  startWithLocalEnvironment,
  storedRoot,
  storedSlice,
  uiRecord,
  waitFor,
  waitInPage,
} from '../lib/index.mjs';
import { chooseOption, clickInDialog, clickInRow, historyRowUrls, listOptions, openSidebarPanel, sendUrl, waitForToast } from '../lib/history.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

async function screenshot(app, name) {
  // Dialogs and drop-downs finish their opening animation first.
  await waitInPage(app, () => [...document.querySelectorAll('.ant-modal, .ant-select-dropdown')].every((e) => !e.offsetParent || getComputedStyle(e).opacity === '1'), 'dialogs to finish opening', 20000);
  await app.run(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

function seededEntry(id, url, authorization, timestamp) {
  return {
    id,
    timestamp,
    request: { method: 'GET', url, headers: { Authorization: authorization, 'X-Seed': id }, params: [] },
    response: { body: '', metadata: { status: 200, headers: {}, size_bytes: 0, time_ms: 1 } },
    bodySize: 0,
    duration: 1,
    status: 200,
  };
}

async function historyEntries(app) {
  return (await storedSlice(app, 'history'))?.entries ?? [];
}

describe('history panel', () => {
  const dirs = freshDirs();
  let server;
  let app;
  before(async () => {
    server = await startEchoServer();
  });
  after(async () => {
    await app?.stop();
    await server?.close();
    removeDirs(dirs);
  });

  it('filters errors, replays with the same credentials, stars, notes, deletes and clears', async () => {
    const dead = `http://127.0.0.1:${await freePort()}`;
    app = await startWithLocalEnvironment(server.url, { dirs, variables: { dead }, reload: false });
    // Two earlier sends that carried credentials.
    const root = await storedRoot(app);
    const now = Date.now();
    root.history = JSON.stringify({
      entries: [seededEntry('bearer', '{{base}}/bearer', 'Bearer tok-123', now - 60000), seededEntry('basic', '{{base}}/basic', 'Basic dXNlcjpwYXNz', now - 120000)],
      maxEntries: 50,
    });
    root.ui = JSON.stringify({ ...uiRecord(), activeSidebarPanel: 'history' });
    assert.equal((await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(root) })).ok, true);
    await reloadWithLocalEnvironment(app);

    await sendUrl(app, '{{base}}/status/200');
    await sendUrl(app, '{{base}}/status/404');
    await sendUrl(app, '{{dead}}/nothing');
    const stored = await historyEntries(app);
    assert.deepEqual(
      stored.map((e) => [e.request.url, e.status]),
      [
        ['{{dead}}/nothing', 0],
        ['{{base}}/status/404', 404],
        ['{{base}}/status/200', 200],
        ['{{base}}/bearer', 200],
        ['{{base}}/basic', 200],
      ],
    );

    // "Errors Only" keeps the 404 and the transport failure.
    await waitFor(async () => (await historyRowUrls(app)).length === 5, 5000, 'five history rows');
    await app.run(() => document.querySelector('.history-panel button[aria-label="Filters"]').click());
    await chooseOption(app, 'Status', 'Errors Only');
    await waitFor(async () => JSON.stringify(await historyRowUrls(app)) === JSON.stringify(['{{dead}}/nothing', '{{base}}/status/404']), 5000, 'only the errors');
    await screenshot(app, 'history-errors-only.png');
    await app.run(() => document.querySelector('.history-filters .ant-select-clear')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    await waitFor(async () => (await historyRowUrls(app)).length === 5, 5000, 'all rows again');

    // Replays send the same Authorization again.
    for (const [url, pathName, authorization] of [
      ['{{base}}/bearer', '/bearer', 'Bearer tok-123'],
      ['{{base}}/basic', '/basic', 'Basic dXNlcjpwYXNz'],
    ]) {
      const before = server.requests.length;
      await clickInRow(app, url, 'button[aria-label="Replay Request"]');
      const got = await waitFor(() => server.requests.slice(before).find((r) => r.url === pathName), 10000, `the replay of ${url}`);
      assert.equal(got.headers.authorization, authorization);
      assert.equal(got.headers['x-seed'], pathName.slice(1));
    }
    await waitFor(async () => (await historyEntries(app)).length === 7, 10000, 'the replays in the history');

    // Star and notes, each persisted.
    await clickInRow(app, '{{base}}/status/404', '.history-star');
    await waitFor(async () => (await historyEntries(app)).find((e) => e.request.url === '{{base}}/status/404')?.isFavorite === true, 5000, 'the star stored');
    await clickInRow(app, '{{base}}/status/404', 'button[aria-label="More actions"]');
    await waitInPage(
      app,
      () => {
        const item = [...document.querySelectorAll('.ant-dropdown-menu-item')].find((i) => i.textContent === 'Add Notes' && i.offsetParent);
        item?.click();
        return Boolean(item);
      },
      'the Add Notes item',
    );
    const notes = await waitFor(async () => (await app.driver.findElements({ css: 'textarea[placeholder="Add notes about this request..."]' }))[0], 5000, 'the notes field');
    await notes.sendKeys('flaky upstream');
    await clickInDialog(app, 'Save');
    await waitFor(async () => (await historyEntries(app)).find((e) => e.request.url === '{{base}}/status/404')?.notes === 'flaky upstream', 5000, 'the notes stored');

    // Bulk deletion of two entries.
    await app.run(() => document.querySelector('.history-panel button[aria-label="Bulk select"]').click());
    await clickInRow(app, '{{base}}/status/200', 'input[type="checkbox"]');
    await clickInRow(app, '{{dead}}/nothing', 'input[type="checkbox"]');
    await waitInPage(app, () => document.querySelector('.history-panel .ant-alert')?.textContent.includes('2 items selected'), 'the selection bar');
    await app.run(() => [...document.querySelectorAll('.history-panel .ant-alert button')].find((b) => b.textContent === 'Delete Selected').click());
    await waitInPage(app, () => [...document.querySelectorAll('.ant-modal-confirm-title')].some((t) => t.textContent === 'Delete 2 Selected Entries'), 'the bulk confirmation');
    await clickInDialog(app, 'Delete');
    await waitFor(async () => (await historyEntries(app)).length === 5, 5000, 'two entries fewer');
    const left = (await historyEntries(app)).map((e) => e.request.url);
    assert.ok(!left.includes('{{base}}/status/200') && !left.includes('{{dead}}/nothing'), left.join());

    // Clear all.
    await app.run(() => [...document.querySelectorAll('.history-panel button')].find((b) => b.textContent === 'Clear').click());
    await clickInDialog(app, 'Clear');
    await waitFor(async () => (await historyEntries(app)).length === 0, 5000, 'an empty stored history');
    await waitInPage(app, () => document.querySelector('.history-panel')?.textContent.includes('No Request History'), 'the empty history');
  });
});

describe('saved requests', () => {
  const dirs = freshDirs();
  let server;
  let app;
  before(async () => {
    server = await startEchoServer();
  });
  after(async () => {
    await app?.stop();
    await server?.close();
    removeDirs(dirs);
  });

  async function openSaveDialog() {
    await app.run(() => [...document.querySelectorAll('.response-viewer button')].find((b) => b.textContent === 'Save').click());
    await waitInPage(app, () => document.querySelector('.ant-modal input[aria-label="Request Name"]')?.value, 'the save dialog with its proposed name');
    return app.driver.findElement({ css: '.ant-modal input[aria-label="Request Name"]' });
  }

  it('saves into a new collection with a tag as a favourite, loads it, and refuses a clash', async () => {
    app = await startWithLocalEnvironment(server.url, { dirs });
    await sendUrl(app, '{{base}}/items?x=1');

    const nameField = await openSaveDialog();
    assert.equal(await nameField.getAttribute('value'), 'GET /items');
    const collectionField = await app.driver.findElement({ css: '.ant-modal input[aria-label="New collection name"]' });
    await collectionField.sendKeys('Demo');
    const tagField = await app.driver.findElement({ css: '.ant-modal input[aria-label="Tag"]' });
    await tagField.sendKeys('smoke');
    await clickInDialog(app, 'Add');
    await waitInPage(app, () => [...document.querySelectorAll('.ant-modal .ant-tag')].some((t) => t.textContent === 'smoke'), 'the chosen tag');
    await app.run(() => [...document.querySelectorAll('.ant-modal .ant-checkbox-wrapper')].find((c) => c.textContent.includes('Also add to favorites')).click());
    await screenshot(app, 'save-to-collection.png');
    await clickInDialog(app, 'Save to Collection');
    await waitForToast(app, 'Request "GET /items" saved to new collection "Demo"');

    const collections = await waitFor(async () => (await storedSlice(app, 'collection'))?.collections?.length === 1 && (await storedSlice(app, 'collection')), 5000, 'the stored collection');
    assert.equal(collections.collections[0].name, 'Demo');
    assert.equal(collections.activeCollectionId, collections.collections[0].id);
    assert.deepEqual(collections.collections[0].items.map((i) => [i.name, i.request.url]), [['GET /items', '{{base}}/items?x=1']]);
    const favorites = await waitFor(async () => (await storedSlice(app, 'favorites'))?.savedRequests?.length === 1 && (await storedSlice(app, 'favorites')), 5000, 'the stored saved request');
    const saved = favorites.savedRequests[0];
    assert.equal(saved.name, 'GET /items');
    assert.deepEqual(saved.tags, ['smoke']);
    assert.equal(saved.isFavorite, true);
    assert.deepEqual(favorites.favorites, [saved.id]);
    assert.equal('sourceInfo' in saved.request, false);
    await waitInPage(app, () => document.querySelector('.sidebar-panel')?.textContent.includes('Demo'), 'the collection in the sidebar');

    // The Favorites page lists it; loading it fills the editor and returns to the collections.
    await openSidebarPanel(app, 'Favorites');
    await waitInPage(app, () => [...document.querySelectorAll('.saved-requests-page .saved-request-card')].some((c) => c.textContent.includes('GET /items') && c.textContent.includes('smoke')), 'the saved request card');
    await screenshot(app, 'saved-requests-page.png');
    await app.run(() => [...document.querySelectorAll('.side-navigation button')].find((b) => b.textContent.includes('New Request')).click());
    await waitInPage(app, () => document.querySelector('input[aria-label="URL"]').value === '', 'a new, empty request');
    await app.run(() => [...document.querySelectorAll('.saved-requests-page .saved-request-card button')].find((b) => b.textContent === 'Load').click());
    await waitForToast(app, 'Loaded request: GET /items');
    await waitInPage(app, () => document.querySelector('input[aria-label="URL"]').value === '{{base}}/items?x=1', 'the loaded URL');
    await waitInPage(app, () => document.querySelector('.sidebar-navigation button[aria-label="Collections"]')?.classList.contains('ant-btn-primary'), 'the collections page again');

    // Saving the same name into Demo again is refused and writes nothing.
    const before = { collection: await storedSlice(app, 'collection'), favorites: await storedSlice(app, 'favorites') };
    await openSaveDialog();
    await clickInDialog(app, 'Save to Collection');
    await waitForToast(app, 'A request with the name "GET /items" already exists at this level');
    assert.ok(await app.run(() => Boolean(document.querySelector('.ant-modal input[aria-label="Request Name"]'))), 'the dialog stays open');
    // A later change reaching the store shows that nothing was waiting to be written before it.
    await app.run(() => document.querySelector('.sidebar-toggle').click());
    await waitFor(async () => (await storedSlice(app, 'ui'))?.sidebarCollapsed === true, 5000, 'the collapsed sidebar stored');
    assert.deepEqual(await storedSlice(app, 'collection'), before.collection);
    assert.deepEqual(await storedSlice(app, 'favorites'), before.favorites);
  });
});

describe('response comparison', () => {
  const dirs = freshDirs();
  let server;
  let app;
  const bodies = { 1: '{"a":1,"b":[1,2]}', 2: '{"a":2,"b":[1,2]}', 3: '{ "a": 2,\n  "b": [1, 2] }' };
  before(async () => {
    server = await startEchoServer({
      routes: {
        '/json': (req, res) => {
          const v = new URL(req.url, 'http://127.0.0.1').searchParams.get('v');
          // No date and no length, so that the headers differ only where the test means them to.
          res.sendDate = false;
          res.writeHead(200, { 'content-type': 'application/json', 'x-run': v === '1' ? 'first' : 'second' });
          res.write(bodies[v]);
          res.end();
        },
      },
    });
  });
  after(async () => {
    await app?.stop();
    await server?.close();
    removeDirs(dirs);
  });

  async function openCompare() {
    await app.run(() => [...document.querySelectorAll('.response-viewer button')].find((b) => b.textContent === 'Compare').click());
    await waitInPage(app, () => document.querySelector('.ant-modal input[aria-label="Baseline"]'), 'the comparison dialog');
  }

  function summary() {
    return waitInPage(app, () => document.querySelector('.compare-summary')?.textContent ?? null, 'a comparison result');
  }

  async function closeCompare() {
    await app.run(() => document.querySelector('.ant-modal-close').click());
    await waitInPage(app, () => !document.querySelector('.compare-selectors'), 'the comparison dialog to close');
  }

  it('reports header and body differences, ignores whitespace, and marks evicted bodies', async () => {
    app = await startWithLocalEnvironment(server.url, { dirs });
    await sendUrl(app, '{{base}}/json?v=1');
    await sendUrl(app, '{{base}}/json?v=2');

    // The newest entry against the response shown: the same response.
    await openCompare();
    assert.match(await summary(), /Responses are identical/);
    await chooseOption(app, 'Baseline', '/json?v=1');
    await waitInPage(app, () => document.querySelector('.compare-summary')?.textContent.includes('Responses have differences'), 'the differences');
    const text = await summary();
    assert.match(text, /Changed values: x-run/);
    assert.match(text, /Body: Different/);
    assert.match(text, /Status Code: Identical/);

    await app.run(() => [...document.querySelectorAll('.ant-modal .ant-tabs-tab')].find((t) => t.textContent === 'Raw').click());
    await waitInPage(app, () => {
      const text = document.querySelector('.compare-raw table')?.textContent ?? '';
      return text.includes('"a": 1') && text.includes('"a": 2');
    }, 'the raw diff');
    await screenshot(app, 'compare-raw.png');
    await app.run(() => [...document.querySelectorAll('.ant-modal .ant-tabs-tab')].find((t) => t.textContent === 'Headers').click());
    await waitInPage(app, () => [...document.querySelectorAll('.compare-headers-table tr')].some((r) => r.textContent.startsWith('x-run') && r.textContent.includes('Changed')), 'the changed header row');
    await closeCompare();

    // A body that differs only in whitespace compares as identical.
    await sendUrl(app, '{{base}}/json?v=3');
    await openCompare();
    await chooseOption(app, 'Baseline', '/json?v=2');
    await waitInPage(app, () => document.querySelector('.compare-summary')?.textContent.includes('Baseline:') === false && document.querySelector('.compare-summary'), 'a result');
    assert.match(await summary(), /Responses are identical/);
    await closeCompare();

    // Enough further responses push the first body out of the cache (ten bodies at most).
    for (let i = 0; i < 8; i++) await sendUrl(app, `{{base}}/n/${i}`);
    await openCompare();
    const options = await listOptions(app, 'Baseline', { whileOpen: () => screenshot(app, 'compare-expired.png') });
    const first = options.find((o) => o.text.includes('/json?v=1'));
    assert.ok(first, JSON.stringify(options));
    assert.match(first.text, /Expired/);
    assert.equal(first.disabled, true);
    assert.equal(options.find((o) => o.text.includes('/json?v=2'))?.disabled, false);
  });
});
