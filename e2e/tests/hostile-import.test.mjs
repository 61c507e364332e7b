// Hostile documents in the real app's import dialog and import-request box: each ends with a clear
// outcome (the collection stored, or an error naming the cause), the window keeps its content, and
// what is stored afterwards is still written. How long each takes is printed by
// bench/hostile-input-probe.mjs, not checked here.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { recordToasts } from '../lib/collections.mjs';
import { freshDirs, startApp, stopAll, storedSlice, waitFor, waitInPage } from '../lib/index.mjs';

const POSTMAN = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';
const UNKNOWN = 'Unknown file format. Supported formats: Postman Collection (JSON) or Korvanex Collection (JSON).';

function selfReferring(title, k) {
  const properties = Object.fromEntries(Array.from({ length: k }, (_, i) => [`p${i}`, { $ref: '#/components/schemas/N' }]));
  const schema = { $ref: '#/components/schemas/N' };
  return JSON.stringify({
    openapi: '3.0.0',
    info: { title },
    servers: [{ url: 'https://h.test' }],
    paths: { '/n': { post: { requestBody: { content: { 'application/json': { schema } } } } } },
    components: { schemas: { N: { type: 'object', properties } } },
  });
}

function aliasBomb() {
  const lines = ['openapi: "3.0.0"', 'info: {title: Bomb}', 'a0: &a0 [x, x, x, x, x, x, x, x, x, x]'];
  for (let i = 1; i < 9; i++) lines.push(`a${i}: &a${i} [${Array(10).fill(`*a${i - 1}`).join(', ')}]`);
  lines.push('paths:', '  /a:', '    get:', '      x: *a8');
  return lines.join('\n');
}

function doubling(asCollection) {
  const variable = [];
  for (let i = 29; i >= 0; i--) variable.push({ key: `v${i}`, value: i === 0 ? 'xxxxxxxx' : `{{v${i - 1}}}{{v${i - 1}}}` });
  const request = { method: 'GET', url: 'https://h.test/{{v29}}' };
  return JSON.stringify(asCollection ? { info: { name: 'Doubling', schema: POSTMAN }, variable, item: [{ name: 'r', request }] } : { request, variable });
}

// Written as text: JSON.stringify runs out of stack at such depths.
const deepFolders = (depth) =>
  `{"info": {"name": "Deep", "schema": "${POSTMAN}"}, "item": ${'[{"name": "f", "item": '.repeat(depth)}[{"name": "r", "request": {"method": "GET", "url": "https://h.test"}}]${'}]'.repeat(depth)}}`;

// File name, content, and the outcome: the name of the collection stored, or the error shown.
const FILES = [
  ['self.json', selfReferring('Self', 8), { stored: 'Self' }],
  ['bomb.yaml', aliasBomb(), { error: UNKNOWN }],
  ['doubling.json', doubling(true), { error: 'Import failed: Collection variables expand to more than 1,000,000 characters' }],
  ['deep.json', deepFolders(5000), { error: 'Import failed: Folders are nested more than 100 levels deep' }],
  // Stored after the deep one was refused: the record is still written.
  ['bytes.json', Buffer.concat([Buffer.from(`{"info": {"name": "Bytes`), Buffer.from([0xff, 0xfe, 0xc3, 0x28]), Buffer.from(`", "schema": "${POSTMAN}"}, "item": [{"name": "r", "request": {"method": "GET", "url": "https://h.test"}}]}`)]), { stored: 'Bytes\ufffd\ufffd\ufffd(' }],
  ['commands.sh', "curl 'https://h.test/a -H \"X: 1\"\ncurl https://h.test/b", { error: "Import failed: Unbalanced quotes in the cURL command: a single quote (') is never closed" }],
  ['list.json', '[1, 2, 3]', { error: UNKNOWN }],
  ['nothing.json', JSON.stringify({ type: 'tolvan_request', id: 'r', name: 'Empty', request: null }), { error: 'Import failed: Request "Empty" holds no request record' }],
  ['partial.json', JSON.stringify({ type: 'pelmora_collection', id: 'p', name: 'Partial', items: [{ id: 'a', name: 'A', request: { url: 'https://h.test', headers: 'x', body: 5 } }] }), { stored: 'Partial' }],
];

// Format, text, and the error the box shows.
const PASTES = [
  ['openapi', aliasBomb(), 'Invalid OpenAPI specification. Must be a valid OpenAPI 3.x spec in JSON or YAML format.'],
  ['postman', doubling(false), 'Collection variables expand to more than 1,000,000 characters'],
  ['curl', "curl 'https://h.test/a' -H 'X: 1' -d \"x", 'Unbalanced quotes in the cURL command: a double quote (") is never closed'],
  ['curl', `curl 'https://h.test/${'a'.repeat(300000)}`, "Unbalanced quotes in the cURL command: a single quote (') is never closed"],
];

const dirs = freshDirs();
let app;

before(async () => {
  app = await startApp({ dirs });
  await waitInPage(app, () => !!document.querySelector('.sidebar-navigation button[aria-label="Import"]'), 'the page', 20000);
  await recordToasts(app);
});
after(() => stopAll(app, null, dirs));

const shownDialogs = () => app.run(() => [...document.querySelectorAll('.ant-modal-wrap')].filter((w) => getComputedStyle(w).display !== 'none').length);

async function closeDialogs() {
  await app.run(() => {
    for (const b of document.querySelectorAll('.ant-modal-close')) if (b.offsetParent !== null) b.click();
  });
  await waitFor(async () => (await shownDialogs()) === 0, 10000, 'the dialogs to close');
}

/** The error shown in the open dialog, or null. */
const dialogError = () => app.run(() => [...document.querySelectorAll('.ant-modal .ant-alert-error .ant-alert-description')].find((a) => a.offsetParent !== null)?.textContent ?? null);

describe('hostile documents', { timeout: 240000 }, () => {
  it('chosen in the import dialog end with the collection stored or the cause, and storing goes on', async () => {
    for (const [name, content, expected] of FILES) {
      const file = path.join(dirs.root, name);
      writeFileSync(file, content);
      await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
      await app.driver.wait(async () => (await app.driver.findElements(By.css('.import-dialog .ant-upload-drag'))).length > 0, 10000);
      await (await app.driver.findElement(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'))).sendKeys(file);
      if (expected.error) {
        assert.equal(await waitFor(dialogError, 20000, `the error for ${name}`), expected.error, name);
        await closeDialogs();
      } else {
        const stored = await waitFor(async () => ((await storedSlice(app, 'collection'))?.collections ?? []).find((c) => c.name === expected.stored), 20000, `${name} stored`);
        assert.ok(stored.items.length > 0, name);
        await waitFor(async () => (await shownDialogs()) === 0, 10000, 'the dialog to close after the success');
      }
      assert.equal(await app.run(() => document.body.textContent.includes('Something went wrong')), false, name);
    }
    const names = ((await storedSlice(app, 'collection'))?.collections ?? []).map((c) => c.name);
    assert.deepEqual(names, FILES.filter(([, , e]) => e.stored).map(([, , e]) => e.stored));
    const toasts = await app.run(() => window.__kvxToasts);
    assert.equal(toasts.some((t) => /Storage/.test(t)), false, toasts.join(' | '));
  });

  it('pasted in the import-request box are refused with the cause', async () => {
    for (const [format, text, error] of PASTES) {
      await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
      await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the paste box');
      await app.run(
        (fmt, value) => {
          const labels = { postman: 'Postman', openapi: 'OpenAPI', curl: 'cURL' };
          [...document.querySelectorAll('.ant-radio-button-wrapper')].find((l) => l.textContent.trim() === labels[fmt])?.click();
          const area = document.querySelector('textarea[aria-label="Import text"]');
          // As a paste: a long text is taken aside by the box, a short one goes in as typed.
          const data = new DataTransfer();
          data.setData('text/plain', value);
          if (area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))) {
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
            area.dispatchEvent(new Event('input', { bubbles: true }));
          }
        },
        format,
        text,
      );
      await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import' && b.offsetParent !== null).click());
      assert.equal(await waitFor(dialogError, 20000, `the error for the pasted ${format}`), error);
      await closeDialogs();
    }
  });

  it('with 900 KB names are stored whole and drawn by their start in the tree and the toast', async () => {
    const [collectionName, itemName] = ['c'.repeat(900000), 'n'.repeat(900000)];
    const file = path.join(dirs.root, 'long-names.json');
    writeFileSync(file, JSON.stringify({ info: { name: collectionName, schema: POSTMAN }, item: [{ name: itemName, request: { method: 'GET', url: 'https://h.test' } }] }));
    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
    await app.driver.wait(async () => (await app.driver.findElements(By.css('.import-dialog .ant-upload-drag'))).length > 0, 10000);
    await (await app.driver.findElement(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'))).sendKeys(file);
    const stored = await waitFor(async () => ((await storedSlice(app, 'collection'))?.collections ?? []).find((c) => c.name === collectionName), 20000, 'the collection stored');
    assert.equal(stored.items[0].name, itemName);
    const row = await waitFor(
      () => app.run(() => [...document.querySelectorAll('.collection-item .item-name')].map((e) => e.textContent).find((t) => t.startsWith('nnn')) ?? null),
      20000,
      'the row of the long item',
    );
    assert.equal(row, `${'n'.repeat(300)}…`);
    const toast = await waitFor(() => app.run(() => window.__kvxToasts.find((t) => t.includes('imported successfully') && t.includes('ccc')) ?? null), 20000, 'the toast');
    assert.equal(toast, `Collection "${'c'.repeat(300)}…" imported successfully`);
  });

  it('with a 900 KB URL fill the URL field by its start, and an edit keeps what the text field cannot hold', async () => {
    const url = `https://h.test/${'a'.repeat(600000)}${'b'.repeat(300000)}`;
    await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
    await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the paste box');
    await app.run((value) => {
      [...document.querySelectorAll('.ant-radio-button-wrapper')].find((l) => l.textContent.trim() === 'cURL')?.click();
      const area = document.querySelector('textarea[aria-label="Import text"]');
      const data = new DataTransfer();
      data.setData('text/plain', value);
      if (area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))) {
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
        area.dispatchEvent(new Event('input', { bubbles: true }));
      }
      [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import' && b.offsetParent !== null).click();
    }, `curl '${url}'`);
    await waitFor(async () => (await shownDialogs()) === 0, 20000, 'the paste box to close');
    const fieldText = () => app.run(() => document.querySelector('.url-bar input[aria-label="URL"]').value);
    const shown = await waitFor(async () => {
      const text = await fieldText();
      return text.startsWith('https://h.test/aaa') ? text : null;
    }, 20000, 'the URL in the field');
    assert.equal(shown, `${url.slice(0, 2000)}…`);

    // The web view's text field holds the first 524,288 characters; emptying it leaves the rest.
    const field = await app.driver.findElement(By.css('.url-bar input[aria-label="URL"]'));
    await field.click();
    await waitFor(async () => (await fieldText()).length > 2001, 20000, 'the field to take the URL to edit');
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.DELETE);
    await waitFor(async () => (await fieldText()).endsWith('bbb'), 20000, 'the rest of the URL in the field');
    const rest = await fieldText();
    assert.equal(rest, url.slice(url.length - rest.length));
    assert.ok(rest.length < url.length && rest.length > 300000, String(rest.length));
  });
});
