#!/usr/bin/env node
// The sidebar's collection tree at the scale of real teams, in the real app. Not a test: it only
// reports. For each program (this build, and with KVX_BASELINE_APP another build, such as today's
// main, in the same run):
//   A. two collections of 2,000 requests each (40 folders of 50), every folder open: the longest
//      block of the page's thread (the longest gap of a 10 ms timer, from the action until 1.5 s
//      after it) for a click on a request row (loads it into the editor), a click on a row's
//      favourite star, "Add Request" on a collection's header (a collection edit), and the sidebar's
//      collapse and expand clicks;
//   B. one collection of 50,000 requests, open: from the page's start to its first rows, the
//      longest block in each of the first 10 s after that (blocks that grow as rows accumulate
//      show here), and the longest block while scrolling through the whole list.
//
//   KVX_BUILD_DIR=build [KVX_BASELINE_APP=/path/to/korvanex] [KVX_BENCH_STATES=AB] xvfb-run -a -s "-screen 0 1280x1024x24" node bench/tree-scale-bench.mjs [rounds]

import { loadavg, cpus } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { appBinary, removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { storedRequest } = await import(path.join(lib, 'collections.mjs'));
const { storedRoot, uiRecord } = await import(path.join(lib, 'page.mjs'));
const { By, until } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const ROUNDS = Number(process.argv[2] || 5);
const METHODS = ['GET', 'POST', 'PUT', 'DELETE', 'PATCH'];
const programs = [['this build', appBinary()]];
if (process.env.KVX_BASELINE_APP) programs.unshift(['baseline', path.resolve(process.env.KVX_BASELINE_APP)]);
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
const ms = (v) => `${Math.round(v)} ms`;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function request(n) {
  return storedRequest(`q${n}`, {
    method: METHODS[n % 5],
    url: `{{base}}/res/${n}/items?page=1&per_page=30`,
    headers: [{ key: 'Accept', value: 'application/json', enabled: true }],
    body: { json: JSON.stringify({ name: `item ${n}`, description: 'lorem ipsum dolor sit amet, '.repeat(20) }), formData: [], urlencoded: [], raw: '', binaryPath: '' },
  });
}

function teamCollection(c) {
  const folders = [];
  let n = c * 100000;
  for (let f = 0; f < 40; f++) {
    const items = [];
    for (let i = 0; i < 50; i++, n++) items.push({ id: `item-${n}`, name: `Request ${n}`, request: request(n) });
    folders.push({ id: `folder-${c}-${f}`, name: `Folder ${f}`, description: '', items });
  }
  return { id: `col-${c}`, name: `Team ${c + 1}`, description: '', items: folders };
}

function flatCollection(count) {
  const items = [];
  for (let n = 0; n < count; n++) items.push({ id: `r${n}`, name: `Request ${n}`, request: storedRequest(`q${n}`, { method: METHODS[n % 5], url: `https://api.example.com/items/${n}?q=${n}` }) });
  return { id: 'many', name: 'Many', description: '', items };
}

async function seed(app, collections) {
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 60000);
  await waitFor(async () => (await storedRoot(app)) !== null, 60000, 'the first stored record');
  const record = {
    ui: JSON.stringify(uiRecord()),
    collection: JSON.stringify({ collections, activeCollectionId: collections[0].id, activeItemId: null, favorites: [] }),
    environment: JSON.stringify({ environments: [{ id: 'env-1', name: 'Bench', variables: { base: 'http://127.0.0.1:9' } }], activeEnvironmentId: 'env-1' }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
  const written = await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(record) });
  if (!written.ok) throw new Error(`seeding failed: ${JSON.stringify(written)}`);
  await app.driver.navigate().refresh();
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.driver.wait(until.elementLocated(By.css('.collection-tree .collection-item')), 300000);
}

// In the page: the tree's scrolling box (the windowed list's, or the tree itself where every row is drawn).
const SCROLLER = () => {
  const tree = document.querySelector('.collection-tree');
  return tree.querySelector('.rc-virtual-list-holder') ?? tree;
};

/** Opens every folder as a user would: the closed ones in view, then a screen further down. */
async function openAllFolders(app) {
  await app.run(async (scrollerText) => {
    const scroller = new Function(`return (${scrollerText})()`);
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    scroller().scrollTop = 0;
    await frame();
    for (let guard = 0; guard < 100000; guard++) {
      const closed = [...document.querySelectorAll('.collection-tree .collection-item.folder [aria-label="Expand folder"]')];
      if (closed.length) {
        for (const c of closed) c.click();
        await frame();
        continue;
      }
      const s = scroller();
      const before = s.scrollTop;
      s.scrollTop = before + s.clientHeight * 0.8;
      await frame();
      await frame();
      if (s.scrollTop === before) break;
    }
    scroller().scrollTop = 0;
    await frame();
  }, SCROLLER.toString());
}

async function startBeat(app) {
  await app.run(() => {
    clearInterval(window.__treeBeat?.timer);
    const beat = { last: performance.now(), max: 0 };
    beat.timer = setInterval(() => {
      const now = performance.now();
      beat.max = Math.max(beat.max, now - beat.last);
      beat.last = now;
    }, 10);
    window.__treeBeat = beat;
  });
}

/** The longest block from `act` (run in the page) until 1.5 s after it. */
async function blockOf(app, act) {
  return app.run(async (actText) => {
    const beat = window.__treeBeat;
    beat.max = 0;
    beat.last = performance.now();
    await new Function(`return (${actText})()`)();
    await new Promise((r) => setTimeout(r, 1500));
    return beat.max;
  }, act.toString());
}

const ACTIONS = {
  'click a request row': () => {
    const rows = [...document.querySelectorAll('.collection-tree .collection-item.request:not(.active)')];
    rows[Math.min(3, rows.length - 1)].click();
  },
  "click a row's favourite star": () => {
    document.querySelector('.collection-tree .collection-item.request [aria-label$="Favorites"]').click();
  },
  '"Add Request" on a collection header': () => {
    document.querySelector('.collection-tree .collection-header button[aria-label="Add Request"]').click();
  },
  // With every folder open again before each collapse.
  'collapse the sidebar': () => {
    document.querySelector('.sidebar-toggle[aria-label="Collapse sidebar"]').click();
  },
  'expand the sidebar': () => {
    document.querySelector('.sidebar-toggle[aria-label="Expand sidebar"]').click();
  },
};

/** Both collections open, and every folder in them (a build that draws the tree anew on every expand forgets this). */
async function openEverything(app) {
  await app.run(async (scrollerText) => {
    const scroller = new Function(`return (${scrollerText})()`);
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    scroller().scrollTop = 0;
    await frame();
    for (let guard = 0; guard < 100000; guard++) {
      const b = document.querySelector('.collection-tree [aria-label="Expand collection"]');
      if (b) {
        b.click();
        await frame();
        continue;
      }
      const s = scroller();
      const before = s.scrollTop;
      s.scrollTop = before + s.clientHeight * 0.8;
      await frame();
      if (s.scrollTop === before) break;
    }
  }, SCROLLER.toString());
  await openAllFolders(app);
  await new Promise((r) => setTimeout(r, 2000));
}

async function stateA(app) {
  await seed(app, [teamCollection(0), teamCollection(1)]);
  await openEverything(app);
  await startBeat(app);
  const out = {};
  for (const name of Object.keys(ACTIONS)) out[name] = [];
  const inTree = Object.keys(ACTIONS).filter((n) => !n.includes('sidebar'));
  for (let r = 0; r < ROUNDS; r++) {
    for (const name of inTree) {
      // A new request is scrolled into view, which can leave no header or request row in the window:
      // each action starts from the top of the tree.
      await app.run(async (scrollerText) => {
        new Function(`return (${scrollerText})()`)().scrollTop = 0;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }, SCROLLER.toString());
      out[name].push(await blockOf(app, ACTIONS[name]));
    }
  }
  for (let r = 0; r < ROUNDS; r++) {
    await openEverything(app);
    out['collapse the sidebar'].push(await blockOf(app, ACTIONS['collapse the sidebar']));
    out['expand the sidebar'].push(await blockOf(app, ACTIONS['expand the sidebar']));
    await waitFor(() => app.run(() => !!document.querySelector('.collection-tree .collection-item')), 60000, 'the tree again');
  }
  return out;
}

async function stateB(app) {
  await seed(app, [flatCollection(50000)]);
  const firstRows = await app.run(() => performance.now());
  await startBeat(app);
  const perSecond = await app.run(async () => {
    const beat = window.__treeBeat;
    const out = [];
    for (let s = 0; s < 10; s++) {
      beat.max = 0;
      beat.last = performance.now();
      await new Promise((r) => setTimeout(r, 1000));
      out.push(beat.max);
    }
    return out;
  });
  const scrolling = await app.run(async (scrollerText) => {
    const scroller = new Function(`return (${scrollerText})()`)();
    const beat = window.__treeBeat;
    beat.max = 0;
    beat.last = performance.now();
    for (let i = 0; i < 40; i++) {
      scroller.scrollTop += Math.max(scroller.clientHeight, scroller.scrollHeight / 40);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
    }
    await new Promise((r) => setTimeout(r, 500));
    return { max: beat.max, last: [...document.querySelectorAll('.collection-tree .item-name')].pop()?.textContent };
  }, SCROLLER.toString());
  return { firstRows, perSecond, scrolling };
}

console.log(`tree-scale-bench: ${ROUNDS} rounds, ${cpus().length} cores, load ${load()}`);
for (const key of (process.env.KVX_BENCH_STATES || 'AB').split('')) {
  for (const [label, binary] of programs) {
    const app = await startApp({ binary });
    try {
      if (key === 'A') {
        const out = await stateA(app);
        console.log(`A: 2 x 2,000 requests, every folder open [${label}] (load ${load()}): longest block, median / max of ${ROUNDS}`);
        for (const [name, xs] of Object.entries(out)) console.log(`  ${name.padEnd(40)} ${ms(median(xs)).padStart(8)} / ${ms(Math.max(...xs)).padStart(8)}`);
      } else {
        const out = await stateB(app);
        console.log(`B: one open collection of 50,000 requests [${label}] (load ${load()}): first rows ${ms(out.firstRows)} after the page's start`);
        console.log(`  longest block in each of the next 10 s: ${out.perSecond.map(ms).join(', ')}`);
        console.log(`  longest block while scrolling to the end: ${ms(out.scrolling.max)} (last row drawn: ${out.scrolling.last})`);
      }
    } catch (err) {
      console.log(`${key} [${label}]: failed: ${err?.stack ?? err}`);
    } finally {
      await app.stop().catch(() => {});
      removeDirs(app.dirs);
    }
  }
}
console.log(`load at the end ${load()}`);
process.exit(0);
