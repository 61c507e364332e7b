#!/usr/bin/env node
// A collection of N loopback GET requests run sequentially: through the real app's collection
// runner (its dialog, as a user starts it), through the app's HTTP client alone (the same N
// requests, one after another, from the page), and through newman running the same requests as a
// collection, all against one local server in the same run. Prints requests per second and the
// runner's overhead per request over the client alone. Not a test: it only reports.
//
//   node bench/collection-runner-bench.mjs [N]     (default 1000; needs the app built, see e2e/lib)
//   KVX_BUILD_DIR=build xvfb-run -a node bench/collection-runner-bench.mjs
//
// newman is installed for the run into a temporary folder (npm), never into the project.

import { execFile } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { removeDirs, startApp, waitFor, withTimeout } = await import(path.join(lib, 'index.mjs'));
const { seedCollections, storedRequest } = await import(path.join(lib, 'collections.mjs'));
const { By } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const N = Number(process.argv[2] || 1000);
const run = promisify(execFile);

let served = 0;
const server = http.createServer((req, res) => {
  served++;
  const body = JSON.stringify({ ok: true, path: req.url });
  res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

// In the page: the HTTP client module the transport loads, N sequential GETs with the body read as text.
async function clientAlone(urls, withTimer) {
  const html = await (await fetch('/index.html')).text();
  const entry = /src="([^"]+\.js)"/.exec(html)[1];
  const code = await (await fetch(entry)).text();
  const { hostFetch } = await import(`/assets/${/hostFetch-[\w-]+\.js/.exec(code)[0]}`);
  const once = async (url) => {
    const init = { headers: [['User-Agent', 'Korvanex/1.0']] };
    // As the transport sends a request with a time-out (the runner's 30 s): a signal and a timer.
    let timer;
    if (withTimer) {
      const controller = new AbortController();
      init.signal = controller.signal;
      timer = setTimeout(() => controller.abort(), 30000);
    }
    const res = await hostFetch(url, init);
    clearTimeout(timer);
    return res.text();
  };
  await once(urls[0]); // warms the module and the connection
  const t0 = performance.now();
  for (const url of urls) await once(url);
  return performance.now() - t0;
}

async function appFigures() {
  const app = await startApp();
  try {
    const items = Array.from({ length: N }, (_, i) => ({ id: `r${i}`, name: `Request ${i}`, request: storedRequest(`q${i}`, { url: `{{base}}/item/${i}` }) }));
    await seedCollections(app, [{ id: 'bench', name: 'Bench', items }], { baseUrl: base });

    const header = await app.driver.findElement(By.xpath("//div[contains(@class,'collection-header')][.//strong[normalize-space(.)='Bench']]"));
    await (await header.findElement(By.css('button[aria-label="Run Collection"]'))).click();
    await waitFor(() => app.run(() => !!document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary')), 10000, 'the run dialog');
    const before = served;
    const t0 = Date.now();
    await app.run(() => document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary').click());
    const text = await waitFor(
      () => app.run(() => document.querySelector('.run-collection-modal .run-results')?.textContent ?? null),
      600000,
      'the end of the run',
    );
    const wallMs = Date.now() - t0;
    const runnerMs = parseFloat(/Total duration: ([\d.]+)s/.exec(text)?.[1] ?? 'NaN') * 1000;
    if (!text.includes(`Completed ${N} of ${N} requests`)) throw new Error(`the run did not pass: ${text.slice(0, 200)}`);
    // The client alone after the runner, so that neither gains from running second.
    const urls = Array.from({ length: N }, (_, i) => `${base}/item/${i}`);
    const sent = served - before;
    const clientMs = await withTimeout(app.run(clientAlone, urls, false), 600000, 'the client runs');
    const timedClientMs = await withTimeout(app.run(clientAlone, urls, true), 600000, 'the client runs with a time-out');
    return { clientMs, timedClientMs, runnerMs, wallMs, sent };
  } finally {
    await app.stop();
    removeDirs(app.dirs);
  }
}

async function newmanFigures() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-newman-'));
  try {
    await run('npm', ['install', '--prefix', dir, '--no-audit', '--no-fund', '--silent', 'newman@6'], { timeout: 300000 });
    const collection = {
      info: { name: 'Bench', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
      item: Array.from({ length: N }, (_, i) => ({ name: `Request ${i}`, request: { method: 'GET', url: `${base}/item/${i}` } })),
    };
    const file = path.join(dir, 'collection.json');
    const report = path.join(dir, 'report.json');
    writeFileSync(file, JSON.stringify(collection));
    const before = served;
    const t0 = Date.now();
    await run(process.execPath, [path.join(dir, 'node_modules', 'newman', 'bin', 'newman.js'), 'run', file, '-r', 'json', '--reporter-json-export', report], {
      timeout: 600000,
      maxBuffer: 64 << 20,
    });
    const wallMs = Date.now() - t0;
    const timings = JSON.parse(readFileSync(report, 'utf8')).run.timings;
    return { runMs: timings.completed - timings.started, wallMs, sent: served - before };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const rps = (ms) => ((N / ms) * 1000).toFixed(1);
try {
  const app = await appFigures();
  const newman = await newmanFigures();
  console.log(`${N} sequential loopback GETs`);
  console.log(`app runner   ${app.runnerMs.toFixed(0).padStart(7)} ms  ${rps(app.runnerMs).padStart(7)} req/s  (click to results: ${app.wallMs} ms; server saw ${app.sent})`);
  console.log(`client alone ${app.clientMs.toFixed(0).padStart(7)} ms  ${rps(app.clientMs).padStart(7)} req/s`);
  console.log(`client with a time-out (signal and timer, as the transport sends runner requests) ${app.timedClientMs.toFixed(0)} ms  ${rps(app.timedClientMs)} req/s`);
  console.log(`runner overhead over the client: ${((app.runnerMs - app.clientMs) / N).toFixed(2)} ms per request; over the client with a time-out: ${((app.runnerMs - app.timedClientMs) / N).toFixed(2)} ms`);
  console.log(`newman       ${String(newman.runMs).padStart(7)} ms  ${rps(newman.runMs).padStart(7)} req/s  (whole command: ${newman.wallMs} ms; server saw ${newman.sent})`);
  console.log(`app runner / newman: ${(app.runnerMs / newman.runMs).toFixed(2)} (below 1: the app is faster)`);
} finally {
  server.close();
}
