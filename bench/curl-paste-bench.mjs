#!/usr/bin/env node
// Large pasted cURL commands in the real app. The "Import Request" dialog is opened from the URL
// bar, a command of several megabytes is put into its text box as a paste does, and Import is
// pressed. Reported for each command: the time from the paste until the box holds the text, the
// time from Import to the success notice, and the longest gap between 10 ms heartbeats on the
// page's main thread during each (how long the window could not respond). After the notice the
// heartbeat goes on until the editor shows the request and 3 s more (its drawing holds the window
// too). Each command is imported twice: into the editor, then saved to a collection as well, that
// time watched until the store's record holding it has been written. Then the URL of the large
// request in the editor is edited and a small command imported over it: the time from Import to
// the question about the unsaved edit, and the longest gap meanwhile (the edit is then discarded).
// Last, the request saved to the collection is opened from the tree: the time until the editor
// shows it, and the longest gap until 3 s after.
// Then the editor's own boxes with large contents: a request of 5,000 headers and 5,000 parameters
// opened from the collection tree (until its first rows are shown, on the Params tab and then on
// the Headers tab), and a text of that many megabytes pasted into the Raw body box and the create
// dialog's description box, then one character typed into it; each with the longest main-thread gap
// until 3 s after the page took the text or the key.
// With the query of many pairs, keys are typed into its first parameter row: per key, the time
// until the page has drawn after it; then the time until the edit reaches the URL preview under
// the rows (the list takes it once typing pauses), with the longest main-thread gap meanwhile and
// until 2 s after. It is then saved as a new item through the save dialog right after a key typed
// into a row (the field not left), and later, opened from the tree, saved over its item with the
// Save button the same way: the time until the success notice, and the longest gap until the
// store's record holding it is written and 3 s after. Between the two it is sent (to a host that
// does not answer) and saved again through the response pane's Save dialog, timed the same way.
// Not a test: it only reports. The machine's load is printed before and after.
//
//   KVX_BUILD_DIR=build xvfb-run -a node bench/curl-paste-bench.mjs [megabytes] [only-matching-name]   (default 5)
//   KVX_BENCH_BUILD=release ...   the program users run (build-release/host/korvanex, or $KVX_RELEASE_APP),
//                                 driven through the web view's inspector instead of WebDriver

import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { freshDirs, removeDirs, startWithLocalEnvironment, uiRecord, waitFor, waitInPage } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));
const { seedCollections, storedRequest } = await import(path.join(here, '..', 'e2e', 'lib', 'collections.mjs'));
const { startInspectedWithLocalEnvironment } = await import(path.join(here, '..', 'e2e', 'lib', 'inspector.mjs'));
const RELEASE = process.env.KVX_BENCH_BUILD === 'release';
const RELEASE_APP = process.env.KVX_RELEASE_APP || path.join(here, '..', 'build-release', 'host', 'korvanex');

const MB = Number(process.argv[2] || 5);
const only = process.argv[3] || '';
const ROWS = 5000;
// How long after a paste or a key the page is still watched for blocks.
const SETTLE_MS = 3000;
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
/**
 * The release build through the inspector, with the calls the steps below make of the test
 * build's WebDriver session: `run(fn, ...args)` runs `fn` in the page (a promise is waited for).
 */
async function startRelease() {
  const inspected = await startInspectedWithLocalEnvironment('http://127.0.0.1:9', 'https://h.test/', { binary: RELEASE_APP, dirs });
  return {
    inspected,
    run: (fn, ...args) => inspected.evaluate(`(${fn.toString()})(...${JSON.stringify(args)})`),
    stop: () => inspected.stop(),
  };
}
const app = RELEASE ? await startRelease() : await startWithLocalEnvironment('http://127.0.0.1:9', { dirs });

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

// The page's own timing of the store's writes: the end of the newest one.
async function watchWrites() {
  await app.run(() => {
    window.__kvxWritten = 0;
    window.__kvxWrites?.disconnect();
    window.__kvxWrites = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.name === 'korvanex:store-write') window.__kvxWritten = Math.max(window.__kvxWritten, e.startTime + e.duration);
    });
    window.__kvxWrites.observe({ type: 'measure' });
  });
}

let saved = 0;
// Ticks "Save to Collection", picks the seeded collection and names the request.
async function chooseSaving() {
  const requestName = `Pasted ${++saved}`;
  await app.run(() => [...document.querySelectorAll('.ant-modal .ant-checkbox-wrapper')].find((l) => l.textContent.includes('Save to Collection'))?.click());
  await waitInPage(app, () => !!document.querySelector('.ant-modal input[aria-label="Request Name"]'), 'the save fields');
  await app.run(() => {
    const selector = document.querySelector('.ant-modal .ant-select .ant-select-selector');
    selector.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  });
  await waitInPage(app, () => [...document.querySelectorAll('.ant-select-item-option')].some((o) => o.textContent.trim() === 'Saved'), 'the collection choices');
  await app.run((n) => {
    [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent.trim() === 'Saved').click();
    const input = document.querySelector('.ant-modal input[aria-label="Request Name"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, n);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, requestName);
  await waitInPage(app, (n) => document.querySelector('.ant-modal input[aria-label="Request Name"]').value === n && !!document.querySelector('.ant-modal .ant-select-selection-item[title="Saved"]'), 'the save choices taken', 10000, requestName);
}

// Run in the page: the text pasted into the import dialog's box as a paste does.
function pasteText(text) {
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
}

async function pasteAndImport(name, save) {
  await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
  await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the import request dialog');
  // An earlier import that saved left its choice ticked: start from the editor only.
  await app.run(() => {
    const box = [...document.querySelectorAll('.ant-modal .ant-checkbox-wrapper')].find((l) => l.textContent.includes('Save to Collection'));
    if (box?.querySelector('input').checked) box.click();
  });
  // The dialog keeps the last import's text: start from an empty box.
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Clear')?.click());
  await waitInPage(app, () => document.querySelector('textarea[aria-label="Import text"]').value === '', 'an empty box');
  await heartbeat();
  // Made here, so that the page runs no text as code (the release build's page does not).
  const paste = new Function(
    'n',
    `const text = (${SHAPES[name].toString()})(n);
    return (${pasteText.toString()})(text);`,
  );
  const length = await app.run(paste, MB * 1e6);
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
  if (save) await chooseSaving();
  await watchWrites();
  await heartbeat();
  const start = await app.run(() => performance.now());
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import')?.click());
  const done = await waitFor(
    () => app.run(() => ([...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes('Request imported from CURL successfully')) ? performance.now() : null)),
    300000,
    'the success notice',
  );
  const importGap = await maxGap();
  // The editor shows the request: its URL is in the URL field.
  const shown = await waitFor(
    () => app.run(() => (document.querySelector('.request-panel input[aria-label="URL"]')?.value.startsWith('https://h.test/items') ? performance.now() : null)),
    300000,
    'the request in the editor',
  );
  let written = NaN;
  if (save) {
    written = await waitFor(() => app.run((t) => (window.__kvxWritten > t ? window.__kvxWritten : null), start), 300000, 'the saved request written');
  }
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const shownGap = await maxGap();
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialog to close', 60000);
  // The next paste starts from an empty box and no notices.
  await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
  return { length, filled, pasteGap, importTime: done - start, importGap, shownTime: shown - start, shownGap, writtenTime: written - start };
}

// Run in the page: one key typed at the end of the value field of the first parameter row, as a
// key does; answers the time until the page has drawn after it.
async function keyIntoFirstRow() {
  const field = document.querySelector('.params-table input[placeholder="Parameter value"]');
  field.focus();
  field.setSelectionRange(field.value.length, field.value.length);
  const start = performance.now();
  document.execCommand('insertText', false, 'z');
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return performance.now() - start;
}

// Run in the page: whether the URL preview under the rows begins with `start` (read from its
// first text, not the whole preview of megabytes).
function previewBegins(start) {
  const preview = document.querySelector('.params-preview .preview-content');
  if (!preview) return false;
  const walker = document.createTreeWalker(preview, NodeFilter.SHOW_TEXT);
  let text = '';
  while (text.length < start.length && walker.nextNode()) text += walker.currentNode.data;
  return text.startsWith(start);
}

// Keys typed into the value field of the first parameter row of the request in the editor (on the
// Params tab), one at a time as a key does: per key, the time until the page has drawn after it;
// then the time from the last key until the URL preview shows the edit, and the longest
// main-thread gap from the first key until 2 s after that. The row's value is then put back as
// it was (the next step must not find an edit of a row).
async function typeInParamRow(keys = 5) {
  await tabShown('Params');
  await waitInPage(app, () => !!document.querySelector('.params-table input[placeholder="Parameter value"]'), 'a parameter row', 60000);
  const url = await app.run(() => document.querySelector('.request-panel input[aria-label="URL"]').value);
  const value = await app.run(() => document.querySelector('.params-table input[placeholder="Parameter value"]').value);
  await heartbeat();
  const times = [];
  for (let i = 0; i < keys; i++) times.push(await app.run(keyIntoFirstRow));
  const typed = await app.run(() => performance.now());
  const expected = `${url}?${(await app.run(() => document.querySelector('.params-table input[placeholder="Parameter name"]').value))}=${value}${'z'.repeat(keys)}&`;
  const previewed = await waitFor(() => app.run(new Function(`return (${previewBegins})(${JSON.stringify(expected)}) ? performance.now() : null;`)), 120000, 'the edit in the URL preview');
  await new Promise((r) => setTimeout(r, 2000));
  const gap = await maxGap();
  await app.run((n) => {
    const field = document.querySelector('.params-table input[placeholder="Parameter value"]');
    field.focus();
    field.setSelectionRange(field.value.length - n, field.value.length);
    document.execCommand('delete');
    field.blur();
  }, keys);
  await new Promise((r) => setTimeout(r, 1000));
  return { times, previewed: previewed - typed, gap };
}

// A key typed into the first parameter row (the field not left), then the request saved: `prepare`
// opens what saves it (if anything), `press` (run in the page) presses what saves it. Answers the
// time from the press until the notice `notice`, and the longest main-thread gap from the key
// until the store's record holding it is written and 3 s after.
async function saveAfterKey(press, notice, prepare = async () => {}) {
  await tabShown('Params');
  await watchWrites();
  await heartbeat();
  await app.run(keyIntoFirstRow);
  await prepare();
  const start = await app.run(press);
  const done = await waitFor(() => app.run((n) => ([...document.querySelectorAll('.ant-message-notice')].some((e) => e.textContent.includes(n)) ? performance.now() : null), notice), 300000, `the notice "${notice}"`);
  const written = await waitFor(() => app.run((t) => (window.__kvxWritten > t ? window.__kvxWritten : null), start), 300000, 'the saved request written');
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const gap = await maxGap();
  await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
  // The key is taken out again, so that the next step finds no edit.
  await app.run(() => {
    const field = document.querySelector('.params-table input[placeholder="Parameter value"]');
    field.focus();
    field.setSelectionRange(field.value.length - 1, field.value.length);
    document.execCommand('delete');
    field.blur();
  });
  return { saved: done - start, written: written - start, gap };
}

// Saves the request in the editor as a new item of the seeded collection through the save dialog
// (opened by the URL bar's Save button); the press timed is the dialog's Save.
async function saveAsNew(name) {
  // The import dialog, hidden, has a name field of its own: the save dialog is found by its title.
  const dialog = () => [...document.querySelectorAll('.ant-modal')].find((m) => m.querySelector('.ant-modal-title')?.textContent.includes('Save Request to Collection'));
  const inDialog = `(${dialog})()`;
  const r = await saveAfterKey(
    new Function(`const t = performance.now(); [...${inDialog}.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Save').click(); return t;`),
    `Request "${name}" saved to "Saved"`,
    async () => {
      await app.run(() => document.querySelector('.url-bar button[aria-label="Save"]').click());
      await waitFor(() => app.run(new Function(`return !!${inDialog}?.querySelector('input[aria-label="Request Name"]');`)), 60000, 'the save dialog');
      await app.run(
        new Function(
          'n',
          `const input = ${inDialog}.querySelector('input[aria-label="Request Name"]');
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, n);
          input.dispatchEvent(new Event('input', { bubbles: true }));`,
        ),
        name,
      );
      await waitFor(() => app.run(new Function('n', `return ${inDialog}.querySelector('input[aria-label="Request Name"]').value === n;`), name), 10000, 'the name typed');
    },
  );
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialog to close', 60000);
  return r;
}

// Sends the request in the editor (its host does not answer: the response pane shows the failure),
// then saves it through the response pane's Save dialog, which saves the request the response came
// from. Answers the time from Send until the response is shown and until the history holding it
// is stored, and the longest gap until 1 s after that; the time from the pane's Save button until
// the dialog shows and the longest gap meanwhile; then the time from the dialog's "Save to
// Collection" until the success notice, and the longest gap until the store's record holding it
// is written and 3 s after.
async function saveFromResponse(name) {
  const SEND = () => [...document.querySelectorAll('.request-panel button')].find((b) => b.textContent.trim() === 'Send');
  await watchWrites();
  await heartbeat();
  const sent = await app.run(new Function(`const send = (${SEND})(); document.querySelectorAll('.response-meta').forEach((m) => (m.dataset.kvxOld = '1')); const t = performance.now(); send.click(); return t;`));
  const answered = await waitFor(
    () => app.run(new Function(`const meta = document.querySelector('.response-meta'); return !!meta && !meta.dataset.kvxOld && !(${SEND})()?.classList.contains('ant-btn-loading') ? performance.now() : null;`)),
    300000,
    'the response of the send',
  );
  // The sent request is kept in the history: the dialog is opened once that is stored.
  const sendStored = await waitFor(() => app.run((t) => (window.__kvxWritten > t ? window.__kvxWritten : null), sent), 300000, 'the history entry written');
  await new Promise((r) => setTimeout(r, 1000));
  const sendGap = await maxGap();
  await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
  const dialog = () => [...document.querySelectorAll('.ant-modal')].find((m) => m.querySelector('.save-to-collection'));
  await heartbeat();
  const opened = await app.run(() => {
    const t = performance.now();
    [...document.querySelectorAll('.response-meta button')].find((b) => b.textContent.trim() === 'Save').click();
    return t;
  });
  const shown = await waitFor(() => app.run(new Function(`return (${dialog})()?.querySelector('input[aria-label="Request Name"]') ? performance.now() : null;`)), 60000, 'the save dialog of the response pane');
  const openGap = await maxGap();
  await app.run(
    new Function(
      'n',
      `const input = (${dialog})().querySelector('input[aria-label="Request Name"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, n);
      input.dispatchEvent(new Event('input', { bubbles: true }));`,
    ),
    name,
  );
  await waitFor(() => app.run(new Function('n', `return (${dialog})().querySelector('input[aria-label="Request Name"]').value === n;`), name), 10000, 'the name typed');
  await watchWrites();
  await heartbeat();
  const start = await app.run(new Function(`const t = performance.now(); [...(${dialog})().querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Save to Collection').click(); return t;`));
  const notice = `Request "${name}" saved to "Saved"`;
  const done = await waitFor(() => app.run((n) => ([...document.querySelectorAll('.ant-message-notice')].some((e) => e.textContent.includes(n)) ? performance.now() : null), notice), 300000, `the notice "${notice}"`);
  const written = await waitFor(() => app.run((t) => (window.__kvxWritten > t ? window.__kvxWritten : null), start), 300000, 'the saved request written');
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const gap = await maxGap();
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialog to close', 60000);
  await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
  return { sendTime: answered - sent, sendStored: sendStored - sent, sendGap, opened: shown - opened, openGap, saved: done - start, written: written - start, gap };
}

// Saves the request opened from the tree over its item with the URL bar's Save button.
const saveOpened = (name) =>
  saveAfterKey(() => {
    const t = performance.now();
    document.querySelector('.url-bar button[aria-label="Save"]').click();
    return t;
  }, `Request "${name}" updated successfully`);

// Edits the URL of the request in the editor, then imports a small command over it.
async function importOverEdit() {
  await app.run(() => {
    const field = document.querySelector('.request-panel input[aria-label="URL"]');
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
    document.execCommand('insertText', false, 'x');
    field.blur();
  });
  await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
  await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the import request dialog');
  await app.run(() => {
    [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Clear')?.click();
    const box = [...document.querySelectorAll('.ant-modal .ant-checkbox-wrapper')].find((l) => l.textContent.includes('Save to Collection'));
    if (box?.querySelector('input').checked) box.click();
  });
  await waitInPage(app, () => document.querySelector('textarea[aria-label="Import text"]').value === '', 'an empty box');
  await app.run(() => {
    const box = document.querySelector('textarea[aria-label="Import text"]');
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, "curl 'https://h.test/small'");
    box.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await heartbeat();
  const start = await app.run(() => performance.now());
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import')?.click());
  const asked = await waitFor(() => app.run(() => (document.querySelector('.unsaved-edits-dialog') ? performance.now() : null)), 300000, 'the unsaved-changes question');
  const gap = await maxGap();
  await app.run(() => [...document.querySelectorAll('.unsaved-edits-dialog button')].find((b) => b.textContent.trim() === 'Discard')?.click());
  await waitInPage(app, () => document.querySelector('.request-panel input[aria-label="URL"]')?.value === 'https://h.test/small', 'the small request in the editor', 60000);
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialogs to close', 60000);
  await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
  return { asked: asked - start, gap };
}

// Opens the saved request `name` from the collection tree.
async function openSaved(name) {
  await heartbeat();
  const start = await app.run((n) => {
    const row = [...document.querySelectorAll('.collection-item .item-name')].find((e) => e.textContent.trim() === n);
    const t = performance.now();
    row.click();
    return t;
  }, name);
  const shown = await waitFor(
    () => app.run(() => (document.querySelector('.request-panel input[aria-label="URL"]')?.value.startsWith('https://h.test/items') ? performance.now() : null)),
    300000,
    'the saved request in the editor',
  );
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  return { shown: shown - start, gap: await maxGap() };
}

// Pastes `megabytes` of text lines into the box `selector` as a paste does, waits until the page
// has taken it (`taken`, run in the page), then types one character at the end of the box
// (or of the box `typeSelector`, where the text went to another editor).
async function pasteIntoBox(selector, taken, typeSelector = selector) {
  await heartbeat();
  const start = await app.run(
    (sel, n) => {
      const line = `${'{"k":"value","n":12345}'.repeat(3)}\n`;
      const text = line.repeat(Math.ceil(n / line.length));
      const box = document.querySelector(sel);
      box.focus();
      box.select();
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      const t0 = performance.now();
      if (box.dispatchEvent(event)) document.execCommand('insertText', false, text);
      return t0;
    },
    selector,
    MB * 1e6,
  );
  await waitFor(() => app.run(new Function(`return (${taken})()`)), 300000, `the pasted text in ${selector}`);
  const pasted = (await app.run(() => performance.now())) - start;
  // Work the page left for later (an editor laying out, freed memory collected) counts too.
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const pasteGap = await maxGap();
  await heartbeat();
  const typed = await app.run((sel) => {
    const box = document.querySelector(sel);
    box.focus();
    // A plain box types at its end; the code editor where its cursor is (its own text area holds
    // only the text around the cursor, and a selection made in it would select in the document).
    if (!box.readOnly && !box.closest('.monaco-editor')) box.setSelectionRange(box.value.length, box.value.length);
    const t0 = performance.now();
    document.execCommand('insertText', false, 'x');
    return t0;
  }, typeSelector);
  // The typed character is in, and the page had time to draw after it.
  await app.run(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  const typeTime = (await app.run(() => performance.now())) - typed;
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const typeGap = await maxGap();
  return { pasted, pasteGap, typeTime, typeGap };
}

// The page may still be storing its own first state when the seed is written, and write over it:
// seed again until the tree shows the seeded collection.
async function seed(collections) {
  if (RELEASE) return seedInspected(collections);
  for (let attempt = 1; ; attempt++) {
    try {
      await seedCollections(app, collections);
      return;
    } catch (err) {
      if (attempt >= 3) throw err;
    }
  }
}

// The same through the inspector, for the release build.
async function seedInspected(collections, attempt = 1) {
  const record = {
    ui: JSON.stringify(uiRecord()),
    collection: JSON.stringify({ collections, activeCollectionId: collections[0]?.id ?? null, activeItemId: null, favorites: [] }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
  await app.run(async (value) => {
    await window.__shell.invoke('set_stored_data', { key: 'persist:root', value });
    // After this call has answered: the reload ends the script context the answer comes from.
    setTimeout(() => location.reload(), 50);
    return true;
  }, JSON.stringify(record));
  await new Promise((r) => setTimeout(r, 500));
  try {
    await waitFor(() => app.run(() => !!document.querySelector('.collection-tree .collection')).catch(() => false), 30000, 'the seeded collections');
  } catch (err) {
    if (attempt >= 3) throw err;
    await seedInspected(collections, attempt + 1);
  }
}

const tabShown = (label) => app.run((l) => [...document.querySelectorAll('.request-panel .ant-tabs-tab')].find((t) => t.textContent.trim() === l)?.click(), label);

async function manyRows() {
  const headers = Array.from({ length: ROWS }, (_, i) => ({ key: `X-Row-${i}`, value: `value ${i}`, enabled: true }));
  const params = Array.from({ length: ROWS }, (_, i) => ({ key: `p${i}`, value: String(i), enabled: true }));
  await seed([
    { id: 'C', name: 'Big', items: [{ id: 'rows', name: 'Many rows', request: storedRequest('q-rows', { url: 'https://h.test/rows', headers, params }) }] },
  ]);
  await tabShown('Params');
  await heartbeat();
  const t0 = await app.run(() => {
    const row = [...document.querySelectorAll('.collection-item .item-name')].find((n) => n.textContent.trim() === 'Many rows');
    const t = performance.now();
    row.click();
    return t;
  });
  const paramsAt = await waitFor(
    () => app.run(() => ([...document.querySelectorAll('.params-table input')].some((i) => i.value === 'p0') ? performance.now() : null)),
    300000,
    'the first parameter row',
  );
  const paramsGap = await maxGap();
  await heartbeat();
  const t1 = await app.run(() => performance.now());
  await tabShown('Headers');
  const headersAt = await waitFor(
    () => app.run(() => ([...document.querySelectorAll('.headers-table input')].some((i) => i.value === 'X-Row-0') ? performance.now() : null)),
    300000,
    'the first header row',
  );
  const headersGap = await maxGap();
  return { params: paramsAt - t0, paramsGap, headers: headersAt - t1, headersGap };
}

async function rawBody() {
  await seed([
    { id: 'C', name: 'Raw', items: [{ id: 'raw', name: 'Raw body', request: storedRequest('q-raw', { method: 'POST', url: 'https://h.test/raw', bodyType: 'raw' }) }] },
  ]);
  await waitInPage(
    app,
    () => {
      const item = [...document.querySelectorAll('.collection-item .item-name')].find((n) => n.textContent.trim() === 'Raw body');
      item?.click();
      return !!item;
    },
    'the raw request in the tree',
    15000,
  );
  await waitInPage(app, () => document.querySelector('.request-panel input[aria-label="URL"]')?.value === 'https://h.test/raw', 'the raw request in the editor');
  await tabShown('Body');
  // The code editor's code is loaded once per session (as the JSON body or a response does): load it
  // before, so that the figures are of the paste and the key only.
  const bodyType = (label) =>
    app.run((l) => [...document.querySelectorAll('.body-type-selector label')].find((e) => e.textContent.trim() === l)?.click(), label);
  await bodyType('JSON');
  await waitInPage(app, () => !!document.querySelector('.json-editor-container .monaco-editor .view-line'), 'the code editor loaded', 60000);
  await bodyType('Raw');
  await waitInPage(app, () => !!document.querySelector('.raw-body-editor'), 'the raw body box');
  const sel = 'textarea.raw-body-editor';
  // A long text goes on from the text box to the code editor.
  const code = '.raw-body-code-editor .monaco-editor textarea';
  const r = await pasteIntoBox(
    sel,
    `() => { const b = document.querySelector(${JSON.stringify(sel)}); return (b && b.value.length > ${MB * 1e6 - 10}) || !!document.querySelector('.raw-body-code-editor .monaco-editor .view-line'); }`,
    code,
  );
  r.typed = await app.run((c) => !!document.querySelector(c), code);
  return r;
}

async function description() {
  await app.run(() => window.dispatchEvent(new Event('addCollection')));
  await waitInPage(app, () => !!document.querySelector('#create-collection-description'), 'the create-collection dialog');
  const sel = '#create-collection-description';
  const r = await pasteIntoBox(sel, `() => document.querySelector(${JSON.stringify(sel)}).value.length > ${MB * 1e6 - 10} || document.body.textContent.includes('too long for this field')`);
  r.refused = await app.run(() => document.body.textContent.includes('too long for this field'));
  await app.run(() => [...document.querySelectorAll('.ant-modal .form-actions button')].find((b) => b.textContent.trim() === 'Cancel')?.click());
  return r;
}

const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');
try {
  console.log(`Load average (1, 5, 15 min) at start: ${load()} on ${os.cpus().length} cores`);
  console.log(`Pasted cURL commands of about ${MB} MB, real app (${RELEASE ? 'release build, through the inspector' : 'test build'}), one run each:`);
  const shapes = Object.keys(SHAPES).filter((n) => n.includes(only));
  if (shapes.length > 0) await seed([{ id: 'S', name: 'Saved', items: [] }]);
  for (const name of shapes) {
    for (const save of [false, true]) {
      const r = await pasteAndImport(name, save);
      console.log(`  ${name} (${(r.length / 1e6).toFixed(1)} MB)${save ? ', saved to a collection too' : ''}`);
      console.log(`    paste to text taken: ${ms(r.filled)}, longest main-thread gap ${ms(r.pasteGap)}`);
      console.log(`    Import to success notice: ${ms(r.importTime)}, longest main-thread gap ${ms(r.importGap)}`);
      console.log(`    Import to request shown: ${ms(r.shownTime)}${save ? `, to stored: ${ms(r.writtenTime)}` : ''}; longest main-thread gap until 3 s after: ${ms(r.shownGap)}`);
    }
    const rows = name === 'query of many pairs';
    if (rows) {
      const t = await typeInParamRow();
      console.log(`  keys typed into the first parameter row`);
      console.log(`    per key until drawn: ${t.times.map((v) => v.toFixed(0)).join(', ')} ms`);
      console.log(`    last key to the edit in the URL preview: ${ms(t.previewed)}; longest main-thread gap from the first key until 2 s after: ${ms(t.gap)}`);
      const n = await saveAsNew('Typed and saved');
      console.log(`  a key typed into a row, then saved as a new item through the save dialog`);
      console.log(`    Save to success notice: ${ms(n.saved)}, to stored: ${ms(n.written)}; longest main-thread gap until 3 s after: ${ms(n.gap)}`);
      const f = await saveFromResponse('Saved from the response');
      console.log(`  sent, then saved through the response pane's Save dialog`);
      console.log(`    Send to response shown: ${ms(f.sendTime)}, to stored: ${ms(f.sendStored)}; longest main-thread gap until 1 s after: ${ms(f.sendGap)}`);
      console.log(`    Save to dialog shown: ${ms(f.opened)}, longest main-thread gap ${ms(f.openGap)}`);
      console.log(`    Save to Collection to success notice: ${ms(f.saved)}, to stored: ${ms(f.written)}; longest main-thread gap until 3 s after: ${ms(f.gap)}`);
    }
    const e = await importOverEdit();
    console.log(`  its URL edited, then a small command imported over it`);
    console.log(`    Import to the unsaved-changes question: ${ms(e.asked)}, longest main-thread gap ${ms(e.gap)}`);
    const o = await openSaved(`Pasted ${saved}`);
    console.log(`  the saved one opened from the tree`);
    console.log(`    click to request shown: ${ms(o.shown)}; longest main-thread gap until 3 s after: ${ms(o.gap)}`);
    if (rows) {
      const u = await saveOpened(`Pasted ${saved}`);
      console.log(`  a key typed into a row of it, then saved over its item with the Save button`);
      console.log(`    Save to success notice: ${ms(u.saved)}, to stored: ${ms(u.written)}; longest main-thread gap until 3 s after: ${ms(u.gap)}`);
    }
  }
  if ('many rows'.includes(only) || only === '') {
    const r = await manyRows();
    console.log(`  request of ${ROWS} headers and ${ROWS} parameters opened from the tree`);
    console.log(`    click to first parameter row: ${ms(r.params)}, longest main-thread gap ${ms(r.paramsGap)}`);
    console.log(`    Headers tab to first header row: ${ms(r.headers)}, longest main-thread gap ${ms(r.headersGap)}`);
  }
  for (const [name, run] of [
    ['raw body', rawBody],
    ['description', description],
  ]) {
    if (!name.includes(only)) continue;
    const r = await run();
    console.log(`  ${MB} MB pasted into the ${name} box${r.refused ? ' (refused with a notice)' : ''}${r.typed ? ' (went on to the code editor)' : ''}`);
    console.log(`    paste to text taken: ${ms(r.pasted)}, longest main-thread gap ${ms(r.pasteGap)}`);
    console.log(`    one character typed: ${ms(r.typeTime)}, longest main-thread gap ${ms(r.typeGap)}`);
  }
  console.log(`Load average at end: ${load()}`);
} finally {
  await app.stop();
  removeDirs(dirs);
}
