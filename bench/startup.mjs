#!/usr/bin/env node
// Start-up benchmark (not a test): for the real app and for a blank WebKitGTK page, in the same
// run, prints the time from process start to the page's first render and the PSS summed over the
// program and its WebKit processes, 3 s after the page has loaded.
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
      }
    } catch {
      /* the process ended meanwhile */
    }
  }
  return { kb: total, names: names.sort() };
}

async function measure(binary, browserName) {
  const app = await startApp({ binary, browserName, waitForBridge: false });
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
    return { firstRenderMs, domReadyMs, byPaint: t.fcp, pssMb: pss.kb / 1024, processes: pss.names };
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
}
