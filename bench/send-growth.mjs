#!/usr/bin/env node
// The web process after many sends (benchmark, not a test): for each run, a fresh app sends a
// small JSON request through Send once, then SENDS-1 more times (default 300 in all), and the web
// process's memory is read 3 s after the first send, 3 s after the last ("right after") and 20 s
// later; then once more after a collection forced through the inspector and 8 s (what the rest of
// the growth was: garbage the engine had not collected yet, or memory still held); then a 20 MB
// response is shown and replaced by a small one. Prints each run, then the medians of the ratios
// to the size after one send, with the machine's load.
// KVX_BASELINE_APP=<another build's korvanex> measures that build in turn with
// this one in every run (same load).
//
// The app is driven through WebKit's remote inspector, not WebDriver: no automation session runs
// in the page, as for users. Figures per process:
// - PSS, as the goal is stated; it counts shared library pages by how many processes map them,
//   so other WebKit programs on the machine lower it and their ending raises it;
// - private memory (not shared); it also counts library pages while no other process maps them,
//   so it moves with the machine's other WebKit programs too;
// - the page's own memory: anonymous (the script engine's and the allocators' heaps), compiled
//   code (JIT) and shared buffers. This moves with the page only;
// - the engine's own count (one sample of the inspector's memory tracking, after the figures
//   above): its script heap, and the rest of the process's dirty memory ("other": the engine's
//   code and its data, the page's document, the allocators), which tells growth of the page's
//   live script objects from growth outside them.
// COUNTS=1 also prints, for one more run of this build, the live script objects by kind after
// one send and after the last (each after a forced collection; the snapshots cost memory, so
// these runs are not among the figures above).
//
//   node bench/send-growth.mjs [runs]     (needs a display: run under xvfb-run when there is none)
// The app comes from $KVX_APP or $KVX_BUILD_DIR/host/korvanex (default build/host/korvanex), drawn
// as in the program users run (no accelerated compositing).

import { readFileSync, readdirSync } from 'node:fs';
import os from 'node:os';
import { appBinary } from '../e2e/lib/harness.mjs';
import { startEchoServer } from '../e2e/lib/echo-server.mjs';
import { engineMemory, heapByKind, sendInspected as sendOnce, setUrlInspected as setUrl, startInspectedWithLocalEnvironment } from '../e2e/lib/inspector.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Memory of one process from its smaps, in MB. */
export function processMemory(pid) {
  const text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  const m = { pss: 0, private: 0, anonPss: 0, jitPss: 0, sharedBuffersPss: 0, libraryPss: 0, mappings: 0 };
  let kind = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \d+\s*(.*)$/);
    if (head) {
      const [, perms, name] = head;
      m.mappings++;
      if (!name || name === '[heap]') kind = perms.includes('x') ? 'jit' : 'anon';
      else if (name.startsWith('/memfd:') || name.startsWith('/dev/shm')) kind = 'shared';
      else if (name.startsWith('/')) kind = 'library';
      else kind = 'other';
      continue;
    }
    const field = line.match(/^(Pss|Private_Clean|Private_Dirty):\s+(\d+) kB/);
    if (!field) continue;
    const mb = Number(field[2]) / 1024;
    if (field[1] !== 'Pss') {
      m.private += mb;
      continue;
    }
    m.pss += mb;
    if (kind === 'anon') m.anonPss += mb;
    else if (kind === 'jit') m.jitPss += mb;
    else if (kind === 'shared') m.sharedBuffersPss += mb;
    else if (kind === 'library') m.libraryPss += mb;
  }
  m.threads = readdirSync(`/proc/${pid}/task`).length;
  return m;
}

/** One run: the memory after 1 send, right after `sends`, and 20 s later (or the heap counts). */
async function oneRun(binary, echoUrl, sends, { counts = false } = {}) {
  const app = await startInspectedWithLocalEnvironment(echoUrl, '{{base}}/small', { binary });
  try {
    const pid = app.webPid();
    await sendOnce(app);
    await sleep(3000);
    const one = processMemory(pid);
    const engineOne = counts ? null : await engineMemory(app);
    const heapOne = counts ? await heapByKind(app) : null;
    const started = Date.now();
    for (let i = 1; i < sends; i++) await sendOnce(app);
    const seconds = (Date.now() - started) / 1000;
    await sleep(3000);
    const many = processMemory(pid);
    const engineMany = counts ? null : await engineMemory(app);
    const domNodes = await app.evaluate(`document.getElementsByTagName('*').length`);
    if (counts) return { heapOne, heapMany: await heapByKind(app) };
    await sleep(20000);
    const later = processMemory(pid);
    // Users get no forced collection: this tells the engine's uncollected garbage from memory held.
    await app.call('Heap.enable').catch(() => {});
    await app.call('Heap.gc');
    await sleep(8000);
    const collected = processMemory(pid);
    const engineCollected = await engineMemory(app);
    // A large response replaced by a small one: what stays alive of it.
    await setUrl(app, '{{base}}/big');
    await sendOnce(app);
    await sleep(3000);
    const withBig = processMemory(pid);
    await setUrl(app, '{{base}}/small');
    await sendOnce(app);
    await sleep(5000);
    const afterBig = processMemory(pid);
    return { one, many, later, collected, withBig, afterBig, seconds, domNodes, engineOne, engineMany, engineCollected };
  } finally {
    await app.stop();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const range = (xs, digits = 2) => `median ${median(xs).toFixed(digits)} (min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)})`;
const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' / ');

/** Runs and prints the benchmark; resolves with the results by build name. */
export async function sendGrowth({ runs = 3, sends = 300, counts = false } = {}) {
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
  const builds = [];
  if (process.env.KVX_BASELINE_APP) builds.push(['baseline', process.env.KVX_BASELINE_APP]);
  builds.push(['this build', appBinary()]);
  const results = Object.fromEntries(builds.map(([name]) => [name, []]));
  const loadBefore = load();
  const f = (m) => `${m.pss.toFixed(1)} PSS, ${m.private.toFixed(1)} private, ${m.anonPss.toFixed(1)} anonymous + ${m.jitPss.toFixed(1)} JIT + ${m.sharedBuffersPss.toFixed(1)} shared buffers, ${m.libraryPss.toFixed(1)} libraries, ${m.threads} threads`;
  try {
    console.log(`Web process after ${sends} sends, ${runs} runs per build, ${os.cpus().length} CPUs, load ${loadBefore} (1/5/15 min)`);
    for (let run = 1; run <= runs; run++) {
      for (const [name, binary] of builds) {
        const r = await oneRun(binary, echo.url, sends);
        results[name].push(r);
        console.log(`${name}, run ${run} (load ${load()}): after 1 send ${f(r.one)} MB`);
        console.log(`  after ${sends} (${r.seconds.toFixed(0)} s, ${r.domNodes} elements): ${f(r.many)} MB: ${(r.many.pss / r.one.pss).toFixed(2)}x PSS, ${(r.many.private / r.one.private).toFixed(2)}x private`);
        console.log(`  the engine's count after 1 / after ${sends}: script heap ${r.engineOne.javascript.toFixed(1)} / ${r.engineMany.javascript.toFixed(1)} MB, other ${r.engineOne.other.toFixed(1)} / ${r.engineMany.other.toFixed(1)} MB`);
        console.log(`  20 s later: ${f(r.later)} MB: ${(r.later.pss / r.one.pss).toFixed(2)}x PSS, ${(r.later.private / r.one.private).toFixed(2)}x private`);
        console.log(`  after a forced collection and 8 s: ${f(r.collected)} MB: ${(r.collected.pss / r.one.pss).toFixed(2)}x PSS, ${(r.collected.private / r.one.private).toFixed(2)}x private; the engine's count: script heap ${r.engineCollected.javascript.toFixed(1)} MB, other ${r.engineCollected.other.toFixed(1)} MB`);
        console.log(`  with a ${(big.length / 1e6).toFixed(0)} MB response shown: ${r.withBig.pss.toFixed(1)} MB PSS (${r.withBig.private.toFixed(1)} private); after a small one replaced it: ${r.afterBig.pss.toFixed(1)} MB PSS (${r.afterBig.private.toFixed(1)} private)`);
      }
    }
    console.log(`\nmedians over ${runs} runs (min, max):`);
    for (const [name] of builds) {
      const rs = results[name];
      const ratio = (at, key) => range(rs.map((r) => r[at][key] / r.one[key]));
      console.log(`${name}:`);
      console.log(`  after 1 send: ${range(rs.map((r) => r.one.pss), 1)} MB PSS, ${range(rs.map((r) => r.one.private), 1)} MB private`);
      console.log(`  right after ${sends} sends: PSS ${ratio('many', 'pss')}x; private ${ratio('many', 'private')}x`);
      console.log(`  20 s later:              PSS ${ratio('later', 'pss')}x; private ${ratio('later', 'private')}x`);
      console.log(`  then after a forced collection and 8 s: PSS ${ratio('collected', 'pss')}x; private ${ratio('collected', 'private')}x`);
      const own = (m) => m.anonPss + m.jitPss + m.sharedBuffersPss;
      console.log(`  the page's own memory (anonymous + JIT + shared buffers): right after ${range(rs.map((r) => own(r.many) / own(r.one)))}x, 20 s later ${range(rs.map((r) => own(r.later) / own(r.one)))}x`);
      const grew = (key) => range(rs.map((r) => r.many[key] - r.one[key]), 1);
      const engineGrew = (key) => range(rs.map((r) => r.engineMany[key] - r.engineOne[key]), 1);
      console.log(`  growth right after in the engine's count, MB: script heap ${engineGrew('javascript')}; other ${engineGrew('other')}`);
      console.log(`  a ${(big.length / 1e6).toFixed(0)} MB response replaced by a small one, private MB above the figure after the forced collection: ${range(rs.map((r) => r.afterBig.private - r.collected.private), 1)}`);
      console.log(`  growth right after, MB: anonymous ${grew('anonPss')}; JIT ${grew('jitPss')}; shared buffers ${grew('sharedBuffersPss')}; libraries ${grew('libraryPss')}`);
    }
    if (counts) {
      const { heapOne, heapMany } = await oneRun(appBinary(), echo.url, sends, { counts: true });
      console.log(`\nlive script objects after a forced collection: after 1 send ${heapOne.count} (${(heapOne.bytes / 1e6).toFixed(1)} MB), after ${sends}: ${heapMany.count} (${(heapMany.bytes / 1e6).toFixed(1)} MB)`);
      const rows = Object.keys({ ...heapOne.kinds, ...heapMany.kinds })
        .map((k) => [k, (heapMany.kinds[k]?.count ?? 0) - (heapOne.kinds[k]?.count ?? 0), (heapMany.kinds[k]?.bytes ?? 0) - (heapOne.kinds[k]?.bytes ?? 0)])
        .filter(([, n]) => n !== 0)
        .sort((a, b) => Math.abs(b[2]) - Math.abs(a[2]))
        .slice(0, 15);
      for (const [k, n, b] of rows) console.log(`  ${k}: ${n > 0 ? '+' : ''}${n} (${(b / 1024).toFixed(0)} kB)`);
    }
    console.log(`machine load average: ${loadBefore} before, ${load()} after (1/5/15 min)`);
  } finally {
    await echo.close();
  }
  return results;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  await sendGrowth({ runs: Number(process.argv[2] || 3), sends: Number(process.env.SENDS ?? 300), counts: process.env.COUNTS === '1' });
}
