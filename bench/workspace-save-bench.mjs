#!/usr/bin/env node
// What a save into the linked workspace folder costs in the real app, through the store, the
// autosave and the stored state: the autosave of one collection of 200 requests after every one
// of them was edited, the autosave after one request was edited, and a full save of 2,000
// requests that were all edited (a deletion makes the save a full one). Times are the page's own
// measures of the folder operation (from its start in the workspace queue to its end), so the
// autosave's waiting time is not in them. The machine's load is printed beside them. Not a test:
// it only reports.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/workspace-save-bench.mjs [runs]   (default 3 runs)

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { freshDirs, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { clickWorkspaceMenu, dispatchManyInPage } = await import(path.join(lib, 'workspace.mjs'));
const { By, until } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const RUNS = Number(process.argv[2] || 3);
const COLLECTIONS = 10;
const FOLDERS = 10;
const PER_FOLDER = 20;
const t0 = Date.now();
const progress = (m) => process.env.KVX_BENCH_VERBOSE && console.error(`${((Date.now() - t0) / 1000).toFixed(1)}s ${m}`);
const json = (v) => JSON.stringify(v, null, 2);
const slug = (name) => name.toLowerCase().trim().replace(/\s+/g, '-');

const request = (c, n, v) => ({
  method: n % 3 === 0 ? 'POST' : 'GET',
  url: `https://api.test/${c}/r/${n}?v=${v}`,
  headers: [{ key: 'Accept', value: 'application/json', enabled: true }],
  params: [],
  body: { type: n % 3 === 0 ? 'json' : 'none', content: n % 3 === 0 ? `{"n":${n}}` : '' },
  auth: { type: 'none' },
});

/** 10 collections of 10 folders of 20 requests, and a few environments to delete (each deletion makes a full save). */
function writeFolder(root) {
  const now = new Date().toISOString();
  mkdirSync(path.join(root, 'collections'), { recursive: true });
  mkdirSync(path.join(root, 'environments'), { recursive: true });
  writeFileSync(path.join(root, 'workspace.json'), json({ version: '1.0', type: 'tolvan_workspace', name: 'bench', description: 'Exported from Korvanex', created: now, exported: now }));
  const envs = Array.from({ length: RUNS + 1 }, (_, i) => ({ id: `env-${i}`, name: `Env ${i}`, file: `env-${i}.env`, description: '' }));
  writeFileSync(path.join(root, 'environments', '_manifest.json'), json({ version: '1.0', environments: envs, default: 'env-0' }));
  for (const e of envs) writeFileSync(path.join(root, 'environments', e.file), `# Korvanex Environment: ${e.name}\n# Generated: ${now}\n\nk=0`);
  for (let c = 0; c < COLLECTIONS; c++) {
    const dir = path.join(root, 'collections', `service-${c}`);
    mkdirSync(dir);
    writeFileSync(path.join(dir, '_collection.json'), json({ id: `col-${c}`, name: `Service ${c}`, description: '', created: now, modified: now }));
    for (let f = 0; f < FOLDERS; f++) {
      const fd = path.join(dir, `area-${f}`);
      mkdirSync(fd);
      const names = Array.from({ length: PER_FOLDER }, (_, r) => `Request ${f * PER_FOLDER + r}`);
      writeFileSync(path.join(fd, '_folder.json'), json({ id: `col-${c}-f${f}`, name: `Area ${f}`, description: '', order: names.map((n) => `${slug(n)}.json`) }));
      names.forEach((name, r) => {
        const n = f * PER_FOLDER + r;
        writeFileSync(path.join(fd, `${slug(name)}.json`), json({ id: `req-${c}-${n}`, name, request: request(c, n, 0) }));
      });
    }
  }
}

/** Edits of every request of collection `c` to version `v`. */
const editCollection = (c, v) =>
  Array.from({ length: FOLDERS * PER_FOLDER }, (_, n) => ({
    type: 'collection/updateRequest',
    payload: { collectionId: `col-${c}`, requestId: `req-${c}-${n}`, name: `Request ${n}`, request: request(c, n, v) },
  }));

async function exposeStore(app) {
  await app.run(() => {
    const root = document.getElementById('root');
    const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
    const stack = [root[key]];
    while (stack.length && !window.__benchStore) {
      const f = stack.pop();
      if (f?.memoizedProps?.store?.subscribe) window.__benchStore = f.memoizedProps.store;
      if (f?.sibling) stack.push(f.sibling);
      if (f?.child) stack.push(f.child);
    }
  });
}

const unsaved = (app) =>
  app.run(() => {
    const s = window.__benchStore.getState().workspaceSync;
    const m = s.changes;
    return { marks: m.collections.length + m.environments.length + m.deletedCollections.length + m.deletedEnvironments.length, conflict: s.folderConflict === true };
  });

const measures = (app, name) => app.run((n) => performance.getEntriesByName(n).map((e) => e.duration), name);

/** The stored records a save waited for before its writes: how many, their time, the files they covered. */
const records = (app) =>
  app.run(() => {
    const all = performance.getEntriesByName('workspace:write-ahead');
    return { count: all.length, ms: all.reduce((a, e) => a + e.duration, 0), files: all.reduce((a, e) => a + (e.detail?.entries ?? 0), 0) };
  });

/** Dispatches the actions and answers the duration of the autosave that follows. */
async function timedAutosave(app, actions, name) {
  const before = (await measures(app, 'workspace:autosave')).length;
  const recordsBefore = await records(app);
  await dispatchManyInPage(app, actions);
  await waitFor(async () => (await measures(app, 'workspace:autosave')).length > before, 300000, 'the autosave');
  await waitFor(async () => (await unsaved(app)).marks === 0, 300000, 'nothing unsaved');
  if ((await unsaved(app)).conflict) throw new Error('the save raised a conflict');
  const all = await measures(app, 'workspace:autosave');
  const recordsAfter = await records(app);
  recorded[name].push({ count: recordsAfter.count - recordsBefore.count, ms: recordsAfter.ms - recordsBefore.ms, files: recordsAfter.files - recordsBefore.files });
  // Edits dispatched while a save ran make a second one: count them all.
  return all.slice(before).reduce((a, b) => a + b, 0);
}

const recorded = { one: [], collection: [], full: [] };

const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' ');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `${median(xs).toFixed(0)} ms (runs: ${xs.map((x) => x.toFixed(0)).join(', ')})`;

const dirs = freshDirs();
const ws = path.join(dirs.root, 'ws');
writeFolder(ws);
const rows = { one: [], collection: [], full: [] };
const loads = [load()];
const app = await startApp({ dirs, dialogAnswers: [ws] });
try {
  await app.driver.wait(until.elementLocated(By.css('.sidebar-footer .workspace-status')), 30000);
  await clickWorkspaceMenu(app, 'Link to Workspace Folder');
  await waitFor(async () => (await measures(app, 'workspace:sync')).length >= 1, 300000, 'the first read');
  await exposeStore(app);
  // The app's own first environment is not in the folder: drop it and let that save run out.
  const extra = await app.run(() => window.__benchStore.getState().environment.environments.map((e) => e.id).filter((id) => !id.startsWith('env-')));
  await dispatchManyInPage(app, extra.map((id) => ({ type: 'environment/deleteEnvironment', payload: id })));
  await waitFor(async () => (await unsaved(app)).marks === 0, 300000, 'the first save');
  progress('linked');
  for (let run = 1; run <= RUNS; run++) {
    rows.one.push(await timedAutosave(app, editCollection(1, run * 10).slice(0, 1), 'one'));
    rows.collection.push(await timedAutosave(app, editCollection(0, run * 10), 'collection'));
    const all = [];
    for (let c = 0; c < COLLECTIONS; c++) all.push(...editCollection(c, run * 10 + 1));
    all.push({ type: 'environment/deleteEnvironment', payload: `env-${run}` });
    rows.full.push(await timedAutosave(app, all, 'full'));
    loads.push(load());
    progress(`run ${run}`);
  }
  const sample = JSON.parse(readFileSync(path.join(ws, 'collections', 'service-9', 'area-9', 'request-199.json'), 'utf8'));
  if (!sample.request.url.endsWith(`v=${RUNS * 10 + 1}`)) throw new Error('the full save did not write every request');
} finally {
  await app.stop();
  removeDirs(dirs);
}

console.log(`workspace of ${COLLECTIONS * FOLDERS * PER_FOLDER} requests in ${COLLECTIONS} collections; median of ${RUNS} runs; load average (1, 5, 15 min) at the start and after each run: ${loads.join(' | ')} on ${os.cpus().length} cores`);
console.log(`autosave, one request edited:                     ${fmt(rows.one)}`);
console.log(`autosave of one collection, all 200 requests edited: ${fmt(rows.collection)}`);
console.log(`full save, all 2,000 requests edited:             ${fmt(rows.full)}`);
// What the saves waited for so that a restart after a kill knows what they were writing (none in
// a build without that record).
for (const [name, label] of [['one', 'one request'], ['collection', 'one collection'], ['full', 'full save']]) {
  const r = recorded[name];
  if (r.every((x) => x.count === 0)) continue;
  console.log(`  ${label}: stored records before the writes: ${r.map((x) => `${x.count} covering ${x.files} files, ${x.ms.toFixed(0)} ms`).join('; ')}`);
}
