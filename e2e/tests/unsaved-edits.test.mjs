// Loads into the request editor in the real app: edits are never replaced without a question, a
// saved request loads without a link to the item open before, and Ctrl+N starts a new request.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { seedCollections, storedCollections, storedRequest, waitForToast } from '../lib/collections.mjs';
import { clickButton, clickShown, freshDirs, selectAndType, startApp, stopAll, storedRoot, URL_FIELD, waitFor, waitInPage } from '../lib/index.mjs';

const dirs = freshDirs();
let app;

before(async () => {
  app = await startApp({ dirs });
});
after(() => stopAll(app, null, dirs));

const urlInEditor = () => app.run((sel) => document.querySelector(sel)?.value ?? null, URL_FIELD);

async function waitForUrl(url) {
  await waitFor(async () => (await urlInEditor()) === url, 10000, `the editor to show ${url}`);
}


const clickTreeItem = (name) =>
  clickShown(app, `//div[contains(@class,'collection-item')]//span[contains(@class,'item-name')][normalize-space(.)='${name}']`, `the tree row ${name}`);

const questionShown = () =>
  app.run(() => [...document.querySelectorAll('.unsaved-edits-dialog')].some((d) => d.getBoundingClientRect().height > 0 && d.textContent.includes('Unsaved Changes')));

async function answer(choice) {
  await waitFor(questionShown, 10000, 'the unsaved-changes question');
  const text = await app.run(() => document.querySelector('.unsaved-edits-dialog')?.textContent ?? '');
  await clickButton(app, choice, { last: true, ms: 10000 });
  await waitFor(async () => !(await questionShown()), 10000, 'the question to close');
  return text;
}

async function dismissToasts() {
  await waitInPage(app, () => document.querySelectorAll('.ant-message-notice').length === 0, 'toasts to leave', 15000);
}

// A list longer than the store keeps frozen: its rows' fields hold what is typed for a while.
const MANY_ROWS = Array.from({ length: 10_001 }, (_, i) => ({ key: `p${i}`, value: `v${i}`, enabled: true }));

describe('loading into the editor', () => {
  before(async () => {
    await seedCollections(app, [
      {
        id: 'C',
        name: 'Coll',
        items: [
          { id: 'ia', name: 'A item', request: storedRequest('qa', { url: 'https://a.test/a' }) },
          { id: 'ib', name: 'B item', request: storedRequest('qb', { url: 'https://b.test/b' }) },
          { id: 'im', name: 'Many rows', request: storedRequest('qm', { url: 'https://many.test/rows', params: MANY_ROWS }) },
        ],
      },
    ]);
  });

  it('asks before replacing edits: Cancel keeps them, Discard drops them, Save writes them to their item', async () => {
    await clickTreeItem('A item');
    await waitForUrl('https://a.test/a');
    await selectAndType(app, URL_FIELD, 'https://a.test/edited');
    await clickTreeItem('B item');
    const text = await answer('Cancel');
    assert.match(text, /You have unsaved changes to "A item"/);
    await waitForUrl('https://a.test/edited');

    await clickTreeItem('B item');
    await answer('Discard');
    await waitForUrl('https://b.test/b');
    await clickTreeItem('A item');
    await waitForUrl('https://a.test/a');
    assert.equal(await questionShown(), false);

    await selectAndType(app, URL_FIELD, 'https://a.test/kept');
    await clickTreeItem('B item');
    await answer('Save');
    await waitForToast(app, 'Request "A item" updated successfully');
    await waitForUrl('https://b.test/b');
    const slice = await storedCollections(app, (s) => s.collections[0].items[0].request.url === 'https://a.test/kept', 'A saved with the edit');
    assert.equal(slice.collections[0].items[1].request.url, 'https://b.test/b');
  });

  it('loads a saved request without the link to the item open before, so Save does not write over that item', async () => {
    const saved = { id: 'sv1', name: 'Saved one', description: '', isFavorite: false, lastUsed: 1, createdAt: 1, tags: [], request: storedRequest('qs', { url: 'https://saved.test/s' }) };
    // Written back whole in the one-text layout, which the page reads and stores again in its own.
    const root = await storedRoot(app);
    root.favorites = JSON.stringify({ savedRequests: [saved], favorites: [] });
    assert.equal((await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(root) })).ok, true);
    await app.driver.navigate().refresh();

    await clickTreeItem('A item');
    await waitForUrl('https://a.test/kept');
    await clickShown(app, `//div[contains(@class,'ant-tabs-tab-btn')][.//*[normalize-space(.)='Favorites'] or normalize-space(.)='Favorites']`, 'the Favorites tab');
    await clickButton(app, 'Load');
    await waitForUrl('https://saved.test/s');
    await dismissToasts();
    await clickShown(app, `//div[contains(@class,'ant-tabs-tab-btn')][normalize-space(.)='Request']`, 'the Request tab');
    await clickShown(app, `//div[contains(@class,'request-panel')]//button[@aria-label='Save']`, 'Save');
    // No link: Save asks where to save instead of updating "A item".
    await waitInPage(app, () => [...document.querySelectorAll('.ant-modal-title')].some((t) => t.textContent.trim() === 'Save Request to Collection' && t.getBoundingClientRect().height > 0), 'the save dialog');
    const slice = await storedCollections(app);
    assert.equal(slice.collections[0].items[0].request.url, 'https://a.test/kept');
    await clickButton(app, 'Cancel', { last: true });
  });

  it('an import over an edited request of many parameters: Cancel keeps the edit, Discard loads the import, and Preview URL follows', async () => {
    const PAIRS = 20_000;
    const importCommand = async (command) => {
      await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
      await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the import request dialog');
      await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Clear')?.click());
      await waitInPage(app, () => document.querySelector('textarea[aria-label="Import text"]').value === '', 'an empty box');
      // Pasted as the system pastes (a paste event, then the text): built in the page, not sent through the driver.
      await app.run((source) => {
        const text = new Function(`return (${source})`)()();
        const box = document.querySelector('textarea[aria-label="Import text"]');
        box.focus();
        const data = new DataTransfer();
        data.setData('text/plain', text);
        if (box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))) document.execCommand('insertText', false, text);
      }, command.toString());
      await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import').click());
    };
    const preview = () => app.run(() => document.querySelector('.params-preview .preview-content')?.textContent ?? null);
    const query = (edit = (i) => `p${i}=v${i}`) => Array.from({ length: PAIRS }, (_, i) => edit(i)).join('&');
    const waitForPreview = (text, what) => waitFor(async () => (await preview()) === text, 60000, what);

    await importCommand(new Function(`return () => "curl 'https://many.test/items?" + Array.from({ length: ${PAIRS} }, (_, i) => 'p' + i + '=v' + i).join('&') + "'"`)());
    await waitForToast(app, 'Request imported from CURL successfully');
    await waitForUrl('https://many.test/items');
    await clickShown(app, `//div[contains(@class,'request-panel')]//div[contains(@class,'ant-tabs-tab-btn')][normalize-space(.)='Params']`, 'the Params tab');
    await waitForPreview(`https://many.test/items?${query()}`, 'the preview of the imported rows');
    await dismissToasts();

    // The URL edited, then a row: the preview follows each.
    await selectAndType(app, URL_FIELD, 'https://many.test/edited');
    await app.run(() => document.activeElement?.blur());
    await waitForPreview(`https://many.test/edited?${query()}`, 'the preview of the edited URL');
    await selectAndType(app, '.params-table input[placeholder="Parameter value"]', 'changed', 1);
    const edited = query((i) => (i === 1 ? 'p1=changed' : `p${i}=v${i}`));
    await waitForPreview(`https://many.test/edited?${edited}`, 'the preview of the edited row');

    await importCommand(() => "curl 'https://small.test/s?a=1'");
    const text = await answer('Cancel');
    assert.match(text, /You have unsaved changes to this request/);
    await waitForUrl('https://many.test/edited');
    await waitForPreview(`https://many.test/edited?${edited}`, 'the edited preview, kept');
    await app.run(() => [...document.querySelectorAll('.ant-modal-wrap')].filter((w) => getComputedStyle(w).display !== 'none').forEach((w) => w.querySelector('.ant-modal-close')?.click()));

    await importCommand(() => "curl 'https://small.test/s?a=1'");
    await answer('Discard');
    await waitForUrl('https://small.test/s');
    await waitForPreview('https://small.test/s?a=1', 'the preview of the small request');
    await waitForToast(app, 'Request imported from CURL successfully');
  });

  it('a key typed into a row of a long list, then Ctrl+N at once: asked about, and Save writes that key', async () => {
    await clickTreeItem('Many rows');
    await waitForUrl('https://many.test/rows');
    await clickShown(app, `//div[contains(@class,'request-panel')]//div[contains(@class,'ant-tabs-tab-btn')][normalize-space(.)='Params']`, 'the Params tab');
    await waitInPage(app, () => document.querySelectorAll('.params-table input[placeholder="Parameter value"]')[1]?.value === 'v1', 'the rows of the long list');
    await dismissToasts();
    await selectAndType(app, '.params-table input[placeholder="Parameter value"]', 'typed', 1);
    // The field keeps the focus: nothing but the load itself hands the key to the request.
    await app.driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('n').keyUp(Key.CONTROL).perform();
    const text = await answer('Save');
    assert.match(text, /You have unsaved changes to "Many rows"/);
    await waitForToast(app, 'Request "Many rows" updated successfully');
    await waitForUrl('');
    const slice = await storedCollections(app, (s) => s.collections[0].items[2].request.params[1].value === 'typed', 'Many rows saved with the key');
    const params = slice.collections[0].items[2].request.params;
    assert.equal(params.length, MANY_ROWS.length);
    assert.deepEqual(params.slice(0, 3), [MANY_ROWS[0], { key: 'p1', value: 'typed', enabled: true }, MANY_ROWS[2]]);
  });

  it('Ctrl+N starts a new request, and the hint under New Request names that key', async () => {
    await waitInPage(app, () => [...document.querySelectorAll('span')].some((s) => s.textContent === 'or press Ctrl+N'), 'the hint');
    assert.equal(await app.run(() => document.body.textContent.includes('⌘')), false);
    await clickTreeItem('B item');
    await waitForUrl('https://b.test/b');
    await app.run(() => document.activeElement?.blur());
    await app.driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('n').keyUp(Key.CONTROL).perform();
    await waitForToast(app, 'New request created');
    await waitForUrl('');
  });
});
