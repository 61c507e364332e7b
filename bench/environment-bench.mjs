#!/usr/bin/env node
// Environment panel figures in the real app, with one environment of 1,000 variables: the
// variables tab from the click on its tab to the first frame that shows the table, a keystroke in
// the sidebar's search box to the next frame, and a 1 MB `.env` file from choosing it to the
// import dialog on screen. Also the reader alone on the 1 MB text, in the page and in Node. The
// same figures for an environment of 3 variables show the panel's cost apart from its size.
// Not a test: it only reports.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/environment-bench.mjs [runs]   (default 5 runs)

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By, Key, until } = require('selenium-webdriver');
const { freshDirs, removeDirs, startApp } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { showEnvironments, dialogShown, noDialogShown, openPanelTab } = await import(path.join(here, '..', 'e2e', 'lib', 'environments.mjs'));

const RUNS = Number(process.argv[2] || 5);
const VARIABLES = 1000;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const line = (label, xs, limit) =>
  console.log(`${label.padEnd(62)} min ${fmt(Math.min(...xs)).padStart(9)}  median ${fmt(median(xs)).padStart(9)}  max ${fmt(Math.max(...xs)).padStart(9)}  (target <= ${limit} ms)`);

// A 1 MB file of the kinds of lines the reader meets: plain, quoted with escapes, comments, and
// multi-line values.
function envFileText(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const kind = i % 4;
    const text =
      kind === 0 ? `PLAIN_${i}=value-${i}-abcdefghijklmnopqrstuvwxyz` :
      kind === 1 ? `QUOTED_${i}="C:\\\\temp\\\\dir ${i} \\"q\\" \\n next"` :
      kind === 2 ? `# comment line ${i} with some words in it` :
      `MULTI_${i}="first ${i}\r\nsecond line\r\nthird"`;
    lines.push(text);
    size += text.length + 2;
  }
  return lines.join('\r\n');
}

// The reader module is plain TypeScript with no imports, so transpiling it is enough to run it in
// Node and, as a script, in the app's page.
const ts = require(path.join(here, '..', 'frontend', 'node_modules', 'typescript'));
const readerSource = readFileSync(path.join(here, '..', 'frontend', 'formats', 'envText.ts'), 'utf8');
const transpiled = (module) => ts.transpileModule(readerSource, { compilerOptions: { module, target: ts.ScriptTarget.ES2022 } }).outputText;

async function nodeParseFigures(text) {
  const js = transpiled(ts.ModuleKind.ESNext);
  const mod = await import(`data:text/javascript;base64,${Buffer.from(js).toString('base64')}`);
  const times = [];
  let count = 0;
  for (let i = 0; i < RUNS + 1; i++) {
    const t0 = performance.now();
    const ok = mod.isValidEnvText(text);
    count = Object.keys(mod.parseEnvText(text)).length;
    if (i > 0 && ok) times.push(performance.now() - t0);
  }
  return { times, count };
}

const variables = Object.fromEntries(
  Array.from({ length: VARIABLES }, (_, i) => [`var_${String(i).padStart(4, '0')}`, i % 3 === 0 ? `https://api-${i}.example.com/v1` : `value number ${i}`]),
);

// True once the variables table holds `count` rows: drawn, or (virtual) laid out in its scroll height.
const SHOWN_ROWS = `(count) => {
  const rows = document.querySelectorAll('.variable-list .ant-table-row');
  if (!rows.length || !rows[0].textContent.includes('var_0000')) return false;
  const holder = document.querySelector('.variable-list .ant-table-tbody-virtual-holder');
  if (!holder) return rows.length >= count;
  // Row heights differ by a pixel or two (borders), so the estimate is taken loosely.
  return holder.scrollHeight / rows[0].getBoundingClientRect().height >= count * 0.9;
}`;

const dirs = freshDirs();
const envText = envFileText(1024 * 1024);
const envFile = path.join(dirs.root, 'big.env');
mkdirSync(dirs.root, { recursive: true });
writeFileSync(envFile, envText);

const app = await startApp({ dirs });

/** The variables tab's render and search keystroke times for the environment `id` of `count` variables. */
async function measureEnvironment(id, count) {
  await openPanelTab(app, 'Environments');
  await app.run((envId) => {
    const card = [...document.querySelectorAll('.environment-item')].find((c) => c.querySelector('.environment-item-content')?.textContent.includes(envId));
    card.querySelector('.environment-item-content').click();
  }, id);

  // The variables tab: click on the tab (in the page) to the first frame after the table is there
  // (a large table draws only the rows in view).
  const render = [];
  for (let i = 0; i < RUNS; i++) {
    await openPanelTab(app, 'Environments');
    await app.driver.wait(until.elementLocated(By.css('.environment-list')), 5000);
    render.push(
      await app.run(
        async (n, shownSource) => {
          const shownRows = new Function(`return (${shownSource});`)();
          const tab = [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent === 'Variables');
          const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
          await frame();
          const t0 = performance.now();
          tab.click();
          for (;;) {
            await frame();
            if (shownRows(n)) break;
            if (performance.now() - t0 > 25000) return NaN;
          }
          return performance.now() - t0;
        },
        count,
        SHOWN_ROWS,
      ),
    );
  }

  // Keystrokes in the search box while the variables tab shows every row: "v" keeps them all, then
  // the list narrows, and Backspace widens it again. Timed from the key event to the next frame.
  await app.run(() => {
    window.__keyTimes = [];
    document.querySelector('input[aria-label="Filter"]').onkeydown = (e) => {
      const t0 = performance.now();
      // The timer runs once the frame that follows the key's update has been drawn.
      requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push({ key: e.key, ms: performance.now() - t0 }), 0));
    };
  });
  const box = await app.driver.findElement(By.css('input[aria-label="Filter"]'));
  for (let i = 0; i < RUNS; i++) {
    for (const key of ['v', 'a', 'r', '_', '0', '0', Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE]) {
      await box.sendKeys(key);
      await new Promise((r) => setTimeout(r, 60));
    }
  }
  await new Promise((r) => setTimeout(r, 300));
  const keys = await app.run(() => window.__keyTimes);
  if (!(await app.run((n, shownSource) => new Function(`return (${shownSource});`)()(n), count, SHOWN_ROWS))) {
    throw new Error('the table does not show every row after the search was cleared');
  }
  return { render, keys: keys.map((k) => k.ms), keysAll: keys.filter((_, i) => i % 12 === 0 || i % 12 === 11).map((k) => k.ms) };
}

try {
  await showEnvironments(app, [
    { id: 'env-big', name: 'Big env-big', variables },
    { id: 'env-small', name: 'Small env-small', variables: { var_0000: 'https://a.example.com', var_0001: 'one', var_0002: 'two' } },
  ]);
  await new Promise((r) => setTimeout(r, 1000));
  const small = await measureEnvironment('env-small', 3);
  const big = await measureEnvironment('env-big', VARIABLES);

  // A 1 MB file chosen in the file input, to the import dialog on screen.
  const importing = [];
  for (let i = 0; i < RUNS; i++) {
    await app.run(() => {
      const input = document.querySelector('.environment-panel input[type="file"]');
      window.__importMs = 0;
      input.addEventListener(
        'change',
        () => {
          const t0 = performance.now();
          const observer = new MutationObserver(() => {
            if (!document.body.textContent.includes('variables in the .env file:')) return;
            observer.disconnect();
            requestAnimationFrame(() => setTimeout(() => (window.__importMs = performance.now() - t0), 0));
          });
          observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        },
        { once: true, capture: true },
      );
    });
    await (await app.driver.findElement(By.css('.environment-panel input[type="file"]'))).sendKeys(envFile);
    await dialogShown(app, 'in the .env file:');
    importing.push(await app.run(() => window.__importMs));
    const found = await app.run(() => document.body.textContent.match(/Found (\d+) variables/)?.[1]);
    if (i === 0) console.log(`1 MB .env (${(envText.length / 1024 / 1024).toFixed(2)} MB): ${found} variables found in the page`);
    const cancel = await app.driver.findElements(By.xpath("//div[contains(@class,'ant-modal')]//button[normalize-space(.)='Cancel']"));
    await cancel[cancel.length - 1].click();
    await noDialogShown(app);
  }

  const { times: parse, count } = await nodeParseFigures(envText);
  const pageParse = await app.run(
    (source, text, runs) => {
      const mod = new Function('exports', `${source}\nreturn exports;`)({});
      const times = [];
      for (let i = 0; i < runs + 1; i++) {
        const t0 = performance.now();
        if (mod.isValidEnvText(text)) mod.parseEnvText(text);
        if (i > 0) times.push(performance.now() - t0);
      }
      return times;
    },
    transpiled(ts.ModuleKind.CommonJS),
    envText,
    RUNS,
  );

  console.log(`${RUNS} runs; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
  for (const [label, m] of [[`${VARIABLES} variables`, big], ['3 variables (baseline)', small]]) {
    line(`${label}: variables tab, click to first frame`, m.render, 300);
    line(`${label}: search keystroke to next frame`, m.keys, 50);
    line(`${label}:   keys that show every row`, m.keysAll, 50);
  }
  line('1 MB .env: file chosen to first frame of the import dialog', importing, 100);
  line(`1 MB .env: isValidEnvText + parseEnvText in the page (${count} vars)`, pageParse, 100);
  line('1 MB .env: the same in Node', parse, 100);
} finally {
  await app.stop();
  removeDirs(dirs);
}
