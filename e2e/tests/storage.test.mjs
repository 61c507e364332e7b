// The stored page state at the scale of real teams: a large record of the older layout (one text)
// is rewritten in parts at the first start, and a kill at any moment of that, or of a later write,
// loses nothing; a close still stores the last change before the window goes.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { freshDirs, removeDirs, requestWindowClose, startApp, waitFor } from '../lib/index.mjs';
import { openCollectionMenu, storedRequest } from '../lib/collections.mjs';
import { clickShown, uiRecord } from '../lib/page.mjs';
import { readStoredRecord } from '../lib/stored-record.mjs';

const PART = /^persist:root\.\d+\.\d+\.json$/;

function largeState() {
  const collections = [0, 1].map((c) => ({
    id: `col-${c}`,
    name: `Team ${c + 1}`,
    description: '',
    items: Array.from({ length: 20 }, (_, f) => ({
      id: `folder-${c}-${f}`,
      name: `Folder ${f}`,
      description: '',
      items: Array.from({ length: 50 }, (_, i) => {
        const n = c * 10000 + f * 50 + i;
        return {
          id: `item-${n}`,
          name: `Request ${n}`,
          request: storedRequest(`req-${n}`, {
            method: 'POST',
            url: `{{base}}/things/${n}`,
            bodyType: 'json',
            body: { json: JSON.stringify({ n, text: 'lorem ipsum dolor sit amet, '.repeat(70) }), formData: [], urlencoded: [], raw: '', binaryPath: '' },
          }),
        };
      }),
    })),
  }));
  const history = Array.from({ length: 20 }, (_, i) => ({
    id: `hist-${i}`,
    timestamp: 1700000000000 - i * 60000,
    request: { method: 'POST', url: `{{base}}/seed/${i}`, headers: {}, params: [], body: 'x'.repeat(100_000) },
    response: { body: '', metadata: { status: 200, headers: {}, size_bytes: 2, time_ms: 1 } },
    bodySize: 2,
    duration: 1,
    status: 200,
  }));
  return {
    environment: { environments: [{ id: 'env-1', name: 'Team', variables: { base: 'http://127.0.0.1:9', token: 'secret' } }], activeEnvironmentId: 'env-1' },
    collection: { collections, activeCollectionId: 'col-0', activeItemId: null },
    ui: { ...uiRecord(), activeSidebarPanel: 'collections' },
    history: { entries: history, maxEntries: 50 },
    _persist: { version: -1, rehydrated: true },
  };
}

const storageOf = (dirs) => path.join(dirs.appData, 'storage');
const rootFile = (dirs) => path.join(storageOf(dirs), 'persist:root.json');

/** The record in the older layout, as today's builds write it, placed straight into the storage folder. */
function placeOlderRecord(dirs, state) {
  mkdirSync(storageOf(dirs), { recursive: true, mode: 0o700 });
  const text = JSON.stringify(Object.fromEntries(Object.entries(state).map(([k, v]) => [k, JSON.stringify(v)])));
  writeFileSync(rootFile(dirs), text, { mode: 0o600 });
  return text;
}

const readText = (dirs, key) => {
  try {
    return readFileSync(path.join(storageOf(dirs), `${key}.json`), 'utf8');
  } catch {
    return null;
  }
};
const storedOnDisk = (dirs) => readStoredRecord(async (key) => readText(dirs, key));
const parts = (dirs) => readdirSync(storageOf(dirs)).filter((f) => PART.test(f));

/** The parts the stored manifest uses, followed through the parts themselves. */
function usedParts(dirs) {
  const manifest = JSON.parse(readText(dirs, 'persist:root'));
  const seen = new Set();
  const stack = manifest.r.flatMap((r) => (r.part ? [r.part] : r.runs));
  while (stack.length) {
    const k = stack.pop();
    if (seen.has(k)) continue;
    seen.add(k);
    for (const r of JSON.parse(readText(dirs, k)).r) stack.push(...(r.part ? [r.part] : r.runs));
  }
  return seen;
}

/** Kills the app's whole process group, as a crash or a power cut would end it. */
async function kill(app) {
  try {
    process.kill(-app.pgid, 'SIGKILL');
  } catch {
    /* gone */
  }
  await app.stop().catch(() => {});
}

/** Polls (every few ms) until `check()` holds, then kills the app at once. */
async function killWhen(app, check, ms = 120000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error('the moment to kill never came');
    await new Promise((r) => setTimeout(r, 2));
  }
  await kill(app);
}

/** The slices a test compares: what the user made (the app adds its own members to the others). */
const kept = (record) => ({ collection: record.collection.collections, environment: record.environment.environments, history: record.history.entries });

async function migrated(app, dirs) {
  await waitFor(() => JSON.parse(readText(dirs, 'persist:root') ?? '{}').kvxLayout === 1, 120000, 'the record in parts');
}

const allDirs = [];
after(() => allDirs.forEach(removeDirs));

describe('stored state of a large workspace', () => {
  const state = largeState();
  const dirs = freshDirs();
  allDirs.push(dirs);

  it('loses nothing when killed while a large record of the older layout is rewritten in parts', async () => {
    const older = placeOlderRecord(dirs, state);
    assert.ok(older.length > 5_000_000, `record of ${older.length} characters`);
    // Killed after the first part, then after many parts: the old record stays as it was.
    let midway = 0;
    for (const atParts of [1, 60]) {
      const app = await startApp({ dirs });
      await killWhen(app, () => parts(dirs).length >= atParts || JSON.parse(readText(dirs, 'persist:root')).kvxLayout !== undefined);
      const text = readText(dirs, 'persist:root');
      if (JSON.parse(text).kvxLayout === undefined) {
        assert.equal(text, older, `the older record after a kill at ${atParts} parts`);
        if (parts(dirs).length > 0) midway++;
      } else {
        assert.deepEqual(kept(await storedOnDisk(dirs)), kept(state));
      }
    }
    assert.ok(midway > 0, 'no kill landed in the middle of the rewrite');
    // The next start finishes the work and removes what the killed ones left.
    const app = await startApp({ dirs });
    try {
      await migrated(app, dirs);
      await waitFor(async () => JSON.stringify(kept(await storedOnDisk(dirs))) === JSON.stringify(kept(state)), 60000, 'the record read back');
      await waitFor(() => {
        const used = usedParts(dirs);
        return parts(dirs).every((f) => used.has(f.slice(0, -'.json'.length)));
      }, 30000, 'no parts left over');
    } finally {
      await app.stop();
    }
  });

  it('loses nothing when killed while a change is being written', async () => {
    let midway = 0;
    for (let round = 0; round < 3; round++) {
      const app = await startApp({ dirs });
      try {
        await app.driver.manage().setTimeouts({ script: 120000 });
        await waitFor(() => app.run(() => !!document.querySelector('.collection-tree .collection')), 60000, 'the tree');
        const before = await storedOnDisk(dirs);
        const known = new Set(parts(dirs));
        await openCollectionMenu(app, 'Team 1');
        // Clicked as a user clicks it, once the menu stands still; the kill below watches the disk meanwhile.
        const clicked = clickShown(app, "//li[@role='menuitem'][normalize-space(.)='Add Request']", 'the Add Request entry');
        // Killed as soon as the change's first new part is on disk, before its manifest.
        const manifest = readText(dirs, 'persist:root');
        await killWhen(app, () => parts(dirs).some((f) => !known.has(f)), 60000);
        if (readText(dirs, 'persist:root') === manifest) midway++;
        await clicked.catch(() => {});
        const after = await storedOnDisk(dirs);
        const added = after.collection.collections[0].items.length - before.collection.collections[0].items.length;
        assert.ok(added === 0 || added === 1, `requests added: ${added}`);
        assert.deepEqual(after.collection.collections[0].items.slice(0, 20), before.collection.collections[0].items.slice(0, 20));
        assert.deepEqual(after.collection.collections[1], before.collection.collections[1]);
        assert.deepEqual(after.history.entries, before.history.entries);
      } finally {
        // A failed round leaves no window behind for the next test.
        await app.stop();
      }
    }
    assert.ok(midway > 0, 'no kill landed before the manifest of a change');
  });

  it('stores the last change before the window closes', async () => {
    const app = await startApp({ dirs });
    try {
      await waitFor(() => app.run(() => !!document.querySelector('.sidebar-toggle')), 60000, 'the sidebar');
      await waitFor(async () => (await storedOnDisk(dirs)).ui.sidebarCollapsed === false, 30000, 'the open sidebar stored');
      await app.run(() => document.querySelector('.sidebar-toggle').click());
      assert.equal(requestWindowClose(), 1);
      assert.equal(await app.waitForExit(30000), 0);
      assert.equal((await storedOnDisk(dirs)).ui.sidebarCollapsed, true);
      assert.deepEqual(kept(await storedOnDisk(dirs)).history, kept(state).history);
    } finally {
      await app.stop();
    }
  });
});
