#!/usr/bin/env node
// Large pasted cURL commands in the real app. The "Import Request" dialog is opened from the URL
// bar, a command of several megabytes is put into its text box as a paste does, and Import is
// pressed. Reported for each command: the time from the paste until the box holds the text, the
// time from Import to the success notice, and the longest gap between 10 ms heartbeats on the
// page's main thread during each (how long the window could not respond).
// Not a test: it only reports.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/curl-paste-bench.mjs [megabytes]   (default 5)

import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { freshDirs, removeDirs, startWithLocalEnvironment, waitFor, waitInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));

const MB = Number(process.argv[2] || 5);
const ms = (v) => `${v.toFixed(0)} ms`;

// Each command is built in the page (no megabytes through the driver) from its shape's name.
const SHAPES = {
  'one-line JSON body': (n) => `curl -X POST 'https://h.test/items' -H 'Content-Type: application/json' --data-raw '{"a":"${'x'.repeat(n)}"}'`,
  'headers over wrapped lines': (n) => {
    const line = " \\\n  -H 'X-Long: " + 'v'.repeat(40) + "'";
    return `curl 'https://h.test/items'${line.repeat(Math.ceil(n / line.length))}`;
  },
  'escapes in a $-string body': (n) => `curl https://h.test/items --data-raw $'${'\\x41\\n'.repeat(Math.ceil(n / 6))}'`,
  'query of many pairs': (n) => `curl 'https://h.test/items?${'k=v&'.repeat(Math.ceil(n / 4))}'`,
};

const dirs = freshDirs();
const app = await startWithLocalEnvironment('http://127.0.0.1:9', { dirs });

async function heartbeat() {
  await app.run(() => {
    const w = window;
    if (w.__kvxBeat) clearInterval(w.__kvxBeat.timer);
    w.__kvxBeat = { last: performance.now(), maxGap: 0 };
    w.__kvxBeat.timer = setInterval(() => {
      const now = performance.now();
      w.__kvxBeat.maxGap = Math.max(w.__kvxBeat.maxGap, now - w.__kvxBeat.last);
      w.__kvxBeat.last = now;
    }, 10);
  });
}
const maxGap = () => app.run(() => window.__kvxBeat.maxGap);

async function pasteAndImport(name) {
  await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
  await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the import request dialog');
  // The dialog keeps the last import's text: start from an empty box.
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Clear')?.click());
  await waitInPage(app, () => document.querySelector('textarea[aria-label="Import text"]').value === '', 'an empty box');
  await heartbeat();
  const length = await app.run(
    (source, n) => {
      const text = new Function(`return (${source})`)()(n);
      const box = document.querySelector('textarea[aria-label="Import text"]');
      box.focus();
      box.select();
      window.__kvxPaste = { start: performance.now(), length: text.length };
      // What a paste does: a paste event, then (unless the page took it) one input of the whole text.
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      if (box.dispatchEvent(event)) document.execCommand('insertText', false, text);
      return text.length;
    },
    SHAPES[name].toString(),
    MB * 1e6,
  );
  // The box holds the text, or shows its start with the notice that the whole text is kept.
  const filled = await waitFor(
    () =>
      app.run(
        (n) =>
          document.querySelector('textarea[aria-label="Import text"]').value.length === n || document.body.textContent.includes('is too long to show')
            ? performance.now() - window.__kvxPaste.start
            : null,
        length,
      ),
    300000,
    'the pasted text in the box',
  );
  const pasteGap = await maxGap();
  await heartbeat();
  const start = await app.run(() => performance.now());
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import')?.click());
  const done = await waitFor(
    () => app.run(() => ([...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes('Request imported from CURL successfully')) ? performance.now() : null)),
    300000,
    'the success notice',
  );
  const importGap = await maxGap();
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialog to close', 60000);
  // The next paste starts from an empty box and no notices.
  await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
  return { length, filled, pasteGap, importTime: done - start, importGap };
}

try {
  console.log(`Pasted cURL commands of about ${MB} MB, real app (test build), one run each:`);
  for (const name of Object.keys(SHAPES)) {
    const r = await pasteAndImport(name);
    console.log(`  ${name} (${(r.length / 1e6).toFixed(1)} MB)`);
    console.log(`    paste to text taken: ${ms(r.filled)}, longest main-thread gap ${ms(r.pasteGap)}`);
    console.log(`    Import to success notice: ${ms(r.importTime)}, longest main-thread gap ${ms(r.importGap)}`);
  }
} finally {
  await app.stop();
  removeDirs(dirs);
}
