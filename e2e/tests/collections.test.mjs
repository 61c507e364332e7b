// The sidebar's collection tree in the real app: item operations act on the collection they were
// started from, exports warn about secrets and write what is stored, and the runner runs a
// collection against a local server and records it in the history.

import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { chmodSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  chooseMenu,
  openCollectionMenu,
  openItemMenu,
  recordToasts,
  scrollTreeTo,
  seedCollections,
  storedCollections,
  storedRequest,
  waitForRecordedToast,
  waitForToast,
} from '../lib/collections.mjs';
import { clickButton, freshDirs, selectAndType, startApp, startEchoServer, stopAll, storedSlice, waitFor, waitInPage } from '../lib/index.mjs';

const dirs = freshDirs();
const downloads = path.join(dirs.root, 'downloads');
mkdirSync(downloads);
let app;
let echo;

before(async () => {
  echo = await startEchoServer();
  app = await startApp({ dirs, env: { KORVANEX_TEST_DOWNLOAD_DIR: downloads } });
});
after(() => stopAll(app, echo, dirs));

async function dialogsClosed() {
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'dialogs to close');
}

/** The one new file of the download folder once it appears. */
async function nextDownload(seen) {
  const name = await waitFor(() => readdirSync(downloads).find((n) => !seen.has(n)), 10000, 'a downloaded file');
  seen.add(name);
  return path.join(downloads, name);
}

describe('collection tree', () => {
  it('adds to the collection whose menu was used and moves a folder under a unique name with its ids', async () => {
    await seedCollections(
      app,
      [
        { id: 'A', name: 'Alpha', items: [{ id: 'fa', name: 'Users', description: '', items: [{ id: 'ra', name: 'List', request: storedRequest('q1', { url: 'https://a.test/u' }) }] }] },
        { id: 'B', name: 'Beta', items: [{ id: 'fb', name: 'users', description: '', items: [] }] },
      ],
      { activeCollectionId: 'A' },
    );
    for (let i = 0; i < 2; i++) {
      await openCollectionMenu(app, 'Beta');
      await chooseMenu(app, 'Add Request');
      await waitForToast(app, i === 0 ? 'Request "New Request" created successfully' : 'Request "New Request 1" created successfully');
    }
    let slice = await storedCollections(app, (s) => s.collections[1].items.length === 3, 'two new requests in Beta');
    assert.deepEqual(slice.collections[1].items.map((i) => i.name), ['users', 'New Request', 'New Request 1']);
    assert.equal(slice.collections[0].items.length, 1);
    assert.equal(slice.activeCollectionId, 'A');

    await openItemMenu(app, 'Users');
    await chooseMenu(app, 'Move/Copy to...');
    const select = await waitFor(() => app.driver.findElement(By.css('.ant-modal .ant-select:not(.ant-tree-select)')).catch(() => null), 5000, 'the target select');
    await select.click();
    await (await waitFor(async () => {
      for (const o of await app.driver.findElements(By.css('.ant-select-item-option'))) if ((await o.getText()).startsWith('Beta')) return o;
      return null;
    }, 5000, 'the option Beta')).click();
    await clickButton(app, 'Move');
    await waitForToast(app, '"Users" moved successfully');
    slice = await storedCollections(app, (s) => s.collections[1].items.length === 4, 'the folder in Beta');
    assert.deepEqual(slice.collections[0].items, []);
    const moved = slice.collections[1].items[3];
    assert.equal(moved.name, 'Users (1)');
    assert.equal(moved.id, 'fa');
    assert.deepEqual(moved.items.map((i) => i.id), ['ra']);
  });

  it('warns about secrets before exporting, then writes the stored items and a script that replays them', async () => {
    const secret = 'sk-' + 'a1B2c3D4e5F6g7H8i9J0k';
    const items = [
      {
        id: 'r1',
        name: "Get 'me'\nnow",
        request: storedRequest('q1', {
          url: `${echo.url}/me?x=1`,
          headers: [{ key: 'Accept', value: 'application/json', enabled: true }, { key: 'X-Api-Key', value: secret, enabled: false }],
          auth: { type: 'bearer', bearerToken: 'tok-123' },
        }),
      },
      {
        id: 'f1',
        name: 'Orders',
        description: '',
        items: [
          {
            id: 'r2',
            name: 'Create order',
            request: storedRequest('q2', { method: 'POST', url: `${echo.url}/orders`, bodyType: 'json', body: { json: '{"n": 1}', formData: [], urlencoded: [], raw: '', binaryPath: '' } }),
          },
          { id: 'r3', name: 'No URL', request: storedRequest('q3') },
        ],
      },
    ];
    await seedCollections(app, [{ id: 'S', name: 'Shop', items }]);
    const seen = new Set(readdirSync(downloads));

    await openCollectionMenu(app, 'Shop');
    await chooseMenu(app, 'Export', 'Export as Korvanex JSON');
    const warning = await waitInPage(app, () => document.querySelector('.secret-warning')?.textContent ?? null, 'the secret warning');
    assert.match(warning, /This collection may contain sensitive data:/);
    assert.match(warning, /1 request with auth configuration/);
    assert.match(warning, /1 request with sensitive headers/);
    await clickButton(app, 'Export Anyway');
    const jsonToast = await waitForToast(app, 'Collection "Shop" exported as Korvanex JSON');
    const jsonFile = await nextDownload(seen);
    assert.equal(path.basename(jsonFile), 'Shop_tolvan.json');
    assert.ok(jsonToast.includes(jsonFile), `the toast names where the file went: ${jsonToast}`);
    const envelope = JSON.parse(readFileSync(jsonFile, 'utf8'));
    assert.equal(envelope.type, 'pelmora_collection');
    const stored = await storedCollections(app);
    assert.deepEqual(envelope.items, stored.collections[0].items);
    await dialogsClosed();

    await openCollectionMenu(app, 'Shop');
    await chooseMenu(app, 'Export', 'Export as cURL');
    await clickButton(app, 'Export Anyway');
    const curlToast = await waitForToast(app, 'Collection "Shop" exported as cURL commands');
    const script = await nextDownload(seen);
    assert.equal(path.basename(script), 'Shop_curl.sh');
    assert.ok(curlToast.includes(script), `the toast names where the file went: ${curlToast}`);
    const text = readFileSync(script, 'utf8');
    assert.match(text, /^#!\/bin\/bash\n# Shop\n# Exported from Korvanex\n# Total requests: 3\n\n# Get 'me' now\ncurl/);
    execFileSync('bash', ['-n', script]);
    const before = echo.requests.length;
    // Not a synchronous run: the echo server answers from this process.
    await promisify(execFile)('bash', [script], { timeout: 20000 });
    const got = echo.requests.slice(before);
    assert.deepEqual(got.map((r) => [r.method, r.url]), [['GET', '/me?x=1'], ['POST', '/orders']]);
    assert.equal(got[0].headers.authorization, 'Bearer tok-123');
    assert.equal(got[0].headers.accept, 'application/json');
    assert.equal(got[0].headers['x-api-key'], undefined, 'a disabled row is not sent');
    assert.deepEqual(JSON.parse(got[1].body), { n: 1 });
    assert.equal(got[1].headers['content-type'], 'application/json');
  });

  it('writes a cURL script that runs only curl, whatever a stored request and its names hold', async () => {
    const marks = path.join(dirs.root, 'marks');
    const bin = path.join(dirs.root, 'fake-bin');
    mkdirSync(marks, { recursive: true });
    mkdirSync(bin, { recursive: true });
    const log = path.join(dirs.root, 'fake-curl.log');
    writeFileSync(path.join(bin, 'curl'), '#!/bin/bash\nprintf \'%s\\0\' "$@" >> "$KVX_CURL_LOG"\n');
    chmodSync(path.join(bin, 'curl'), 0o755);
    const touch = `touch ${marks}/m`;
    const items = [
      { id: 'h1', name: `n\n${touch}`, request: storedRequest('hq1', { method: `GET;${touch};#`, url: `https://h.test/$(${touch})`, headers: [{ key: 'X', value: `'; ${touch}; '`, enabled: true }] }) },
      { id: 'h2', name: 'dash', request: storedRequest('hq2', { url: `-o${marks}/out` }) },
    ];
    await seedCollections(app, [{ id: 'H', name: 'Hostile', items }]);
    const seen = new Set(readdirSync(downloads));
    await openCollectionMenu(app, 'Hostile');
    await chooseMenu(app, 'Export', 'Export as cURL');
    await waitForToast(app, 'Collection "Hostile" exported as cURL commands');
    const script = await nextDownload(seen);
    execFileSync('bash', [script], { cwd: marks, env: { PATH: `${bin}:/usr/bin:/bin`, KVX_CURL_LOG: log }, timeout: 20000 });
    assert.deepEqual(readdirSync(marks), []);
    const args = readFileSync(log, 'utf8').split('\0');
    assert.ok(args.includes(`GET;${touch};#`), 'the method reaches curl as one argument');
    assert.equal(args[args.indexOf(`-o${marks}/out`) - 1], '--url', 'a URL starting with a dash follows --url');
  });

  it('reports a cURL export with no URL to write as a warning, not a success', async () => {
    await seedCollections(app, [{ id: 'E', name: 'Empty', items: [{ id: 'r', name: 'Blank', request: storedRequest('q') }] }]);
    const seen = readdirSync(downloads).length;
    await openCollectionMenu(app, 'Empty');
    await chooseMenu(app, 'Export', 'Export as cURL');
    await waitForToast(app, 'Nothing to export: no request with a URL');
    assert.equal(readdirSync(downloads).length, seen);
  });

  it('draws a screenful of a tree of thousands of rows; rows reached by scrolling open, and their menus act on their own items', async () => {
    const items = Array.from({ length: 2000 }, (_, i) => ({ id: `b${i}`, name: `Big ${i}`, request: storedRequest(`qb${i}`, { method: i % 2 ? 'POST' : 'GET', url: `https://big.test/${i}` }) }));
    await seedCollections(app, [{ id: 'B', name: 'Big', items }, { id: 'S', name: 'Small', items: [] }]);
    await waitInPage(app, () => document.querySelector('.collection-item .item-name')?.textContent === 'Big 0', 'the first rows');
    const drawn = await app.run(() => document.querySelectorAll('.collection-tree .collection-item').length);
    assert.ok(drawn > 5 && drawn < 80, `${drawn} rows drawn`);

    await openItemMenu(app, 'Big 1999');
    await chooseMenu(app, 'Duplicate');
    await waitForToast(app, 'Request duplicated successfully');
    let slice = await storedCollections(app, (s) => s.collections[0].items.length === 2001, 'the copy stored');
    assert.equal(slice.collections[0].items[2000].name, 'Big 1999 (Copy)');
    assert.equal(slice.collections[0].items[2000].request.url, 'https://big.test/1999');

    // The second collection's header lies below the 2,000 rows.
    await openCollectionMenu(app, 'Small');
    await chooseMenu(app, 'Add Request');
    await waitForToast(app, 'Request "New Request" created successfully');
    slice = await storedCollections(app, (s) => s.collections[1].items.length === 1, 'the request in Small');
    assert.equal(slice.activeCollectionId, 'B');

    const last = "//div[contains(@class,'collection-item')][.//span[contains(@class,'item-name')][normalize-space(.)='Big 1999']]";
    assert.equal(await scrollTreeTo(app, last), true);
    await (await app.driver.findElement(By.xpath(last))).click();
    await waitInPage(app, () => document.querySelector('.request-panel input[aria-label="URL"]')?.value === 'https://big.test/1999', 'the clicked request in the editor');
    assert.equal(await app.run(() => document.querySelector('.collection-item.active .item-name')?.textContent), 'Big 1999');
  });
});

describe('collection runner', () => {
  const shop = () => [
    {
      id: 'R',
      name: 'Runner',
      items: [
        { id: 'a', name: 'First', request: storedRequest('q1', { url: '{{base}}/status/200' }) },
        { id: 'f', name: 'F', description: '', items: [{ id: 'b', name: 'Missing', request: storedRequest('q2', { url: '{{base}}/status/404' }) }] },
        { id: 'c', name: 'Last', request: storedRequest('q3', { url: '{{base}}/status/200', auth: { type: 'basic', basicAuth: { username: 'jürgen', password: 'pw' } } }) },
      ],
    },
  ];

  async function openRunDialog(name = 'Runner') {
    const header = await app.driver.findElement(By.xpath(`//div[contains(@class,'collection-header')][.//strong[normalize-space(.)='${name}']]`));
    await (await header.findElement(By.css('button[aria-label="Run Collection"]'))).click();
    await waitInPage(app, () => !!document.querySelector('.run-collection-modal'), 'the run dialog');
  }

  it('runs every request for each iteration, counts failures and records each sent request in the history', async () => {
    await seedCollections(app, shop(), { baseUrl: echo.url });
    const before = echo.requests.length;
    await openRunDialog();
    await selectAndType(app, '.run-collection-modal input[aria-label="Iterations"]', '2');
    await recordToasts(app);
    await clickButton(app, 'Run Collection', { last: true });
    await waitForRecordedToast(app, 'Collection run completed with 2 failed requests out of 6 across 2 iteration(s).');
    assert.equal(echo.requests.length - before, 6);
    const sent = echo.requests.slice(before);
    assert.equal(sent[2].headers.authorization, `Basic ${Buffer.from('jürgen:pw', 'utf8').toString('base64')}`);
    const history = await waitFor(async () => {
      const h = await storedSlice(app, 'history');
      return h?.entries?.length >= 6 ? h : null;
    }, 10000, 'six history entries');
    const tagged = history.entries.filter((e) => e.tags?.includes('collection:Runner'));
    assert.equal(tagged.length, 6);
    assert.deepEqual(tagged.map((e) => e.status).sort(), [200, 200, 200, 200, 404, 404]);
    const withAuth = tagged.find((e) => e.request.url === '{{base}}/status/200' && e.request.headers.Authorization);
    assert.ok(withAuth, 'the entry keeps the Authorization header it was sent with');
    const text = await app.driver.findElement(By.css('.run-collection-modal')).getText();
    assert.match(text, /Some Tests Failed/);
    assert.match(text, /Completed 4 of 6 requests/);
    await clickButton(app, 'Close');
    await dialogsClosed();
  });

  it('stops after the request in flight and records no skipped request', async () => {
    const history = await storedSlice(app, 'history');
    const entriesBefore = history?.entries?.length ?? 0;
    const before = echo.requests.length;
    await openRunDialog();
    await selectAndType(app, '.run-collection-modal input[aria-label="Iterations"]', '1');
    await selectAndType(app, '.run-collection-modal input[aria-label="Delay (seconds)"]', '2');
    await recordToasts(app);
    await clickButton(app, 'Run Collection', { last: true });
    await waitFor(() => echo.requests.length > before, 10000, 'the first request');
    // Pressed from the page: the dialog grows as each result arrives, which moves its footer under a
    // pointer click aimed a moment earlier.
    await waitInPage(app, () => {
      const stop = [...document.querySelectorAll('.run-collection-modal button')].find((b) => b.textContent.trim() === 'Stop');
      stop?.click();
      return !!stop;
    }, 'the Stop button');
    await waitForRecordedToast(app, 'Collection run stopped.');
    const sentCount = echo.requests.length - before;
    assert.ok(sentCount <= 2, `the server saw ${sentCount} requests`);
    const after = await waitFor(async () => {
      const h = await storedSlice(app, 'history');
      return (h?.entries?.length ?? 0) >= entriesBefore + sentCount ? h : null;
    }, 10000, 'the history of the stopped run');
    assert.equal(after.entries.length - entriesBefore, sentCount, 'only sent requests are recorded');
    assert.ok(after.entries.slice(0, sentCount).every((e) => e.status !== null));
    await clickButton(app, 'Close');
  });
  it('shows a long run at once with only the results in view drawn, redraws its progress a few times a second, and keeps the newest results in the history', async () => {
    const n = 300;
    const items = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, name: `Item ${i}`, request: storedRequest(`qn${i}`, { url: `{{base}}/status/${i === n - 1 ? 404 : 200}` }) }));
    await seedCollections(app, [{ id: 'L', name: 'Long', items }], { baseUrl: echo.url });
    await openRunDialog('Long');
    await recordToasts(app);
    // Each change of the Passed counter while the run goes is one drawing of the progress view.
    await app.run(() => {
      const w = (window.__kvxRun = { draws: 0, last: null, started: null, ended: null });
      new MutationObserver(() => {
        const now = performance.now();
        if (w.ended === null && document.querySelector('.run-collection-modal .run-results')) w.ended = now;
        const passed = document.querySelector('.run-collection-modal .run-progress .run-counters .ant-statistic-content-value')?.textContent ?? null;
        if (passed !== null && passed !== w.last) {
          w.last = passed;
          w.draws++;
        }
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await app.run(() => {
      window.__kvxRun.started = performance.now();
      [...document.querySelectorAll('.run-collection-modal .ant-modal-footer button')].find((b) => b.textContent.trim() === 'Run Collection').click();
    });
    await waitForRecordedToast(app, `Collection run completed with 1 failed requests out of ${n}.`, 120000);
    const run = await app.run(() => window.__kvxRun);
    assert.ok(run.draws <= (run.ended - run.started) / 200 + 2, `${run.draws} drawings of the progress in ${Math.round(run.ended - run.started)} ms`);
    const drawn = await app.run(() => document.querySelectorAll('.run-collection-modal .ant-timeline-item').length);
    assert.ok(drawn > 0 && drawn < 40, `${drawn} result rows drawn`);
    // The last result is reached by scrolling the list.
    await waitInPage(app, () => {
      document.querySelector('.run-result-list .rc-virtual-list-holder').dispatchEvent(new WheelEvent('wheel', { deltaY: 5000, bubbles: true, cancelable: true }));
      const rows = [...document.querySelectorAll('.run-collection-modal .ant-timeline-item')].map((r) => r.textContent);
      return rows.some((t) => t.includes('Item 299') && t.includes('FAILED') && t.includes('Status: 404'));
    }, 'the last result in the list');
    const history = await waitFor(async () => {
      const h = await storedSlice(app, 'history');
      return h?.entries?.[0]?.id?.startsWith(`n${n - 1}-`) ? h : null;
    }, 30000, 'the run in the history');
    assert.deepEqual(history.entries.map((e) => e.id.split('-')[0]), Array.from({ length: 50 }, (_, i) => `n${n - 1 - i}`));
    assert.ok(history.entries.every((e) => e.tags?.includes('collection:Long')));
    assert.deepEqual([history.entries[0].status, history.entries[1].status], [404, 200]);
    await clickButton(app, 'Close');
    await dialogsClosed();
  });
});
