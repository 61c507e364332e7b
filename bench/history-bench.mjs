#!/usr/bin/env node
// History and comparison figures in the real app, against a local server. Not a test: it only
// reports.
//   1. With fifty history entries each holding a 1 MB request body (50 MB of stored history) and the
//      history page open: how long an interface-settings change (the sidebar's collapse, kept in
//      the same stored slice as the theme) and a collection change (a request saved into a
//      collection through the save dialog) take to reach the stored file on disk (timed from this
//      process, so a WebDriver round trip is included), and the time from a keystroke in the URL
//      bar to the next frame.
//   2. Two 500 kB JSON responses that differ in a few values: from opening the comparison to its
//      summary, and from choosing the Raw tab to the diff shown.
//   3. Two 20 MB JSON responses: the longest the page's thread is blocked (the longest gap of a
//      16 ms timer) while the comparison opens and its Summary, JSON, Raw and Headers tabs are
//      shown one after the other.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/history-bench.mjs [runs]   (default 3 runs)

import { readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By, until } = require('selenium-webdriver');
const { freshDirs, removeDirs, startApp } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { readStoredRecord } = await import(path.join(here, '..', 'e2e', 'lib', 'stored-record.mjs'));

const RUNS = Number(process.argv[2] || 3);
const MB = 1024 * 1024;

function document_(targetChars, seed) {
  const items = [];
  let size = 0;
  for (let i = 0; size < targetChars; i++) {
    const item = { id: i, name: `item ${i}`, price: 12.34 + i, value: i % 97 === 0 ? i + seed : i, tags: ['alpha', 'beta'], note: 'lorem ipsum dolor sit amet' };
    size += JSON.stringify(item).length + 1;
    items.push(item);
  }
  return JSON.stringify({ items });
}

const bodies = {
  // Just under the 500,000 characters above which bodies are compared as plain text, so that the
  // JSON path (lossless parse, re-indenting) is the one measured.
  '/half-a': document_(499_000, 0),
  '/half-b': document_(499_000, 1),
  '/big-a': document_(20 * MB, 0),
  '/big-b': document_(20 * MB, 1),
};

const server = http.createServer((req, res) => {
  const body = bodies[req.url];
  if (body === undefined) {
    res.writeHead(200, { 'content-type': 'application/json' });
    return res.end('{"ok":true}');
  }
  const buf = Buffer.from(body, 'utf8');
  res.writeHead(200, { 'content-type': 'application/json', 'content-length': buf.length });
  res.end(buf);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (ms) => `${Math.round(ms)} ms`;
const results = [];
const say = (line) => {
  results.push(line);
  console.log(line);
};

let dirs = freshDirs();
let app = await startApp({ dirs });

async function waitInPage(fn, what, ms = 60000, ...args) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await app.run(fn, ...args);
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

try {
  let recordFile = '';
  let seeded = 0;
  /** Stores the environment "Bench" (and with `history` the fifty 1 MB entries) and reloads. */
  async function prepare({ history }) {
    await app.driver.manage().setTimeouts({ script: 180000 });
    await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 15000);
    await waitInPage(async () => !!(await window.__shell.invoke('get_stored_data', { key: 'persist:root' })), 'the first stored record');
    await app.run(
      async (baseUrl, withHistory) => {
        const body = JSON.stringify({ blob: 'x'.repeat(1024 * 1024 - 12) });
        const now = Date.now();
        const entries = withHistory
          ? Array.from({ length: 50 }, (_, i) => ({
              id: `seed-${i}`,
              timestamp: now - (i + 1) * 60000,
              request: { method: 'POST', url: `{{base}}/seed/${i}`, headers: { 'Content-Type': 'application/json' }, params: [], body },
              response: { body: '', metadata: { status: 200, headers: {}, size_bytes: 11, time_ms: 1 } },
              bodySize: 11,
              duration: 1,
              status: 200,
            }))
          : [];
        const env = { id: 'env-bench', name: 'Bench', variables: { base: baseUrl } };
        const ui = {
          theme: 'light',
          sidebarCollapsed: false,
          activeSidebarPanel: 'history',
          onboarding: { hasSeenWelcome: true, hasSeenTour: true, hasLoadedExamples: true },
          globalRequestSettings: { timeout_ms: 0, followRedirects: false, maxRedirects: 10, autoEncodeUrl: false, validateSsl: true },
        };
        await window.__shell.invoke('set_stored_data', {
          key: 'persist:root',
          value: JSON.stringify({
            environment: JSON.stringify({ environments: [env], activeEnvironmentId: env.id }),
            ui: JSON.stringify(ui),
            history: JSON.stringify({ entries, maxEntries: 50 }),
            collection: JSON.stringify({ collections: [{ id: 'col-1', name: 'Bench', items: [] }], activeCollectionId: 'col-1', activeItemId: null, favorites: [] }),
            _persist: JSON.stringify({ version: -1, rehydrated: true }),
          }),
        });
      },
      base,
      history,
    );
    const storageDir = path.join(dirs.appData, 'storage');
    recordFile = path.join(storageDir, 'persist:root.json');
    seeded = statSync(recordFile).mtimeMs;
    await app.driver.navigate().refresh();
    await app.driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Bench']")), 60000);
    await app.driver.manage().setTimeouts({ script: 180000 });
  }

  await prepare({ history: true });
  await waitInPage(() => document.querySelectorAll('.history-panel .history-entry').length === 50, 'fifty history rows');
  // The page writes the whole record back once after loading it; wait for that write to end.
  for (let t0 = performance.now(); statSync(recordFile).mtimeMs === seeded && performance.now() - t0 < 120000; ) await new Promise((r) => setTimeout(r, 100));

  // The stored record is one file in the application's storage folder, replaced whole by each write.

  /** Runs `action` in the page; ms from just before it until the stored file holds `marker`. */
  async function persistTime(actionSource, marker) {
    const before = statSync(recordFile).mtimeMs;
    const t0 = performance.now();
    await app.run((source) => new Function(source)(), actionSource);
    let seen = before;
    // The marker is written for a record holding each slice as a JSON text; the record is read
    // whole from the files on disk (in parts or as one text) and searched as one JSON text.
    const wanted = marker.replaceAll('\\"', '"');
    for (;;) {
      const { mtimeMs } = statSync(recordFile);
      if (mtimeMs !== seen) {
        seen = mtimeMs;
        const record = await readStoredRecord(async (key) => {
          try {
            return readFileSync(path.join(path.dirname(recordFile), `${key}.json`), 'utf8');
          } catch {
            return null;
          }
        }).catch(() => null);
        const text = record ? JSON.stringify(record) : '';
        if (text.includes(wanted)) return { ms: performance.now() - t0, mb: text.length / MB };
      }
      if (performance.now() - t0 > 60000) return { ms: -1, mb: 0 };
      await new Promise((r) => setTimeout(r, 2));
    }
  }

  // Typing in the URL bar: each keystroke as an input event, timed to the next frame.
  async function typingFigures(label) {
  const typing = await app.run(async () => {
    const el = document.querySelector('.request-panel input[aria-label="URL"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    el.focus();
    const times = [];
    let text = '{{base}}/';
    for (let i = 0; i < 40; i++) {
      text += String.fromCharCode(97 + (i % 26));
      const t0 = performance.now();
      setter.call(el, text);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      times.push(performance.now() - t0);
    }
    return times.sort((a, b) => a - b);
  });
  say(`URL bar typing ${label}: keystroke to next frame median ${typing[20].toFixed(1)} ms, worst ${typing[39].toFixed(1)} ms (40 keys)`);
  }


  /** Waits until the stored file has not changed for `quietMs`. */
  async function settled(quietMs = 3000) {
    let last = statSync(recordFile).mtimeMs;
    let since = performance.now();
    while (performance.now() - since < quietMs) {
      await new Promise((r) => setTimeout(r, 100));
      const now = statSync(recordFile).mtimeMs;
      if (now !== last) {
        last = now;
        since = performance.now();
      }
    }
  }

  await settled();
  await typingFigures('with 50 x 1 MB history, no write running');
  {
    const runs = [];
    for (let i = 0; i < RUNS * 2; i++) {
      const collapsed = i % 2 === 0;
      const r = await persistTime(`document.querySelector('.sidebar-toggle').click();`, `\\"sidebarCollapsed\\":${collapsed}`);
      runs.push(r);
    }
    say(`Interface setting (sidebar collapse, same stored slice as the theme) stored with 50 x 1 MB history: median ${fmt(median(runs.map((r) => r.ms)))} (runs: ${runs.map((r) => fmt(r.ms)).join(', ')}; record ${runs[0].mb.toFixed(1)} MB)`);
  }

  /** Types a URL and sends it; waits until the history page lists one entry more and the response is shown. */
  async function send(route) {
    await app.run(() => {
      const el = document.querySelector('.request-panel input[aria-label="URL"]');
      el.focus();
      el.select();
    });
    await app.driver.findElement(By.css('.request-panel input[aria-label="URL"]')).sendKeys(`{{base}}${route}`);
    const url = `{{base}}${route}`;
    const count = (u) => [...document.querySelectorAll('.history-panel .history-entry .ant-typography')].filter((t) => t.textContent === u).length;
    const rows = await app.run(
      (u, countSource) => {
        const n = new Function(`return (${countSource})`)()(u);
        [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Send').click();
        return n;
      },
      url,
      count.toString(),
    );
    await waitInPage(
      (u, n, countSource) =>
        new Function(`return (${countSource})`)()(u) > n && !document.querySelector('.response-viewer.response-loading') && document.querySelector('.response-meta'),
      'the response',
      120000,
      url,
      rows,
      count.toString(),
    );
  }

  // A collection change: the request saved into the collection "Bench" through the save dialog.
  {
    await send('/small');
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      await app.run(() => [...document.querySelectorAll('.response-viewer button')].find((b) => b.textContent === 'Save').click());
      await waitInPage(() => document.querySelector('.ant-modal input[aria-label="Request Name"]')?.value, 'the save dialog');
      const name = `Saved ${i}`;
      await app.run((n) => {
        const input = document.querySelector('.ant-modal input[aria-label="Request Name"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, n);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }, name);
      await waitInPage((n) => document.querySelector('.ant-modal input[aria-label="Request Name"]')?.value === n, 'the typed name', 5000, name);
      const r = await persistTime(
        `[...document.querySelectorAll('.ant-modal button')].find((b) => b.textContent.trim() === 'Save to Collection').click();`,
        `\\"name\\":\\"${name}\\"`,
      );
      runs.push(r);
      await waitInPage(() => !document.querySelector('.ant-modal input[aria-label="Request Name"]'), 'the dialog to close');
    }
    say(`Collection change (request saved into a collection) stored with 50 x 1 MB history: median ${fmt(median(runs.map((r) => r.ms)))} (runs: ${runs.map((r) => fmt(r.ms)).join(', ')})`);
  }

  // The comparisons run in a fresh app, without the 50 MB of history (whose every stored write
  // takes seconds, see above).
  await app.stop();
  removeDirs(dirs);
  dirs = freshDirs();
  app = await startApp({ dirs });
  await prepare({ history: false });
  await waitInPage(() => document.querySelector('.history-panel'), 'the history page');
  await typingFigures('without history, for comparison');
  await send('/small');

  /** Opens the comparison, chooses the second history entry as baseline; ms to the summary. */
  async function compareWithPrevious(urlPart) {
    return app.run(async (part) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const t0 = performance.now();
      [...document.querySelectorAll('.response-viewer button')].find((b) => b.textContent === 'Compare').click();
      for (;;) {
        await frame();
        if (document.querySelector('.compare-summary')) break;
        if (performance.now() - t0 > 60000) return { error: 'no first summary' };
      }
      // Choose the previous response as baseline.
      document.querySelector('.ant-modal input[aria-label="Baseline"]').closest('.ant-select-selector').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      let option = null;
      for (let i = 0; i < 600 && !option; i++) {
        await frame();
        option = [...document.querySelectorAll('.ant-select-dropdown .ant-select-item-option:not(.ant-select-item-option-disabled)')].find((o) => o.textContent.includes(part));
      }
      if (!option) return { error: `no option ${part}` };
      const t1 = performance.now();
      option.click();
      for (;;) {
        await frame();
        const text = document.querySelector('.compare-summary')?.textContent ?? '';
        if (text.includes('Responses have differences')) break;
        if (performance.now() - t1 > 60000) return { error: 'no summary' };
      }
      return { summary: performance.now() - t1 };
    }, urlPart);
  }

  async function openTab(name, doneSource) {
    return app.run(
      async (tab, source) => {
        const done = new Function(`return (${source})();`);
        const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
        const t0 = performance.now();
        [...document.querySelectorAll('.ant-modal .ant-tabs-tab')].find((t) => t.textContent === tab).click();
        for (;;) {
          await frame();
          if (done()) return performance.now() - t0;
          if (performance.now() - t0 > 60000) return -1;
        }
      },
      name,
      doneSource.toString(),
    );
  }

  async function closeCompare() {
    await app.run(() => document.querySelector('.ant-modal-close').click());
    await waitInPage(() => !document.querySelector('.compare-selectors'), 'the dialog to close');
  }

  const rawShown = () => document.querySelectorAll('.compare-raw table tr').length > 10 || document.querySelector('.raw-too-large');
  {
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      await send('/half-a');
      await send('/half-b');
      const r = await compareWithPrevious('/half-a');
      if (r.error) throw new Error(r.error);
      const raw = await openTab('Raw', rawShown);
      const refused = await app.run(() => Boolean(document.querySelector('.raw-too-large')));
      runs.push({ summary: r.summary, raw: refused ? Number.NaN : raw, refusedAfter: refused ? raw : null });
      await closeCompare();
    }
    say(
      `Two 500 kB JSON bodies (${bodies['/half-a'].length} and ${bodies['/half-b'].length} chars): summary after choosing the baseline median ${fmt(median(runs.map((r) => r.summary)))}, ` +
        `Raw diff shown median ${fmt(median(runs.map((r) => r.raw)))}, together median ${fmt(median(runs.map((r) => r.summary + r.raw)))} ` +
        `(runs: ${runs.map((r) => (r.refusedAfter === null ? `${fmt(r.summary)} + ${fmt(r.raw)}` : `${fmt(r.summary)} + past the budget, "too large" after ${fmt(r.refusedAfter)}`)).join('; ')})`,
    );
  }

  // Two 20 MB bodies. The body cache keeps 10 MiB (and always the newest body), so only the newer
  // one is still cached: it is compared with itself as the current response, and the older one is
  // listed as expired. The probe below records the longest gap of a 16 ms timer meanwhile.
  {
    const worst = [];
    for (let i = 0; i < RUNS; i++) {
      await send('/big-a');
      await send('/big-b');
      // The page's own work after a 20 MB response (the viewer's editor) first: the longest gap over
      // a quiet second before the comparison opens, for reference.
      const before = await app.run(async () => {
        const gaps = { last: performance.now(), max: 0 };
        const probe = setInterval(() => {
          const now = performance.now();
          gaps.max = Math.max(gaps.max, now - gaps.last);
          gaps.last = now;
        }, 16);
        await new Promise((r) => setTimeout(r, 1000));
        clearInterval(probe);
        return gaps.max;
      });
      await app.run(() => {
        window.__gaps = { last: performance.now(), max: 0 };
        window.__probe = setInterval(() => {
          const now = performance.now();
          window.__gaps.max = Math.max(window.__gaps.max, now - window.__gaps.last);
          window.__gaps.last = now;
        }, 16);
      });
      await app.run(async () => {
        [...document.querySelectorAll('.response-viewer button')].find((b) => b.textContent === 'Compare').click();
        for (let i = 0; i < 3000 && !document.querySelector('.compare-summary')?.textContent.includes('Responses'); i++) await new Promise((r) => setTimeout(r, 20));
      });
      const json = await openTab('JSON', () => document.querySelector('.ant-modal .ant-tabs-tabpane-active')?.textContent.includes('too large'));
      const raw = await openTab('Raw', () => document.querySelector('.raw-too-large'));
      const headers = await openTab('Headers', () => document.querySelector('.compare-headers-table'));
      const expired = await app.run(async () => {
        document.querySelector('.ant-modal input[aria-label="Baseline"]').closest('.ant-select-selector').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
        for (let i = 0; i < 200; i++) {
          await new Promise((r) => setTimeout(r, 20));
          const o = [...document.querySelectorAll('.ant-select-dropdown .ant-select-item-option')].find((x) => x.textContent.includes('/big-a'));
          if (o) return o.textContent.includes('Expired');
        }
        return null;
      });
      const gap = await app.run(() => {
        clearInterval(window.__probe);
        return window.__gaps.max;
      });
      worst.push(gap);
      say(`  20 MB run ${i + 1}: JSON tab ${fmt(json)}, Raw tab ${fmt(raw)}, Headers tab ${fmt(headers)}; older 20 MB entry listed as expired: ${expired}; longest block ${fmt(gap)} (idle second before: ${fmt(before)})`);
      await app.run(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
      await closeCompare();
    }
    say(`Two 20 MB JSON bodies: longest block of the page while comparing (summary, JSON, Raw, Headers, baseline list) median ${fmt(median(worst))}, worst ${fmt(Math.max(...worst))}`);
  }
} finally {
  console.log('\nSummary:');
  for (const line of results) console.log(`- ${line}`);
  await app.stop();
  server.close();
  removeDirs(dirs);
}
