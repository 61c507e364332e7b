#!/usr/bin/env node
// Start-up benchmark (not a test): for the real app and for a blank WebKitGTK page, in the same
// run, prints the time from process start to the page's first render and the PSS summed over the
// program and its WebKit processes (and per process), 3 s after the page has loaded, with the
// app's ratios to the blank page; then the web process's PSS after 1 and after 300 sends of a
// small JSON request through Send (SENDS=0 skips that part).
// First render is the first contentful paint where the web view reports paint timing; where it
// does not (WebKitGTK 2.50 here), the end of the page's load event, after which the view paints.
//
//   node bench/startup.mjs [runs]        (needs a display: run under xvfb-run when there is none)
// The app comes from $KVX_APP or $KVX_BUILD_DIR/host/korvanex (default build/host/korvanex).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appBinary, removeDirs, startApp } from '../e2e/lib/harness.mjs';
import { startEchoServer } from '../e2e/lib/echo-server.mjs';
import { selectAndType, startWithLocalEnvironment, URL_FIELD } from '../e2e/lib/page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] || 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function buildBlank() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-bench-'));
  const out = path.join(dir, 'blank-webkit');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1', 'gtk+-3.0'], { encoding: 'utf8' })
    .trim()
    .split(/\s+/);
  execFileSync('cc', ['-O2', '-o', out, path.join(here, 'startup_blank.c'), ...flags], { stdio: 'inherit' });
  return { out, dir };
}

// PSS in kB of every process of the group except the driver and the start wrapper.
function groupPss(pgid) {
  let total = 0;
  const names = [];
  const byName = {};
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== pgid) continue;
      if (comm === 'WebKitWebDriver' || comm === 'sh' || comm.startsWith('app-wrapper')) continue;
      const rollup = readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
      const m = rollup.match(/^Pss:\s+(\d+) kB/m);
      if (m) {
        total += Number(m[1]);
        names.push(comm);
        byName[comm] = (byName[comm] ?? 0) + Number(m[1]);
      }
    } catch {
      /* the process ended meanwhile */
    }
  }
  return { kb: total, names: names.sort(), byName };
}

async function measure(binary, browserName) {
  // The users' program draws without compositing, as the test build does under WebDriver.
  const app = await startApp({ binary, browserName, waitForBridge: false, env: { KORVANEX_TEST_ACCELERATION: 'never' } });
  try {
    let t = null;
    for (let i = 0; i < 400 && !t; i++) {
      t = await app.driver.executeScript(`
        const timing = performance.timing;
        if (!timing.loadEventEnd) return null;
        const fcp = performance.getEntriesByName('first-contentful-paint')[0];
        return { render: fcp ? performance.timeOrigin + fcp.startTime : timing.loadEventEnd,
                 fcp: !!fcp, dcl: timing.domContentLoadedEventEnd };`);
      if (!t) await sleep(25);
    }
    if (!t) throw new Error(`${binary}: the page did not finish loading`);
    const start = app.startedAt();
    const firstRenderMs = t.render - start;
    const domReadyMs = t.dcl - start;
    await sleep(3000);
    const pss = groupPss(app.pgid);
    const perProcessMb = Object.fromEntries(Object.entries(pss.byName).map(([k, v]) => [k, v / 1024]));
    return { firstRenderMs, domReadyMs, byPaint: t.fcp, pssMb: pss.kb / 1024, processes: pss.names, perProcessMb };
  } finally {
    await app.stop();
    removeDirs(app.dirs);
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs, unit, digits = 0) =>
  `median ${median(xs).toFixed(digits)} ${unit} (min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)})`;

const blank = buildBlank();
const programs = [
  ['korvanex', appBinary(), 'korvanex'],
  ['blank WebKitGTK page', blank.out, 'blank'],
];
const results = Object.fromEntries(programs.map(([name]) => [name, []]));
try {
  for (let i = 0; i < runs; i++) {
    for (const [name, binary, browser] of programs) results[name].push(await measure(binary, browser));
  }
} finally {
  rmSync(blank.dir, { recursive: true, force: true });
}

console.log(`Start-up benchmark, ${runs} runs each, ${os.cpus().length} CPUs, display ${process.env.DISPLAY}`);
for (const [name] of programs) {
  const r = results[name];
  console.log(`${name}:`);
  const how = r.every((x) => x.byPaint) ? 'first contentful paint' : 'load event end';
  console.log(`  process start -> first render (${how}): ${fmt(r.map((x) => x.firstRenderMs), 'ms')}`);
  console.log(`  process start -> DOMContentLoaded: ${fmt(r.map((x) => x.domReadyMs), 'ms')}`);
  console.log(`  PSS (${r[0].processes.join(' + ')}): ${fmt(r.map((x) => x.pssMb), 'MB', 1)}`);
  for (const proc of Object.keys(r[0].perProcessMb).sort())
    console.log(`    ${proc}: ${fmt(r.map((x) => x.perProcessMb[proc] ?? 0), 'MB', 1)}`);
}
const ratio = (pick) => median(results.korvanex.map(pick)) / median(results['blank WebKitGTK page'].map(pick));
console.log(`ratio to the blank page (medians): PSS ${ratio((x) => x.pssMb).toFixed(2)}, first render ${ratio((x) => x.firstRenderMs).toFixed(2)}`);
const load = os.loadavg();
console.log(`machine load average during the run: ${load.map((x) => x.toFixed(1)).join(' / ')} (1/5/15 min)`);

// The web process after many sends: what stays alive once the responses are gone from view.
const sends = Number(process.env.SENDS ?? 300);
if (sends > 0) {
  // About 20 MB of JSON: an array of small records.
  const big = JSON.stringify(Array.from({ length: 310000 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ['a', 'b'], value: i * 1.5 })));
  const echo = await startEchoServer({
    routes: {
      '/big': (_req, res) => {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(big);
      },
      '/small': (_req, res) => {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ ok: true, items: [1, 2, 3], name: 'small' }));
      },
    },
  });
  const app = await startWithLocalEnvironment(echo.url);
  try {
    await app.driver.manage().setTimeouts({ script: 180000 });
    await selectAndType(app, URL_FIELD, '{{base}}/small');
    const webPss = () => groupPss(app.pgid).byName.WebKitWebProces / 1024;
    // Each send waits for the one before it and for the duplicate guard (same URL within 500 ms).
    const sendMany = (n) =>
      app.run(async (count) => {
        const button = () => [...document.querySelectorAll('.request-panel button')].find((b) => b.textContent.trim() === 'Send');
        for (let i = 0; i < count; i++) {
          const before = document.querySelector('.response-meta');
          if (before) before.dataset.kvxBench = 'old';
          button().click();
          for (let t = 0; t < 6000; t++) {
            await new Promise((r) => setTimeout(r, 10));
            const meta = document.querySelector('.response-meta');
            if (meta && meta.dataset.kvxBench !== 'old' && !button().classList.contains('ant-btn-loading')) break;
          }
          await new Promise((r) => setTimeout(r, 520));
        }
        return true;
      }, n);
    await sendMany(1);
    await sleep(3000);
    const afterOne = webPss();
    const started = Date.now();
    for (let done = 1; done < sends; done += 20) await sendMany(Math.min(20, sends - done));
    await sleep(3000);
    const afterMany = webPss();
    console.log(`web process PSS after 1 send: ${afterOne.toFixed(1)} MB; after ${sends} sends: ${afterMany.toFixed(1)} MB ` +
      `(${(afterMany / afterOne).toFixed(2)}x; ${sends - 1} sends took ${((Date.now() - started) / 1000).toFixed(0)} s)`);
    // A 20 MB response replaced by a small one: what stays alive of it.
    await selectAndType(app, URL_FIELD, '{{base}}/big');
    await sendMany(1);
    await sleep(3000);
    const withBig = webPss();
    await selectAndType(app, URL_FIELD, '{{base}}/small');
    await sendMany(1);
    await sleep(5000);
    const afterBig = webPss();
    console.log(`web process PSS with a ${(big.length / 1e6).toFixed(0)} MB response shown: ${withBig.toFixed(1)} MB; ` +
      `after a small one replaced it: ${afterBig.toFixed(1)} MB (before it: ${afterMany.toFixed(1)} MB)`);
  } finally {
    await app.stop();
    removeDirs(app.dirs);
    await echo.close();
  }
}
