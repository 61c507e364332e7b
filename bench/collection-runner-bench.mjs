#!/usr/bin/env node
// A collection of N loopback GET requests run sequentially through the real app's collection
// runner (its dialog, as a user starts it), through the app's HTTP client alone (the same N
// requests, one after another, from the page), and through newman running the same requests as a
// collection, all against one local server in the same run. Besides the rates it times what the
// user waits for: the results on screen after the last request, a Stop until the stopped run is
// shown; it checks that the run's results reached the history, and weighs the page's process
// before and after a run of 2 x N requests. Each figure is printed beside its goal. Not a test:
// it only reports.
//
//   node bench/collection-runner-bench.mjs [N]     (default 1000; needs the app built, see e2e/lib)
//   KVX_BUILD_DIR=build xvfb-run -a node bench/collection-runner-bench.mjs
//   KVX_BASELINE_APP=/path/to/an/older/build/host/korvanex ...   also runs that build, in a column
//                                                               of its own (a test build)
//
// The app is drawn as in the program users run: without accelerated compositing. newman is
// installed for the run into a temporary folder (npm), never into the project.

import { execFile } from 'node:child_process';
import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { appBinary, groupProcesses, loadHostFetch, removeDirs, selectAndType, startApp, storedSlice, waitFor, withTimeout } = await import(path.join(lib, 'index.mjs'));
const { seedCollections, storedRequest } = await import(path.join(lib, 'collections.mjs'));
const { By } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const N = Number(process.argv[2] || 1000);
const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Each request's arrival, in ms since the epoch.
const arrivals = [];
const server = http.createServer((req, res) => {
  arrivals.push(performance.timeOrigin + performance.now());
  const body = JSON.stringify({ ok: true, path: req.url });
  res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

/** PSS of the app's web processes, in MB. */
function webProcessMb(app) {
  let kb = 0;
  for (const pid of groupProcesses(app.pgid, 'WebKitWebProces')) {
    try {
      kb += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      /* gone */
    }
  }
  return kb / 1024;
}

// In the page: the HTTP client module the transport loads, N sequential GETs with the body read as text.
async function clientAlone(urls, withTimer) {
  const hostFetch = window.__kvxHostFetch;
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

// In the page: notes (ms since the epoch) when the results view appears and every toast shown.
function watchRun() {
  const w = (window.__kvxBench = { results: null, toasts: [], stopClicked: null });
  const seen = new WeakSet();
  const observer = new MutationObserver(() => {
    const now = performance.timeOrigin + performance.now();
    if (w.results === null && document.querySelector('.run-collection-modal .run-results')) w.results = now;
    for (const n of document.querySelectorAll('.ant-message-notice')) {
      if (seen.has(n)) continue;
      seen.add(n);
      w.toasts.push([now, n.textContent]);
    }
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
}

async function openRunDialog(app) {
  const header = await app.driver.findElement(By.xpath("//div[contains(@class,'collection-header')][.//strong[normalize-space(.)='Bench']]"));
  await (await header.findElement(By.css('button[aria-label="Run Collection"]'))).click();
  await waitFor(() => app.run(() => !!document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary')), 30000, 'the run dialog');
}

async function closeRunDialog(app) {
  await app.run(() => [...document.querySelectorAll('.run-collection-modal .ant-modal-footer button')].find((b) => b.textContent.trim() === 'Close').click());
  await waitFor(() => app.run(() => !document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary')), 30000, 'the run dialog to close');
}

/** Starts the run from the open dialog; answers the results' text and the page's notes. */
async function runToResults(app, what) {
  await app.run(watchRun);
  await app.run(() => document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary').click());
  const text = await waitFor(() => app.run(() => document.querySelector('.run-collection-modal .run-results')?.textContent ?? null), 900000, what);
  const notes = await app.run(() => window.__kvxBench);
  return { text, notes };
}

async function appFigures(binary) {
  const app = await startApp({ binary, env: { KORVANEX_TEST_ACCELERATION: 'never' } });
  try {
    const items = Array.from({ length: N }, (_, i) => ({ id: `r${i}`, name: `Request ${i}`, request: storedRequest(`q${i}`, { url: `{{base}}/item/${i}` }) }));
    await seedCollections(app, [{ id: 'bench', name: 'Bench', items }], { baseUrl: base });
    await openRunDialog(app);

    // 1. One run of N: the rate, and the wait from the last request to the results on screen.
    const startMb = webProcessMb(app);
    const first = arrivals.length;
    const t0 = Date.now();
    const one = await runToResults(app, 'the end of the run');
    const wallMs = Date.now() - t0;
    const runnerMs = parseFloat(/Total duration: ([\d.]+)s/.exec(one.text)?.[1] ?? 'NaN') * 1000;
    if (!one.text.includes(`Completed ${N} of ${N} requests`)) throw new Error(`the run did not pass: ${one.text.slice(0, 200)}`);
    const sent = arrivals.length - first;
    const tailMs = one.notes.results - arrivals[arrivals.length - 1];
    // Every result went through the history: it holds the newest 50, newest first, all tagged.
    const expected = Array.from({ length: Math.min(50, N) }, (_, i) => `r${N - 1 - i}`);
    const history = await waitFor(async () => {
      // The stored record as the app writes it (its parts put together).
      const entries = (await storedSlice(app, 'history'))?.entries;
      return entries?.[0]?.id?.startsWith(`r${N - 1}-`) ? entries : null;
    }, 60000, 'the run in the stored history').catch(() => null);
    const historyOk =
      !!history &&
      history.length === expected.length &&
      history.every((e, i) => e.id.startsWith(`${expected[i]}-`) && e.tags?.includes('collection:Bench') && e.status === 200);
    const afterOneMb = webProcessMb(app);
    await closeRunDialog(app);

    // 2. A run of 2 x N (two iterations): the page's process before and after it.
    await openRunDialog(app);
    await selectAndType(app, '.run-collection-modal input[aria-label="Iterations"]', '2');
    const beforeTwoMb = webProcessMb(app);
    const two = await runToResults(app, 'the end of the run of two iterations');
    if (!two.text.includes(`Completed ${2 * N} of ${2 * N} requests`)) throw new Error(`the run of two iterations did not pass: ${two.text.slice(0, 200)}`);
    const afterTwoMb = webProcessMb(app);
    await sleep(5000);
    const settledMb = webProcessMb(app);
    await closeRunDialog(app);

    // 3. Stop halfway through a run: from the click to the stopped run on screen.
    await openRunDialog(app);
    await selectAndType(app, '.run-collection-modal input[aria-label="Iterations"]', '1');
    await app.run(watchRun);
    const stopFrom = arrivals.length;
    await app.run(() => document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary').click());
    await waitFor(() => arrivals.length - stopFrom >= N / 2, 600000, 'half of the run');
    await app.run(() => {
      const stop = [...document.querySelectorAll('.run-collection-modal button')].find((b) => b.textContent.trim() === 'Stop');
      window.__kvxBench.stopClicked = performance.timeOrigin + performance.now();
      stop.click();
    });
    await waitFor(() => app.run(() => window.__kvxBench.toasts.some(([, t]) => t.includes('Collection run stopped.'))), 600000, 'the stopped run');
    const stopNotes = await app.run(() => window.__kvxBench);
    const stoppedToast = stopNotes.toasts.find(([, t]) => t.includes('Collection run stopped.'));
    const stopMs = Math.max(stopNotes.results ?? 0, stoppedToast[0]) - stopNotes.stopClicked;
    await closeRunDialog(app);

    // 4. The client alone, after the runner, so that neither gains from running second.
    const urls = Array.from({ length: N }, (_, i) => `${base}/item/${i}`);
    await app.run(loadHostFetch);
    const clientMs = await withTimeout(app.run(clientAlone, urls, false), 600000, 'the client runs');
    const timedClientMs = await withTimeout(app.run(clientAlone, urls, true), 600000, 'the client runs with a time-out');
    return { clientMs, timedClientMs, runnerMs, wallMs, sent, tailMs, historyOk, startMb, afterOneMb, beforeTwoMb, afterTwoMb, settledMb, stopMs };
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
    const before = arrivals.length;
    const t0 = Date.now();
    await run(process.execPath, [path.join(dir, 'node_modules', 'newman', 'bin', 'newman.js'), 'run', file, '-r', 'json', '--reporter-json-export', report], {
      timeout: 600000,
      maxBuffer: 64 << 20,
    });
    const wallMs = Date.now() - t0;
    const timings = JSON.parse(readFileSync(report, 'utf8')).run.timings;
    return { runMs: timings.completed - timings.started, wallMs, sent: arrivals.length - before };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const rps = (ms) => (N / ms) * 1000;
const load = () => os.loadavg()[0].toFixed(1);
try {
  const loadAtStart = load();
  const builds = [['this build', appBinary()]];
  if (process.env.KVX_BASELINE_APP) builds.push(['baseline', path.resolve(process.env.KVX_BASELINE_APP)]);
  // newman right after this build, so that the two compare on the same load; an older build after.
  const apps = [await appFigures(builds[0][1])];
  const newman = await newmanFigures();
  const loadAfterNewman = load();
  for (const [, binary] of builds.slice(1)) apps.push(await appFigures(binary));
  const newmanRps = rps(newman.runMs);

  console.log(`${N} sequential loopback GETs; the app drawn as users run it (no accelerated compositing)`);
  console.log(`load average ${loadAtStart} at the start, ${loadAfterNewman} after newman, ${load()} at the end, on ${os.cpus().length} cores`);
  for (const [name, binary] of builds) console.log(`${name}: ${binary}`);
  const rows = [
    ['runner', `>= newman (${newmanRps.toFixed(1)} req/s)`, (a) => `${rps(a.runnerMs).toFixed(1)} req/s`],
    ['runner / newman (time)', '<= 1.00', (a) => (a.runnerMs / newman.runMs).toFixed(2)],
    ['last request to results on screen', '<= 1000 ms', (a) => `${a.tailMs.toFixed(0)} ms`],
    ['click to results', '', (a) => `${a.wallMs} ms (server saw ${a.sent})`],
    ['history after the run', 'every result recorded', (a) => (a.historyOk ? `newest ${Math.min(50, N)} of ${N}, in order` : 'NOT as expected')],
    ['Stop to the stopped run on screen', '<= 1000 ms', (a) => `${a.stopMs.toFixed(0)} ms`],
    [`web process, run of ${2 * N}: after / before`, '<= 1.20', (a) => `${(a.afterTwoMb / a.beforeTwoMb).toFixed(2)} (${a.beforeTwoMb.toFixed(0)} -> ${a.afterTwoMb.toFixed(0)} MB)`],
    ['  5 s later', '', (a) => `${(a.settledMb / a.beforeTwoMb).toFixed(2)} (${a.settledMb.toFixed(0)} MB)`],
    ['  before any run, after the first run', '', (a) => `${a.startMb.toFixed(0)} MB, ${a.afterOneMb.toFixed(0)} MB`],
    ['client alone', '', (a) => `${rps(a.clientMs).toFixed(1)} req/s`],
    ['client with a time-out (as the transport sends)', '', (a) => `${rps(a.timedClientMs).toFixed(1)} req/s`],
    ['runner overhead over the client with a time-out', '', (a) => `${((a.runnerMs - a.timedClientMs) / N).toFixed(2)} ms per request`],
  ];
  const widths = [48, 30, 34];
  const line = (cells) => console.log(cells.map((c, i) => (i < cells.length - 1 ? String(c).padEnd(widths[Math.min(i, 2)]) : c)).join(''));
  line(['', 'goal', ...builds.map(([name]) => name)]);
  for (const [label, goal, figure] of rows) line([label, goal, ...apps.map(figure)]);
  console.log(`newman ${newman.runMs} ms, ${newmanRps.toFixed(1)} req/s (whole command: ${newman.wallMs} ms; server saw ${newman.sent})`);
} finally {
  server.close();
}
