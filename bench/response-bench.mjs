#!/usr/bin/env node
// Response viewer figures in the real app, against a local server: a 20 MB JSON body (compact and
// indented) opening on Raw, typing in the URL bar while it is shown, "Copy Response" of it, a
// 1 MB JSON body opening in the tree on Pretty, and a body nested 10,000 levels deep.
// Not a test: it only reports. Times are taken in the page, from the click on Send to the first
// frame that shows the result, so they include the transfer; the meta bar's time is the transfer
// alone.
//
//   KVX_BUILD_DIR=build-h9 xvfb-run -a node bench/response-bench.mjs [runs]   (default 3 runs)

import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By, until } = require('selenium-webdriver');
const { freshDirs, removeDirs, startApp } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));

const RUNS = Number(process.argv[2] || 3);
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

const dirs = freshDirs();
// KVX_BENCH_COMPOSITING=off draws as the program users run (and the tests) do, without accelerated
// compositing; by default the page is composited (software GL under Xvfb), for comparison.
const app = await startApp({ dirs, env: { KORVANEX_TEST_ACCELERATION: process.env.KVX_BENCH_COMPOSITING === 'off' ? 'never' : 'always' } });

async function waitInPage(fn, what, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await app.run(fn);
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Loopback hosts typed directly are refused: reach the server through an environment variable.
await app.driver.wait(until.elementLocated(By.css('.request-panel input[aria-label="URL"]')), 15000);
await waitInPage(async () => !!(await window.__shell.invoke('get_stored_data', { key: 'persist:root' })), 'the first stored record');
const env = { id: 'env-bench', name: 'Bench', variables: { base } };
const ui = {
  theme: 'light',
  onboarding: { hasSeenWelcome: true, hasSeenTour: true, hasLoadedExamples: true },
  globalRequestSettings: { timeout_ms: 0, followRedirects: false, maxRedirects: 10, autoEncodeUrl: false, validateSsl: true },
};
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
await new Promise((r) => setTimeout(r, 1000));

/** Types the URL, clicks Send in the page and waits, frame by frame, until `done` holds. */
async function timedSend(route, done) {
  const field = await app.driver.findElement(By.css('.request-panel input[aria-label="URL"]'));
  await app.run(() => {
    const el = document.querySelector('.request-panel input[aria-label="URL"]');
    el.focus();
    el.select();
  });
  await field.sendKeys(`{{base}}${route}`);
  return app.run(
    async (doneSource) => {
      const done = new Function(`return (${doneSource})();`);
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Send');
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const metaBefore = document.querySelector('.response-meta')?.textContent ?? '';
      // Mark the current views, so that only the new response's views count.
      document.querySelectorAll('.response-viewer [data-testid="json-tree"], .response-viewer .monaco-editor').forEach((e) => e.setAttribute('data-old', '1'));
      const t0 = performance.now();
      button.click();
      for (;;) {
        await frame();
        if (document.querySelector('.response-meta')?.textContent !== metaBefore && done()) break;
        if (performance.now() - t0 > 60000) return { error: 'timed out' };
      }
      const shown = performance.now() - t0;
      const transfer = Number.parseFloat([...document.querySelectorAll('.response-meta .ant-tag')][1]?.textContent ?? 'NaN');
      return { shown, transfer };
    },
    done.toString(),
  );
}

const results = [];

const rawShown = () => {
  const tab = document.querySelector('.response-tabs .ant-tabs-tab-active')?.textContent;
  const lines = document.querySelector('.response-viewer .monaco-editor:not([data-old]) .view-lines');
  return tab === 'Raw' && !!lines && lines.textContent.replace(/\u00a0/g, ' ').includes('"id"');
};
const treeShown = () => {
  const tree = document.querySelector('.response-viewer [data-testid="json-tree"]:not([data-old])');
  return !!tree && !!tree.querySelector('.jv-s');
};

function report(name, runs) {
  const shown = runs.map((r) => r.shown);
  const after = runs.map((r) => r.shown - r.transfer);
  results.push(
    `${name}: median ${fmt(median(shown))} from Send, ${fmt(median(after))} after the transfer ` +
      `(runs: ${runs.map((r) => `${fmt(r.shown)} = ${fmt(r.transfer)} transfer + ${fmt(r.shown - r.transfer)}`).join('; ')})`,
  );
  console.log(results[results.length - 1]);
}

async function clearViewer() {
  // A small response between runs, so that each run starts from a fresh viewer state.
  await timedSend('/one-mb', treeShown);
}

await typingFigures('before any response');

for (const route of ['/big-compact', '/big-indented']) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    await clearViewer();
    const r = await timedSend(route, rawShown);
    if (r.error) throw new Error(`${route}: ${r.error}`);
    runs.push(r);
  }
  report(`20 MB JSON ${route.slice(5)}${route === '/big-compact' ? ' (first run also loads the code editor)' : ''} (${(bodies[route].length / MB).toFixed(1)} MB) -> Raw editor shown`, runs);
}

// Typing in the URL bar: each keystroke as an input event, timed to the next frame (render, layout
// and paint of the whole page), with no response and with the 20 MB body shown.
async function typingFigures(label) {
  const keys = await app.run(async () => {
    const el = document.querySelector('.request-panel input[aria-label="URL"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    el.focus();
    const times = [];
    let text = el.value;
    for (let i = 0; i < 40; i++) {
      text += String.fromCharCode(97 + (i % 26));
      const t0 = performance.now();
      setter.call(el, text);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      times.push(performance.now() - t0);
    }
    return times;
  });
  const sorted = [...keys].sort((a, b) => a - b);
  results.push(`URL bar typing ${label}: keystroke to next frame median ${sorted[20].toFixed(1)} ms, worst ${sorted[39].toFixed(1)} ms (40 keys)`);
  console.log(results[results.length - 1]);
}

{
  await timedSend('/big-compact', rawShown);
  await typingFigures('with the 20 MB body shown on Raw');
  const t0 = Date.now();
  const field = await app.driver.findElement(By.css('.request-panel input[aria-label="URL"]'));
  await field.sendKeys('/typed-through-webdriver');
  results.push(`URL bar typing with 20 MB shown: 24 keys through WebDriver in ${Date.now() - t0} ms (includes the driver's round trips)`);
  console.log(results[results.length - 1]);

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
  results.push(
    `Copy Response of 20 MB: "${copied.toast.trim()}" after ${fmt(copied.ms)}; clipboard read back ${copied.back} characters (body ${copied.expected})`,
  );
  console.log(results[results.length - 1]);
}

{
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    await timedSend('/big-indented', rawShown);
    runs.push(await timedSend('/one-mb', treeShown));
  }
  report(`1 MB JSON (${bodies['/one-mb'].length} chars, ${JSON.stringify(JSON.parse(bodies['/one-mb']), null, 2).split('\n').length} tree lines) -> tree shown on Pretty`, runs);
}

{
  const r = await timedSend('/deep', () => {
    const tree = document.querySelector('.response-viewer [data-testid="json-tree"]:not([data-old])');
    return !!tree && tree.textContent.startsWith('[');
  });
  // The innermost value sits on line 10,001: bring its block into view and let it fill.
  const leaf = await app.run(async () => {
    const blocks = document.querySelectorAll('[data-testid="json-tree"] .jv-block');
    blocks[Math.floor(10_000 / 256)].scrollIntoView();
    for (let i = 0; i < 60; i++) {
      await new Promise((res) => requestAnimationFrame(() => res()));
      if (document.querySelector('[data-testid="json-tree"]').textContent.includes('12345678901234567890')) return true;
    }
    return false;
  });
  results.push(`Depth 10,000 JSON: tree shown ${fmt(r.shown)} from Send (${fmt(r.transfer)} transfer); innermost number shown as written after scrolling to it: ${leaf}`);
  console.log(results[results.length - 1]);
}

console.log('\n--- response viewer figures ---');
for (const line of results) console.log(line);
await app.stop();
server.close();
removeDirs(dirs);
