#!/usr/bin/env node
// Workspace folder figures in the real app, over the bridge and the host's file commands: a
// workspace of 1,234 requests exported in full, written again in place, read back, one collection
// saved after editing one request, and the folder's modification-time scan. During the in-place
// full save the page's main thread is watched with a message-channel heartbeat: the longest gap
// between two beats is the longest single block; the longest host call (the host runs commands on
// the window's thread) is reported beside it. Not a test: it only reports.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/workspace-bench.mjs [runs]   (default 3 runs)

import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { removeDirs, startApp } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { installWorkspaceServices } = await import(path.join(here, '..', 'e2e', 'lib', 'workspace-services.mjs'));

const RUNS = Number(process.argv[2] || 3);
const REQUESTS = 1234;

function workspace() {
  let n = 0;
  let id = 0;
  const next = () => `id-${++id}`;
  const request = (name) => ({
    id: next(),
    name,
    request: {
      id: next(),
      method: n % 3 === 0 ? 'POST' : 'GET',
      url: `https://api.example.test/v1/resource-${n}/{{id}}?page=1&limit=50`,
      headers: [
        { key: 'Accept', value: 'application/json', enabled: true },
        { key: 'Authorization', value: 'Bearer {{token}}', enabled: true },
      ],
      params: [
        { key: 'page', value: '1', enabled: true },
        { key: 'limit', value: '50', enabled: true },
      ],
      bodyType: n % 3 === 0 ? 'json' : 'none',
      body: { json: JSON.stringify({ name: `item ${n}`, tags: ['a', 'b'], nested: { value: n } }, null, 2), formData: [], urlencoded: [], raw: '', binaryPath: '' },
      auth: { type: 'none' },
    },
  });
  const collections = [];
  for (let c = 0; n < REQUESTS; c++) {
    const items = [];
    for (let f = 0; f < 5 && n < REQUESTS; f++) {
      const folder = { id: next(), name: `Folder ${f}`, description: '', items: [] };
      for (let r = 0; r < 20 && n < REQUESTS; r++) folder.items.push(request(`Request ${n++}`));
      items.push(folder);
    }
    for (let r = 0; r < 23 && n < REQUESTS; r++) items.push(request(`Top ${n++}`));
    collections.push({ id: next(), name: `Collection ${c}`, description: 'bench', items });
  }
  const environments = [1, 2, 3].map((e) => ({ id: next(), name: `Env ${e}`, variables: Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`VAR_${i}`, `value ${i} "q" $x`])) }));
  return { collections, environments };
}

const { collections, environments } = workspace();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const app = await startApp();
const parent = mkdtempSync(path.join(os.tmpdir(), 'kvx-ws-bench-'));
const rows = [];
try {
  await installWorkspaceServices(app);
  for (let run = 0; run < RUNS; run++) {
    const r = await app.run(
      async (collections, environments, parent, run) => {
        const ws = window.__kvxWorkspace;
        const fs = ws.bridgeWorkspaceFs;
        let longestCall = 0;
        // Page work between the last host answer and the next call sent: the writer's own stretches.
        let lastAnswer = performance.now();
        let longestWork = 0;
        const timed = {};
        for (const [k, fn] of Object.entries(fs)) {
          timed[k] = async (...args) => {
            const t = performance.now();
            longestWork = Math.max(longestWork, t - lastAnswer);
            try {
              return await fn(...args);
            } finally {
              lastAnswer = performance.now();
              longestCall = Math.max(longestCall, lastAnswer - t);
            }
          };
        }
        // The heartbeat's longest gap while nothing of ours runs, for comparison.
        const heartbeat = async (ms) => {
          let last = performance.now();
          let longest = 0;
          let on = true;
          const ch = new MessageChannel();
          ch.port1.onmessage = () => {
            const now = performance.now();
            longest = Math.max(longest, now - last);
            last = now;
            if (on) ch.port2.postMessage(0);
          };
          ch.port2.postMessage(0);
          await new Promise((r) => setTimeout(r, ms));
          on = false;
          return longest;
        };
        const t0 = performance.now();
        const exported = await ws.exportWorkspace(collections, environments, parent, { workspaceName: `Bench ${run}` }, timed);
        const exportMs = performance.now() - t0;
        if (!exported.success) throw new Error(exported.error);

        // The in-place full save, watched by a heartbeat.
        let beats = 0;
        let last = performance.now();
        let longestBlock = 0;
        let watching = true;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          longestBlock = Math.max(longestBlock, now - last);
          last = now;
          beats++;
          if (watching) channel.port2.postMessage(0);
        };
        channel.port2.postMessage(0);
        longestCall = 0;
        lastAnswer = performance.now();
        longestWork = 0;
        const t1 = performance.now();
        const saved = await ws.writeWorkspaceInPlace(collections, environments, exported.path, timed);
        const saveMs = performance.now() - t1;
        watching = false;
        if (!saved.success) throw new Error(saved.error);
        const saveLongestCall = longestCall;
        const saveLongestWork = longestWork;
        const idleBlock = await heartbeat(Math.max(200, saveMs));

        const t2 = performance.now();
        const read = await ws.importWorkspace(exported.path, timed);
        const readMs = performance.now() - t2;
        if (read.stats.requests !== collections.reduce((n, c) => n + JSON.stringify(c).split('"request":').length - 1, 0)) throw new Error('read lost requests');

        const edited = structuredClone(collections);
        edited[3].items[0].items[0].request.url += '&edited=1';
        const t3 = performance.now();
        const partial = await ws.saveCollectionsToWorkspace([edited[3]], edited, exported.path, timed);
        const partialMs = performance.now() - t3;
        if (!partial.success) throw new Error(partial.error);

        const t4 = performance.now();
        await fs.folderMtime(exported.path + '/collections');
        const mtimeMs = performance.now() - t4;
        return { exportMs, saveMs, readMs, partialMs, mtimeMs, longestBlock, idleBlock, beats, saveLongestCall, saveLongestWork, requests: read.stats.requests };
      },
      collections,
      environments,
      parent,
      run,
    );
    rows.push(r);
  }
} finally {
  await app.stop();
  removeDirs(app.dirs);
  rmSync(parent, { recursive: true, force: true });
}

const fmt = (k) => `${median(rows.map((r) => r[k])).toFixed(1)} ms (runs: ${rows.map((r) => r[k].toFixed(0)).join(', ')})`;
console.log(`workspace of ${rows[0].requests} requests in ${collections.length} collections, ${environments.length} environments; median of ${RUNS} runs`);
console.log(`full export (new folder):            ${fmt('exportMs')}`);
console.log(`full save in place (unchanged):      ${fmt('saveMs')}`);
console.log(`read (importWorkspace):              ${fmt('readMs')}`);
console.log(`partial save, one request edited:    ${fmt('partialMs')}`);
console.log(`folder modification-time scan:       ${fmt('mtimeMs')}`);
console.log(`longest page main-thread block during the full save: ${fmt('longestBlock')}`);
console.log(`  the same heartbeat with nothing running (machine noise): ${fmt('idleBlock')}`);
console.log(`  longest page work between a host answer and the next call: ${fmt('saveLongestWork')}`);
console.log(`longest single host call during the full save:       ${fmt('saveLongestCall')}`);
