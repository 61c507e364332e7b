#!/usr/bin/env node
// The search palette over a large store in the real app: 10,000 requests in 500 nested folders
// (10 collections, each 10 folders of 4 sub-folders, 25 requests per sub-folder), 50 history entries
// and 100 environments of 50 variables. Types queries one key at a time, slower than the palette's
// debounce, and prints per keystroke:
//   - debounced work: from the debounce firing to the end of the search and the list's render;
//   - keystroke to next frame: from the key's keydown to the next animation frame.
// Before the app, the search module itself (bundled for Node) runs every prefix of the same queries
// over the same data, which shows the search's own share apart from a loaded machine's scheduling.
// Not a test: it only reports. Targets: work <= 16 ms, keystroke to next frame <= 50 ms.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/search-bench.mjs [rounds]   (default 2 rounds)

import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { dialogShown, noDialogShown } = await import(path.join(here, '..', 'e2e', 'lib', 'environments.mjs'));
const { By, Key } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));
const { removeDirs, requestRecord, startApp, storeSlicesAndReload, waitFor } = lib;

const ROUNDS = Number(process.argv[2] || 2);
const METHODS = ['GET', 'POST', 'PUT', 'DELETE', 'PATCH'];

function dataset() {
  const collections = [];
  let n = 0;
  for (let c = 0; c < 10; c++) {
    const folders = [];
    for (let f = 0; f < 10; f++) {
      const subs = [];
      for (let s = 0; s < 4; s++) {
        const items = [];
        for (let r = 0; r < 25; r++, n++) {
          const method = METHODS[n % METHODS.length];
          items.push({ id: `r${n}`, name: `Request ${n} of group ${f}.${s}`, request: requestRecord(`r${n}-i`, method, `https://api${c}.example.test/v1/resource${f}/${s}/item${n}`) });
        }
        subs.push({ id: `f${c}-${f}-${s}`, name: `Sub ${f}.${s}`, items });
      }
      folders.push({ id: `f${c}-${f}`, name: `Folder ${c}.${f}`, items: subs });
    }
    collections.push({ id: `c${c}`, name: `Service ${c}`, description: '', items: folders });
  }
  const entries = Array.from({ length: 50 }, (_, i) => ({
    id: `h${i}`,
    timestamp: 1_700_000_000_000 + i,
    request: { method: 'GET', url: `https://history.example.test/call/${i}`, headers: {}, params: [] },
    response: null,
    bodySize: 0,
    duration: 10,
    status: i % 5 ? 200 : null,
  }));
  const environments = Array.from({ length: 100 }, (_, e) => ({
    id: `e${e}`,
    name: `Environment ${e}`,
    variables: Object.fromEntries(Array.from({ length: 50 }, (_, v) => [`var_${e}_${v}`, `value ${v}`])),
  }));
  return {
    collection: { collections, activeCollectionId: null, activeItemId: null, favorites: [] },
    history: { entries, maxEntries: 50 },
    environment: { environments, activeEnvironmentId: null },
    count: n,
  };
}

// Instruments the page: the debounce's 150 ms timer and the search field's keydown.
function instrument() {
  const w = window;
  w.__bench = { work: [], frame: [] };
  const plain = w.setTimeout.bind(w);
  w.setTimeout = (fn, ms, ...rest) => {
    if (ms !== 150 || typeof fn !== 'function') return plain(fn, ms, ...rest);
    return plain(() => {
      const start = performance.now();
      fn(...rest);
      // The page's renderer queues its work as a message-channel task when the state changes; a
      // message posted now runs after that task, so it marks the end of the render and commit.
      const ch = new MessageChannel();
      ch.port1.onmessage = () => w.__bench.work.push(performance.now() - start);
      ch.port2.postMessage(0);
    }, ms);
  };
  document.addEventListener(
    'keydown',
    () => {
      const t0 = performance.now();
      requestAnimationFrame(() => w.__bench.frame.push(performance.now() - t0));
    },
    true,
  );
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${q(0.5).toFixed(1)} ms, p95 ${q(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (${s.length} keystrokes)`;
};

// Each query types a new list at every key: many matches, a narrowing text, and no match at all (a full scan).
const QUERIES = ['request 9', 'var_99_4', 'sub 7.3', 'zqx'];

const data = dataset();

async function pureSearch() {
  const { build } = await import(path.join(here, '..', 'frontend', 'node_modules', 'rolldown', 'dist', 'index.mjs'));
  const { mkdtempSync, rmSync } = await import('node:fs');
  const os = await import('node:os');
  const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-search-bench-'));
  try {
    const file = path.join(dir, 'searchRules.mjs');
    await build({ input: path.join(here, '..', 'frontend', 'components', 'search', 'searchRules.ts'), output: { file, format: 'esm' }, platform: 'node', logLevel: 'silent' });
    const { searchAll } = await import(file);
    const sources = { collections: data.collection.collections, history: data.history.entries, environments: data.environment.environments };
    const times = [];
    for (let round = 0; round < 5 * ROUNDS; round++) {
      for (const query of QUERIES) {
        for (let i = 1; i <= query.length; i++) {
          const t0 = performance.now();
          searchAll(query.slice(0, i), sources);
          times.push(performance.now() - t0);
        }
      }
    }
    return times;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const pure = await pureSearch();
const app = await startApp();
try {
  await storeSlicesAndReload(app, { collection: data.collection, history: data.history, environment: data.environment });
  await waitFor(() => app.run(() => document.querySelector('.collection-tree')?.textContent.includes('Service 9')), 30000, 'the collections');
  await app.run(instrument);
  for (let round = 0; round < ROUNDS; round++) {
    for (const query of QUERIES) {
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
      await dialogShown(app, 'ESC to close');
      const field = await app.driver.findElement(By.css('.global-search input[aria-label="Search"]'));
      for (const ch of query) {
        const before = await app.run(() => window.__bench.work.length);
        await field.sendKeys(ch);
        await waitFor(() => app.run((b) => window.__bench.work.length > b, before), 10000, `the list to follow "${ch}" of "${query}"`);
      }
      await field.sendKeys(Key.ESCAPE);
      await noDialogShown(app);
    }
  }
  const { work, frame } = await app.run(() => window.__bench);
  // The page's own handling of one typed key, timed inside the page: the field's input event runs the
  // palette's update synchronously. The debounced search is left out (it runs 150 ms later).
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
  await dialogShown(app, 'ESC to close');
  const keyWork = await app.run(() => {
    const input = document.querySelector('.global-search input[aria-label="Search"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const times = [];
    let text = '';
    for (const ch of 'request 9 of group') {
      text += ch;
      const t0 = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      times.push(performance.now() - t0);
    }
    return times;
  });
  await app.driver.findElement(By.css('.global-search input[aria-label="Search"]')).sendKeys(Key.ESCAPE);
  // The same measure on the sidebar's filter box, a plain text field: what this machine gives any typing now.
  await app.run(() => (window.__bench.frame = []));
  const filter = await app.driver.findElement(By.css('.sidebar-header ~ div input[aria-label="Filter"]'));
  for (const ch of 'servicefilter') {
    const before = await app.run(() => window.__bench.frame.length);
    await filter.sendKeys(ch);
    await waitFor(() => app.run((b) => window.__bench.frame.length > b, before), 10000, 'a frame after the key');
  }
  const baseline = await app.run(() => window.__bench.frame);
  console.log(`search palette over ${data.count} requests in 500 folders, 50 history entries, 100 environments x 50 variables`);
  console.log(`  search module alone (Node):              ${stats(pure)}`);
  console.log(`  debounced work (timer to list rendered): ${stats(work)}   target <= 16 ms`);
  console.log(`  one key's update in the page:            ${stats(keyWork)}`);
  console.log(`  keystroke to next frame:                 ${stats(frame)}   target <= 50 ms`);
  console.log(`  baseline, a key in the sidebar filter:   ${stats(baseline)}`);
} finally {
  await app.stop();
  removeDirs(app.dirs);
}
