// The request editors in the real app against a local echo server: each request is shaped in the
// editors, previewed, sent, and checked to arrive as the preview showed it. A JSON body, a
// multipart upload and a binary body with files from the (preset) native file picker, Basic,
// Bearer and API-key authentication, a per-request timeout, and a long header list (drawn windowed)
// with a long Raw body (in the code editor) edited at their far ends.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { freshDirs, reloadWithLocalEnvironment, sendToEcho, startEchoServer, startWithLocalEnvironment, stopAll, storedSlice, waitFor, waitSettled } from '../lib/index.mjs';

async function firstHistoryEntry(app) {
  return (await storedSlice(app, 'history'))?.entries?.[0];
}

async function visible(app, xpath) {
  const found = await app.driver.findElements(By.xpath(xpath));
  for (const el of found) if (await el.isDisplayed()) return el;
  return null;
}

async function click(app, xpath, what = xpath) {
  const el = await waitFor(() => visible(app, xpath), 5000, what);
  await waitSettled(app, el);
  await el.click();
}

const button = (text) => `//button[normalize-space(.)='${text}']`;
const radio = (text) => `//label[contains(@class,'radio')][.//span[normalize-space(.)='${text}']]`;
const tab = (text) => `//div[@role='tab'][contains(normalize-space(.), '${text}')]`;

/**
 * Opens a request tab as a user would: directly when it is in view, otherwise from the tab bar's
 * overflow menu (a narrow pane hides the last tabs behind "...").
 */
async function openTab(app, text) {
  const el = await waitFor(() => visible(app, tab(text)), 5000, `the ${text} tab`);
  const inView = await app.run((t) => {
    const r = t.getBoundingClientRect();
    return t.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
  }, el);
  if (inView) {
    await el.click();
  } else {
    const nav = await el.findElement(By.xpath("./ancestor::div[contains(concat(' ', @class, ' '), ' ant-tabs-nav ')][1]"));
    await (await nav.findElement(By.css('.ant-tabs-nav-more'))).click();
    await click(app, `//li[contains(@class,'ant-tabs-dropdown-menu-item')][normalize-space(.)='${text}']`, `${text} in the tab menu`);
  }
  await waitFor(async () => (await el.getAttribute('aria-selected')) === 'true', 5000, `the ${text} tab to open`);
}

/**
 * Replaces the text of the visible field matching the CSS selector, as a user would; waits for the
 * field (a tab's editor loads when the tab is first opened).
 */
async function typeInto(app, selector, text, index = 0) {
  let fields = [];
  await waitFor(
    async () => {
      fields = [];
      for (const f of await app.driver.findElements(By.css(selector))) if (await f.isDisplayed().catch(() => false)) fields.push(f);
      return fields.length > index;
    },
    10000,
    `a visible field ${selector}`,
  ).catch(() => assert.fail(`no visible field ${selector}`));
  const field = fields[index];
  await field.click();
  await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await field.sendKeys(text);
}

async function chooseMethod(app, method) {
  await app.driver.findElement(By.css('.url-bar .ant-select-selector')).click();
  await click(app, `//div[contains(@class,'ant-select-item-option')][@title='${method}']`, `method ${method}`);
}

/** What the preview drawer shows: URL, header and parameter lines, body text and cURL text. */
async function readPreview(app) {
  await app.run(() => document.querySelector('button[aria-label="View full request details"]').click());
  await app.driver.wait(until.elementLocated(By.css('.request-info-panel')), 5000);
  const preview = await app.run(() => {
    const panel = document.querySelector('.request-info-panel');
    const lines = (sel) => Array.from(panel.querySelectorAll(`${sel} .preview-line`)).map((l) => l.textContent);
    return {
      url: panel.querySelector('.preview-url')?.textContent ?? '',
      headers: lines('.preview-headers'),
      params: lines('.preview-params'),
      body: panel.querySelector('.preview-body')?.textContent ?? null,
      curl: panel.querySelector('.preview-curl')?.textContent ?? '',
    };
  });
  await app.run(() => document.querySelector('.ant-drawer-close').click());
  // Closed once its content is gone and its mask has faded out.
  await waitFor(
    () => app.run(() => !document.querySelector('.request-info-panel') && !document.querySelector('.ant-drawer-mask-motion-leave')),
    8000,
    'the preview drawer to close',
  );
  return preview;
}

/**
 * Every header line of the preview arrived: a masked value ("***" at the end) as a prefix of the
 * sent one, the multipart type with the boundary made for the body, anything else exactly.
 */
function assertHeadersArrived(preview, got) {
  for (const line of preview.headers) {
    const cut = line.indexOf(': ');
    const name = line.slice(0, cut).toLowerCase();
    const shown = line.slice(cut + 2);
    const sent = got.headers[name];
    assert.ok(sent !== undefined, `header ${name} did not arrive`);
    if (shown.endsWith('***')) assert.ok(sent.startsWith(shown.slice(0, -3)), `${name}: ${sent} vs ${shown}`);
    else if (shown === 'multipart/form-data') assert.match(sent, /^multipart\/form-data; boundary=\S+$/);
    else assert.equal(sent, shown, name);
  }
}

describe('request editors', () => {
  const dirs = freshDirs();
  const uploadPath = path.join(dirs.root, 'upload notes.txt');
  const binaryPath = path.join(dirs.root, 'blob.bin');
  const uploadText = 'first line\nsecond line: ünïcode\n';
  const binaryBytes = Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 7) % 256));
  let echo;
  let app;

  before(async () => {
    writeFileSync(uploadPath, uploadText);
    writeFileSync(binaryPath, binaryBytes);
    echo = await startEchoServer();
    app = await startWithLocalEnvironment(echo.url, { dirs, dialogAnswers: [uploadPath, binaryPath], reload: false });
  });

  beforeEach(async () => {
    // The edited request is not kept: a reload starts from an empty one.
    await reloadWithLocalEnvironment(app);
  });

  after(() => stopAll(app, echo, dirs));

  it('sends a JSON body typed in the code editor as the preview shows it', async () => {
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/json');
    await chooseMethod(app, 'POST');
    await click(app, tab('Body'));
    await click(app, radio('JSON'));
    const editor = await app.driver.wait(until.elementLocated(By.css('.json-editor-container .monaco-editor textarea')), 15000);
    await app.driver.findElement(By.css('.json-editor-container .monaco-editor .view-lines')).click();
    await editor.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await editor.sendKeys('{"name": "kvx", "n": 12345678901234567890}');
    await click(app, button('Format JSON'));

    const preview = await readPreview(app);
    assert.ok(preview.headers.includes('Content-Type: application/json'), preview.headers.join('\n'));
    assert.match(preview.body, /"n": 12345678901234567890/);

    const got = await sendToEcho(app, echo, 'the JSON request');
    assert.equal(got.method, 'POST');
    assert.equal(`${echo.url}${got.url}`, preview.url);
    assert.equal(got.body, preview.body);
    assertHeadersArrived(preview, got);
  });

  it('edits the far end of a long header list and of a long Raw body, and sends them as edited', async () => {
    const ROWS = 300;
    const BODY = 150_000;
    await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
    await waitFor(() => visible(app, "//textarea[@aria-label='Import text']"), 5000, 'the import request dialog');
    // Pasted as the system pastes (a paste event, then the text): built in the page, not sent through the driver.
    await app.run(
      (rows, size) => {
        const headers = Array.from({ length: rows }, (_, i) => ` -H 'X-Row-${i}: v${i}'`).join('');
        const text = `curl -X POST '{{base}}/long' -H 'Content-Type: text/plain'${headers} --data-raw '${'b'.repeat(size)}'`;
        const box = document.querySelector('textarea[aria-label="Import text"]');
        box.focus();
        const data = new DataTransfer();
        data.setData('text/plain', text);
        if (box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))) document.execCommand('insertText', false, text);
      },
      ROWS,
      BODY,
    );
    await click(app, "//div[contains(@class,'ant-modal-footer')]//button[normalize-space(.)='Import']", 'Import');
    await waitFor(() => app.run(() => document.querySelector('.request-panel input[aria-label="URL"]').value === '{{base}}/long'), 15000, 'the imported request');
    await waitFor(
      () => app.run(() => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none')),
      10000,
      'the import dialog to close',
    );

    await openTab(app, 'Headers');
    const names = () => app.run(() => [...document.querySelectorAll('.headers-table input[aria-label="Header name"]')].map((i) => i.value));
    await waitFor(async () => (await names()).includes('X-Row-0'), 10000, 'the first header rows');
    assert.ok((await names()).length < 100, `only the rows in view are laid out, not ${(await names()).length}`);
    // Scrolled to the end (again, until the box has the scroll), the last rows are drawn in place of the first.
    const lastName = `X-Row-${ROWS - 1}`;
    await waitFor(
      () =>
        app.run((name) => {
          const holder = document.querySelector('.headers-table .row-table-body');
          holder.scrollTop = holder.scrollHeight;
          return [...document.querySelectorAll('.headers-table input[aria-label="Header name"]')].some((i) => i.value === name);
        }, lastName),
      15000,
      'the last header row drawn',
    );
    // The list may draw its rows again while it settles: the field is found afresh and typed into
    // again (the whole value is replaced) until the typing lands.
    const lastValueField = (name) => {
      const holder = document.querySelector('.headers-table .row-table-body');
      holder.scrollTop = holder.scrollHeight;
      const input = [...document.querySelectorAll('.headers-table input[aria-label="Header name"]')].find((i) => i.value === name);
      const value = input?.closest('.ant-table-row')?.querySelector('input[aria-label="Header value"]') ?? null;
      // The list's box may reach below the tab's own scrolled area: the user scrolls that to the row too.
      value?.scrollIntoView({ block: 'nearest' });
      return value;
    };
    await waitFor(
      async () => {
        try {
          // The row may be drawn again between the script's answer and the driver's handle on it.
          const field = await app.run(lastValueField, lastName);
          if (!field) return false;
          await waitSettled(app, field);
          await field.click();
          await field.sendKeys(Key.chord(Key.CONTROL, 'a'));
          await field.sendKeys(Key.BACK_SPACE, 'edited far');
          return (await app.run((f) => f.value, field)) === 'edited far';
        } catch {
          return false;
        }
      },
      15000,
      'the last header row edited',
    );

    // Tab goes through a row's fields and on to the next rows, past those first drawn: the list
    // follows the focus however fast the keys come.
    await app.run(() => {
      document.querySelector('.headers-table .row-table-body').scrollTop = 0;
    });
    const firstName = await waitFor(
      () =>
        app.run(() => {
          const input = [...document.querySelectorAll('.headers-table input[aria-label="Header name"]')].find((i) => i.value === 'X-Row-0');
          input?.scrollIntoView({ block: 'nearest' });
          return input ?? null;
        }),
      10000,
      'the first header rows drawn again',
    );
    await waitSettled(app, firstName);
    await firstName.click();
    const TABS = 4 * 12;
    await firstName.sendKeys(Key.TAB.repeat(TABS));
    const at = await app.run(() => {
      const active = document.activeElement;
      return { row: Number(active.closest('tr.ant-table-row')?.dataset.index ?? -1), scrolled: document.querySelector('.headers-table .row-table-body').scrollTop };
    });
    // Four fields a row (switch, name, value, delete): twelve rows on from the row of X-Row-0 (1).
    assert.equal(at.row, 13, `focus in row ${at.row}`);
    assert.ok(at.scrolled > 0, 'the list scrolled with the focus');

    await openTab(app, 'Body');
    await app.driver.wait(until.elementLocated(By.css('.raw-body-code-editor .monaco-editor .view-lines')), 15000);
    await app.driver.findElement(By.css('.raw-body-code-editor .monaco-editor .view-lines')).click();
    const editor = await app.driver.findElement(By.css('.raw-body-code-editor .monaco-editor textarea'));
    // Separate calls: within one call the driver keeps the chord's Control down for the next keys.
    await editor.sendKeys(Key.chord(Key.CONTROL, Key.END));
    await editor.sendKeys('Z');

    const got = await sendToEcho(app, echo, 'the long request');
    assert.equal(got.headers[`x-row-${ROWS - 1}`], 'edited far');
    assert.equal(got.headers['x-row-0'], 'v0');
    assert.equal(Object.keys(got.headers).filter((h) => h.startsWith('x-row-')).length, ROWS);
    assert.equal(got.body.length, BODY + 1);
    assert.equal(got.body, `${'b'.repeat(BODY)}Z`);
  });

  it('uploads a file picked with the native dialog as multipart form data', async () => {
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/upload');
    await chooseMethod(app, 'POST');
    await click(app, tab('Body'));
    await click(app, radio('Form Data'));
    await click(app, button('Add Field'));
    await click(app, button('Add Field'));
    await typeInto(app, '.form-data-editor input[placeholder="Parameter name"]', 'note', 0);
    await typeInto(app, '.form-data-editor input[placeholder="Parameter value"]', 'hello there', 0);
    await typeInto(app, '.form-data-editor input[placeholder="Parameter name"]', 'doc', 1);
    const fileRadios = await app.driver.findElements(By.xpath(`//div[contains(@class,'form-data-editor')]${radio('File')}`));
    await fileRadios[1].click();
    await click(app, button('Select File'));
    await waitFor(() => visible(app, button('upload notes.txt')), 10000, 'the picked file name');
    const shown = app.dialogLog().find((d) => d.dialog === 'open');
    assert.equal(shown.title, 'Select File');

    const preview = await readPreview(app);
    assert.equal(preview.body, 'note: hello there\ndoc: [File]');
    assert.ok(preview.headers.includes('Content-Type: multipart/form-data'));

    const got = await sendToEcho(app, echo, 'the upload');
    assertHeadersArrived(preview, got);
    const boundary = got.headers['content-type'].split('boundary=')[1];
    const body = Buffer.from(got.bodyBase64, 'base64').toString('utf8');
    assert.ok(body.startsWith(`--${boundary}\r\n`), body.slice(0, 80));
    assert.ok(body.trimEnd().endsWith(`--${boundary}--`));
    assert.match(body, /Content-Disposition: form-data; name="note"\r\n\r\nhello there\r\n/);
    assert.match(body, /Content-Disposition: form-data; name="doc"; filename="upload notes.txt"\r\n/);
    assert.ok(body.includes(`\r\n\r\n${uploadText}\r\n--${boundary}`), 'the file content');
  });

  it('sends Basic, Bearer and API-key authentication as the server sees them', async () => {
    await click(app, tab('Auth'));
    await click(app, radio('Basic'));
    await typeInto(app, 'input[aria-label="Username"]', 'jody');
    await typeInto(app, 'input[aria-label="Password"]', 'mäntle:1');
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/basic');
    let preview = await readPreview(app);
    let got = await sendToEcho(app, echo, 'the Basic request');
    assert.equal(got.headers.authorization, `Basic ${Buffer.from('jody:mäntle:1', 'utf8').toString('base64')}`);
    assertHeadersArrived(preview, got);

    await click(app, radio('Bearer'));
    await typeInto(app, 'input[aria-label="Token"]', 'tok-123456789');
    await click(app, '//button[@aria-label="API Key"]', 'the API key switch');
    await typeInto(app, 'input[aria-label="Key Name"]', 'X-Key');
    await typeInto(app, 'input[aria-label="API key value"]', 'k-987654321');
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/bearer');
    preview = await readPreview(app);
    assert.ok(preview.headers.includes('Authorization: Bearer t***'), preview.headers.join('\n'));
    assert.ok(preview.headers.includes('X-Key: k-987654***'), preview.headers.join('\n'));
    got = await sendToEcho(app, echo, 'the Bearer request');
    assert.equal(got.headers.authorization, 'Bearer tok-123456789');
    assert.equal(got.headers['x-key'], 'k-987654321');
    assertHeadersArrived(preview, got);

    await click(app, radio('Query Parameter'));
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/apikey');
    preview = await readPreview(app);
    assert.deepEqual(preview.params, ['X-Key: k-987654***']);
    got = await sendToEcho(app, echo, 'the API key in the query');
    assert.equal(got.url, '/apikey?X-Key=k-987654321');
    assert.equal(got.headers['x-key'], undefined);
    assert.match(preview.curl, /apikey\?X-Key=k-987654321/);
  });

  it('sends the bytes of a binary file picked with the native dialog', async () => {
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/binary');
    await chooseMethod(app, 'PUT');
    await click(app, tab('Headers'));
    await click(app, button('Add Header'));
    await typeInto(app, '.headers-table input[aria-label="Header value"]', 'application/octet-stream');
    await typeInto(app, '.headers-table input[aria-label="Header name"]', 'Content-Type');
    // Escape closes the suggestions and keeps the typed name.
    await app.driver.findElement(By.css('.headers-table input[aria-label="Header name"]')).sendKeys(Key.ESCAPE);
    const typed = await app.run(() => Array.from(document.querySelectorAll('.headers-table input')).map((i) => i.value));
    assert.deepEqual(typed, ['Content-Type', 'application/octet-stream']);
    await click(app, tab('Body'));
    // The Content-Type row has locked the choice to Binary.
    const raw = await app.driver.wait(until.elementLocated(By.xpath(`${radio('Raw')}//input`)), 10000);
    assert.equal(await raw.isEnabled(), false);
    await click(app, radio('Binary'));
    await click(app, "//div[contains(@class,'binary-drop-zone')]", 'the drop zone');
    await waitFor(() => visible(app, "//div[contains(@class,'binary-file')]//span[normalize-space(.)='blob.bin']"), 10000, 'the chosen file');

    const preview = await readPreview(app);
    assert.equal(preview.body, `[File] ${binaryPath}`);
    assert.ok(preview.curl.includes(`--data-binary '@${binaryPath}'`), preview.curl);
    const got = await sendToEcho(app, echo, 'the binary body');
    assert.equal(got.method, 'PUT');
    assert.deepEqual(Buffer.from(got.bodyBase64, 'base64'), binaryBytes);
    assertHeadersArrived(preview, got);
  });

  it('ends a slow request at the per-request timeout', async () => {
    await typeInto(app, '.request-panel input[aria-label="URL"]', '{{base}}/delay/4000');
    await openTab(app, 'Settings');
    await typeInto(app, 'input[aria-label="Timeout"]', '1000');
    await waitFor(() => visible(app, "//*[normalize-space(.)='(1.0 seconds)']"), 10000, 'the timeout in seconds');
    await click(app, button('Send'));
    const entry = await waitFor(async () => {
      const first = await firstHistoryEntry(app);
      return first?.request.url === '{{base}}/delay/4000' ? first : null;
    }, 15000, 'the timed-out entry');
    assert.equal(entry.status, 0);
    assert.ok(entry.duration >= 950 && entry.duration < 3000, `duration ${entry.duration}`);
  });
});
