#!/usr/bin/env node
// Import figures. In Node, in one run: the page's converters (parse, detect, convert) on the
// GitHub REST OpenAPI document (13 MB, 1,234 operations) against openapi-to-postmanv2 converting
// the same document, and the page's import of that conversion as a Postman collection. Then in
// the real app: both files imported through the import dialog's file input, timed in the page
// from choosing the file to the success notice, with the longest gap between 10 ms heartbeats
// on the main thread while it ran (how long the window could not respond).
// Not a test: it only reports. Packages are installed on demand into a temporary folder.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/import-bench.mjs [runs]   (default 3 runs)

import { writeFileSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { convertWithThirdParty, countRequests, ensurePackages, githubDocumentPath, loadConverters } from './import-tools.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.argv[2] || 3);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const ms = (v) => `${v.toFixed(0)} ms`;

const dir = ensurePackages();
const kvx = await loadConverters();
const githubText = readFileSync(githubDocumentPath(dir), 'utf8');

// --- Node, same run -------------------------------------------------------------------------
const ours = [];
const theirs = [];
let postman;
for (let i = 0; i < RUNS; i++) {
  let t = performance.now();
  const outcome = await kvx.detectAndConvert(githubText);
  ours.push(performance.now() - t);
  if (countRequests(outcome.collection.items) !== 1234) throw new Error('unexpected request count');
  t = performance.now();
  postman = await convertWithThirdParty(dir, githubText);
  theirs.push(performance.now() - t);
}
const postmanText = JSON.stringify(postman);
const postmanTimes = [];
for (let i = 0; i < RUNS; i++) {
  const t = performance.now();
  const outcome = await kvx.detectAndConvert(postmanText);
  postmanTimes.push(performance.now() - t);
  if (countRequests(outcome.collection.items) !== 1234) throw new Error('unexpected Postman request count');
}
console.log(`GitHub REST OpenAPI document: ${(githubText.length / 1e6).toFixed(1)} MB, converted ${RUNS} times each (median)`);
console.log(`  page converters (Node):        ${ms(median(ours))}   [${ours.map(ms).join(', ')}]`);
console.log(`  openapi-to-postmanv2 (Node):   ${ms(median(theirs))}   [${theirs.map(ms).join(', ')}]`);
console.log(`  ratio ours / theirs:           ${(median(ours) / median(theirs)).toFixed(3)}`);
console.log(`Its Postman conversion: ${(postmanText.length / 1e6).toFixed(1)} MB, 1234 requests`);
console.log(`  page converters (Node):        ${ms(median(postmanTimes))}   [${postmanTimes.map(ms).join(', ')}]`);

// --- The real app ---------------------------------------------------------------------------
if (process.env.KVX_SKIP_APP) process.exit(0);
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By } = require('selenium-webdriver');
const { freshDirs, removeDirs, startWithLocalEnvironment, waitFor, waitInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));

const dirs = freshDirs();
const postmanFile = path.join(dirs.root, 'github.postman_collection.json');
writeFileSync(postmanFile, postmanText);
const app = await startWithLocalEnvironment('http://127.0.0.1:9', { dirs });

async function importOnce(file) {
  await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
  await app.driver.wait(async () => (await app.driver.findElements(By.css('.import-dialog .ant-upload-drag'))).length > 0, 10000);
  await app.run(() => {
    const w = window;
    w.__kvxBench = { start: performance.now(), last: performance.now(), maxGap: 0, done: 0 };
    w.__kvxBench.timer = setInterval(() => {
      const now = performance.now();
      w.__kvxBench.maxGap = Math.max(w.__kvxBench.maxGap, now - w.__kvxBench.last);
      w.__kvxBench.last = now;
      // Later runs import the same names again: answer the clash dialog at once.
      const copy = [...document.querySelectorAll('.ant-modal button')].find((b) => b.textContent.startsWith('Create a copy') && b.offsetParent !== null);
      if (copy) copy.click();
      if (!w.__kvxBench.done && document.body.textContent.includes('Collection was successfully imported')) {
        w.__kvxBench.done = now;
        clearInterval(w.__kvxBench.timer);
      }
    }, 10);
  });
  // What the file chooser does: the file goes into the drop area's input.
  await (await app.driver.findElement(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'))).sendKeys(file);
  const result = await waitFor(() => app.run(() => (window.__kvxBench.done ? { ...window.__kvxBench, timer: 0 } : null)), 120000, 'the import to finish').catch(async (err) => {
    const state = await app.run(() => ({ bench: { ...window.__kvxBench, timer: 0 }, dialog: document.querySelector('.import-dialog')?.textContent.slice(0, 400) }));
    throw new Error(`${err.message}: ${JSON.stringify(state)}`);
  });
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialog to close', 20000);
  return { time: result.done - result.start, maxGap: result.maxGap };
}

try {
  const rows = { openapi: [], postman: [] };
  for (let i = 0; i < RUNS; i++) {
    rows.openapi.push(await importOnce(githubDocumentPath(dir)));
    rows.postman.push(await importOnce(postmanFile));
  }
  for (const [name, list] of Object.entries(rows)) {
    console.log(`Real app, ${name === 'openapi' ? 'GitHub OpenAPI document' : 'its Postman conversion'} through the import dialog (read and converted in a worker):`);
    console.log(`  file chosen to success notice: ${ms(median(list.map((r) => r.time)))}   [${list.map((r) => ms(r.time)).join(', ')}]`);
    console.log(`  longest main-thread gap:       ${ms(Math.max(...list.map((r) => r.maxGap)))}   [${list.map((r) => ms(r.maxGap)).join(', ')}]`);
  }
} finally {
  await app.stop();
  removeDirs(dirs);
}
