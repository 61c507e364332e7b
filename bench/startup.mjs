#!/usr/bin/env node
// Start-up benchmark (not a test): for the real app and for a blank WebKitGTK page, each drawn both
// ways (composited, and not composited as with the hardware-acceleration policy "never"), in the
// same run, prints the time from process start to the page's first render and the PSS summed over
// the program and its WebKit processes (and per process), 3 s after the page has loaded, with the
// app's ratios to the blank page drawn the same way; then the web process's memory after 1 and
// after 300 sends of a small JSON request through Send, drawn as users get it, in SEND_RUNS runs
// (default 3; see send-growth.mjs). SENDS=0 skips that part; `node bench/startup.mjs 0` measures
// the sends only.
// KVX_BENCH_MODES=on or off measures one mode only. KVX_BASELINE_APP=<another build's korvanex>
// measures that build too, in turn with this one in every run (same load), and prints both.
// Beside each time, the CPU time used until the content was shown (the web process's main thread, the
// web process, the program): a figure the machine's load moves less than the time on the clock.
// First render is the first contentful paint where the web view reports paint timing; where it
// does not (WebKitGTK 2.50 here), the end of the page's load event, after which the view paints.
// Each program's start is also given step by step (medians, ms from process start): the app's own
// steps (KVX_START_TRACE, see shell/core/start_trace.h), the page's load and its kvx:* marks, up
// to the content shown.
//
//   node bench/startup.mjs [runs]        (needs a display: run under xvfb-run when there is none)
// The app comes from $KVX_APP or $KVX_BUILD_DIR/host/korvanex (default build/host/korvanex).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appBinary, removeDirs, startApp } from '../e2e/lib/harness.mjs';
import { sendGrowth } from './send-growth.mjs';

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

// The processes of the group that are measured (the driver and the start wrapper left out): pid,
// command name and the fields of its stat line after the name.
function measuredProcesses(pgid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== pgid) continue;
      if (comm === 'WebKitWebDriver' || comm === 'sh' || comm.startsWith('app-wrapper')) continue;
      found.push({ pid: entry, comm, fields });
    } catch {
      /* the process ended meanwhile */
    }
  }
  return found;
}

// PSS in kB of every process of the group except the driver and the start wrapper, and the
// private memory (USS): PSS shares library pages among every process mapping them, so it moves
// with what else runs on the machine (other WebKit programs); private memory does not.
function groupPss(pgid) {
  let total = 0;
  let privateKb = 0;
  const names = [];
  const byName = {};
  const privateByName = {};
  for (const { pid: entry, comm } of measuredProcesses(pgid)) {
    try {
      const rollup = readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
      const m = rollup.match(/^Pss:\s+(\d+) kB/m);
      if (m) {
        total += Number(m[1]);
        names.push(comm);
        byName[comm] = (byName[comm] ?? 0) + Number(m[1]);
        const own = [...rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)].reduce((sum, x) => sum + Number(x[1]), 0);
        privateKb += own;
        privateByName[comm] = (privateByName[comm] ?? 0) + own;
      }
    } catch {
      /* the process ended meanwhile */
    }
  }
  return { kb: total, privateKb, names: names.sort(), byName, privateByName };
}

// CPU time in ms used so far by the group's processes (the driver and the start wrapper left out):
// the web process's main thread (where the page's scripts, styles and layout run), the web process
// in all, and the program. Less moved by the machine's load than the time on the clock.
function groupCpu(pgid) {
  const tick = 1000 / 100; // USER_HZ
  const out = { webMainMs: 0, webMs: 0, appMs: 0 };
  for (const { pid: entry, comm, fields } of measuredProcesses(pgid)) {
    try {
      const used = (Number(fields[11]) + Number(fields[12])) * tick;
      if (comm === 'WebKitWebProces') {
        out.webMs += used;
        // The main thread's own figures: its task has the process's id.
        const main = readFileSync(`/proc/${entry}/task/${entry}/stat`, 'utf8');
        const mf = main.slice(main.lastIndexOf(')') + 2).split(' ');
        out.webMainMs += (Number(mf[11]) + Number(mf[12])) * tick;
      } else if (!comm.startsWith('WebKit')) out.appMs += used;
    } catch {
      /* the process ended meanwhile */
    }
  }
  return out;
}

/** The drawing mode's variables, for the app (test build) and for the blank page. */
const modeEnv = (composited) => {
  const policy = composited ? 'always' : 'never';
  // The program writes the time of each of its start-up steps to stderr (see start_trace.h).
  return { KORVANEX_TEST_ACCELERATION: policy, KVX_BLANK_ACCELERATION: policy, KVX_START_TRACE: '1' };
};

// The steps of a start, in ms from process start: the program's own (its trace on stderr), the
// page's load (navigation timing) and the page's marks (kvx:*). Both clocks are the epoch's.
function startSteps(logs, page, start) {
  const steps = {};
  for (const line of logs.split('\n')) {
    const m = /^kvx-trace ([\d.]+) (.*)$/.exec(line.trim());
    // An asset's steps are named without the build's hash in its file name.
    if (m && !m[2].startsWith('asset answered')) steps[`program: ${m[2].replace(/-[\w-]{8,}(\.\w+)$/, '$1')}`] ??= Number(m[1]) - start;
  }
  for (const [name, at] of page) steps[`page: ${name}`] = at - start;
  return steps;
}

async function measure(binary, browserName, composited, shownSelector) {
  const app = await startApp({ binary, browserName, waitForBridge: false, env: modeEnv(composited) });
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
    // The first frame that shows the page's own content: the app's layout (mounted once the stored
    // state is read), the blank page's paragraph.
    const { shown, page } = await app.run(async (selector) => {
      for (let i = 0; i < 3000 && !document.querySelector(selector); i++) await new Promise((r) => setTimeout(r, 5));
      await new Promise((r) => requestAnimationFrame(() => r()));
      const at = (ms) => performance.timeOrigin + ms;
      const timing = performance.timing;
      const marks = [
        ['navigation start', timing.navigationStart],
        ['DOM interactive', timing.domInteractive],
        ...performance.getEntriesByType('mark').filter((m) => m.name.startsWith('kvx:')).map((m) => [m.name.slice(4), at(m.startTime)]),
        ['load event end', timing.loadEventEnd],
      ];
      return { shown: document.querySelector(selector) ? at(performance.now()) : null, page: marks };
    }, shownSelector);
    const cpu = groupCpu(app.pgid);
    const start = app.startedAt();
    const firstRenderMs = t.render - start;
    const domReadyMs = t.dcl - start;
    const shownMs = shown === null ? NaN : shown - start;
    await sleep(3000);
    const pss = groupPss(app.pgid);
    const perProcessMb = Object.fromEntries(Object.entries(pss.byName).map(([k, v]) => [k, v / 1024]));
    const webPrivateMb = (pss.privateByName.WebKitWebProces ?? 0) / 1024;
    const steps = startSteps(app.logs(), page, start);
    return { firstRenderMs, domReadyMs, shownMs, steps, cpu, byPaint: t.fcp, pssMb: pss.kb / 1024, privateMb: pss.privateKb / 1024, webPrivateMb, processes: pss.names, perProcessMb };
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

const modes = (process.env.KVX_BENCH_MODES || 'on,off').split(',').map((m) => m.trim() === 'on');
const modeName = (composited) => (composited ? 'composited' : 'not composited');
// `node bench/startup.mjs 0` skips the start-up part and measures the sends only.
if (runs > 0) await startupFigures();

async function startupFigures() {
const blank = buildBlank();
const baseline = process.env.KVX_BASELINE_APP;
const programs = [];
for (const composited of modes) {
  if (baseline) programs.push([`baseline, ${modeName(composited)}`, baseline, 'korvanex', composited, '[data-testid="app-root"]']);
  programs.push([`korvanex, ${modeName(composited)}`, appBinary(), 'korvanex', composited, '[data-testid="app-root"]']);
  programs.push([`blank page, ${modeName(composited)}`, blank.out, 'blank', composited, 'body > p']);
}
const results = Object.fromEntries(programs.map(([name]) => [name, []]));
try {
  for (let i = 0; i < runs; i++) {
    for (const [name, binary, browser, composited, shownSelector] of programs)
      results[name].push(await measure(binary, browser, composited, shownSelector));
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
  console.log(`  process start -> first frame with the page's content (layout shown): ${fmt(r.map((x) => x.shownMs), 'ms')}`);
  console.log(`  CPU time to content shown, web process main thread: ${fmt(r.map((x) => x.cpu.webMainMs), 'ms')}; ` +
    `web process: ${fmt(r.map((x) => x.cpu.webMs), 'ms')}; program: ${fmt(r.map((x) => x.cpu.appMs), 'ms')}`);
  console.log(`  PSS (${r[0].processes.join(' + ')}): ${fmt(r.map((x) => x.pssMb), 'MB', 1)}`);
  console.log(`  private memory (USS), all processes: ${fmt(r.map((x) => x.privateMb), 'MB', 1)}; web process: ${fmt(r.map((x) => x.webPrivateMb), 'MB', 1)}`);
  for (const proc of Object.keys(r[0].perProcessMb).sort())
    console.log(`    ${proc}: ${fmt(r.map((x) => x.perProcessMb[proc] ?? 0), 'MB', 1)}`);
  // Steps every run has, in the order of their medians.
  const names = Object.keys(r[0].steps).filter((n) => r.every((x) => Number.isFinite(x.steps[n])));
  if (names.length > 2) {
    console.log('  start-up steps, ms from process start (median):');
    // Up to the content shown: what the program fetches later is no part of the start.
    const shownAt = median(r.map((x) => x.shownMs));
    const rows = names.map((n) => [n, median(r.map((x) => x.steps[n]))]).filter(([, v]) => v <= shownAt).sort((a, b) => a[1] - b[1]);
    rows.push(['content shown', shownAt]);
    for (const [n, v] of rows) console.log(`    ${v.toFixed(0).padStart(6)}  ${n}`);
  }
}
const med = (name, pick) => median(results[name].map(pick));
console.log('\nside by side (medians)                     ' + modes.map((c) => modeName(c).padEnd(28)).join(''));
const table = [
  ['first render (load end): app', (c) => `${med(`korvanex, ${modeName(c)}`, (x) => x.firstRenderMs).toFixed(0)} ms`],
  ['first render (load end): blank', (c) => `${med(`blank page, ${modeName(c)}`, (x) => x.firstRenderMs).toFixed(0)} ms`],
  ['first render (load end): app / blank', (c) => (med(`korvanex, ${modeName(c)}`, (x) => x.firstRenderMs) / med(`blank page, ${modeName(c)}`, (x) => x.firstRenderMs)).toFixed(2)],
  ['content shown: app', (c) => `${med(`korvanex, ${modeName(c)}`, (x) => x.shownMs).toFixed(0)} ms`],
  ['content shown: blank page', (c) => `${med(`blank page, ${modeName(c)}`, (x) => x.shownMs).toFixed(0)} ms`],
  ['content shown: app / blank', (c) => (med(`korvanex, ${modeName(c)}`, (x) => x.shownMs) / med(`blank page, ${modeName(c)}`, (x) => x.shownMs)).toFixed(2)],
  ['web main-thread CPU to shown: app', (c) => `${med(`korvanex, ${modeName(c)}`, (x) => x.cpu.webMainMs).toFixed(0)} ms`],
  ['web main-thread CPU to shown: blank', (c) => `${med(`blank page, ${modeName(c)}`, (x) => x.cpu.webMainMs).toFixed(0)} ms`],
  ['PSS: app', (c) => `${med(`korvanex, ${modeName(c)}`, (x) => x.pssMb).toFixed(1)} MB`],
  ['PSS: blank page', (c) => `${med(`blank page, ${modeName(c)}`, (x) => x.pssMb).toFixed(1)} MB`],
  ['PSS: app / blank', (c) => (med(`korvanex, ${modeName(c)}`, (x) => x.pssMb) / med(`blank page, ${modeName(c)}`, (x) => x.pssMb)).toFixed(2)],
  ['private memory: app', (c) => `${med(`korvanex, ${modeName(c)}`, (x) => x.privateMb).toFixed(1)} MB`],
  ['private memory: blank page', (c) => `${med(`blank page, ${modeName(c)}`, (x) => x.privateMb).toFixed(1)} MB`],
  ['private memory: app / blank', (c) => (med(`korvanex, ${modeName(c)}`, (x) => x.privateMb) / med(`blank page, ${modeName(c)}`, (x) => x.privateMb)).toFixed(2)],
];
if (baseline) {
  const vs = (pick) => (c) => {
    const base = med(`baseline, ${modeName(c)}`, pick);
    const now = med(`korvanex, ${modeName(c)}`, pick);
    return `${base.toFixed(1)} -> ${now.toFixed(1)} (${(now / base).toFixed(2)}x)`;
  };
  table.push(
    ['baseline -> this build: first render', vs((x) => x.firstRenderMs)],
    ['baseline -> this build: content shown', vs((x) => x.shownMs)],
    ['baseline -> this build: web main CPU ms', vs((x) => x.cpu.webMainMs)],
    ['baseline -> this build: web CPU ms', vs((x) => x.cpu.webMs)],
    ['baseline -> this build: PSS (MB)', vs((x) => x.pssMb)],
    ['baseline -> this build: private (MB)', vs((x) => x.privateMb)],
    ['baseline -> this build: web private (MB)', vs((x) => x.webPrivateMb)],
    ['baseline: first render / blank', (c) => (med(`baseline, ${modeName(c)}`, (x) => x.firstRenderMs) / med(`blank page, ${modeName(c)}`, (x) => x.firstRenderMs)).toFixed(2)],
    ['baseline: PSS / blank', (c) => (med(`baseline, ${modeName(c)}`, (x) => x.pssMb) / med(`blank page, ${modeName(c)}`, (x) => x.pssMb)).toFixed(2)],
  );
}
for (const [label, cell] of table) console.log(`  ${label.padEnd(41)}${modes.map((c) => cell(c).padEnd(28)).join('')}`);
const load = os.loadavg();
console.log(`machine load average during the run: ${load.map((x) => x.toFixed(1)).join(' / ')} (1/5/15 min)`);

}

// The web process after many sends, drawn as users get it (see send-growth.mjs).
const sends = Number(process.env.SENDS ?? 300);
if (sends > 0) await sendGrowth({ runs: Number(process.env.SEND_RUNS ?? 3), sends });
