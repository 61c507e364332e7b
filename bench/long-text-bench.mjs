#!/usr/bin/env node
// Very long names and URLs in the places that show them: a stored collection holding a request whose
// URL is 900 KB and one whose name is 900 KB, a collection with a 900 KB name, an environment with a
// 900 KB name holding a variable with a 900 KB name and one with a 900 KB value, and a history entry
// with the 900 KB URL; a collection and a folder with a 900 KB description. Each place is opened in
// turn (then the dialogs that edit these names, values and descriptions: opened, a key typed,
// saved), and the longest gap between 10 ms heartbeats on the page's main thread from the action
// until a second after it is shown is printed (how long the window could not answer). Then, in an
// app holding two team collections of 2,000 requests, 50 history entries and 300 saved requests,
// each question asked before a deletion is opened and cancelled, and the saved requests' list is
// shown and scrolled to its end and back. Not a test: it only reports.
//
// LT_POPOVER=1 opens the environment button's popover last; LT_SKIP=name,name leaves places out;
// LT_ONLY=long|confirm|descriptions runs only the long texts, only the questions, or only the
// descriptions' dialogs; LT_SAVED=n holds n saved requests instead of 300.
//
//   KVX_APP=build/host/korvanex xvfb-run -a -s "-screen 0 1280x1024x24" node bench/long-text-bench.mjs [runs]

import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By, Key, until } = require('selenium-webdriver');
const { removeDirs, requestRecord, startApp, storedSlice, typeIntoSearch, waitFor, waitInPage, uiRecord } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { teamCollection } = await import(path.join(here, 'team-collections.mjs'));

const runs = Number(process.argv[2] || 1);
const LONG = 900_000;
const longUrlPath = 'a'.repeat(LONG);
const longName = 'n'.repeat(LONG);
const longCollection = 'c'.repeat(LONG);
const longEnv = 'e'.repeat(LONG);
const longCollectionText = 'd'.repeat(LONG);
const longFolderText = 'f'.repeat(LONG);

// The URL goes to a local server through the environment's {{base}}; the server takes a long request line.
const server = http.createServer({ maxHeaderSize: 4 * 1024 * 1024 }, (req, res) => {
  req.resume();
  req.on('end', () => {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end('{"ok":true}');
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

function record() {
  const request = (id, url) => requestRecord(id, 'GET', url);
  const collections = [
    {
      id: 'col-long',
      name: 'Long',
      items: [
        { id: 'item-url', name: 'Long URL', request: request('req-url', `{{base}}/${longUrlPath}`) },
        { id: 'item-name', name: longName, request: request('req-name', '{{base}}/short') },
        { id: 'folder-desc', name: 'Described folder', description: longFolderText, items: [{ id: 'item-in-folder', name: 'In folder', request: request('req-in-folder', '{{base}}/short') }] },
      ],
      description: longCollectionText,
    },
    { id: 'col-name', name: longCollection, items: [] },
    { id: 'col-plain', name: 'Plain', description: 'A short description', items: [] },
  ];
  const env = { id: 'env-long', name: longEnv, variables: { base, [`v${'k'.repeat(LONG)}`]: 'short', value: 'x'.repeat(LONG) } };
  const entry = {
    id: 'hist-long',
    timestamp: Date.now() - 60000,
    request: { method: 'GET', url: `{{base}}/${longUrlPath}`, headers: {}, params: [] },
    response: { body: '', metadata: { status: 200, headers: {}, size_bytes: 11, time_ms: 1 } },
    bodySize: 11,
    duration: 1,
    status: 200,
    environment: { id: env.id, name: longEnv },
  };
  return {
    ui: JSON.stringify(uiRecord()),
    collection: JSON.stringify({ collections, activeCollectionId: 'col-long', activeItemId: null, favorites: [] }),
    environment: JSON.stringify({ environments: [{ id: 'env-short', name: 'Short', variables: { base } }, env], activeEnvironmentId: 'env-short' }),
    history: JSON.stringify({ entries: [entry], maxEntries: 50 }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
}

/**
 * Starts the heartbeat in the page, and a watch on each frame for a dialog that was not shown at
 * the start: `shownAt` is the end of the first frame holding it; `pressAt` the last click before it (a menu's
 * item, a button), from which the dialog's time to show is measured.
 */
function beat(app) {
  return app.run(() => {
    clearInterval(window.__ltBeat?.timer);
    const dialogs = () => [...document.querySelectorAll('.ant-modal')].filter((m) => m.offsetParent !== null);
    const before = new Set(dialogs());
    const b = { start: performance.now(), last: performance.now(), max: 0, shownAt: null, pressAt: null, maxAfterPress: 0 };
    const press = () => {
      if (window.__ltBeat === b && b.shownAt === null) {
        b.pressAt = performance.now();
        b.maxAfterPress = 0;
      }
    };
    document.addEventListener('click', press, true);
    b.timer = setInterval(() => {
      const now = performance.now();
      b.max = Math.max(b.max, now - b.last);
      // A gap ending after the press: the press's own handling and what follows it.
      if (b.pressAt !== null && now > b.pressAt) b.maxAfterPress = Math.max(b.maxAfterPress, now - b.last);
      b.last = now;
    }, 10);
    b.stop = () => document.removeEventListener('click', press, true);
    const watch = () => {
      if (window.__ltBeat !== b) return;
      if (dialogs().some((m) => !before.has(m))) {
        document.removeEventListener('click', press, true);
        // Shown once the frame holding it has been laid out and drawn: the next frame's start.
        requestAnimationFrame(() => (b.shownAt = performance.now()));
      } else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
    window.__ltBeat = b;
  });
}

/** Runs `action`, waits for `shown` (in the page, given `args`), then a second more; the longest gap. */
/** Measures each named step (see `measure`), prints its longest block and keeps it in `out`. */
function stepper(app, out, skipped = []) {
  return async (name, ...a) => {
    if (skipped.includes(name)) return;
    let r;
    try {
      r = await measure(app, name, ...a);
    } catch (err) {
      r = { name, max: NaN, error: String(err.message ?? err).slice(0, 200) };
    }
    out.push(r);
    const shown = Number.isFinite(r.shown) ? `, dialog shown ${Math.round(r.shown)} ms after the press (longest block from the press ${Math.round(r.afterPress)} ms)` : '';
    console.log(`  ${r.name.padEnd(32)} longest block ${Math.round(r.max)} ms${shown}${r.error ? ` (${r.error})` : ''} (load ${os.loadavg()[0].toFixed(1)})`);
  };
}

async function measure(app, name, action, shown, ...args) {
  if (process.env.LT_DEBUG) console.error(`step: ${name}`);
  await beat(app);
  await action();
  await waitInPage(app, shown, name, 30000, ...args);
  const at = await app.run(() => performance.now());
  await waitInPage(app, (t) => window.__ltBeat.last > t + 1000, 'a second after', 120000, at);
  const { max, shownIn, afterPress } = await app.run(() => {
    const b = window.__ltBeat;
    clearInterval(b.timer);
    b.stop();
    window.__ltBeat = null;
    return { max: b.max, shownIn: b.shownAt === null || b.pressAt === null ? null : b.shownAt - b.pressAt, afterPress: b.maxAfterPress };
  });
  return { name, max, shown: shownIn, afterPress };
}

const click = (app, selector) => app.run((s) => document.querySelector(s).click(), selector);
const clickText = (app, selector, text) =>
  app.run(
    (s, t) => {
      const el = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t && e.offsetParent !== null);
      el.click();
    },
    selector,
    text,
  );
const escape = async (app) => {
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap, .ant-drawer-content-wrapper')].some((w) => getComputedStyle(w).display !== 'none' && w.offsetParent !== null), 'closed', 20000);
};

async function oneRun() {
  const app = await startApp({});
  try {
    if (process.env.LT_DEBUG) console.error('started');
    await app.driver.manage().setTimeouts({ script: 180000 });
    await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 15000);
    await waitFor(async () => (await app.invoke('get_stored_data', { key: 'persist:root' })).value, 10000, 'the first stored record');
    await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(record()) });
    await app.driver.navigate().refresh();
    await app.driver.wait(until.elementLocated(By.css('.collection-tree .collection')), 60000);
    if (process.env.LT_DEBUG) console.error('seeded');
    const out = [];
    // LT_SKIP: names of places to leave out, comma-separated (one that holds the window for minutes).
    const step = stepper(app, out, (process.env.LT_SKIP ?? '').split(',').filter(Boolean));

    const collections = async () => (await storedSlice(app, 'collection'))?.collections ?? [];
    const menuChoice = async (menuButton, choice) => {
      await app.run(menuButton);
      await waitInPage(app, (c) => [...document.querySelectorAll('.ant-dropdown-menu-item')].some((m) => m.textContent.trim() === c && m.offsetParent), 'the menu', 30000, choice);
      await app.run((c) => [...document.querySelectorAll('.ant-dropdown-menu-item')].find((m) => m.textContent.trim() === c && m.offsetParent).click(), choice);
    };
    const descriptionSteps = async () => {
      // A collection and a folder with a 900 KB description: their Info dialogs, then their edit
      // dialogs, where the name is edited (the description must stay whole) and then the description.
      const longCollectionHeader = () => document.querySelector('[data-collection-id="col-long"] [aria-label="Collection menu"]').click();
      const folderMenu = () => document.querySelector('[data-item-id="folder-desc"] [aria-label="Item menu"]').click();
      // Shown: an Info dialog holding the description's start (drawn whole or a part at a time).
      const infoShown = (start) => [...document.querySelectorAll('.ant-modal')].some((m) => m.offsetParent && m.querySelector('.ant-modal-title')?.textContent.endsWith('Info') && m.querySelector('.ant-modal-body').textContent.includes(start));
      // The first: what any Info dialog costs (a short description).
      await step('short info dialog', () => menuChoice(() => document.querySelector('[data-collection-id="col-plain"] [aria-label="Collection menu"]').click(), 'Collection Info'), infoShown, 'A short');
      await escape(app);
      await step('collection info dialog', () => menuChoice(longCollectionHeader, 'Collection Info'), infoShown, 'd'.repeat(100));
      await escape(app);
      await step('folder info dialog', () => menuChoice(folderMenu, 'Info'), infoShown, 'f'.repeat(100));
      await escape(app);
      const described = async (id) => {
        const col = (await collections()).find((c) => c.id === 'col-long');
        return id === 'col-long' ? col : col?.items.find((i) => i.id === id);
      };
      const descriptionFlow = async (name, open, id, whole) => {
        const edited = async (label, selector, check) => {
          await step(`${name} opened`, open, (f) => !!document.querySelector(f)?.value, selector);
          await step(
            `${name}: ${label} key typed`,
            // Typed where the driver puts the caret: at the end of what the field holds.
            async () => (await app.driver.findElement(By.css(selector))).sendKeys('X'),
            (f) => document.querySelector(f)?.value.endsWith('X'),
            selector,
          );
          await step(
            `${name}: saved`,
            () => app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.offsetParent && b.textContent.trim() === 'OK').click()),
            () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'),
          );
          const kept = await waitFor(async () => check(await described(id)), 30000, `${name} stored`).catch(() => null);
          const expected = label === 'description' ? whole + 1 : whole;
          console.log(`  ${`${name}: ${label} stored`.padEnd(32)} ${kept === null ? 'not found' : `description ${kept} of ${expected} characters (${kept === expected ? 'whole' : 'cut'})`}`);
        };
        await edited('name', '.ant-modal input[aria-label="Name"]', (item) => (item?.name.endsWith('X') ? (item.description ?? '').length : false));
        await edited('description', '.ant-modal textarea[aria-label="Description"]', (item) => (item?.description?.includes('X') ? item.description.length : false));
      };
      // The name's edit keeps the description's 900,000 characters; the description's edit adds one.
      await descriptionFlow('collection edit dialog', () => menuChoice(longCollectionHeader, 'Rename'), 'col-long', LONG);
      await descriptionFlow('folder edit dialog', () => menuChoice(folderMenu, 'Rename'), 'folder-desc', LONG);
    };
    // LT_ONLY=descriptions: only the descriptions' dialogs.
    if (process.env.LT_ONLY === 'descriptions') {
      await descriptionSteps();
      return out;
    }

    await step('environments panel', () => click(app, '.sidebar-navigation button[aria-label="Environments"]'), () => document.querySelectorAll('.environment-item').length >= 2);
    await step(
      'environment made active',
      () => app.run(() => [...document.querySelectorAll('.environment-item')].find((e) => e.textContent.startsWith('eee')).click()),
      () => document.querySelector('.environment-item.active')?.textContent.startsWith('eee'),
    );
    await step(
      'variables table',
      () => app.run(() => [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent.trim() === 'Variables').click()),
      () => document.querySelectorAll('.environment-panel .ant-table-row').length >= 3,
    );
    await step('collections panel', () => click(app, '.sidebar-navigation button[aria-label="Collections"]'), () => !!document.querySelector('.collection-tree .collection'));
    await step(
      'long URL opened from the tree',
      () => app.run(() => [...document.querySelectorAll('.collection-item .item-name')].find((e) => e.textContent === 'Long URL').click()),
      () => document.querySelector('.url-bar input[aria-label="URL"]').value.startsWith('{{base}}/aaa'),
    );
    await step('request drawer', () => click(app, 'button[aria-label="View full request details"]'), () => !!document.querySelector('.request-info-panel .preview-curl'));
    await escape(app);
    await step(
      'send',
      () => clickText(app, '.url-bar button', 'Send'),
      () => !!document.querySelector('.response-viewer, .response-content') && [...document.querySelectorAll('.ant-tabs-tab')].some((t) => t.textContent.trim() === 'Info'),
    );
    await step(
      'response Info tab',
      () => app.run(() => [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.trim() === 'Info').click()),
      () => !!document.querySelector('.request-details-url'),
    );
    await step('history panel', () => click(app, '.sidebar-navigation button[aria-label="History"]'), () => document.querySelectorAll('.history-panel .history-entry').length >= 1);
    await step(
      'history details',
      async () => {
        await app.run(() => document.querySelector('.history-panel .history-entry:last-child button[aria-label="More actions"]').click());
        await waitInPage(app, () => [...document.querySelectorAll('.ant-dropdown-menu-item')].some((m) => m.textContent.includes('View Details') && m.offsetParent), 'the menu');
        await app.run(() => [...document.querySelectorAll('.ant-dropdown-menu-item')].find((m) => m.textContent.includes('View Details') && m.offsetParent).click());
      },
      () => !!document.querySelector('.history-entry-details'),
    );
    await escape(app);
    // Loaded from the history, the request is no longer linked to the item: Save asks where to.
    await app.run(() => document.querySelector('.history-panel .history-entry button[aria-label="Use Request"]').click());
    await step('save dialog', () => click(app, '.url-bar button[aria-label="Save"]'), () => !!document.querySelector('input[aria-label="Request Name"]'));
    await escape(app);
    await step(
      'search results',
      async () => {
        await typeIntoSearch(app, 'nnn');
      },
      () => document.querySelectorAll('.search-result-item').length >= 1,
    );
    await escape(app);

    // The dialogs that edit a long name or value: each opened, its first character replaced by one
    // key typed, then saved; whether the stored text kept every character is printed after the save.
    const editFlow = async (name, open, label, whole, stored) => {
      const field = `.ant-modal input[aria-label="${label}"]`;
      await step(`${name} opened`, open, (f) => !!document.querySelector(f)?.value, field);
      await step(
        `${name}: a key typed`,
        async () => {
          const input = await app.driver.findElement(By.css(field));
          await input.sendKeys(Key.HOME, Key.DELETE, 'X');
        },
        (f) => document.querySelector(f)?.value.startsWith('X'),
        field,
      );
      await step(
        `${name}: saved`,
        () => app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.offsetParent && b.textContent.trim() === 'OK').click()),
        () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'),
      );
      const kept = await waitFor(stored, 30000, `${name} stored`).catch(() => null);
      console.log(`  ${`${name}: stored`.padEnd(32)} ${kept === null ? 'not found' : `${kept} of ${whole} characters (${kept === whole ? 'whole' : 'cut'})`}`);
    };
    const environments = async () => (await storedSlice(app, 'environment'))?.environments ?? [];
    const storedLength = (text) => (text?.startsWith('X') ? text.length : false);
    await click(app, '.sidebar-navigation button[aria-label="Environments"]');
    await waitInPage(app, () => document.querySelectorAll('.environment-item').length >= 2, 'the environments', 30000);
    await editFlow(
      'variable value dialog',
      async () => {
        await app.run(() => [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent.trim() === 'Variables').click());
        await waitInPage(app, () => document.querySelectorAll('.environment-panel .ant-table-row').length >= 3, 'the variables', 30000);
        await app.run(() => [...document.querySelectorAll('.environment-panel .ant-table-row')].find((r) => r.textContent.startsWith('value')).querySelector('[aria-label="Edit Variable"]').click());
      },
      'Variable value',
      LONG,
      async () => storedLength((await environments()).find((e) => e.id === 'env-long')?.variables.value),
    );
    await editFlow(
      'variable name dialog',
      () => app.run(() => [...document.querySelectorAll('.environment-panel .ant-table-row')].find((r) => r.textContent.startsWith('vkkk')).querySelector('[aria-label="Edit Variable"]').click()),
      'Variable name',
      LONG + 1,
      async () => storedLength(Object.keys((await environments()).find((e) => e.id === 'env-long')?.variables ?? {}).find((k) => k.startsWith('X'))),
    );
    await editFlow(
      'environment rename dialog',
      async () => {
        await app.run(() => [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent.trim() !== 'Variables').click());
        await waitInPage(app, () => [...document.querySelectorAll('.environment-item')].some((e) => e.textContent.startsWith('eee')), 'the environment card', 30000);
        await app.run(() => [...document.querySelectorAll('.environment-item')].find((e) => e.textContent.startsWith('eee')).querySelector('[aria-label="Edit Environment"]').click());
      },
      'Environment name',
      LONG,
      async () => storedLength((await environments()).find((e) => e.id === 'env-long')?.name),
    );
    await click(app, '.sidebar-navigation button[aria-label="Collections"]');
    await waitInPage(app, () => !!document.querySelector('.collection-tree .collection'), 'the tree', 30000);
    const itemMenu = () => [...document.querySelectorAll('.collection-item')].find((r) => r.textContent.includes('nnnn')).querySelector('[aria-label="Item menu"]').click();
    await step(
      'request duplicated',
      () => menuChoice(itemMenu, 'Duplicate'),
      () => [...document.querySelectorAll('.collection-item')].filter((r) => r.textContent.includes('nnnn')).length >= 2,
    );
    await editFlow(
      'request rename dialog',
      () => menuChoice(itemMenu, 'Rename'),
      'Name',
      LONG,
      async () => storedLength((await collections()).find((c) => c.id === 'col-long')?.items.find((i) => i.id === 'item-name')?.name),
    );
    await editFlow(
      'collection rename dialog',
      () => menuChoice(() => [...document.querySelectorAll('.collection-header')].find((h) => h.textContent.includes('cccc')).querySelector('[aria-label="Collection menu"]').click(), 'Rename'),
      'Name',
      LONG,
      async () => storedLength((await collections()).find((c) => c.id === 'col-name')?.name),
    );


    await descriptionSteps();
    if (process.env.LT_POPOVER) {
    await step(
      'environment button popover',
      () => app.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('eee')).click()),
      () => !!document.querySelector('.ant-popover:not(.ant-popover-hidden) .ant-popover-inner'),
    );
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.run(() => document.body.click());
    }
    return out;
  } finally {
    await app.stop();
    removeDirs(app.dirs);
  }
}

const SAVED = Number(process.env.LT_SAVED || 300);

/** Two team collections of 2,000 requests, 50 history entries and SAVED saved requests. */
function confirmRecord() {
  const now = Date.now();
  const entries = Array.from({ length: 50 }, (_, n) => ({
    id: `hist-${n}`,
    timestamp: now - 60000 * (n + 1),
    request: { method: 'GET', url: `{{base}}/items/${n}?page=1`, headers: {}, params: [] },
    response: { body: '', metadata: { status: 200, headers: {}, size_bytes: 11, time_ms: 1 } },
    bodySize: 11,
    duration: 1,
    status: 200,
  }));
  const savedRequests = Array.from({ length: SAVED }, (_, n) => ({
    id: `saved-${n}`,
    name: `Saved ${n}`,
    description: `Saved request number ${n}`,
    isFavorite: n % 7 === 0,
    lastUsed: now - n * 1000,
    createdAt: now - n * 1000,
    tags: [`tag${n % 5}`],
    request: requestRecord(`saved-req-${n}`, 'GET', `{{base}}/saved/${n}`),
  }));
  return {
    ui: JSON.stringify(uiRecord()),
    collection: JSON.stringify({ collections: [teamCollection(0), teamCollection(1)], activeCollectionId: 'col-0', activeItemId: null, favorites: [] }),
    environment: JSON.stringify({ environments: [{ id: 'env-short', name: 'Short', variables: { base } }], activeEnvironmentId: 'env-short' }),
    history: JSON.stringify({ entries, maxEntries: 50 }),
    favorites: JSON.stringify({ savedRequests, favorites: [] }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
}

/** Each question asked before a deletion, opened and cancelled in a large page. */
async function confirmRun() {
  const app = await startApp({});
  try {
    await app.driver.manage().setTimeouts({ script: 180000 });
    await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 15000);
    await waitFor(async () => (await app.invoke('get_stored_data', { key: 'persist:root' })).value, 10000, 'the first stored record');
    await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(confirmRecord()) });
    await app.driver.navigate().refresh();
    await app.driver.wait(until.elementLocated(By.css('[data-item-id="folder-0-0"]')), 60000);
    const out = [];
    const step = stepper(app, out);
    const asked = (title) => [...document.querySelectorAll('.ant-modal-confirm')].some((m) => m.offsetParent && m.querySelector('.ant-modal-confirm-title')?.textContent === title);
    const cancelled = () => ![...document.querySelectorAll('.ant-modal-confirm')].some((m) => m.offsetParent);
    const cancel = () => app.run(() => [...document.querySelectorAll('.ant-modal-confirm-btns button')].find((b) => b.offsetParent && b.textContent.trim() === 'Cancel').click());
    const menuChoice = async (menuButton, choice) => {
      await app.run(menuButton);
      await waitInPage(app, (c) => [...document.querySelectorAll('.ant-dropdown-menu-item')].some((m) => m.textContent.trim() === c && m.offsetParent), 'the menu', 30000, choice);
      await app.run((c) => [...document.querySelectorAll('.ant-dropdown-menu-item')].find((m) => m.textContent.trim() === c && m.offsetParent).click(), choice);
    };
    const question = async (name, open, title) => {
      await step(`${name} asked`, open, asked, title);
      await step(`${name} cancelled`, cancel, cancelled);
    };

    await question('tree: delete folder', () => menuChoice(() => document.querySelector('[data-item-id="folder-0-0"] [aria-label="Item menu"]').click(), 'Delete'), 'Delete folder');
    await question('tree: delete collection', () => menuChoice(() => document.querySelector('[data-collection-id="col-0"] [aria-label="Collection menu"]').click(), 'Delete Collection'), 'Delete Collection');

    await click(app, '.sidebar-navigation button[aria-label="History"]');
    await waitInPage(app, () => document.querySelectorAll('.history-panel .history-entry').length >= 50, 'the history', 30000);
    await question('history: clear', () => clickText(app, '.history-panel button', 'Clear'), 'Clear Request History');
    await click(app, '.history-panel button[aria-label="Bulk select"]');
    await click(app, '.history-panel .history-entry');
    await waitInPage(app, () => [...document.querySelectorAll('.history-panel button')].some((b) => b.textContent.trim() === 'Delete Selected'), 'the bulk bar', 30000);
    await question('history: delete selected', () => clickText(app, '.history-panel button', 'Delete Selected'), 'Delete 1 Selected Entries');

    await step(
      'saved requests shown',
      () => app.run(() => [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.trim() === 'Favorites' && !t.closest('.history-panel')).click()),
      // The list draws the cards in view; each card's place says how many there are.
      (n) => document.querySelector('.favorites-panel .saved-request-card') !== null && document.querySelector('.favorites-panel [role="listitem"]')?.getAttribute('aria-setsize') === String(n),
      SAVED,
    );
    await step(
      'saved requests scrolled to end',
      () => app.run(() => {
        const box = document.querySelector('.favorites-panel .saved-requests-scroll');
        box.scrollTop = box.scrollHeight;
      }),
      (n) => document.querySelector(`.favorites-panel [role="listitem"][aria-posinset="${n}"] .saved-request-card`) !== null,
      SAVED,
    );
    await step(
      'saved requests scrolled to top',
      () => app.run(() => {
        document.querySelector('.favorites-panel .saved-requests-scroll').scrollTop = 0;
      }),
      () => document.querySelector('.favorites-panel [role="listitem"][aria-posinset="1"] .saved-request-card') !== null,
    );
    await question('saved request: delete', () => click(app, '.saved-request-card button[aria-label="Delete request"]'), 'Delete Request');
    return out;
  } finally {
    await app.stop();
    removeDirs(app.dirs);
  }
}

const only = process.env.LT_ONLY ?? '';
for (let i = 0; i < runs; i++) {
  const load = os.loadavg()[0].toFixed(1);
  if (only !== 'confirm') await oneRun();
  if (only !== 'long' && only !== 'descriptions') {
    console.log(`  questions before a deletion, in a large page (${SAVED} saved requests):`);
    await confirmRun();
  }
  console.log(`run ${i + 1} (${process.env.KVX_APP ?? 'build'}), load ${load} → ${os.loadavg()[0].toFixed(1)}`);
}
server.close();
