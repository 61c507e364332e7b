#!/usr/bin/env node
// The collection runner's start, in the real app. Not a test: it only reports. For each program
// (this build, and with KVX_BASELINE_APP another build, such as today's main, taking turns) and
// each round, with a collection of 20 loopback GET requests: the click on "Run Collection" until
// the dialog's Run button exists and the longest block of the page's thread meanwhile (a 10 ms
// timer in the page); then the click on Run until the 1st, 5th and 20th request reach the server,
// the longest block until the results show, and the component style sheets the page wrote at run
// time by then (those the build's sheets do not hold).
//
//   KVX_BUILD_DIR=build [KVX_BASELINE_APP=/path/to/korvanex] xvfb-run -a -s "-screen 0 1280x1024x24" node bench/runner-start-bench.mjs [rounds]

import http from 'node:http';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { appBinary, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { seedCollections, storedRequest } = await import(path.join(lib, 'collections.mjs'));
const { By } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const ROUNDS = Number(process.argv[2] || 3);
const COUNT = 20;
const programs = [['this build', appBinary()]];
if (process.env.KVX_BASELINE_APP) programs.unshift(['baseline', path.resolve(process.env.KVX_BASELINE_APP)]);
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const arrivals = [];
const server = http.createServer((req, res) => {
  arrivals.push(Date.now());
  res.setHeader('content-type', 'application/json');
  res.end('{}');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

async function once(binary) {
  const app = await startApp({ binary, env: { KORVANEX_TEST_ACCELERATION: 'never' } });
  try {
    const items = Array.from({ length: COUNT }, (_, i) => ({ id: `i${i}`, name: `R${i}`, request: storedRequest(`q${i}`, { method: 'GET', url: `{{base}}/r/${i}` }) }));
    await seedCollections(app, [{ id: 'bench', name: 'Bench', items }], { baseUrl: base });
    // The later style sheet is linked once the page has loaded: wait for the load, as a user would.
    await waitFor(() => app.run(() => document.readyState === 'complete'), 30000, 'the page loaded');
    await app.run(() => {
      clearInterval(window.__runBeat?.timer);
      const beat = { last: performance.now(), max: 0 };
      beat.timer = setInterval(() => {
        const now = performance.now();
        beat.max = Math.max(beat.max, now - beat.last);
        beat.last = now;
      }, 10);
      window.__runBeat = beat;
    });
    const reset = () => app.run(() => {
      const m = window.__runBeat.max;
      window.__runBeat.max = 0;
      window.__runBeat.last = performance.now();
      return m;
    });
    const header = await app.driver.findElement(By.xpath("//div[contains(@class,'collection-header')][.//strong[normalize-space(.)='Bench']]"));
    const runButton = await header.findElement(By.css('button[aria-label="Run Collection"]'));
    await reset();
    const t0 = Date.now();
    await runButton.click();
    await waitFor(() => app.run(() => !!document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary')), 30000, 'the run dialog');
    const dialogMs = Date.now() - t0;
    const dialogBlock = await reset();
    arrivals.length = 0;
    const t1 = await app.run(() => {
      const t = Date.now();
      document.querySelector('.run-collection-modal .ant-modal-footer .ant-btn-primary').click();
      return t;
    });
    await waitFor(() => arrivals.length >= COUNT, 60000, 'the requests');
    await waitFor(() => app.run(() => !!document.querySelector('.run-collection-modal .run-results')), 60000, 'the results');
    const runBlock = await reset();
    const written = await app.run(() => [...document.querySelectorAll('style')].filter((s) => s.textContent.includes(':where(.css-')).length);
    return { dialogMs, dialogBlock, first: arrivals[0] - t1, fifth: arrivals[4] - t1, last: arrivals[COUNT - 1] - t1, runBlock, written };
  } finally {
    await app.stop().catch(() => {});
    removeDirs(app.dirs);
  }
}

console.log(`runner-start-bench: ${ROUNDS} rounds of ${COUNT} requests, ${cpus().length} cores, load ${load()}`);
const results = Object.fromEntries(programs.map(([label]) => [label, []]));
for (let r = 0; r < ROUNDS; r++) {
  for (const [label, binary] of programs) {
    try {
      results[label].push(await once(binary));
    } catch (err) {
      console.log(`${label}: failed: ${err?.message ?? err}`);
    }
  }
}
for (const [label, runs] of Object.entries(results)) {
  if (!runs.length) continue;
  const m = (k) => `${Math.round(median(runs.map((x) => x[k])))}`;
  const max = (k) => `${Math.round(Math.max(...runs.map((x) => x[k])))}`;
  console.log(
    `[${label}] median of ${runs.length}: dialog shown ${m('dialogMs')} ms, longest block ${m('dialogBlock')} ms (max ${max('dialogBlock')}); ` +
      `run to 1st request ${m('first')} ms, 5th ${m('fifth')} ms, ${COUNT}th ${m('last')} ms, longest block ${m('runBlock')} ms (max ${max('runBlock')}); ` +
      `component sheets written at run time ${m('written')}`,
  );
}
console.log(`load at the end ${load()}`);
server.close();
process.exit(0);
