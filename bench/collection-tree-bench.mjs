#!/usr/bin/env node
// The sidebar's collection tree on large data, in the real app: a collection of 1,234 requests in
// 46 folders (all expanded) and a folder of 3,000 requests. The tree draws only the rows in view
// (an older build draws them all): folders are opened and rows counted as a user sees them. Prints,
// in milliseconds:
//  - filter keystroke to the next frame, and to the frame that shows the filtered tree;
//  - expanding the folder of 3,000 items to the next painted frame;
//  - the secret scan and JSON export of the 1,234-request collection, from choosing the menu entry to
//    the success toast, with the longest main-thread task seen meanwhile.
// Targets: 50, 300 and 500 ms (no task over 200 ms). Not a test: it only reports.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/collection-tree-bench.mjs [rounds]

import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const lib = path.join(here, '..', 'e2e', 'lib');
const { removeDirs, startApp, waitFor } = await import(path.join(lib, 'index.mjs'));
const { chooseMenu, openCollectionMenu, seedCollections, storedRequest, waitForToast } = await import(path.join(lib, 'collections.mjs'));
const { By } = await import(path.join(here, '..', 'e2e', 'node_modules', 'selenium-webdriver', 'index.js'));

const ROUNDS = Number(process.argv[2] || 5);
const METHODS = ['GET', 'POST', 'PUT', 'DELETE', 'PATCH'];
const RESOURCES = ['users', 'orders', 'repos', 'issues', 'pulls', 'teams', 'gists', 'checks', 'actions', 'packages'];

// 1,234 requests spread over 46 folders, each with headers, a query and a token placeholder.
function bigCollection() {
  const folders = [];
  let n = 0;
  for (let f = 0; f < 46; f++) {
    const count = f < 1234 % 46 ? Math.ceil(1234 / 46) : Math.floor(1234 / 46);
    const resource = RESOURCES[f % RESOURCES.length];
    const items = [];
    for (let i = 0; i < count; i++, n++) {
      items.push({
        id: `r${n}`,
        name: `${METHODS[n % 5] === 'GET' ? 'Get' : 'Change'} ${resource} item ${n}`,
        request: storedRequest(`q${n}`, {
          method: METHODS[n % 5],
          url: `{{base}}/${resource}/${f}/items/${n}?page=1&per_page=30`,
          headers: [
            { key: 'Accept', value: 'application/json', enabled: true },
            { key: 'Authorization', value: '{{token}}', enabled: true },
          ],
          params: [
            { key: 'page', value: '1', enabled: true },
            { key: 'per_page', value: '30', enabled: true },
          ],
          body: { json: JSON.stringify({ name: `item ${n}`, tags: ['a', 'b'], nested: { value: n } }), formData: [], urlencoded: [], raw: '', binaryPath: '' },
        }),
      });
    }
    folders.push({ id: `f${f}`, name: `${resource} ${f}`, description: `Operations on ${resource}`, items });
  }
  return { id: 'big', name: 'Big API', items: folders };
}

function bigFolder() {
  const items = Array.from({ length: 3000 }, (_, i) => ({ id: `b${i}`, name: `Request ${i}`, request: storedRequest(`bq${i}`, { method: METHODS[i % 5], url: `https://api.test/x/${i}` }) }));
  return { id: 'wide', name: 'Wide', items: [{ id: 'wide-folder', name: 'Three thousand', description: '', items }] };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => `median ${median(xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}`;

const downloads = mkdtempSync(path.join(os.tmpdir(), 'kvx-tree-bench-'));
const app = await startApp({ env: { KORVANEX_TEST_DOWNLOAD_DIR: downloads } });
try {
  await seedCollections(app, [bigCollection(), bigFolder()], { activeCollectionId: 'big', baseUrl: 'http://127.0.0.1:9', variables: { token: 'Bearer t' } });
  // Every folder of the big collection open, as after a user browsed it: the closed folders in
  // view, then a screen further down.
  await waitFor(() => app.run(() => !!document.querySelector('[data-item-id="f0"]')), 30000, 'the folders');
  await app.driver.manage().setTimeouts({ script: 600000 });
  await app.run(async () => {
    const tree = document.querySelector('.collection-tree');
    const scroller = tree.querySelector('.rc-virtual-list-holder') ?? tree;
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    for (let guard = 0; guard < 100000; guard++) {
      const closed = [...tree.querySelectorAll('.collection-item.folder [aria-label="Expand folder"]')];
      if (closed.length) {
        for (const c of closed) c.click();
        await frame();
        continue;
      }
      const before = scroller.scrollTop;
      scroller.scrollTop = before + scroller.clientHeight * 0.8;
      await frame();
      await frame();
      if (scroller.scrollTop === before) break;
    }
    scroller.scrollTop = 0;
    await frame();
  });

  // Filter: each keystroke timed in the page from its keydown.
  await app.run(() => {
    const input = document.querySelector('input[aria-label="Filter"]');
    window.__bench = { frames: [], shown: [] };
    const tree = () => document.querySelector('.sidebar-panel');
    input.addEventListener('keydown', () => {
      const t0 = performance.now();
      // What the panel shows: how many rows are drawn, and the first and last of them (a tree that
      // draws only the rows in view keeps drawing a screenful).
      const rows = () => {
        const all = tree().querySelectorAll('.collection-item, .collection');
        return `${all.length}:${all[0]?.textContent}:${all[all.length - 1]?.textContent}`;
      };
      const before = rows();
      requestAnimationFrame(() => window.__bench.frames.push(performance.now() - t0));
      // The filtered tree follows a render late: wait for the panel to change, then its frame.
      const watch = new MutationObserver(() => {
        if (rows() === before) return;
        watch.disconnect();
        requestAnimationFrame(() => window.__bench.shown.push(performance.now() - t0));
      });
      watch.observe(tree(), { childList: true, subtree: true, characterData: true });
      setTimeout(() => watch.disconnect(), 3000);
    });
  });
  const filter = await app.driver.findElement(By.css('input[aria-label="Filter"]'));
  for (let r = 0; r < ROUNDS; r++) {
    for (const ch of 'item 12') {
      await filter.sendKeys(ch);
      await new Promise((res) => setTimeout(res, 150));
    }
    await app.run(() => {
      const input = document.querySelector('input[aria-label="Filter"]');
      input.focus();
      input.select();
    });
    await filter.sendKeys('\uE003'); // Backspace clears the selection
    await new Promise((res) => setTimeout(res, 500));
  }
  const { frames, shown } = await app.run(() => window.__bench);
  const left = await app.run(() => document.querySelector('input[aria-label="Filter"]').value);
  if (left) throw new Error(`the filter still holds "${left}"`);
  await waitFor(() => app.run(() => !!document.querySelector('[data-item-id="f0"]') && document.querySelectorAll('.collection-item.request').length > 0), 30000, 'the whole tree again');
  await new Promise((res) => setTimeout(res, 3500)); // the keystroke watchers are gone

  // Expanding the folder of 3,000 items (collapsed again between rounds), with the big collection
  // closed so that the other one is in view.
  await app.run(() => document.querySelector('[data-collection-id="big"] .collection-header [aria-label="Collapse collection"]')?.click());
  await waitFor(() => app.run(() => !!document.querySelector('[data-collection-id="wide"]')), 10000, 'the second collection in view');
  const expand = [];
  const expandSync = [];
  const expandAll = [];
  const expandLongest = [];
  for (let r = 0; r < ROUNDS; r++) {
    await app.run(() => {
      const header = document.querySelector('[data-collection-id="wide"] .collection-header span[role="button"]');
      if (header.getAttribute('aria-label') === 'Expand collection') header.click();
    });
    await waitFor(() => app.run(() => !!document.querySelector('[data-item-id="wide-folder"]')), 10000, 'the wide folder');
    const got = await app.run(
      () =>
        new Promise((resolve) => {
          const rows = () => document.querySelectorAll('.collection-tree .collection-item.request').length;
          let seen = -1;
          let still = 0;
          let lastRows = 0;
          const beat = { max: 0, last: performance.now(), on: true };
          const ch = new MessageChannel();
          ch.port1.onmessage = () => {
            const now = performance.now();
            beat.max = Math.max(beat.max, now - beat.last);
            beat.last = now;
            if (beat.on) ch.port2.postMessage(0);
          };
          const t0 = performance.now();
          document.querySelector('[data-item-id="wide-folder"] [aria-label="Expand folder"]').click();
          window.__expandSync = performance.now() - t0;
          ch.port2.postMessage(0);
          let first = 0;
          const poll = () => {
            if (!first && rows() > 0) first = performance.now() - t0;
            const n = rows();
            still = n === seen ? still + 1 : 0;
            if (n !== seen) lastRows = performance.now() - t0;
            seen = n;
            // Every row drawn, or (drawn only while in view) no more rows coming for 30 frames.
            if (n === 3000 || (n > 0 && still >= 30)) {
              // Painted: the frame after the last rows arrived.
              requestAnimationFrame(() =>
                setTimeout(() => {
                  beat.on = false;
                  resolve({ first, all: n === 3000 ? performance.now() - t0 : lastRows, longest: beat.max });
                }, 0),
              );
              return;
            }
            requestAnimationFrame(() => setTimeout(poll, 0));
          };
          requestAnimationFrame(() => setTimeout(poll, 0));
        }),
    );
    expand.push(got.first);
    expandAll.push(got.all);
    expandLongest.push(got.longest);
    expandSync.push(await app.run(() => window.__expandSync));
    await app.run(() => document.querySelector('[data-item-id="wide-folder"] [aria-label="Collapse folder"]').click());
  }

  // Export: scan and JSON file of the big collection; a heartbeat finds the longest task.
  const exportMs = [];
  const longest = [];
  for (let r = 0; r < ROUNDS; r++) {
    await openCollectionMenu(app, 'Big API');
    await app.run(() => {
      window.__beat = { max: 0, last: performance.now(), on: true };
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        const now = performance.now();
        window.__beat.max = Math.max(window.__beat.max, now - window.__beat.last);
        window.__beat.last = now;
        if (window.__beat.on) ch.port2.postMessage(0);
      };
      ch.port2.postMessage(0);
      window.__exportStart = performance.now();
      const toast = new MutationObserver(() => {
        const t = [...document.querySelectorAll('.ant-message-notice')].find((n) => n.textContent.includes('exported as Korvanex JSON'));
        if (!t) return;
        toast.disconnect();
        window.__exportMs = performance.now() - window.__exportStart;
        window.__beat.on = false;
      });
      toast.observe(document.body, { childList: true, subtree: true });
    });
    await chooseMenu(app, 'Export', 'Export as Korvanex JSON');
    await waitForToast(app, 'Collection "Big API" exported as Korvanex JSON', 30000);
    const { ms, beat } = await waitFor(() => app.run(() => (window.__exportMs ? { ms: window.__exportMs, beat: window.__beat.max } : null)), 5000, 'the export timing');
    exportMs.push(ms);
    longest.push(beat);
    await app.run(() => {
      window.__exportMs = 0;
    });
    await new Promise((res) => setTimeout(res, 300));
  }

  console.log(`collection tree, ${ROUNDS} rounds, milliseconds`);
  console.log(`filter keystroke to next frame (1,234 open requests): ${fmt(frames)}   target 50`);
  console.log(`filter keystroke to the filtered tree on screen:     ${fmt(shown)}`);
  console.log(`expanding a folder of 3,000 items, first rows painted: ${fmt(expand)}   target 300`);
  console.log(`  of which the click's own render (React):            ${fmt(expandSync)}`);
  console.log(`  all rows painted (3,000, or those in view):         ${fmt(expandAll)}`);
  console.log(`  longest main-thread task while they are drawn:      ${fmt(expandLongest)}`);
  console.log(`secret scan + JSON export (1,234 requests) to toast: ${fmt(exportMs)}   target 500`);
  console.log(`longest main-thread task during the export:          ${fmt(longest)}   target under 200`);
} finally {
  await app.stop();
  removeDirs(app.dirs);
  rmSync(downloads, { recursive: true, force: true });
}
