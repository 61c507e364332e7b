#!/usr/bin/env node
// The page's memory at start with a large stored record (benchmark, not a test): two collections of
// 2,000 requests each (as storage-bench.mjs's state A, about 10 MB of JSON) are stored, the app
// writes them in its own layout, and is started again on them; 3 s after its layout is shown and its
// stored files are quiet, it prints the web process's memory (private, anonymous) and the page's live
// script heap after a full collection (total, strings, and the engine's maps of frozen objects'
// members). KVX_BASELINE_APP=<another build's korvanex> measures that build too, in turn with this
// one in every run (same load). Drawn as users get it (no accelerated compositing), driven through
// the inspector (no automation session).
//
//   node bench/stored-start-memory.mjs [runs]     (needs a display: run under xvfb-run when there is none)

import { readdirSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { appBinary, freshDirs, removeDirs } from '../e2e/lib/harness.mjs';
import { launchInspected, waitInspected } from '../e2e/lib/inspector.mjs';
import { processMemory } from './send-growth.mjs';
import { teamCollection } from './team-collections.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const runs = Number(process.argv[2] || 3);
const LAYOUT = `!!document.querySelector('[data-testid="app-root"]')`;
const env = { KORVANEX_TEST_ACCELERATION: 'never' };


// A record of the older layout (each slice a JSON text), which every build reads.
const ui = { theme: 'light', sidebarCollapsed: false, activeSidebarPanel: 'collections', onboarding: { hasSeenWelcome: true, hasSeenTour: true, hasLoadedExamples: true } };
const recordText = JSON.stringify({
  environment: JSON.stringify({ environments: [{ id: 'env-1', name: 'Bench', variables: { base: 'http://127.0.0.1:9' } }], activeEnvironmentId: 'env-1' }),
  collection: JSON.stringify({ collections: [teamCollection(0), teamCollection(1)], activeCollectionId: 'col-0', activeItemId: null }),
  ui: JSON.stringify(ui),
  history: JSON.stringify({ entries: [], maxEntries: 50 }),
  _persist: JSON.stringify({ version: -1, rehydrated: true }),
});

/** Waits until no stored file has changed for `quietMs`. */
async function storageQuiet(dirs, quietMs = 3000, limitMs = 180000) {
  const folder = path.join(dirs.appData, 'storage');
  const newest = () => Math.max(0, ...readdirSync(folder).map((f) => { try { return statSync(path.join(folder, f)).mtimeMs; } catch { return 0; } }));
  const deadline = Date.now() + limitMs;
  while (Date.now() - newest() < quietMs) {
    if (Date.now() > deadline) throw new Error('the stored files did not settle');
    await sleep(250);
  }
}

/** Stores the record through the page (in pieces: one inspector message of 10 MB is not taken), and lets the app rewrite it. */
async function seed(binary, dirs) {
  const app = await launchInspected({ binary, env, dirs });
  try {
    await waitInspected(app, LAYOUT, 'the layout');
    await waitInspected(app, `window.__shell.invoke('get_stored_data', { key: 'persist:root' }).then((v) => v != null)`, 'the first stored record');
    await app.evaluate(`window.__kvxSeed = ''; true`);
    for (let i = 0; i < recordText.length; i += 500000) await app.evaluate(`window.__kvxSeed += ${JSON.stringify(recordText.slice(i, i + 500000))}; true`);
    await app.evaluate(`window.__shell.invoke('set_stored_data', { key: 'persist:root', value: window.__kvxSeed }).then(() => true)`);
    await app.evaluate(`setTimeout(() => location.reload(), 50), true`);
    await waitInspected(app, `!window.__kvxSeed && ${LAYOUT}`, 'the layout after the reload', 60000);
    await storageQuiet(dirs);
  } finally {
    try {
      process.kill(-app.pgid, 'SIGKILL');
    } catch {
      /* gone */
    }
  }
}

async function oneRun(binary) {
  const dirs = freshDirs();
  try {
    await seed(binary, dirs);
    const app = await launchInspected({ binary, env, dirs });
    try {
      await waitInspected(app, LAYOUT, 'the layout', 60000);
      await storageQuiet(dirs);
      await sleep(3000);
      const web = processMemory(app.webPid());
      await app.call('Heap.enable');
      await app.call('Heap.gc');
      const snapshot = JSON.parse((await app.call('Heap.snapshot')).snapshotData);
      const live = { total: 0, strings: 0, frozenMaps: 0 };
      for (let i = 0; i < snapshot.nodes.length; i += 4) {
        const kind = snapshot.nodeClassNames[snapshot.nodes[i + 2]];
        live.total += snapshot.nodes[i + 1];
        if (kind === 'string') live.strings += snapshot.nodes[i + 1];
        if (kind === 'SparseArrayValueMap') live.frozenMaps++;
      }
      return { web, live };
    } finally {
      await app.stop();
    }
  } finally {
    removeDirs(dirs);
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' / ');
const MB = 1024 * 1024;

const builds = [];
if (process.env.KVX_BASELINE_APP) builds.push(['baseline', process.env.KVX_BASELINE_APP]);
builds.push(['this build', appBinary()]);
const results = Object.fromEntries(builds.map(([name]) => [name, []]));
console.log(`Start with a stored record of ${(recordText.length / 1e6).toFixed(1)} MB (4,000 requests), ${runs} runs per build, ${os.cpus().length} CPUs, load ${load()} (1/5/15 min)`);
for (let run = 1; run <= runs; run++) {
  for (const [name, binary] of builds) {
    const r = await oneRun(binary);
    results[name].push(r);
    console.log(`${name}, run ${run} (load ${load()}): web process ${r.web.private.toFixed(1)} MB private, ${r.web.anonPss.toFixed(1)} MB anonymous; ` +
      `live script heap ${(r.live.total / MB).toFixed(1)} MB (strings ${(r.live.strings / MB).toFixed(1)} MB, ${r.live.frozenMaps} maps of frozen members)`);
  }
}
console.log(`\nmedians over ${runs} runs:`);
for (const [name] of builds) {
  const rs = results[name];
  console.log(`  ${name.padEnd(11)} web private ${median(rs.map((r) => r.web.private)).toFixed(1)} MB, anonymous ${median(rs.map((r) => r.web.anonPss)).toFixed(1)} MB, ` +
    `live heap ${(median(rs.map((r) => r.live.total)) / MB).toFixed(1)} MB`);
}
console.log(`machine load average at the end: ${load()} (1/5/15 min)`);
