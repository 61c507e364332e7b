#!/usr/bin/env node
// Folder export and import figures in the real app, through the two folder dialogs: the GitHub
// REST OpenAPI document converted to a Postman collection by openapi-to-postmanv2 (1,234
// requests), imported with the page's converters, then exported to a new workspace folder and
// read back into the app (after removing it). Timed in the page from the click on "Export" /
// "Import" to the success view, with the folder operation's own time (the workspace queue's
// measure) and the longest gap between 10 ms heartbeats on the main thread.
// Not a test: it only reports. Packages are installed on demand into a temporary folder.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/folder-transfer-bench.mjs [runs]   (default 3 runs)

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { convertWithThirdParty, countRequests, ensurePackages, githubDocumentPath, loadConverters } from './import-tools.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.argv[2] || 3);
const step = (text) => process.stderr.write(`[bench] ${text}\n`);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const ms = (v) => `${v.toFixed(0)} ms`;

const dir = ensurePackages();
const kvx = await loadConverters();
const postman = await convertWithThirdParty(dir, readFileSync(githubDocumentPath(dir), 'utf8'));
const { collection } = await kvx.detectAndConvert(JSON.stringify(postman));
const requests = countRequests(collection.items);
if (requests !== 1234) throw new Error(`unexpected request count ${requests}`);

const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By } = require('selenium-webdriver');
const { clickButton, freshDirs, removeDirs, startWithLocalEnvironment, waitFor, waitInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { dispatchInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'workspace.mjs'));

const dirs = freshDirs();
const parents = Array.from({ length: RUNS }, (_, i) => path.join(dirs.root, `export-${i}`));
for (const p of parents) mkdirSync(p, { recursive: true });
// Each run: the export picker, then the import picker.
const answers = parents.flatMap((p) => [p, path.join(p, 'korvanex-export')]);
const app = await startWithLocalEnvironment('http://127.0.0.1:9', { dirs, dialogAnswers: answers });

async function openFolderDialog(sidebarLabel, dialogClass, button) {
  await app.run((label) => document.querySelector(`.sidebar-navigation button[aria-label="${label}"]`).click(), sidebarLabel);
  await app.driver.wait(async () => (await app.driver.findElements(By.css(`.${dialogClass} .ant-tabs-tab`))).length > 0, 10000);
  await app.run((cls) => [...document.querySelectorAll(`.${cls} .ant-tabs-tab`)].find((t) => t.textContent.includes('Folder (Git)')).click(), dialogClass);
  await clickButton(app, button);
}

/** Clicks the dialog's main button and times it until `doneText` shows in the dialog. */
async function timed(dialogClass, button, doneText, measure) {
  await app.run(
    (cls, doneText) => {
      const w = window;
      w.__kvxBench = { start: performance.now(), last: performance.now(), maxGap: 0, done: 0 };
      w.__kvxBench.timer = setInterval(() => {
        const now = performance.now();
        w.__kvxBench.maxGap = Math.max(w.__kvxBench.maxGap, now - w.__kvxBench.last);
        w.__kvxBench.last = now;
        if (!w.__kvxBench.done && document.querySelector(`.${cls}`)?.textContent.includes(doneText)) {
          w.__kvxBench.done = now;
          clearInterval(w.__kvxBench.timer);
        }
      }, 10);
    },
    dialogClass,
    doneText,
  );
  await clickButton(app, button, { last: true });
  const r = await waitFor(() => app.run(() => (window.__kvxBench.done ? { ...window.__kvxBench, timer: 0 } : null)), 120000, doneText).catch(async (err) => {
    const shown = await app.run((cls) => document.querySelector(`.${cls}`)?.textContent.slice(0, 300), dialogClass);
    mkdirSync(path.join(here, '..', 'artifacts'), { recursive: true });
    writeFileSync(path.join(here, '..', 'artifacts', 'folder-bench-stuck.png'), Buffer.from(await app.screenshot(), 'base64'));
    throw new Error(`${err.message}: ${shown}`);
  });
  const queued = await app.run((name) => performance.getEntriesByName(name).at(-1)?.duration ?? 0, measure);
  const text = await app.run((cls) => document.querySelector(`.${cls}`).textContent, dialogClass);
  await clickButton(app, 'Done');
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none') || (document.querySelector('.ant-modal-wrap:not([style*="none"]) .ant-modal-close')?.click(), false), 'the dialogs to close', 20000);
  return { time: r.done - r.start, maxGap: r.maxGap, queued, text };
}

try {
  const rows = { export: [], import: [] };
  for (let i = 0; i < RUNS; i++) {
    step(`run ${i + 1}: adding the collection`);
    await dispatchInPage(app, { type: 'collection/applyCollectionsSnapshot', payload: { collections: [collection], mode: 'upsert' } });
    step('exporting');
    await openFolderDialog('Export', 'export-dialog', 'Export to Folder');
    await clickButton(app, 'Browse');
    await waitInPage(app, (p) => document.querySelector('.folder-export-dialog input[aria-label="Export location"]')?.value === p, 'the picked folder', 10000, parents[i]);
    const e = await timed('folder-export-dialog', 'Export', 'Export Successful!', 'workspace:export');
    if (!e.text.includes('1234 requests exported')) throw new Error(`export: ${e.text.slice(0, 300)}`);
    rows.export.push(e);

    step('importing');
    await dispatchInPage(app, { type: 'collection/deleteCollection', payload: collection.id });
    await openFolderDialog('Import', 'import-dialog', 'Import from Folder');
    await clickButton(app, 'Browse');
    await waitInPage(app, () => document.querySelector('.folder-validation')?.textContent.includes('Valid Workspace'), 'the folder check', 60000);
    const r = await timed('folder-import-dialog', 'Import', 'Import Successful!', 'workspace:import');
    if (!r.text.includes('1234 requests imported')) throw new Error(`import: ${r.text.slice(0, 300)}`);
    rows.import.push(r);
  }
  console.log(`Postman conversion of the GitHub REST OpenAPI document: ${requests} requests; median of ${RUNS} runs in the real app`);
  for (const [name, list] of Object.entries(rows)) {
    console.log(`Folder ${name} through its dialog:`);
    console.log(`  click to success view:         ${ms(median(list.map((r) => r.time)))}   [${list.map((r) => ms(r.time)).join(', ')}]`);
    console.log(`  folder operation (queue task): ${ms(median(list.map((r) => r.queued)))}   [${list.map((r) => ms(r.queued)).join(', ')}]`);
    console.log(`  longest main-thread gap:       ${ms(Math.max(...list.map((r) => r.maxGap)))}   [${list.map((r) => ms(r.maxGap)).join(', ')}]`);
  }
} finally {
  await app.stop();
  removeDirs(dirs);
}
