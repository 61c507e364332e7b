#!/usr/bin/env node
// Response viewer figures in the real app, against a local server, for both drawing modes in one
// run, side by side: composited (the web view's default) and not composited (hardware-acceleration
// policy "never"). Typing in the URL bar at a human pace and in a burst, with no response and with
// a 20 MB body on Raw; a menu opening; a 20 MB JSON body (compact and indented) opening on Raw;
// "Copy Response" of it; a 1 MB JSON body opening in the tree on Pretty; a body nested 10,000
// levels deep.
// Not a test: it only reports. A send is timed in the page from the click on Send to the first
// frame that shows the result, so it includes the transfer (the meta bar's time is the transfer
// alone); a menu from the press on its trigger to the frame in which its opening animation has
// ended. Keys are typed as a keyboard does (X key events through XTEST, as xdotool types: 150 ms
// apart, and a burst 12 ms apart, xdotool's own pace), each timed from the moment its press was
// sent to the first frame after its input event (wall clock on both sides). Setting the field's
// value from a script is timed too, for comparison only: on a focused field the web view then
// repaints the whole window, which real keys do not.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/response-bench.mjs [runs]   (default 3 runs)
//   KVX_BENCH_MODES=on or off measures one mode only.
//   KVX_BENCH_ONLY=tree measures the 1 MB tree alone (each run after the 20 MB indented body on Raw,
//   as in the full run), for comparing builds in turn.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By, until } = require('selenium-webdriver');
const { freshDirs, removeDirs, startApp } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { uiRecord } = await import(path.join(here, '..', 'e2e', 'lib', 'page.mjs'));

// The key sender, built once (needs a C compiler, Xlib and the XTEST library).
const keysDir = mkdtempSync(path.join(os.tmpdir(), 'kvx-bench-keys-'));
const xkeys = path.join(keysDir, 'xkeys');
execFileSync('cc', ['-O2', '-o', xkeys, path.join(here, 'xkeys.c'), '-lX11', '-lXtst'], { stdio: 'inherit' });
process.on('exit', () => rmSync(keysDir, { recursive: true, force: true }));

const RUNS = Number(process.argv[2] || 3);
const ONLY_TREE = process.env.KVX_BENCH_ONLY === 'tree';
const MB = 1024 * 1024;

function items(targetChars, indent) {
  const list = [];
  let size = 2;
  for (let i = 0; size < targetChars; i++) {
    const item = { id: i, name: `item ${i}`, price: 12.34 + i, active: i % 2 === 0, tags: ['alpha', 'beta'], note: 'lorem ipsum dolor sit amet' };
    const text = JSON.stringify(item, null, indent ? 2 : 0);
    size += text.length + 1 + (indent ? 4 : 0);
    list.push(item);
  }
  return JSON.stringify(list, null, indent ? 2 : 0);
}

function fitTo(text, maxChars) {
  // Drop whole items from the end until the body fits, keeping it valid JSON.
  let list = JSON.parse(text);
  let out = text;
  while (out.length > maxChars) {
    list = list.slice(0, Math.floor(list.length * 0.98));
    out = JSON.stringify(list);
  }
  return out;
}

const bodies = {
  '/big-compact': items(20 * MB, false),
  '/big-indented': items(20 * MB, true),
  '/one-mb': fitTo(items(MB, false), 999_000),
  '/deep': '['.repeat(10_000) + '{"leaf":12345678901234567890}' + ']'.repeat(10_000),
};

// Encoded once: turning 20 MB of text into bytes at each request would count in the transfer.
const encoded = Object.fromEntries(Object.entries(bodies).map(([route, text]) => [route, Buffer.from(text, 'utf8')]));
const server = http.createServer((req, res) => {
  const buf = encoded[req.url];
  if (buf === undefined) {
    res.writeHead(404);
    return res.end();
  }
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
const keys = (f) => `${f.median.toFixed(1)} / ${f.worst.toFixed(1)} ms`;



const rawShown = () => {
  const tab = document.querySelector('.response-tabs .ant-tabs-tab-active')?.textContent;
  const lines = document.querySelector('.response-viewer .monaco-editor:not([data-old]) .view-lines');
  return tab === 'Raw' && !!lines && lines.textContent.replace(/\u00a0/g, ' ').includes('"id"');
};
const treeShown = () => {
  const tree = document.querySelector('.response-viewer [data-testid="json-tree"]:not([data-old])');
  return !!tree && !!tree.querySelector('.jv-s');
};

/** Every figure of one drawing mode; `composited` false draws with the acceleration policy "never". */
async function measureMode(composited) {
  const dirs = freshDirs();
  const app = await startApp({ dirs, env: { KORVANEX_TEST_ACCELERATION: composited ? 'always' : 'never' } });
  const figures = { notes: [] };
  const note = (line) => {
    figures.notes.push(line);
    console.error(`[${composited ? 'composited' : 'not composited'}] ${line}`);
  };
  try {
    const waitInPage = async (fn, what, ms = 20000, ...args) => {
      const deadline = Date.now() + ms;
      for (;;) {
        const v = await app.run(fn, ...args);
        if (v) return v;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    };

    // Loopback hosts typed directly are refused: reach the server through an environment variable.
    await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 15000);
    await waitInPage(async () => !!(await window.__shell.invoke('get_stored_data', { key: 'persist:root' })), 'the first stored record');
    const env = { id: 'env-bench', name: 'Bench', variables: { base } };
    // A whole UI record: one without the sidebar's width drew the workspace under the sidebar.
    const ui = uiRecord();
    await app.invoke('set_stored_data', {
      key: 'persist:root',
      value: JSON.stringify({
        environment: JSON.stringify({ environments: [env], activeEnvironmentId: env.id }),
        ui: JSON.stringify(ui),
        _persist: JSON.stringify({ version: -1, rehydrated: true }),
      }),
    });
    await app.driver.navigate().refresh();
    await app.driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Bench']")), 15000);
    // The page has settled when frames come at the display's pace again.
    await app.run(async () => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      for (let i = 0; i < 300; i++) {
        const t0 = performance.now();
        await frame();
        await frame();
        if (performance.now() - t0 < 50) return;
      }
    });

    /** Types the URL, clicks Send in the page and waits, frame by frame, until `done` holds. */
    const timedSend = async (route, done) => {
      const field = await app.driver.findElement(By.css('.request-panel input[aria-label="URL"]'));
      await app.run(() => {
        const el = document.querySelector('.request-panel input[aria-label="URL"]');
        el.focus();
        el.select();
      });
      await field.sendKeys(`{{base}}${route}`);
      const r = await app.run(
        async (doneSource) => {
          const done = new Function(`return (${doneSource})();`);
          const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Send');
          const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
          const metaBefore = document.querySelector('.response-meta')?.textContent ?? '';
          // Mark the current views, so that only the new response's views count.
          document
            .querySelectorAll('.response-viewer [data-testid="json-tree"], .response-viewer .monaco-editor')
            .forEach((e) => e.setAttribute('data-old', '1'));
          const t0 = performance.now();
          button.click();
          for (;;) {
            await frame();
            if (document.querySelector('.response-meta')?.textContent !== metaBefore && done()) break;
            if (performance.now() - t0 > 60000) return { error: 'timed out' };
          }
          const shown = performance.now() - t0;
          // The frame that shows the result is laid out and painted after its callbacks: the next
          // frame's callbacks come once that is done.
          await frame();
          const painted = performance.now() - t0;
          const transfer = Number.parseFloat([...document.querySelectorAll('.response-meta .ant-tag')][1]?.textContent ?? 'NaN');
          return { shown, painted, transfer };
        },
        done.toString(),
      );
      if (r.error) throw new Error(`${route}: ${r.error}`);
      return r;
    };

    // Keys typed into the URL field as a keyboard does, `gapMs` apart; each timed from the moment
    // its press was sent to the first frame after its input event.
    const typing = async (gapMs, count) => {
      await app.run(() => {
        const el = document.querySelector('.request-panel input[aria-label="URL"]');
        el.focus();
        el.setSelectionRange(el.value.length, el.value.length);
        const frames = [];
        const onInput = () => requestAnimationFrame(() => frames.push(Date.now()));
        el.addEventListener('input', onInput);
        window.__kvxBenchKeys = { frames, stop: () => el.removeEventListener('input', onInput) };
      });
      const text = Array.from({ length: count }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');
      const sent = execFileSync(xkeys, ['Korvanex', text, String(gapMs)], { encoding: 'utf8' }).trim().split('\n').map(Number);
      const frames = await waitInPage(
        (n) => {
          const keys = window.__kvxBenchKeys;
          if (keys.frames.length < n) return null;
          keys.stop();
          return keys.frames;
        },
        `frames of ${count} typed keys`,
        30000,
        count,
      );
      if (frames.length !== count) throw new Error(`${count} keys typed, ${frames.length} input events`);
      return frames.map((frame, i) => frame - sent[i]);
    };

    // For comparison: the field's value set from a script and an input event, timed to the next
    // frame, back to back (each waits for the frame of the one before).
    const typingByScript = (gapMs, count) =>
      app.run(
        async (gap, n) => {
          const el = document.querySelector('.request-panel input[aria-label="URL"]');
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
          el.focus();
          const times = [];
          let text = el.value;
          for (let i = 0; i < n; i++) {
            if (gap) await new Promise((r) => setTimeout(r, gap));
            text += String.fromCharCode(97 + (i % 26));
            const t0 = performance.now();
            setter.call(el, text);
            el.dispatchEvent(new Event('input', { bubbles: true }));
            await frame();
            times.push(performance.now() - t0);
          }
          return times;
        },
        gapMs,
        count,
      );
    const keyFigure = (times) => ({ median: median(times), worst: Math.max(...times) });

    // The method menu: pressed open, timed to the frame where its opening animation is over, then
    // closed again (and that wait is not counted).
    const menuOpening = (count) =>
      app.run(async (n) => {
        const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
        const selector = document.querySelector('.url-bar .ant-select-selector');
        const dropdown = () => document.querySelector('.ant-select-dropdown');
        const moving = (el) => /-(enter|appear|leave)/.test(el.className);
        const times = [];
        for (let i = 0; i < n; i++) {
          const t0 = performance.now();
          selector.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
          for (;;) {
            await frame();
            const d = dropdown();
            if (d && !d.classList.contains('ant-select-dropdown-hidden') && !moving(d)) break;
            if (performance.now() - t0 > 10000) return { error: 'the menu did not open' };
          }
          times.push(performance.now() - t0);
          selector.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
          const t1 = performance.now();
          for (;;) {
            await frame();
            const d = dropdown();
            if (!d || d.classList.contains('ant-select-dropdown-hidden')) break;
            if (performance.now() - t1 > 10000) return { error: 'the menu did not close' };
          }
        }
        return { times };
      }, count);
    const menuFigure = async () => {
      const r = await menuOpening(5);
      if (r.error) throw new Error(r.error);
      return { median: median(r.times), worst: Math.max(...r.times) };
    };

    if (ONLY_TREE) {
      figures.tree1 = await treeRuns();
      return figures;
    }
    await app.run(() => {
      const el = document.querySelector('.request-panel input[aria-label="URL"]');
      el.focus();
      el.select();
    });
    await (await app.driver.findElement(By.css('.request-panel input[aria-label="URL"]'))).sendKeys('{{base}}/typed');
    figures.typingPaced = keyFigure(await typing(150, 30));
    figures.typingBurst = keyFigure(await typing(12, 40));
    {
      const byScript = keyFigure(await typingByScript(0, 40));
      note(`value set by script, back to back (not how keys arrive), median / worst: ${keys(byScript)}`);
    }
    figures.menu = await menuFigure();

    async function treeRuns() {
      return sendRuns('/one-mb', treeShown, RUNS, () => timedSend('/big-indented', rawShown));
    }
    async function sendRuns(route, done, runs, before) {
      const list = [];
      for (let i = 0; i < runs; i++) {
        if (before) await before();
        list.push(await timedSend(route, done));
      }
      return {
        shown: median(list.map((r) => r.shown)),
        painted: median(list.map((r) => r.painted)),
        transfer: median(list.map((r) => r.transfer)),
        runs: list.map((r) => `${fmt(r.shown)} (${fmt(r.transfer)} transfer)`).join(', '),
      };
    }
    // A small response between runs, so that each run starts from a fresh viewer state.
    const clearViewer = () => timedSend('/one-mb', treeShown);
    // The first compact run also loads the code editor.
    figures.raw20 = await sendRuns('/big-compact', rawShown, RUNS, clearViewer);
    figures.raw20indented = await sendRuns('/big-indented', rawShown, RUNS, clearViewer);

    await timedSend('/big-compact', rawShown);
    figures.typingPacedBig = keyFigure(await typing(150, 30));
    figures.typingBurstBig = keyFigure(await typing(12, 40));
    figures.menuBig = await menuFigure();
    {
      const t0 = Date.now();
      const field = await app.driver.findElement(By.css('.request-panel input[aria-label="URL"]'));
      await field.sendKeys('/typed-through-webdriver');
      note(`24 keys through WebDriver with 20 MB shown in ${Date.now() - t0} ms (includes the driver's round trips)`);
    }
    // Copy Response: the whole body, checked by reading the clipboard back.
    const copied = await app.run(async (expected) => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Copy Response');
      const t0 = performance.now();
      button.click();
      for (;;) {
        await new Promise((r) => setTimeout(r, 10));
        const toast = document.querySelector('.ant-message')?.textContent ?? '';
        if (toast.includes('copied') || toast.includes('Failed')) {
          const ms = performance.now() - t0;
          let back = -1;
          try {
            back = (await navigator.clipboard.readText()).length;
          } catch (e) {
            back = String(e);
          }
          return { ms, toast, back, expected };
        }
        if (performance.now() - t0 > 30000) return { ms: -1, toast: 'none' };
      }
    }, bodies['/big-compact'].length);
    note(`Copy Response of 20 MB: "${copied.toast.trim()}" after ${fmt(copied.ms)}; clipboard read back ${copied.back} characters (body ${copied.expected})`);

    figures.tree1 = await treeRuns();

    {
      const r = await timedSend('/deep', () => {
        const tree = document.querySelector('.response-viewer [data-testid="json-tree"]:not([data-old])');
        return !!tree && tree.textContent.startsWith('[');
      });
      // The innermost value sits on line 10,001: bring its block into view and let it fill.
      const leaf = await app.run(async () => {
        // The blocks after the first are put in place from the tree's second frame on.
        for (let i = 0; i < 60 && document.querySelector('[data-testid="json-tree"] .jv-rest'); i++) {
          await new Promise((res) => requestAnimationFrame(() => res()));
        }
        const blocks = document.querySelectorAll('[data-testid="json-tree"] .jv-block');
        blocks[Math.floor(10_000 / 256)].scrollIntoView();
        for (let i = 0; i < 60; i++) {
          await new Promise((res) => requestAnimationFrame(() => res()));
          if (document.querySelector('[data-testid="json-tree"]').textContent.includes('12345678901234567890')) return true;
        }
        return false;
      });
      note(`Depth 10,000 JSON: tree shown ${fmt(r.shown)} from Send (${fmt(r.transfer)} transfer); innermost number shown as written after scrolling to it: ${leaf}`);
    }
  } finally {
    await app.stop();
    removeDirs(dirs);
  }
  return figures;
}

const modes = (process.env.KVX_BENCH_MODES || 'on,off').split(',').map((m) => m.trim());
const measured = [];
for (const mode of modes) measured.push([mode === 'on' ? 'composited' : 'not composited', await measureMode(mode === 'on')]);

const sent = (f) => `${fmt(f.shown)} (transfer ${fmt(f.transfer)})`;
const rows = [
  ['typing 150 ms apart, median / worst', (f) => keys(f.typingPaced)],
  ['typing 150 ms apart, 20 MB on Raw', (f) => keys(f.typingPacedBig)],
  ['typing burst (12 ms apart), median / worst', (f) => keys(f.typingBurst)],
  ['typing burst, 20 MB on Raw', (f) => keys(f.typingBurstBig)],
  ['20 MB compact JSON on Raw, from Send', (f) => sent(f.raw20)],
  ['20 MB indented JSON on Raw, from Send', (f) => sent(f.raw20indented)],
  ['1 MB JSON tree on Pretty, from Send', (f) => sent(f.tree1)],
  ['1 MB JSON tree, to the frame after it (drawn)', (f) => fmt(f.tree1.painted)],
  ['menu press to fully shown, median / worst', (f) => keys(f.menu)],
  ['menu, 20 MB on Raw', (f) => keys(f.menuBig)],
];
const shownRows = ONLY_TREE ? rows.filter(([label]) => label.startsWith('1 MB')) : rows;
const width = Math.max(...shownRows.map(([label]) => label.length));
console.log(`\n--- response viewer figures, ${RUNS} runs per send figure (medians) ---`);
console.log(`${'measure'.padEnd(width)}  ${measured.map(([name]) => name.padEnd(32)).join('  ')}`);
for (const [label, pick] of shownRows) console.log(`${label.padEnd(width)}  ${measured.map(([, f]) => pick(f).padEnd(32)).join('  ')}`);
for (const [name, f] of measured) {
  console.log(`${name}:`);
  console.log(ONLY_TREE ? `  runs, 1 MB tree: ${f.tree1.runs}` : `  runs, 20 MB compact: ${f.raw20.runs}; 1 MB tree: ${f.tree1.runs}`);
  for (const line of f.notes) console.log(`  ${line}`);
}
const load = os.loadavg();
console.log(`machine: ${os.cpus().length} CPUs, load average ${load.map((x) => x.toFixed(1)).join(' / ')} (1/5/15 min) at the end`);
server.close();
