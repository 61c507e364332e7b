#!/usr/bin/env node
// Import figures in the real app for large and hostile inputs: a 100 MB Postman collection and a
// 12 MB one of 50,000 requests through the import dialog's file input; small hostile documents
// (self-referring schemas, a YAML alias bomb, self-doubling Postman variables, malformed request
// records) through the file input and the import-request paste box; and a collection served by a
// local server that trickles or never answers, imported by URL and cancelled. For each: the time
// from the action to a clear outcome (success notice or error text), and the longest gap between
// 10 ms heartbeats on the page's main thread until 5 s after it (how long the window could not
// respond), split where the page starts encoding the store's record: the longest block before
// (reading, converting, handing the result over) and from then on (storing, drawing), with the
// longest slice of storing's own work (the page times it).
// Each case runs in a freshly started app, so that no case pays for what an earlier one stored.
// Not a test: it only reports.
//
// The heartbeat of a large import runs until the store's record holding it has been written.
//
//   KVX_BUILD_DIR=build xvfb-run -a -s "-screen 0 1280x1024x24" node bench/import-limits-bench.mjs [only-matching-name]

import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { aliasBomb } from './hostile-documents.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By } = require('selenium-webdriver');
const { freshDirs, removeDirs, startWithLocalEnvironment, waitFor, waitInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));

const only = process.argv[2] || '';
const ms = (v) => `${Math.round(v)} ms`;
const MB = (n) => `${(n / 1e6).toFixed(1)} MB`;
const POSTMAN_SCHEMA = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';

// --- Inputs -------------------------------------------------------------------------------------

function bigPostman(requests, bodyBytes, name) {
  const body = JSON.stringify({ data: 'x'.repeat(Math.max(0, bodyBytes - 12)) });
  const item = [];
  for (let i = 0; i < requests; i++) {
    item.push({
      name: `Request ${i}`,
      request: {
        method: i % 2 ? 'POST' : 'GET',
        header: [{ key: 'X-N', value: String(i) }],
        url: { raw: `https://api.example.com/items/${i}?q=${i}`, host: ['api', 'example', 'com'], path: ['items', String(i)], query: [{ key: 'q', value: String(i) }] },
        ...(bodyBytes > 0 ? { body: { mode: 'raw', raw: body, options: { raw: { language: 'json' } } } } : {}),
      },
    });
  }
  return JSON.stringify({ info: { name, schema: POSTMAN_SCHEMA }, item });
}

function selfReferring(k, operations = 1) {
  const properties = {};
  for (let i = 0; i < k; i++) properties[`p${i}`] = { $ref: '#/components/schemas/N' };
  const paths = {};
  for (let i = 0; i < operations; i++) paths[`/n${i}`] = { post: { requestBody: { content: { 'application/json': { schema: { $ref: '#/components/schemas/N' } } } } } };
  return JSON.stringify({ openapi: '3.0.0', info: { title: `Self ${k}` }, servers: [{ url: 'https://h.test' }], paths, components: { schemas: { N: { type: 'object', properties } } } });
}

function doubling(asCollection) {
  const variable = [];
  for (let i = 29; i >= 0; i--) variable.push({ key: `v${i}`, value: i === 0 ? 'xxxxxxxx' : `{{v${i - 1}}}{{v${i - 1}}}` });
  const request = { method: 'GET', url: 'https://h.test/{{v29}}' };
  return JSON.stringify(asCollection ? { info: { name: 'Doubling', schema: POSTMAN_SCHEMA }, variable, item: [{ name: 'r', request }] } : { request, variable });
}

const malformed = JSON.stringify({
  type: 'pelmora_collection',
  id: 'c',
  name: 'Malformed',
  items: [{ id: 'a', name: 'Empty', request: {} }, { id: 'b', name: 'No lists', request: { method: 'GET', url: 'https://h.test' } }],
});

// --- Page helpers -------------------------------------------------------------------------------

/** Starts the heartbeat and the outcome watch in the page; `outcomes` are texts that end the wait. */
function startWatch(app, outcomes) {
  return app.run((texts) => {
    const w = window;
    clearInterval(w.__kvxBench?.timer);
    w.__kvxBench = { start: performance.now(), last: performance.now(), maxGap: 0, done: 0, outcome: '', blocks: [], encodes: [], slice: 0, written: 0 };
    // Every commit of the store's record meanwhile (the page keeps only the newest one's timing):
    // its encoding, and the longest slice of it that held the thread at once (absent from older builds).
    w.__kvxBenchObserver?.disconnect();
    try {
      w.__kvxBenchObserver = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.name === 'korvanex:store-encode') w.__kvxBench.encodes.push([e.startTime, e.duration]);
          if (e.name === 'korvanex:store-slice') w.__kvxBench.slice = Math.max(w.__kvxBench.slice, e.duration);
          if (e.name === 'korvanex:store-write') w.__kvxBench.written = Math.max(w.__kvxBench.written, e.startTime + e.duration);
        }
      });
      w.__kvxBenchObserver.observe({ type: 'measure' });
    } catch {
      /* no observer */
    }
    w.__kvxBench.timer = setInterval(() => {
      const now = performance.now();
      const b = w.__kvxBench;
      if (now - b.last > b.maxGap) {
        b.maxGap = now - b.last;
        b.gapEnd = now;
      }
      if (now - b.last > 100) b.blocks.push([now - b.last, now]);
      b.last = now;
      const copy = [...document.querySelectorAll('.ant-modal button')].find((x) => x.textContent.startsWith('Create a copy') && x.offsetParent !== null);
      if (copy) copy.click();
      look();
      // The heartbeat goes on for 5 s after the outcome, and until the store's record has been
      // written since (at most 2 minutes): what the page does next (storing the import, drawing
      // it) holds the window too. Records offered while one is stored join it, so the first write
      // that ends after a collection's import holds it.
      const storing = b.outcome === 'Collection was successfully imported' && b.written < b.done;
      if (b.done && now - b.done > 5000 && (!storing || now - b.done > 120000)) {
        clearInterval(b.timer);
        b.settled = true;
      }
    }, 10);
    const look = () => {
      const b = w.__kvxBench;
      if (b.done) return;
      const text = document.body.textContent;
      const hit = texts.find((t) => text.includes(t));
      if (!hit) return;
      b.done = performance.now();
      b.outcome = hit === 'Import failed' || hit === 'Import Error' ? (document.querySelector('.ant-alert-error .ant-alert-description')?.textContent ?? hit) : hit;
    };
    // An outcome shown and taken down again while the heartbeat waited behind a long block (the
    // dialog closes itself after a success) is still seen: the open dialogs are looked at as they
    // change (only they: the rest of the page may be drawing thousands of rows).
    const roots = [...document.querySelectorAll('.ant-modal-root')];
    const watch = new MutationObserver(() => {
      if (w.__kvxBench.done) return watch.disconnect();
      const text = roots.map((r) => r.textContent).join('\n');
      if (texts.some((t) => text.includes(t))) look();
    });
    for (const root of roots) watch.observe(root, { childList: true, subtree: true, characterData: true });
  }, outcomes);
}

async function result(app, limitMs) {
  const r = await waitFor(() => app.run(() => (window.__kvxBench.settled ? { ...window.__kvxBench, timer: 0 } : null)), limitMs, 'an outcome').catch(async () => ({
    ...(await app.run(() => ({ ...window.__kvxBench, timer: 0 }))),
    done: 0,
    outcome: 'NO OUTCOME',
  }));
  // The page's own timing of storing the result (encoding the store's record), to tell storing
  // from reading, converting and handing over.
  // The import's storing is the longest encoding seen; earlier and later commits are small.
  const seen = (r.encodes ?? []).reduce((a, e) => (a === null || e[1] > a[1] ? e : a), null);
  const encode = seen ?? (await app.run(() => performance.getEntriesByName('korvanex:store-encode').map((m) => [m.startTime, m.duration]).pop() ?? null));
  r.blocks = r.blocks ?? [];
  const storing = encode ? r.blocks.filter(([, end]) => end >= encode[0]) : [];
  const before = encode ? r.blocks.filter(([, end]) => end < encode[0]) : r.blocks;
  r.beforeStore = Math.max(0, ...before.map(([gap]) => gap));
  r.storing = Math.max(0, ...storing.map(([gap]) => gap));
  r.encode = encode ? encode[1] : NaN;
  // Where the longest block ended, against the outcome.
  const at = r.done && r.gapEnd ? r.gapEnd - r.done : NaN;
  const stored = r.done && r.written > r.done ? r.written - r.done : NaN;
  return { time: (r.done || performance.now()) - r.start, maxGap: r.maxGap, at, beforeStore: r.beforeStore, storing: r.storing, encode: r.encode, slice: r.slice, stored, outcome: r.outcome };
}

async function closeDialogs(app) {
  await app.run(() => {
    for (const b of document.querySelectorAll('.ant-modal-close')) if (b.offsetParent !== null) b.click();
  });
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'dialogs to close', 30000).catch(() => {});
}

async function openImport(app) {
  await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
  await app.driver.wait(async () => (await app.driver.findElements(By.css('.import-dialog .ant-upload-drag'))).length > 0, 10000);
}

const FILE_OUTCOMES = ['Collection was successfully imported', 'Import failed', 'Unknown file format', 'Failed to import collection'];

async function importFile(app, file, limitMs) {
  await openImport(app);
  await startWatch(app, FILE_OUTCOMES);
  await (await app.driver.findElement(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'))).sendKeys(file);
  const r = await result(app, limitMs);
  await closeDialogs(app);
  return r;
}

async function paste(app, format, text, limitMs) {
  await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
  await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the paste box');
  await app.run((fmt, value) => {
    const labels = { postman: 'Postman', openapi: 'OpenAPI', curl: 'cURL' };
    [...document.querySelectorAll('.ant-radio-button-wrapper')].find((l) => l.textContent.trim() === labels[fmt])?.click();
    const area = document.querySelector('textarea[aria-label="Import text"]');
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  }, format, text);
  await startWatch(app, ['Request imported from', 'Import Error']);
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import' && b.offsetParent !== null)?.click());
  const r = await result(app, limitMs);
  await closeDialogs(app);
  return r;
}

// --- Servers for the URL import -----------------------------------------------------------------

function startServer() {
  const server = http.createServer((req, res) => {
    if (req.url === '/silent') return; // never answers
    if (req.url === '/trickle') {
      res.writeHead(200, { 'content-type': 'application/json' });
      const t = setInterval(() => res.write(' '), 1000);
      req.on('close', () => clearInterval(t));
      return;
    }
    if (req.url === '/huge') {
      res.writeHead(200, { 'content-type': 'application/json' });
      const chunk = Buffer.alloc(1 << 20, 32);
      let sent = 0;
      const pump = () => {
        while (sent < 1536 && res.write(chunk)) sent++;
        if (sent >= 1536) res.end();
        else res.once('drain', pump);
      };
      req.on('close', () => (sent = 1536));
      return pump();
    }
    if (req.url === '/redirect') {
      res.writeHead(302, { location: `http://localhost:${server.address().port}/other.json` });
      return res.end();
    }
    res.writeHead(404).end();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function importUrl(app, url, limitMs, cancelAfterMs = 0) {
  await openImport(app);
  await app.run((u) => {
    const input = document.querySelector('input[aria-label="Collection URL"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, u);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, url);
  await startWatch(app, [...FILE_OUTCOMES, 'Import cancelled']);
  await app.run(() => [...document.querySelectorAll('.import-dialog button')].find((b) => /^Import (from URL|as )/.test(b.textContent.trim()))?.click());
  if (cancelAfterMs) {
    const start = Date.now();
    await waitFor(() => Date.now() - start >= cancelAfterMs, cancelAfterMs + 1000).catch(() => {});
    await app.run(() => [...document.querySelectorAll('.import-dialog button')].find((b) => b.textContent.trim() === 'Cancel')?.click());
  }
  const r = await result(app, limitMs);
  await closeDialogs(app);
  return r;
}

// --- Run ----------------------------------------------------------------------------------------

const dirs = freshDirs();
const file = (name, text) => {
  const p = path.join(dirs.root, name);
  writeFileSync(p, text);
  return { path: p, size: Buffer.byteLength(text) };
};

const cases = [];
const big = file('big.postman_collection.json', bigPostman(20000, 5000, 'Big'));
cases.push(['100 MB Postman collection (20,000 requests), file', (app) => importFile(app, big.path, 600000), big.size]);
const many = file('many.postman_collection.json', bigPostman(50000, 0, 'Many'));
cases.push(['Postman collection of 50,000 requests, file', (app) => importFile(app, many.path, 600000), many.size]);
for (const k of [4, 5, 8]) {
  const doc = selfReferring(k);
  const f = file(`self-${k}.json`, doc);
  cases.push([`self-referring schema k=${k}, file`, (app) => importFile(app, f.path, 120000), f.size]);
  cases.push([`self-referring schema k=${k}, paste box`, (app) => paste(app, 'openapi', doc, 120000), doc.length]);
}
const shared = file('self-shared.json', selfReferring(6, 3000));
cases.push(['3,000 operations sharing a self-referring schema, file', (app) => importFile(app, shared.path, 120000), shared.size]);
const bomb = aliasBomb(9);
const bombFile = file('bomb.yaml', bomb);
cases.push(['YAML alias bomb, file', (app) => importFile(app, bombFile.path, 120000), bomb.length]);
cases.push(['YAML alias bomb, paste box', (app) => paste(app, 'openapi', bomb, 120000), bomb.length]);
const dbl = file('doubling.json', doubling(true));
cases.push(['self-doubling Postman variables, file', (app) => importFile(app, dbl.path, 120000), dbl.size]);
cases.push(['self-doubling Postman variables, paste box', (app) => paste(app, 'postman', doubling(false), 120000), doubling(false).length]);
const bad = file('malformed.json', malformed);
cases.push(['malformed request records, file', (app) => importFile(app, bad.path, 60000), bad.size]);
const pastedPostman = bigPostman(20000, 200, 'Pasted');
cases.push(['Postman collection pasted (first request taken)', (app) => paste(app, 'postman', pastedPostman, 120000), pastedPostman.length]);

const server = await startServer();
const base = `http://127.0.0.1:${server.address().port}`;
cases.push(['URL that never answers', (app) => importUrl(app, `${base}/silent`, 120000), 0]);
cases.push(['URL that trickles a byte a second', (app) => importUrl(app, `${base}/trickle`, 120000), 0]);
cases.push(['URL answering 1.5 GB', (app) => importUrl(app, `${base}/huge`, 120000), 0]);
cases.push(['URL redirecting to another loopback address', (app) => importUrl(app, `${base}/redirect`, 60000), 0]);
cases.push(['URL that never answers, Cancel after 1 s', (app) => importUrl(app, `${base}/silent`, 60000, 1000), 0]);

const load = () => os.loadavg()[0].toFixed(1);
console.log(`Import limits in the real app (${os.cpus().length} cores, load ${load()} at start)`);
try {
  for (const [name, run, size] of cases) {
    if (only && !name.includes(only)) continue;
    const appDirs = freshDirs();
    const app = await startWithLocalEnvironment('http://127.0.0.1:9', { dirs: appDirs });
    try {
      const r = await run(app);
      console.log(`${name.padEnd(56)} ${size ? MB(size).padStart(9) : ''.padStart(9)}  outcome after ${ms(r.time).padStart(9)}  longest block ${ms(r.maxGap).padStart(8)} ending ${Number.isNaN(r.at) ? '?' : `${r.at >= 0 ? '+' : ''}${ms(r.at)}`} from the outcome  load ${load()}  ${r.outcome.slice(0, 110)}`);
      if (r.encode >= 0) {
        const slice = (r.slice > 0 ? `, longest slice of storing ${ms(r.slice)}` : '') + (r.stored >= 0 ? `; written ${ms(r.stored)} after the outcome` : '');
        console.log(`${''.padEnd(66)}longest block before storing ${ms(r.beforeStore)}, from storing on ${ms(r.storing)} (store encoding ${ms(r.encode)}${slice})`);
      }
    } finally {
      await app.stop();
      removeDirs(appDirs);
    }
  }
} finally {
  server.close();
  server.closeAllConnections?.();
  removeDirs(dirs);
}
