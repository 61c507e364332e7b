#!/usr/bin/env node
// The request editor with large contents, in the real app: a request of 5,000 query parameters
// opened from the collection tree on the Params tab, one of 5,000 headers on the Headers tab, and
// a text of several megabytes pasted into the Raw body box (which hands it on to the code editor).
// Reported for each, per run and as a median: the time the click's (or paste's) own script took,
// the style and layout forced right after it, the time until the first frame that shows the
// content ("drawn"), and the longest gap between 10 ms heartbeats on the page's main thread from
// the click until 1.5 s after that frame (how long the window could not respond).
// Not a test: it only reports. The machine's load is printed before and after.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/request-editor-bench.mjs [runs] [megabytes] [only-matching-name]
//   (defaults: 3 runs, 10 MB). KVX_APP picks another build of the app (to compare two builds in turn).
//   KVX_BENCH_HIDE='<css selector>' hides those elements throughout, to see what their layout costs.

import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { freshDirs, removeDirs, startWithLocalEnvironment, waitFor, waitInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { seedCollections, storedRequest } = await import(path.join(here, '..', 'e2e', 'lib', 'collections.mjs'));

const RUNS = Number(process.argv[2] || 3);
const MB = Number(process.argv[3] || 10);
const only = process.argv[4] || '';
const ROWS = 5000;
const SETTLE_MS = 1500;
const ms = (v) => `${v.toFixed(0)} ms`;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const dirs = freshDirs();
const app = await startWithLocalEnvironment('http://127.0.0.1:9', { dirs });

// The page may still be storing its own first state when the seed is written, and write over it.
async function seed(collections) {
  for (let attempt = 1; ; attempt++) {
    try {
      await seedCollections(app, collections);
      return;
    } catch (err) {
      if (attempt >= 3) throw err;
    }
  }
}

const params = Array.from({ length: ROWS }, (_, i) => ({ key: `p${i}`, value: String(i), enabled: true }));
// A URL of some 50 KB with a placeholder, as a pasted query of thousands of pairs makes it.
const LONG_URL = `{{base}}/long?${params.map((p) => `${p.key}=${p.value}`).join('&')}`;
const headers = Array.from({ length: ROWS }, (_, i) => ({ key: `X-Row-${i}`, value: `value ${i}`, enabled: true }));
await seed([
  {
    id: 'C',
    name: 'Big',
    items: [
      { id: 'blank', name: 'Blank', request: storedRequest('q-blank', { url: 'https://h.test/blank' }) },
      { id: 'params', name: 'Many params', request: storedRequest('q-params', { url: '{{base}}/rows', params }) },
      { id: 'headers', name: 'Many headers', request: storedRequest('q-headers', { url: 'https://h.test/rows', headers }) },
      { id: 'both', name: 'Many of both', request: storedRequest('q-both', { url: 'https://h.test/both', headers, params }) },
      { id: 'long', name: 'Long URL', request: storedRequest('q-long', { url: LONG_URL }) },
      { id: 'raw', name: 'Raw body', request: storedRequest('q-raw', { method: 'POST', url: 'https://h.test/raw', bodyType: 'raw' }) },
    ],
  },
]);

if (process.env.KVX_BENCH_HIDE) {
  await app.run((sel) => {
    const style = document.createElement('style');
    style.textContent = `${sel} { display: none !important; }`;
    document.head.appendChild(style);
  }, process.env.KVX_BENCH_HIDE);
}

// Starts the heartbeat and a frame watcher: `__kvxDrawn` is the time of the first frame at which
// `condition` (a function's source, run in the page) holds.
async function watch(condition) {
  await app.run((source) => {
    const w = window;
    if (w.__kvxBeat) clearInterval(w.__kvxBeat.timer);
    w.__kvxBeat = { last: performance.now(), maxGap: 0 };
    w.__kvxBeat.timer = setInterval(() => {
      const now = performance.now();
      w.__kvxBeat.maxGap = Math.max(w.__kvxBeat.maxGap, now - w.__kvxBeat.last);
      w.__kvxBeat.last = now;
    }, 10);
    const holds = new Function(`return (${source})()`);
    w.__kvxDrawn = null;
    const frame = (t) => {
      if (holds()) w.__kvxDrawn = performance.now();
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, condition.toString());
}

async function finish(t0) {
  const drawn = await waitFor(() => app.run(() => window.__kvxDrawn), 300000, 'the drawn content');
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const gap = await app.run(() => window.__kvxBeat.maxGap);
  return { drawn: drawn - t0.start, script: t0.script, layout: t0.layout, gap };
}

const clickTab = (label) => app.run((l) => [...document.querySelectorAll('.request-panel .ant-tabs-tab')].find((t) => t.textContent.trim() === l)?.click(), label);
const itemRow = (name) =>
  app.run((n) => {
    const row = [...document.querySelectorAll('.collection-item .item-name')].find((e) => e.textContent.trim() === n);
    row?.click();
    return !!row;
  }, name);

// Opens `name` from the tree, discarding edits if the page asks about them, until the URL field shows `url`.
async function open(name, url) {
  await itemRow(name);
  await waitInPage(
    app,
    (u) => {
      const discard = [...document.querySelectorAll('.unsaved-edits-dialog button')].find((b) => b.textContent.trim() === 'Discard');
      if (discard) discard.click();
      return document.querySelector('.request-panel input[aria-label="URL"]')?.value === u;
    },
    `${name} in the editor`,
    60000,
    url,
  );
}

// Clicks `name` in the tree on tab `tab` (from the blank request) and waits until `shown` holds.
async function load(name, url, tab, shown) {
  await open('Blank', 'https://h.test/blank');
  await clickTab(tab);
  await watch(shown);
  const t0 = await app.run((n) => {
    const row = [...document.querySelectorAll('.collection-item .item-name')].find((e) => e.textContent.trim() === n);
    const start = performance.now();
    row.click();
    const ran = performance.now();
    void document.body.offsetHeight;
    return { start, script: ran - start, layout: performance.now() - ran };
  }, name);
  const r = await finish(t0);
  await waitInPage(app, (u) => document.querySelector('.request-panel input[aria-label="URL"]')?.value === u, name, 60000, url);
  return r;
}

// One character typed at the end of the long URL, as a key does (the field's own input event).
async function typeInLongUrl() {
  await open('Long URL', LONG_URL);
  await watch(() => document.querySelector('.request-panel input[aria-label="URL"]').value.endsWith('&z'));
  const t0 = await app.run(() => {
    const field = document.querySelector('.request-panel input[aria-label="URL"]');
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
    const start = performance.now();
    document.execCommand('insertText', false, '&z');
    const ran = performance.now();
    void document.body.offsetHeight;
    return { start, script: ran - start, layout: performance.now() - ran };
  });
  const r = await finish(t0);
  // Leave the field without the edit: the next load must not ask about it.
  await app.run(() => {
    const field = document.querySelector('.request-panel input[aria-label="URL"]');
    field.select();
    document.execCommand('insertText', false, field.value.slice(0, -2));
    field.blur();
  });
  return r;
}

async function rawPaste() {
  await open('Blank', 'https://h.test/blank');
  await open('Raw body', 'https://h.test/raw');
  await clickTab('Body');
  await waitInPage(app, () => !!document.querySelector('textarea.raw-body-editor'), 'the raw body box', 60000);
  await watch(() => !!document.querySelector('.raw-body-code-editor .monaco-editor .view-line'));
  const t0 = await app.run((n) => {
    const line = `${'{"k":"value","n":12345}'.repeat(3)}\n`;
    const text = line.repeat(Math.ceil(n / line.length));
    const box = document.querySelector('textarea.raw-body-editor');
    box.focus();
    box.select();
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    const start = performance.now();
    if (box.dispatchEvent(event)) document.execCommand('insertText', false, text);
    const ran = performance.now();
    void document.body.offsetHeight;
    return { start, script: ran - start, layout: performance.now() - ran };
  }, MB * 1e6);
  return finish(t0);
}

const CASES = [
  {
    name: `${ROWS} parameters on the Params tab`,
    run: () => load('Many params', '{{base}}/rows', 'Params', () => [...document.querySelectorAll('.params-table input')].some((i) => i.value === 'p0')),
  },
  {
    name: `${ROWS} headers on the Headers tab`,
    run: () => load('Many headers', 'https://h.test/rows', 'Headers', () => [...document.querySelectorAll('.headers-table input')].some((i) => i.value === 'X-Row-0')),
  },
  {
    name: `${ROWS} headers and ${ROWS} parameters on the Params tab`,
    run: () => load('Many of both', 'https://h.test/both', 'Params', () => [...document.querySelectorAll('.params-table input')].some((i) => i.value === 'p0')),
  },
  {
    name: `a URL of ${Math.round(LONG_URL.length / 1000)} KB with a placeholder`,
    run: () => load('Long URL', LONG_URL, 'Params', () => !!document.querySelector('.url-highlight-overlay')?.textContent.startsWith('{{base}}/long?')),
  },
  { name: 'a key typed at the end of that URL', run: typeInLongUrl },
  { name: `${MB} MB pasted into the Raw body`, run: rawPaste },
];

const load1 = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');
try {
  // The code editor's code is loaded once per session: load it before, so that the figures are of
  // the paste only (and only when the paste is measured).
  if (CASES.some((c) => c.run === rawPaste && c.name.includes(only))) {
    await open('Raw body', 'https://h.test/raw');
    await clickTab('Body');
    await app.run(() => [...document.querySelectorAll('.body-type-selector label')].find((e) => e.textContent.trim() === 'JSON')?.click());
    await waitInPage(app, () => !!document.querySelector('.json-editor-container .monaco-editor .view-line'), 'the code editor loaded', 60000);
    await app.run(() => [...document.querySelectorAll('.body-type-selector label')].find((e) => e.textContent.trim() === 'Raw')?.click());
  }

  console.log(`Load average (1, 5, 15 min) at start: ${load1()} on ${os.cpus().length} cores`);
  console.log(`App: ${process.env.KVX_APP || `${process.env.KVX_BUILD_DIR || 'build'}/host/korvanex`}${process.env.KVX_BENCH_HIDE ? `, hiding ${process.env.KVX_BENCH_HIDE}` : ''}; ${RUNS} runs`);
  for (const c of CASES.filter((x) => x.name.includes(only))) {
    const list = [];
    for (let i = 0; i < RUNS; i++) list.push(await c.run());
    const col = (k) => `${ms(median(list.map((r) => r[k])))} [${list.map((r) => r[k].toFixed(0)).join(', ')}]`;
    console.log(`  ${c.name}`);
    console.log(`    script ${col('script')}, forced layout ${col('layout')}`);
    console.log(`    drawn ${col('drawn')}, longest main-thread gap ${col('gap')}`);
  }
  console.log(`Load average at end: ${load1()}`);
} finally {
  await app.stop();
  removeDirs(dirs);
}
