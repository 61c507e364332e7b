#!/usr/bin/env node
// The workspace folder in the real app with 1,234 requests: linking (the first read), a focus sync of the
// unchanged folder (time and store changes), a partial save after editing one request, the
// longest main-thread block during a full save, and crash safety: the app killed (SIGKILL) at N
// random moments during autosaves, after which every JSON file must parse and every request must
// exist in its old or new form. Not a test: it only reports.
//
//   xvfb-run -a node bench/workspace-sync-bench.mjs [KILLS]     (default 50; needs the app built, see e2e/lib)

import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { clickButton, freshDirs, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { appProcess, dispatchManyInPage } = await import(path.join(lib, 'workspace.mjs'));
const { By, until } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const KILLS = Number(process.argv[2] || 50);
const t0 = Date.now();
const progress = (m) => process.env.KVX_BENCH_VERBOSE && console.error(`${((Date.now() - t0) / 1000).toFixed(1)}s ${m}`);
// Fewer requests with KVX_BENCH_REQUESTS (the page's stored state grows with them).
const REQUESTS = Number(process.env.KVX_BENCH_REQUESTS || 1234);

/** 12 collections of folders holding 1,234 requests; every URL carries the version `v`. */
function workspace() {
  const collections = [];
  let n = 0;
  for (let c = 0; n < REQUESTS; c++) {
    const col = { id: `col-${c}`, name: `Service ${c}`, description: `Service ${c} endpoints`, items: [] };
    for (let f = 0; f < 10 && n < REQUESTS; f++) {
      const folder = { id: `col-${c}-f${f}`, name: `Area ${f}`, description: '', items: [] };
      for (let r = 0; r < 11 && n < REQUESTS; r++, n++) folder.items.push(requestItem(n, 0));
      col.items.push(folder);
    }
    collections.push(col);
  }
  return collections;
}

function requestItem(n, v) {
  return {
    id: `req-${n}`,
    name: `Request ${n}`,
    request: {
      method: n % 3 === 0 ? 'POST' : 'GET',
      url: `https://api.test/r/${n}?v=${v}`,
      headers: [],
      params: [],
      body: { type: n % 3 === 0 ? 'json' : 'none', content: n % 3 === 0 ? `{"n":${n}}` : '' },
      auth: { type: 'none' },
    },
  };
}

const slug = (name) => name.toLowerCase().trim().replace(/\s+/g, '-');
const json = (v) => JSON.stringify(v, null, 2);

/** Writes the workspace folder as the app lays it out (the app then links it and reads it). */
function writeFolder(root, cols) {
  const now = new Date().toISOString();
  mkdirSync(path.join(root, 'collections'), { recursive: true });
  mkdirSync(path.join(root, 'environments'), { recursive: true });
  writeFileSync(path.join(root, 'workspace.json'), json({ version: '1.0', type: 'tolvan_workspace', name: 'bench', description: 'Exported from Korvanex', created: now, exported: now }));
  writeFileSync(path.join(root, 'environments', '_manifest.json'), json({ version: '1.0', environments: [], default: null }));
  for (const c of cols) {
    const dir = path.join(root, 'collections', slug(c.name));
    mkdirSync(dir);
    writeFileSync(path.join(dir, '_collection.json'), json({ id: c.id, name: c.name, description: c.description, created: now, modified: now }));
    for (const f of c.items) {
      const fd = path.join(dir, slug(f.name));
      mkdirSync(fd);
      writeFileSync(path.join(fd, '_folder.json'), json({ id: f.id, name: f.name, description: '', order: f.items.map((r) => `${slug(r.name)}.json`) }));
      for (const r of f.items) writeFileSync(path.join(fd, `${slug(r.name)}.json`), json({ id: r.id, name: r.name, request: r.request }));
    }
  }
}

function allJson(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const p = path.join(dir, name);
    const st = statSync(p);
    if (st.isDirectory()) allJson(p, out);
    else if (name.endsWith('.json')) out.push(p);
  }
  return out;
}

/** Every JSON file parses; every request id is in a file with one of the URLs it ever had. */
function checkFolder(ws, versionsOf) {
  let broken = 0;
  const found = new Map();
  for (const file of allJson(ws)) {
    try {
      const value = JSON.parse(readFileSync(file, 'utf8'));
      if (value && typeof value.id === 'string' && value.request) found.set(value.id, value.request.url);
    } catch {
      broken++;
    }
  }
  let lost = 0;
  for (const [id, urls] of versionsOf) if (!urls.has(found.get(id))) lost++;
  return { broken, lost };
}

/** Puts the page's store on `window.__benchStore`, so that queries answer small values only (large answers choke the driver). */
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

const unsavedCount = (app) =>
  app.run(() => {
    const m = window.__benchStore.getState().workspaceSync.changes;
    return m.collections.length + m.environments.length + m.deletedCollections.length + m.deletedEnvironments.length;
  });

async function measures(app, name) {
  return app.run((n) => performance.getEntriesByName(n).map((e) => e.duration), name);
}

async function waitForMeasure(app, name, count, ms = 60000) {
  await waitFor(async () => (await measures(app, name)).length >= count, ms, `${count} x ${name}`);
  return (await measures(app, name))[count - 1];
}

const dirs = freshDirs();
const parent = path.join(dirs.root, 'parent');
mkdirSync(parent);
const ws = path.join(parent, 'korvanex-workspace');
const collections = workspace();
const versionsOf = new Map();
for (const c of collections) for (const f of c.items) for (const r of f.items) versionsOf.set(r.id, new Set([r.request.url]));

try {
  // --- Figures -----------------------------------------------------------------------------
  writeFolder(ws, collections);
let app = await startApp({ dirs, dialogAnswers: [ws] });
  try {
    await app.driver.wait(until.elementLocated(By.css('.sidebar-footer .workspace-status')), 15000);
    await app.driver.findElement(By.css('.sidebar-footer .workspace-status')).click();
    const link = await app.driver.wait(until.elementLocated(By.xpath("//*[normalize-space(text())='Link to Workspace Folder']")), 5000);
    await link.click();
    progress('linking');
    const readMs = await waitForMeasure(app, 'workspace:sync', 1, 300000);
    console.log(`link and first read of ${REQUESTS} requests: ${readMs.toFixed(0)} ms`);
    progress('linked');
    // The app's own "Default" environment is not in the folder: the autosave writes it first.
    await exposeStore(app);
    await waitFor(async () => (await unsavedCount(app)) === 0, 30000, 'nothing unsaved');
    const savesBefore = (await measures(app, 'workspace:autosave')).length;

    // Focus sync of the unchanged folder: nothing read, nothing in the store changes.
    await app.run(() => {
      const root = document.getElementById('root');
      const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
      const stack = [root[key]];
      let store = null;
      while (stack.length && !store) {
        const f = stack.pop();
        if (f?.memoizedProps?.store?.subscribe) store = f.memoizedProps.store;
        if (f?.sibling) stack.push(f.sibling);
        if (f?.child) stack.push(f.child);
      }
      const before = store.getState();
      window.__benchChanges = 0;
      store.subscribe(() => {
        const s = store.getState();
        if (s.collection !== before.collection || s.environment !== before.environment) window.__benchChanges++;
      });
    });
    const focusTimes = [];
    for (let i = 2; i <= 6; i++) {
      await new Promise((r) => setTimeout(r, 1100));
      await app.run(() => window.dispatchEvent(new Event('focus')));
      focusTimes.push(await waitForMeasure(app, 'workspace:sync', i));
    }
    const changes = await app.run(() => window.__benchChanges);
    focusTimes.sort((a, b) => a - b);
    console.log(`focus sync of the unchanged folder: median ${focusTimes[2].toFixed(1)} ms, max ${focusTimes[4].toFixed(1)} ms, ${changes} store changes`);

    // Partial save after editing one request, and the longest block of the page during a full save.
    const partial = [];
    for (let i = 1; i <= 3; i++) {
      const item = requestItem(7 * i, 100 + i);
      versionsOf.get(item.id).add(item.request.url);
      await dispatchManyInPage(app, [
        { type: 'collection/updateRequest', payload: { collectionId: 'col-0', requestId: item.id, name: item.name, request: item.request } },
      ]);
      partial.push(await waitForMeasure(app, 'workspace:autosave', savesBefore + i));
    }
    console.log(`partial save after editing one request: ${partial.map((d) => d.toFixed(0)).join(', ')} ms`);

    await app.run(() => {
      window.__benchGap = 0;
      let last = performance.now();
      window.__benchTimer = setInterval(() => {
        const now = performance.now();
        window.__benchGap = Math.max(window.__benchGap, now - last);
        last = now;
      }, 0);
    });
    const last = collections[collections.length - 1];
    await dispatchManyInPage(app, [{ type: 'collection/deleteItem', payload: { collectionId: last.id, itemId: last.items[0].id } }]);
    const full = await waitForMeasure(app, 'workspace:autosave', savesBefore + 4);
    const gap = await app.run(() => {
      clearInterval(window.__benchTimer);
      return window.__benchGap;
    });
    // The deleted folder's requests are gone on purpose; forget them for the crash check.
    const live = new Set(
      await app.run(() => {
        const out = [];
        const walk = (items) => items.forEach((i) => (i.items ? walk(i.items) : out.push(i.id)));
        window.__benchStore.getState().collection.collections.forEach((c) => walk(c.items));
        return out;
      }),
    );
    for (const id of [...versionsOf.keys()]) if (!live.has(id)) versionsOf.delete(id);
    console.log(`full save (after a deletion): ${full.toFixed(0)} ms, longest main-thread block during it: ${gap.toFixed(0)} ms`);
  } finally {
    await app.stop();
  }

  // --- Crash safety ------------------------------------------------------------------------
  let kills = 0;
  let brokenTotal = 0;
  let lostTotal = 0;
  for (let round = 1; round <= KILLS; round++) {
    app = await startApp({ dirs });
    try {
      await app.driver.wait(until.elementLocated(By.css('.sidebar-footer .workspace-status')), 15000);
      await exposeStore(app);
      // A kill during a save leaves the folder newer than the app last saw it; that is our own
      // write, not someone else's, so let the next save go ahead.
      await dispatchManyInPage(app, [
        { type: 'workspaceSync/setLastFolderMtime', payload: Number.MAX_SAFE_INTEGER },
        { type: 'workspaceSync/setFolderConflict', payload: false },
      ]);
      const state = { collection: { collections: JSON.parse(await app.run(() => JSON.stringify(window.__benchStore.getState().collection.collections))) } };
      // Edit 40 requests of every collection: the autosave rewrites 480 files in 12 folders.
      const actions = [];
      for (const c of state.collection.collections) {
        const items = [];
        const walk = (list) => list.forEach((i) => (i.items ? walk(i.items) : items.push(i)));
        walk(c.items);
        for (const it of items.slice(0, 40)) {
          const url = `https://api.test/r/${it.id}?v=${round}`;
          versionsOf.get(it.id)?.add(url);
          actions.push({ type: 'collection/updateRequest', payload: { collectionId: c.id, requestId: it.id, name: it.name, request: { ...it.request, url } } });
        }
      }
      await dispatchManyInPage(app, actions);
      // The save starts 2000 ms after the last edit and runs for a while: kill somewhere in it.
      const delay = 2000 + Math.random() * 1500;
      await new Promise((r) => setTimeout(r, delay));
      process.kill(appProcess(app), 'SIGKILL');
      kills++;
    } finally {
      await app.stop();
    }
    const { broken, lost } = checkFolder(ws, versionsOf);
    brokenTotal += broken;
    lostTotal += lost;
    if (broken || lost) console.log(`  kill ${round}: ${broken} files broken, ${lost} items lost`);
  }
  console.log(`${kills} kills, ${brokenTotal} files broken, ${lostTotal} items lost`);
} finally {
  removeDirs(dirs);
}
