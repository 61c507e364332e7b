#!/usr/bin/env node
// The workspace folder shared the way a team shares it, in the real app. Phase 1: two app
// instances linked to one folder edit their own requests, one request both edit, and their own
// environments for SECONDS seconds, while a script replaces files as a `git pull` would (write
// beside, rename over) and the windows regain focus now and then. Phase 2: one instance killed
// (SIGKILL) at KILLS random moments during its autosaves and focus reads of pulled changes.
// Figures: JSON files broken, records lost, the user's own files changed, edits silently
// overwritten (an instance that says everything is saved while the folder holds another value
// of its record, with no conflict raised), and restarts that took their own half-written save
// for someone else's change. Not a test: it only reports.
//
//   xvfb-run -a node bench/workspace-shared-probe.mjs [SECONDS] [KILLS]   (defaults 60 and 50)

import { mkdirSync, readFileSync, readdirSync, renameSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { clickButton, freshDirs, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { appProcess, dispatchManyInPage } = await import(path.join(lib, 'workspace.mjs'));
const { By, until } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const SECONDS = Number(process.argv[2] || 60);
const KILLS = Number(process.argv[3] || 50);
const t0 = Date.now();
const progress = (m) => process.env.KVX_BENCH_VERBOSE && console.error(`${((Date.now() - t0) / 1000).toFixed(1)}s ${m}`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const json = (v) => JSON.stringify(v, null, 2);

const request = (url) => ({ method: 'GET', url, headers: [], params: [], body: { type: 'none', content: '' }, auth: { type: 'none' } });
// Collections: "a" edited by instance A, "b" by instance B, "p" by the pull script; "shared/s"
// edited by both instances.
const OWNERS = { a: 'A', b: 'B', p: 'P' };
const PER = 15;

function writeFolder(root) {
  const now = new Date().toISOString();
  mkdirSync(path.join(root, 'collections'), { recursive: true });
  mkdirSync(path.join(root, 'environments'), { recursive: true });
  writeFileSync(path.join(root, 'workspace.json'), json({ version: '1.0', type: 'tolvan_workspace', name: 'probe', description: 'Exported from Korvanex', created: now, exported: now }));
  const envs = [
    { id: 'env-a', name: 'Env A', file: 'env-a.env', description: '' },
    { id: 'env-b', name: 'Env B', file: 'env-b.env', description: '' },
  ];
  writeFileSync(path.join(root, 'environments', '_manifest.json'), json({ version: '1.0', environments: envs, default: 'env-a' }));
  for (const e of envs) writeFileSync(path.join(root, 'environments', e.file), `# Korvanex Environment: ${e.name}\n# Generated: ${now}\n\nk=0`);
  for (const c of [...Object.keys(OWNERS), 'shared']) {
    const dir = path.join(root, 'collections', c);
    mkdirSync(dir);
    writeFileSync(path.join(dir, '_collection.json'), json({ id: `col-${c}`, name: c, description: '', created: now, modified: now }));
    const n = c === 'shared' ? 1 : PER;
    for (let i = 0; i < n; i++) writeFileSync(path.join(dir, `r${i}.json`), json({ id: `${c}-${i}`, name: `r${i}`, request: request(`https://x.test/${c}/${i}/0`) }));
  }
  // The user's own files beside ours.
  writeFileSync(path.join(root, 'README.md'), '# Our API\n');
  writeFileSync(path.join(root, 'collections', 'a', 'schema.json'), '{ "type": "object" }\n');
  writeFileSync(path.join(root, 'environments', 'local.env'), 'MY_SECRET=mine\n');
}

const USER_FILES = ['README.md', 'collections/a/schema.json', 'environments/local.env'];

function allFiles(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const p = path.join(dir, name);
    if (statSync(p).isDirectory()) allFiles(p, out);
    else out.push(p);
  }
  return out;
}

/** Request urls by id as the folder holds them, and the JSON files that do not parse. */
function folderState(ws) {
  const urls = new Map();
  let broken = 0;
  for (const file of allFiles(ws)) {
    if (!file.endsWith('.json') || file.endsWith('schema.json')) continue;
    try {
      const v = JSON.parse(readFileSync(file, 'utf8'));
      if (v && typeof v.id === 'string' && v.request) urls.set(v.id, v.request.url);
    } catch {
      broken++;
    }
  }
  return { urls, broken };
}

/** Replaces a file as git does: the new text beside it, renamed over it. */
function pullWrite(file, text) {
  writeFileSync(file + '.git-tmp', text);
  renameSync(file + '.git-tmp', file);
}

async function exposeStore(app) {
  await app.run(() => {
    const root = document.getElementById('root');
    const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
    const stack = [root[key]];
    while (stack.length && !window.__probeStore) {
      const f = stack.pop();
      if (f?.memoizedProps?.store?.subscribe) window.__probeStore = f.memoizedProps.store;
      if (f?.sibling) stack.push(f.sibling);
      if (f?.child) stack.push(f.child);
    }
  });
}

/** What the instance holds and says: its urls by id, its unsaved marks, its conflict flag. */
const appView = (app) =>
  app.run(() => {
    const s = window.__probeStore.getState();
    const urls = {};
    for (const c of s.collection.collections) for (const i of c.items) if (i.request) urls[i.id] = i.request.url;
    const m = s.workspaceSync.changes;
    return {
      urls,
      marked: [...m.collections, ...m.environments, ...m.deletedCollections, ...m.deletedEnvironments].length,
      conflict: s.workspaceSync.folderConflict === true,
      syncing: s.workspaceSync.syncInProgress,
    };
  });

/** Clicks an entry of the workspace menu, opening the menu (again) until the entry shows. */
async function menu(app, entry) {
  await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 30000);
  const shown = async () => {
    for (const el of await app.driver.findElements(By.xpath(`//*[normalize-space(text())='${entry}']`))) if (await el.isDisplayed()) return el;
    return null;
  };
  await waitFor(async () => {
    const el = await shown();
    if (el) return el.click().then(() => true, () => false);
    for (const s of await app.driver.findElements(By.css('.sidebar-footer .workspace-status'))) if (await s.isDisplayed()) await s.click().catch(() => undefined);
    await waitFor(shown, 5000).catch(() => null);
    return false;
  }, 60000, `the menu entry "${entry}"`);
}

async function linkFolder(app, ws) {
  await menu(app, 'Link to Workspace Folder');
  await exposeStore(app);
  await waitFor(async () => (await appView(app)).urls['a-0'] !== undefined, 60000, 'the first read');
  // The environment a fresh app makes for itself is not the team's: drop it, and let the save settle.
  const extra = await app.run(() => window.__probeStore.getState().environment.environments.map((e) => e.id).filter((id) => id !== 'env-a' && id !== 'env-b'));
  await dispatchManyInPage(app, extra.map((id) => ({ type: 'environment/deleteEnvironment', payload: id })));
  await waitFor(async () => (await appView(app)).marked === 0, 60000, 'the first save');
}

/** What a user does when told the folder changed: read it (the folder's copy wins). */
async function settleConflict(app) {
  await menu(app, 'Sync from Folder');
  await clickButton(app, 'Discard & Sync', { ms: 30000 }).catch(() => undefined);
  await waitFor(async () => {
    const v = await appView(app);
    return !v.syncing && !v.conflict;
  }, 60000, 'the read after a conflict');
}

const edit = (collectionId, id, name, url) => ({ type: 'collection/updateRequest', payload: { collectionId, requestId: id, name, request: request(url) } });

const dirs = freshDirs();
const wsDirs = freshDirs();
const ws = path.join(wsDirs.root, 'ws');
writeFolder(ws);
const userBefore = Object.fromEntries(USER_FILES.map((f) => [f, readFileSync(path.join(ws, f), 'utf8')]));
const userChanged = () => USER_FILES.filter((f) => {
  try {
    return readFileSync(path.join(ws, f), 'utf8') !== userBefore[f];
  } catch {
    return true;
  }
}).length;

const figures = {};
let A;
let B;
const dirsB = freshDirs();
try {
  // --- Phase 1: two instances and a pull script -------------------------------------------------
  A = await startApp({ dirs, dialogAnswers: [ws] });
  B = await startApp({ dirs: dirsB, dialogAnswers: [ws] });
  await linkFolder(A, ws);
  await linkFolder(B, ws);
  progress('both linked');
  const last = { A: new Map(), B: new Map(), P: new Map() };
  const conflicts = { A: 0, B: 0 };
  let step = 0;
  const end = Date.now() + SECONDS * 1000;
  while (Date.now() < end) {
    step++;
    const i = step % PER;
    const actions = { A: [], B: [] };
    for (const who of ['A', 'B']) {
      const c = who === 'A' ? 'a' : 'b';
      const url = `https://x.test/${c}/${i}/${who}${step}`;
      actions[who].push(edit(`col-${c}`, `${c}-${i}`, `r${i}`, url));
      last[who].set(`${c}-${i}`, url);
      actions[who].push({ type: 'environment/updateVariable', payload: { environmentId: `env-${c}`, oldKey: 'k', newKey: 'k', value: String(step) } });
      if (step % 7 === 0) {
        const s = `https://x.test/shared/${who}${step}`;
        actions[who].push(edit('col-shared', 'shared-0', 'r0', s));
        last[who].set('shared-0', s);
      }
    }
    await Promise.all([dispatchManyInPage(A, actions.A), dispatchManyInPage(B, actions.B)]);
    if (step % 2 === 0) {
      const url = `https://x.test/p/${i}/P${step}`;
      pullWrite(path.join(ws, 'collections', 'p', `r${i}.json`), json({ id: `p-${i}`, name: `r${i}`, request: request(url) }));
      last.P.set(`p-${i}`, url);
    }
    if (step % 3 === 0) await Promise.all([A, B].map((app) => app.run(() => window.dispatchEvent(new Event('focus')))));
    await sleep(700 + Math.random() * 800);
    for (const [app, who] of [[A, 'A'], [B, 'B']]) {
      if (!(await appView(app)).conflict) continue;
      conflicts[who]++;
      await settleConflict(app);
      // The folder's copy won: what the instance last wrote of its records is that copy now.
      const v = await appView(app);
      for (const id of last[who].keys()) last[who].set(id, v.urls[id]);
    }
  }
  progress(`${step} rounds of edits`);
  // Let the autosaves run out.
  await sleep(8000);
  const views = { A: await appView(A), B: await appView(B) };
  const disk = folderState(ws);
  let silent = 0;
  let lost = 0;
  for (const who of ['A', 'B']) {
    const v = views[who];
    if (v.conflict || v.marked > 0) continue; // the instance says something is not saved
    for (const [id, url] of last[who]) {
      if (id === 'shared-0') continue;
      if (disk.urls.get(id) !== url) silent++;
    }
  }
  // The record both edit: an instance that says all is saved holds the folder's value, or the
  // other one raised the conflict.
  const shared = disk.urls.get('shared-0');
  for (const who of ['A', 'B']) {
    const v = views[who];
    const other = views[who === 'A' ? 'B' : 'A'];
    if (!v.conflict && v.marked === 0 && v.urls['shared-0'] !== shared && !other.conflict && other.marked === 0) silent++;
  }
  for (const [id, url] of last.P) if (disk.urls.get(id) !== url) lost++;
  for (const c of Object.keys(OWNERS)) for (let i = 0; i < PER; i++) if (!disk.urls.has(`${c}-${i}`)) lost++;
  figures.phase1 = {
    rounds: step,
    broken: disk.broken,
    lost,
    userFilesChanged: userChanged(),
    silentlyOverwritten: silent,
    conflictsRaised: conflicts.A + conflicts.B + [views.A.conflict, views.B.conflict].filter(Boolean).length,
    unsavedLeft: views.A.marked + views.B.marked,
  };
  console.log(`two instances, ${SECONDS} s, ${step} rounds: ${disk.broken} files broken, ${lost} records lost, ${figures.phase1.userFilesChanged} user files changed, ${silent} edits silently overwritten (conflicts raised: ${figures.phase1.conflictsRaised}, unsaved marks left: ${figures.phase1.unsavedLeft})`);
} finally {
  await A?.stop();
  await B?.stop();
  removeDirs(dirsB);
  removeDirs(dirs);
}

// --- Phase 2: kills during autosave and sync -------------------------------------------------
let broken = 0;
let lost = 0;
let falseConflicts = 0;
const versions = new Map();
for (const [id, url] of folderState(ws).urls) versions.set(id, new Set([url]));
// A third instance, linked afresh, is the one killed.
const dirsC = freshDirs();
try {
  for (let round = 1; round <= KILLS; round++) {
    const app = await startApp({ dirs: dirsC, dialogAnswers: round === 1 ? [ws] : [] });
    try {
      if (round === 1) await linkFolder(app, ws);
      await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 30000);
      await exposeStore(app);
      const view = await appView(app);
      // The kill before left a save half done: the restarted app must save on without asking.
      if (round > 1 && view.conflict) falseConflicts++;
      const actions = [];
      for (let i = 0; i < PER; i++) {
        const url = `https://x.test/a/${i}/K${round}`;
        versions.get(`a-${i}`)?.add(url);
        actions.push(edit('col-a', `a-${i}`, `r${i}`, url));
      }
      await dispatchManyInPage(app, actions);
      if (round % 2 === 0) {
        // A pull lands and the window regains focus: kill during the read or the save after it.
        const i = round % PER;
        const url = `https://x.test/p/${i}/K${round}`;
        pullWrite(path.join(ws, 'collections', 'p', `r${i}.json`), json({ id: `p-${i}`, name: `r${i}`, request: request(url) }));
        versions.get(`p-${i}`)?.add(url);
        await sleep(2500 + Math.random() * 1500);
        await app.run(() => window.dispatchEvent(new Event('focus')));
        await sleep(Math.random() * 300);
      } else {
        await sleep(2000 + Math.random() * 1500);
      }
      process.kill(appProcess(app), 'SIGKILL');
    } finally {
      await app.stop();
    }
    const s = folderState(ws);
    broken += s.broken;
    for (const [id, urls] of versions) if (!urls.has(s.urls.get(id))) lost++;
  }
  // One last start: it saves what the kills left unsaved without asking.
  const app = await startApp({ dirs: dirsC });
  try {
    await app.driver.wait(until.elementLocated(By.css('.workspace-status')), 30000);
    await exposeStore(app);
    await dispatchManyInPage(app, [edit('col-a', 'a-0', 'r0', 'https://x.test/a/0/final')]);
    await waitFor(async () => {
      const v = await appView(app);
      return v.conflict || v.marked === 0;
    }, 60000, 'the last save');
    if ((await appView(app)).conflict) falseConflicts++;
  } finally {
    await app.stop();
  }
  console.log(`${KILLS} kills during autosave and sync: ${broken} files broken, ${lost} records lost, ${userChanged()} user files changed, ${falseConflicts} restarts that took their own save for an outside change`);
} finally {
  removeDirs(dirsC);
  removeDirs(wsDirs);
}
