// Very long names and URLs from imported files: an environment with a 900 KB name and a variable
// whose name and value are 900 KB each, and a request whose URL is 900 KB. Where they are only
// shown they are drawn by their start; where the URL is read it is laid out a part at a time;
// what is stored keeps them whole. How long each place holds the window is printed by
// bench/long-text-bench.mjs, not checked here. Their edit dialogs give the field the text's start
// and save the whole text; so does the edit dialog of a collection's 900 KB description.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { freshDirs, startApp, stopAll, storedSlice, typeIntoSearch, waitFor, waitInPage } from '../lib/index.mjs';

const POSTMAN = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';
const LONG = 900000;
const envName = 'e'.repeat(LONG);
const varName = `k${'k'.repeat(LONG)}`;
const varValue = 'v'.repeat(LONG);
const urlTail = 'a'.repeat(LONG);
const cut = (text) => `${text.slice(0, 300)}…`;

describe('very long names and URLs', { timeout: 300000 }, () => {
  let app;
  let server;
  let base;
  const dirs = freshDirs();

  before(async () => {
    // A server that takes a request line of a megabyte.
    server = http.createServer({ maxHeaderSize: 4 * 1024 * 1024 }, (req, res) => {
      req.resume();
      req.on('end', () => {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{"ok":true}');
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
    app = await startApp({ dirs });
    await app.driver.manage().setTimeouts({ script: 120000 });
    await waitInPage(app, () => !!document.querySelector('.sidebar-navigation button[aria-label="Import"]'), 'the page', 20000);
    await app.run(() => {
      // The onboarding dialogs would cover the page.
      for (const b of document.querySelectorAll('.ant-modal-close')) b.click();
    });
  });
  after(async () => {
    await stopAll(app, { close: (cb) => server.close(cb) }, dirs);
  });

  const openImport = async (tab) => {
    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
    await waitInPage(app, () => !!document.querySelector('.import-dialog .ant-upload-drag'), 'the import dialog', 20000);
    await app.run((t) => [...document.querySelectorAll('.import-dialog [role="tab"]')].find((e) => e.textContent.trim() === t).click(), tab);
    await waitInPage(app, (t) => document.querySelector('.import-dialog .ant-tabs-tab-active')?.textContent.trim() === t && !!document.querySelector('.import-dialog .ant-tabs-tabpane-active input[type="file"]'), `the ${tab} tab`, 20000, tab);
  };
  const chooseFile = async (file) => (await app.driver.findElement(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'))).sendKeys(file);
  const dialogsClosed = () =>
    waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'dialogs to close', 30000);
  const pressEscape = async () => {
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await dialogsClosed();
  };
  /** The drawn text of the first element matching `selector`: its length, whether it is in parts, its start and end. */
  const drawn = (selector) =>
    waitInPage(
      app,
      (s) => {
        const el = document.querySelector(s);
        if (!el) return null;
        const text = el.textContent;
        return { length: text.length, parts: el.querySelectorAll('[data-start]').length, start: text.slice(0, 40), end: text.slice(-10) };
      },
      selector,
      30000,
      selector,
    );

  it('are drawn by their start or a part at a time where shown, and stored whole', async () => {
    const envFile = path.join(dirs.root, 'long.postman_environment.json');
    writeFileSync(
      envFile,
      JSON.stringify({
        name: envName,
        _postman_variable_scope: 'environment',
        values: [
          { key: 'base', value: base, enabled: true },
          { key: varName, value: 'short', enabled: true },
          { key: 'long', value: varValue, enabled: true },
        ],
      }),
    );
    await openImport('Environment');
    await chooseFile(envFile);
    const env = await waitFor(async () => ((await storedSlice(app, 'environment'))?.environments ?? []).find((e) => e.name === envName), 30000, 'the environment stored');
    assert.deepEqual(env.variables, { base, [varName]: 'short', long: varValue });
    await dialogsClosed();

    // The environment list and the variables table.
    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Environments"]').click());
    const card = await waitInPage(app, () => [...document.querySelectorAll('.environment-item .environment-item-content')].map((e) => e.textContent).find((t) => t.startsWith('eee')) ?? null, 'the card', 20000);
    assert.equal(card, `${cut(envName)}3 variables`);
    await app.run(() => [...document.querySelectorAll('.environment-item')].find((e) => e.textContent.startsWith('eee')).click());
    await waitInPage(app, () => document.querySelector('.environment-item.active')?.textContent.startsWith('eee'), 'the environment active', 20000);
    await app.run(() => [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent.trim() === 'Variables').click());
    const cells = await waitInPage(
      app,
      () => {
        const rows = [...document.querySelectorAll('.environment-panel .ant-table-row')];
        return rows.length >= 3 ? rows.map((r) => [...r.querySelectorAll('td')].slice(0, 2).map((td) => td.textContent)) : null;
      },
      'the variables',
      20000,
    );
    assert.ok(cells.some(([name, value]) => name === cut(varName) && value === 'short'), JSON.stringify(cells).slice(0, 400));
    assert.ok(cells.some(([name, value]) => name === 'long' && value === cut(varValue)), JSON.stringify(cells).slice(0, 400));
    // The environment button above the URL.
    const button = await app.run(() => [...document.querySelectorAll('.url-bar button')].map((b) => b.textContent).find((t) => t.startsWith('eee')) ?? null);
    assert.equal(button, cut(envName));

    // A collection holding a request with a 900 KB URL.
    const url = `{{base}}/${urlTail}`;
    const collectionFile = path.join(dirs.root, 'long-url.json');
    writeFileSync(collectionFile, JSON.stringify({ info: { name: 'Long', schema: POSTMAN }, item: [{ name: 'Long URL', request: { method: 'GET', url } }] }));
    await openImport('Collection');
    await chooseFile(collectionFile);
    const stored = await waitFor(async () => ((await storedSlice(app, 'collection'))?.collections ?? []).find((c) => c.name === 'Long'), 30000, 'the collection stored');
    assert.equal(stored.items[0].request.url, url);
    await dialogsClosed();
    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Collections"]').click());
    await waitInPage(
      app,
      () => {
        const item = [...document.querySelectorAll('.collection-item .item-name')].find((e) => e.textContent === 'Long URL');
        if (item) return item.click() ?? true;
        // The new collection is shown folded: open it.
        [...document.querySelectorAll('.collection-tree .collection-header')].find((h) => h.textContent.includes('Long'))?.click();
        return null;
      },
      'the item',
      20000,
    );
    await waitInPage(app, () => document.querySelector('.url-bar input[aria-label="URL"]').value.startsWith('{{base}}/aaa'), 'the URL in the field', 20000);

    // The request drawer: the URL in parts, the cURL command's URL line by its start.
    const resolved = `${base}/${urlTail}`;
    await app.run(() => document.querySelector('button[aria-label="View full request details"]').click());
    const previewUrl = await drawn('.request-info-panel .preview-url');
    assert.equal(previewUrl.length, resolved.length);
    assert.ok(previewUrl.parts > 1, String(previewUrl.parts));
    assert.equal(previewUrl.start, resolved.slice(0, 40));
    const curl = await drawn('.request-info-panel .preview-curl');
    assert.ok(curl.length < 5000, String(curl.length));
    const tag = await app.run(() => document.querySelector('.request-info-panel .ant-tag-blue')?.textContent);
    assert.equal(tag, cut(envName));
    await pressEscape().catch(() => {});
    await app.run(() => document.querySelector('.ant-drawer-close')?.click());
    await waitInPage(app, () => !document.querySelector('.ant-drawer-open'), 'the drawer closed', 20000);

    // Sent: the response's Info tab shows the URL in parts; the history keeps it whole.
    await app.run(() => [...document.querySelectorAll('.url-bar button')].find((b) => b.textContent.trim() === 'Send').click());
    const entry = await waitFor(async () => (await storedSlice(app, 'history'))?.entries?.[0] ?? null, 60000, 'the history entry');
    assert.equal(entry.request.url, url);
    assert.equal(entry.status, 200, String(entry.error).slice(0, 300));
    assert.equal(entry.environment.name, envName);
    await waitInPage(
      app,
      () => {
        const info = [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.trim() === 'Info');
        if (info) return info.click() ?? true;
        // In a narrow window the response is on a tab of its own.
        [...document.querySelectorAll('.workspace-panel-tabs .ant-tabs-tab-btn')].find((t) => t.textContent.trim().startsWith('Response'))?.click();
        return null;
      },
      'the Info tab',
      30000,
    );
    const details = await drawn('.response-info .request-details-url');
    assert.equal(details.length, url.length);
    assert.ok(details.parts > 1, String(details.parts));

    // The history entry's details.
    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="History"]').click());
    await waitInPage(
      app,
      () => {
        const button = document.querySelector('.history-panel .history-entry button[aria-label="More actions"]');
        if (button) button.click();
        return !!button;
      },
      'the entry menu',
      20000,
    );
    await waitInPage(
      app,
      () => {
        const item = [...document.querySelectorAll('.ant-dropdown-menu-item')].find((m) => m.textContent.includes('View Details') && m.offsetParent);
        if (item) item.click();
        return !!item;
      },
      'View Details',
      20000,
    );
    const historyUrl = await drawn('.history-entry-details .history-details-url');
    assert.equal(historyUrl.length, url.length);
    assert.ok(historyUrl.parts > 1, String(historyUrl.parts));
    const envTag = await app.run(() => document.querySelector('.history-entry-details .ant-tag-cyan')?.textContent);
    assert.equal(envTag, cut(envName));
    await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Close' && b.offsetParent).click());
    await dialogsClosed();

    // The search: the environment found by its name, drawn by its start.
    await typeIntoSearch(app, 'eee');
    const found = await waitInPage(app, () => [...document.querySelectorAll('.search-result-name')].map((e) => e.textContent).find((t) => t.startsWith('eee')) ?? null, 'the found environment', 20000);
    assert.equal(found, cut(envName));
    await pressEscape();

    // Nothing stored was cut on the way.
    const envAfter = ((await storedSlice(app, 'environment'))?.environments ?? []).find((e) => e.name === envName);
    assert.deepEqual(envAfter?.variables, { base, [varName]: 'short', long: varValue });
  });

  it('are edited in their dialogs by their start, and saved whole', async () => {
    // The field holds the text's start and says so; a key typed there changes the stored text
    // and keeps every character after the field's end.
    const editInDialog = async (open, label, stored) => {
      await open();
      const selector = `.ant-modal input[aria-label="${label}"]`;
      const held = await waitInPage(app, (s) => document.querySelector(s)?.value.length || null, label, 30000, selector);
      assert.ok(held < 20000, String(held));
      const note = await app.run(() => document.querySelector('.ant-modal .long-text-note')?.textContent);
      assert.match(note ?? '', /^Only the first [\d,]+ characters are shown; the other [\d,]+ are kept as they are \(clear the field to replace the whole text\)\.$/);
      await (await app.driver.findElement(By.css(selector))).sendKeys(Key.HOME, Key.DELETE, 'X');
      await waitInPage(app, (s) => document.querySelector(s)?.value.startsWith('X'), 'the key typed', 30000, selector);
      await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.offsetParent && b.textContent.trim() === 'OK').click());
      await dialogsClosed();
      return waitFor(async () => {
        const text = stored(((await storedSlice(app, 'environment'))?.environments ?? []).find((e) => e.name.endsWith('eeeee')));
        return text?.startsWith('X') ? text : null;
      }, 30000, `the edited ${label}`);
    };

    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Environments"]').click());
    const value = await editInDialog(
      async () => {
        await app.run(() => [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent.trim() === 'Variables').click());
        await waitInPage(
          app,
          () => {
            const row = [...document.querySelectorAll('.environment-panel .ant-table-row')].find((r) => r.querySelector('td')?.textContent === 'long');
            row?.querySelector('[aria-label="Edit Variable"]').click();
            return !!row;
          },
          'the variable',
          30000,
        );
      },
      'Variable value',
      (env) => env?.variables.long,
    );
    assert.equal(value, `X${varValue.slice(1)}`);

    const name = await editInDialog(
      async () => {
        await app.run(() => [...document.querySelectorAll('.environment-panel [role="tab"]')].find((t) => t.textContent.trim() !== 'Variables').click());
        await waitInPage(
          app,
          () => {
            const card = [...document.querySelectorAll('.environment-item')].find((e) => e.textContent.startsWith('eee'));
            card?.querySelector('[aria-label="Edit Environment"]').click();
            return !!card;
          },
          'the environment card',
          30000,
        );
      },
      'Environment name',
      (env) => env?.name,
    );
    assert.equal(name, `X${envName.slice(1)}`);
  });

  it('a collection description of 900 KB opens in its dialogs by its start and is saved whole', async () => {
    const description = `${'d'.repeat(LONG / 2)}\n${'e'.repeat(LONG / 2)}`;
    const file = path.join(dirs.root, 'described.json');
    writeFileSync(file, JSON.stringify({ info: { name: 'Described', description, schema: POSTMAN }, item: [{ name: 'Ping', request: { method: 'GET', url: `${base}/ping` } }] }));
    await openImport('Collection');
    await chooseFile(file);
    const stored = () => waitFor(async () => ((await storedSlice(app, 'collection'))?.collections ?? []).find((c) => c.description?.length > 1000) ?? null, 30000, 'the collection stored');
    assert.equal((await stored()).description, description);
    await dialogsClosed();
    await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Collections"]').click());
    const fromMenu = async (choice) => {
      await waitInPage(
        app,
        () => {
          const header = [...document.querySelectorAll('.collection-tree .collection-header')].find((h) => h.textContent.startsWith('Described'));
          header?.querySelector('[aria-label="Collection menu"]').click();
          return !!header;
        },
        'the collection menu',
        20000,
      );
      await waitInPage(
        app,
        (c) => {
          const item = [...document.querySelectorAll('.ant-dropdown-menu-item')].find((m) => m.textContent.trim() === c && m.offsetParent);
          item?.click();
          return !!item;
        },
        choice,
        20000,
        choice,
      );
    };
    const field = '.ant-modal textarea[aria-label="Description"]';
    const save = async () => {
      await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.offsetParent && b.textContent.trim() === 'OK').click());
      await dialogsClosed();
    };

    // The Info dialog lays the description out a part at a time.
    await fromMenu('Collection Info');
    const info = await drawn('.ant-modal .info-description');
    assert.equal(info.length, description.length);
    assert.ok(info.parts > 1, String(info.parts));
    await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.offsetParent && b.textContent.trim() === 'Close').click());
    await dialogsClosed();

    // Renamed: the description is kept whole.
    await fromMenu('Rename');
    const held = await waitInPage(app, (s) => document.querySelector(s)?.value.length || null, 'the description field', 30000, field);
    assert.ok(held < 20000, String(held));
    const note = await app.run(() => document.querySelector('.ant-modal .long-text-note')?.textContent);
    assert.match(note ?? '', /^Only the first [\d,]+ characters are shown; the other [\d,]+ are kept as they are/);
    // Keys go where the driver puts the caret: at the end of what the field holds.
    await (await app.driver.findElement(By.css('.ant-modal input[aria-label="Name"]'))).sendKeys(' renamed');
    await waitInPage(app, () => document.querySelector('.ant-modal input[aria-label="Name"]')?.value === 'Described renamed', 'the name typed', 20000);
    await save();
    const renamed = await waitFor(async () => ((await storedSlice(app, 'collection'))?.collections ?? []).find((c) => c.name === 'Described renamed') ?? null, 30000, 'the renamed collection');
    assert.equal(renamed.description, description);

    // A key typed at the end of the field's text: every character after the field's end is kept.
    await fromMenu('Rename');
    await waitInPage(app, (s) => document.querySelector(s)?.value.length || null, 'the description field', 30000, field);
    await (await app.driver.findElement(By.css(field))).sendKeys('X');
    await waitInPage(app, (s) => document.querySelector(s)?.value.endsWith('X'), 'the key typed', 30000, field);
    await save();
    const edited = await waitFor(async () => {
      const c = ((await storedSlice(app, 'collection'))?.collections ?? []).find((x) => x.name === 'Described renamed');
      return c?.description.includes('X') ? c : null;
    }, 30000, 'the edited description');
    assert.equal(edited.description, `${description.slice(0, held)}X${description.slice(held)}`);
  });
});
