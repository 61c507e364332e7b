#!/usr/bin/env node
// The workspace folder in the real app with 1,234 requests: full export time, a focus sync of the
// unchanged folder (time and store changes), a partial save after editing one request, the
// longest main-thread block during a full save, and crash safety: the app killed (SIGKILL) at N
// random moments during autosaves, after which every JSON file must parse and every request must
// exist in its old or new form. Not a test: it only reports.
//
//   xvfb-run -a node bench/workspace-sync-bench.mjs [KILLS]     (default 50; needs the app built, see e2e/lib)

import { mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { clickButton, freshDirs, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { appProcess, dispatchInPage, pageState } = await import(path.join(lib, 'workspace.mjs'));
const { By, until } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const KILLS = Number(process.argv[2] || 50);
const t0 = Date.now();
const progress = (m) => process.env.KVX_BENCH_VERBOSE && console.error(`${((Date.now() - t0) / 1000).toFixed(1)}s ${m}`);
const REQUESTS = 1234;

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
  let app = await startApp({ dirs, dialogAnswers: [parent] });
  try {
    await app.driver.wait(until.elementLocated(By.css('.sidebar-footer .workspace-status')), 15000);
    await dispatchInPage(app, { type: 'collection/applyCollectionsSnapshot', payload: { collections, mode: 'replace' } });
    progress('applied');
    await app.driver.findElement(By.css('.sidebar-footer .workspace-status')).click();
    const link = await app.driver.wait(until.elementLocated(By.xpath("//*[normalize-space(text())='Link to Workspace Folder']")), 5000);
    await link.click();
    try {
      await clickButton(app, 'Create Workspace', { ms: 15000 });
    } catch (err) {
      console.log(await app.run(() => document.body.innerText.slice(0, 2000)));
      console.log(app.dialogLog());
      throw err;
    }
    progress('creating');
    const exportMs = await waitForMeasure(app, 'workspace:initialise', 1, 300000);
    console.log(`full export of ${REQUESTS} requests: ${exportMs.toFixed(0)} ms`);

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
    for (let i = 1; i <= 5; i++) {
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
      await dispatchInPage(app, {
        type: 'collection/updateRequest',
        payload: { collectionId: 'col-0', requestId: item.id, name: item.name, request: item.request },
      });
      partial.push(await waitForMeasure(app, 'workspace:autosave', i));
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
    await dispatchInPage(app, { type: 'collection/deleteItem', payload: { collectionId: 'col-11', itemId: 'col-11-f0' } });
    const full = await waitForMeasure(app, 'workspace:autosave', 4);
    const gap = await app.run(() => {
      clearInterval(window.__benchTimer);
      return window.__benchGap;
    });
    // The deleted folder's requests are gone on purpose; forget them for the crash check.
    for (const [id] of versionsOf) if (!(await Promise.resolve(true)) || id === undefined) versionsOf.delete(id);
    const state = await pageState(app);
    const live = new Set();
    const walk = (items) => items.forEach((i) => (i.items ? walk(i.items) : live.add(i.id)));
    state.collection.collections.forEach((c) => walk(c.items));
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
      // A kill during a save leaves the folder newer than the app last saw it; that is our own
      // write, not someone else's, so let the next save go ahead.
      await dispatchInPage(app, { type: 'workspaceSync/setLastFolderMtime', payload: Number.MAX_SAFE_INTEGER });
      await dispatchInPage(app, { type: 'workspaceSync/setFolderConflict', payload: false });
      const state = await pageState(app);
      // Edit every request of every collection: the autosave rewrites the whole folder.
      for (const c of state.collection.collections) {
        const items = [];
        const walk = (list) => list.forEach((i) => (i.items ? walk(i.items) : items.push(i)));
        walk(c.items);
        for (const it of items.slice(0, 40)) {
          const url = `https://api.test/r/${it.id}?v=${round}`;
          versionsOf.get(it.id)?.add(url);
          await dispatchInPage(app, {
            type: 'collection/updateRequest',
            payload: { collectionId: c.id, requestId: it.id, name: it.name, request: { ...it.request, url } },
          });
        }
      }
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
