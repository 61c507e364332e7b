#!/usr/bin/env node
// Storing the page state at the scale of real teams, in the real app. Not a test: it only reports.
// For each program (this build, and with KVX_BASELINE_APP another build, such as today's main, in
// the same run) and each state:
//   A. two collections of 2,000 requests each and 50 history entries;
//   B. 50 history entries with 1 MB request bodies;
//   C. the GitHub REST description imported twice (as the importer converts it; needs
//      bench/import-tools.mjs's packages, skipped when they cannot be installed);
// it prints, for a click that collapses the sidebar (an interface setting) and for "Add Request"
// from a collection's menu (a collection change): the time until the change is in the stored files
// on disk (read from outside the app), and the longest the page's thread was blocked meanwhile (the
// longest gap of a 10 ms timer in the page, from the click until the store has been quiet 300 ms).
// With a baseline, it also breaks today's cost of one write down in the page: serialising the
// changed slice, building the record text, building the bridge message, and the bridge call
// itself (message, host, reply).
//
//   KVX_BUILD_DIR=build [KVX_BASELINE_APP=/path/to/korvanex] [KVX_BENCH_STATES=ABC] xvfb-run -a node bench/storage-bench.mjs [runs]

import { readFileSync, readdirSync, statSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { teamCollection } from './team-collections.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { appBinary, freshDirs, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { openCollectionMenu } = await import(path.join(lib, 'collections.mjs'));
const { readStoredRecord } = await import(path.join(lib, 'stored-record.mjs'));
const { By, until } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const RUNS = Number(process.argv[2] || 3);
const MB = 1024 * 1024;

const programs = [['this build', appBinary()]];
if (process.env.KVX_BASELINE_APP) programs.unshift(["today's layout", path.resolve(process.env.KVX_BASELINE_APP)]);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => `${Math.round(v)} ms`;


function historyEntries(bodyBytes) {
  const now = Date.now();
  const body = bodyBytes ? JSON.stringify({ blob: 'x'.repeat(bodyBytes - 12) }) : '{"small":true}';
  return Array.from({ length: 50 }, (_, i) => ({
    id: `hist-${i}`,
    timestamp: now - (i + 1) * 60000,
    request: { method: 'POST', url: `{{base}}/seed/${i}`, headers: { 'Content-Type': 'application/json' }, params: [], body },
    response: { body: '', metadata: { status: 200, headers: {}, size_bytes: 11, time_ms: 1 } },
    bodySize: 11,
    duration: 1,
    status: 200,
  }));
}

async function githubCollections() {
  try {
    const tools = await import('./import-tools.mjs');
    const dir = tools.ensurePackages();
    const kvx = await tools.loadConverters();
    const text = readFileSync(tools.githubDocumentPath(dir), 'utf8');
    const one = (await kvx.detectAndConvert(text)).collection;
    const two = (await kvx.detectAndConvert(text)).collection;
    one.name = 'GitHub REST';
    two.name = 'GitHub REST 2';
    return [one, two];
  } catch (err) {
    console.log(`(state C skipped: the GitHub description could not be converted: ${err?.message ?? err})`);
    return null;
  }
}

/** The stored record as the app's files on disk hold it (either layout). */
function storedOnDisk(dirs) {
  const storage = path.join(dirs.appData, 'storage');
  return readStoredRecord(async (key) => {
    try {
      return readFileSync(path.join(storage, `${key}.json`), 'utf8');
    } catch {
      return null;
    }
  });
}

function storageQuietSince(dirs) {
  const storage = path.join(dirs.appData, 'storage');
  let newest = 0;
  for (const f of readdirSync(storage)) {
    try {
      newest = Math.max(newest, statSync(path.join(storage, f)).mtimeMs);
    } catch {
      /* removed meanwhile */
    }
  }
  return Date.now() - newest;
}

async function quiet(dirs, forMs = 2000, limitMs = 300000) {
  await waitFor(async () => storageQuietSince(dirs) > forMs, limitMs, 'the stored files to settle');
}

const states = {
  A: { label: 'A: 2 x 2,000 requests, 50 history entries', collections: () => [teamCollection(0), teamCollection(1)], history: () => historyEntries(0) },
  B: { label: 'B: 50 history entries of 1 MB', collections: () => [{ id: 'col-0', name: 'Team 1', description: '', items: [] }], history: () => historyEntries(MB) },
  C: { label: 'C: GitHub description imported twice', collections: null, history: () => [] },
};

async function seed(app, dirs, state) {
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 30000);
  await waitFor(async () => (await storedOnDisk(dirs)) !== null, 30000, 'the first stored record');
  const ui = {
    theme: 'light',
    sidebarCollapsed: false,
    activeSidebarPanel: 'collections',
    onboarding: { hasSeenWelcome: true, hasSeenTour: true, hasLoadedExamples: true },
    globalRequestSettings: { timeout_ms: 0, followRedirects: false, maxRedirects: 10, autoEncodeUrl: false, validateSsl: true },
  };
  // A record of the older layout, which every build reads.
  const record = {
    environment: JSON.stringify({ environments: [{ id: 'env-1', name: 'Bench', variables: { base: 'http://127.0.0.1:9' } }], activeEnvironmentId: 'env-1' }),
    collection: JSON.stringify({ collections: state.collections, activeCollectionId: state.collections[0].id, activeItemId: null }),
    ui: JSON.stringify(ui),
    history: JSON.stringify({ entries: state.history, maxEntries: 50 }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
  const text = JSON.stringify(record);
  const written = await app.run(async (t) => {
    try {
      await window.__shell.invoke('set_stored_data', { key: 'persist:root', value: t });
      return true;
    } catch (e) {
      return String(e);
    }
  }, text);
  if (written !== true) throw new Error(`seeding failed: ${written}`);
  const file = path.join(dirs.appData, 'storage', 'persist:root.json');
  const seededAt = statSync(file).mtimeMs;
  await app.driver.navigate().refresh();
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.driver.wait(until.elementLocated(By.css('.sidebar-toggle')), 120000);
  // Every build writes the record once after reading it (this one in its new layout): wait for that.
  await waitFor(() => statSync(file).mtimeMs !== seededAt, 300000, 'the first write after the start');
  await waitFor(async () => (await storedOnDisk(dirs))?.collection?.collections?.length === state.collections.length, 300000, 'the record read back');
  await quiet(dirs, 3000);
  return text.length;
}

async function startHeartbeat(app) {
  await app.run(() => {
    clearInterval(window.__kvxBeat?.timer);
    const beat = { last: performance.now(), max: 0 };
    beat.timer = setInterval(() => {
      const now = performance.now();
      beat.max = Math.max(beat.max, now - beat.last);
      beat.last = now;
    }, 10);
    beat.encode = 0;
    beat.write = 0;
    // This build names the page's encoding of each write (absent from older builds).
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (e.name === 'korvanex:store-encode') beat.encode = Math.max(beat.encode, e.duration);
          if (e.name === 'korvanex:store-write') beat.write = Math.max(beat.write, e.duration);
        }
      }).observe({ type: 'measure' });
    } catch {
      /* no observer */
    }
    window.__kvxBeat = beat;
  });
}

const resetBeat = (app) => app.run(() => {
  window.__kvxBeat.max = 0;
  window.__kvxBeat.encode = 0;
  window.__kvxBeat.write = 0;
  window.__kvxBeat.last = performance.now();
});
const readBeat = (app) => app.run(() => ({ gap: window.__kvxBeat.max, encode: window.__kvxBeat.encode, write: window.__kvxBeat.write }));

/** Runs `act`, then waits until `stored(record)` holds on disk; the time to disk and the longest gap. */
async function measure(app, dirs, act, stored) {
  await resetBeat(app);
  // Every write of either layout ends by replacing this file: the record is read (which takes a
  // while at this size) only when it has changed.
  const file = path.join(dirs.appData, 'storage', 'persist:root.json');
  const stamp = () => {
    try {
      const st = statSync(file);
      return `${st.mtimeMs}:${st.ino}:${st.size}`;
    } catch {
      return '';
    }
  };
  let seen = stamp();
  const t0 = performance.now();
  await act();
  let toDisk = -1;
  for (;;) {
    const now = stamp();
    if (now !== seen) {
      const at = performance.now();
      seen = now;
      const record = await storedOnDisk(dirs).catch(() => null);
      if (record && stored(record)) {
        toDisk = at - t0;
        break;
      }
    }
    if (performance.now() - t0 > 300000) break;
    await new Promise((r) => setTimeout(r, 2));
  }
  await quiet(dirs, 300);
  return { toDisk, ...(await readBeat(app)) };
}

async function sidebarToggle(app, dirs) {
  const runs = [];
  for (let i = 0; i < RUNS * 2; i++) {
    const target = i % 2 === 0;
    let frame = 0;
    const r = await measure(
      app,
      dirs,
      async () => {
        // From the click to the next frame: the interface's own work (rendering), before storing.
        frame = await app.run(async () => {
          const t = performance.now();
          document.querySelector('.sidebar-toggle').click();
          await new Promise((res) => requestAnimationFrame(() => res()));
          return performance.now() - t;
        });
      },
      (rec) => rec.ui?.sidebarCollapsed === target,
    );
    runs.push({ ...r, frame });
  }
  return runs;
}

async function addRequest(app, dirs, collectionName) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const before = (await storedOnDisk(dirs)).collection.collections[0].items.length;
    await openCollectionMenu(app, collectionName);
    const click = () =>
      waitFor(
        () =>
          app.run(() => {
            const entry = [...document.querySelectorAll('li[role="menuitem"]')].find((li) => li.textContent.trim() === 'Add Request' && li.getBoundingClientRect().height > 0);
            entry?.click();
            return !!entry;
          }),
        10000,
        'the menu entry',
      );
    runs.push(await measure(app, dirs, click, (r) => r.collection?.collections?.[0]?.items?.length === before + 1));
  }
  return runs;
}

/** Today's cost of one write, stage by stage, measured in the page on the stored record. */
async function breakdown(app) {
  return app.run(async () => {
    const text = await window.__shell.invoke('get_stored_data', { key: 'persist:root' });
    const outer = JSON.parse(text);
    const slices = {};
    for (const [k, v] of Object.entries(outer)) slices[k] = typeof v === 'string' ? JSON.parse(v) : v;
    const time = (fn) => {
      const t = performance.now();
      const r = fn();
      return [performance.now() - t, r];
    };
    const [uiMs] = time(() => JSON.stringify(slices.ui));
    const [collectionMs] = time(() => JSON.stringify(slices.collection));
    const texts = Object.fromEntries(Object.entries(slices).map(([k, v]) => [k, JSON.stringify(v)]));
    const [recordMs, recordText] = time(() => JSON.stringify(texts));
    const [messageMs, message] = time(() => JSON.stringify({ id: 1, cmd: 'set_stored_data', args: { key: 'persist:root', value: recordText } }));
    const lone = /(?<!\\)((?:\\\\)*)\\ud[89a-f][0-9a-f]{2}/gi;
    const [regexMs] = time(() => message.replace(lone, '$1\\ufffd'));
    const t = performance.now();
    await window.__shell.invoke('set_stored_data', { key: 'bench-probe', value: recordText });
    const callMs = performance.now() - t;
    await window.__shell.invoke('remove_stored_data', { key: 'bench-probe' });
    return { uiMs, collectionMs, recordMs, messageMs, regexMs, callMs, recordMb: recordText.length / 1048576, messageMb: message.length / 1048576 };
  });
}

/** The longest encoding of a write, when the build reports it. */
function encodeNote(runs, lead = ', ') {
  const worst = Math.max(...runs.map((r) => r.encode));
  if (!(worst > 0)) return lead === ' (' ? '' : '';
  const write = median(runs.map((r) => r.write));
  return `${lead}longest encoding of a write ${worst.toFixed(1)} ms, write until its manifest is on disk median ${ms(write)}${lead === ' (' ? ')' : ''}`;
}

const say = (line) => console.log(line);
say(`storage-bench: ${RUNS} runs, ${cpus().length} cores, load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
const github = await githubCollections();
if (github) states.C.collections = () => github;

const summary = [];
for (const key of (process.env.KVX_BENCH_STATES || 'ABC').split('')) {
  const state = states[key];
  if (!state.collections) continue;
  for (const [label, binary] of programs) {
    const dirs = freshDirs();
    const app = await startApp({ dirs, binary });
    try {
      const seeded = { collections: state.collections(), history: state.history() };
      const chars = await seed(app, dirs, seeded);
      await startHeartbeat(app);
      const toggles = await sidebarToggle(app, dirs);
      const adds = await addRequest(app, dirs, seeded.collections[0].name);
      const line =
        `${state.label} [${label}] (record ${(chars / MB).toFixed(1)} MB): ` +
        `sidebar collapse to disk median ${ms(median(toggles.map((r) => r.toDisk)))}, longest block ${ms(Math.max(...toggles.map((r) => r.gap)))} (click to next frame median ${ms(median(toggles.map((r) => r.frame)))}${encodeNote(toggles)}); ` +
        `Add Request to disk median ${ms(median(adds.map((r) => r.toDisk)))}, longest block ${ms(Math.max(...adds.map((r) => r.gap)))}${encodeNote(adds, ' (')}`;
      say(line);
      summary.push(line);
      if (label === "today's layout" && key === 'A') {
        const b = await breakdown(app);
        const line2 =
          `  where one write of today's layout goes (state A, in the page): serialise the ui slice ${b.uiMs.toFixed(1)} ms, the collection slice ${ms(b.collectionMs)}; ` +
          `record text ${ms(b.recordMs)} (${b.recordMb.toFixed(1)} MB); bridge message ${ms(b.messageMs)} (${b.messageMb.toFixed(1)} MB) + its surrogate scan ${ms(b.regexMs)}; ` +
          `the bridge call (message, host parse and write, reply) ${ms(b.callMs)}`;
        say(line2);
        summary.push(line2);
      }
    } catch (err) {
      say(`${state.label} [${label}]: failed: ${err?.stack ?? err}`);
    } finally {
      await app.stop().catch(() => {});
      removeDirs(dirs);
    }
  }
}
say(`load at the end ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
process.exit(0);
