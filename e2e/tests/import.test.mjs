// Importing in the real app: a pasted cURL command sent to a local echo server, a Postman
// collection and a file of cURL commands chosen in the drop area's file input (as its file chooser does), a collection fetched from a local server by
// URL, the name-clash dialog's copy, and an environment exported in both formats and imported back.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { clickButton, freshDirs, selectAndType, sendToEcho, startEchoServer, startWithLocalEnvironment, stopAll, storedSlice, waitFor, waitInPage, waitSettled } from '../lib/index.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

const postman = (name) =>
  JSON.stringify({
    info: { name, schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
    variable: [{ key: 'token', value: 'from-collection' }],
    auth: { type: 'bearer', bearer: [{ key: 'token', value: '{{token}}' }] },
    item: [
      {
        name: 'Orders',
        item: [
          {
            name: 'Create order',
            request: {
              method: 'POST',
              header: [{ key: 'X-Kind', value: 'postman' }],
              body: { mode: 'raw', raw: '{"sku": 7}', options: { raw: { language: 'json' } } },
              url: { raw: '{{base}}/orders?src=pm', host: ['{{base}}'], path: ['orders'], query: [{ key: 'src', value: 'pm' }] },
            },
          },
        ],
      },
    ],
  });

async function screenshot(app, name) {
  // Dialogs zoom in; shoot once the animation has ended.
  await waitInPage(app, () => !document.querySelector('.ant-zoom-enter, .ant-zoom-appear, .ant-fade-enter, .ant-fade-appear'), 'dialog animations to end');
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

async function storedCollections(app) {
  return (await storedSlice(app, 'collection'))?.collections ?? [];
}

/** Chooses a file in the drop area's file input, as the file chooser does. */
async function chooseFile(app, filePath) {
  const inputs = await app.driver.findElements(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'));
  await inputs[0].sendKeys(filePath);
}

async function clickIn(app, xpath) {
  const el = await waitFor(async () => {
    for (const e of await app.driver.findElements(By.xpath(xpath))) if (await e.isDisplayed()) return e;
    return null;
  }, 5000, xpath);
  await waitSettled(app, el);
  await el.click();
}

async function openImportDialog(app) {
  await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
  await app.driver.wait(async () => (await app.driver.findElements(By.css('.import-dialog .ant-upload-drag'))).length > 0, 5000);
}

async function dialogsClosed(app) {
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialogs to close', 10000);
}

describe('import', { timeout: 180000 }, () => {
  const dirs = freshDirs();
  const fileA = path.join(dirs.root, 'shop.postman_collection.json');
  const fileB = path.join(dirs.root, 'shop again.json');
  const downloads = path.join(dirs.root, 'downloads');
  let echo;
  let app;

  before(async () => {
    writeFileSync(fileA, postman('Shop'));
    writeFileSync(fileB, postman('shop'));
    echo = await startEchoServer({
      routes: {
        '/served/collection.json': (_req, res) => {
          const text = postman('Served');
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(text);
        },
        '/moved/collection.json': (_req, res) => res.writeHead(302, { location: '/served/again.json' }).end(),
        '/served/again.json': (_req, res) => res.writeHead(200, { 'content-type': 'application/json' }).end(postman('Moved')),
        // The same server under another loopback name: the redirect, not the user, chose it.
        '/elsewhere.json': (req, res) => res.writeHead(302, { location: `http://localhost:${req.socket.localPort}/served/collection.json` }).end(),
        '/silent.json': () => {},
      },
    });
    mkdirSync(downloads, { recursive: true });
    app = await startWithLocalEnvironment(echo.url, { dirs, env: { KORVANEX_TEST_DOWNLOAD_DIR: downloads } });
  });

  after(() => stopAll(app, echo, dirs));

  it('a pasted cURL command goes into the editor and is sent as written', async () => {
    await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
    const command = `curl -X PUT '{{base}}/echo?x=1' \\\n  -H 'X-Pasted: yes' \\\n  --data-raw $'{"note":"it\\'s"}'`;
    await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the import request dialog');
    await selectAndType(app, 'textarea[aria-label="Import text"]', command);
    await clickButton(app, 'Import', { last: true });
    await dialogsClosed(app);
    const got = await sendToEcho(app, echo);
    assert.equal(got.method, 'PUT');
    assert.equal(got.url, '/echo?x=1');
    assert.equal(got.headers['x-pasted'], 'yes');
    assert.deepEqual(JSON.parse(got.body), { note: "it's" });
  });

  it('a Postman collection chosen as a file lands in the sidebar with variables and inherited auth', async () => {
    await openImportDialog(app);
    await chooseFile(app, fileA);
    await waitFor(async () => (await storedCollections(app)).some((c) => c.name === 'Shop'), 15000, 'the imported collection stored');
    const shop = (await storedCollections(app)).find((c) => c.name === 'Shop');
    const request = shop.items[0].items[0].request;
    assert.equal(request.url, '{{base}}/orders');
    assert.deepEqual(request.params, [{ key: 'src', value: 'pm', enabled: true }]);
    assert.deepEqual(request.auth, { type: 'bearer', bearerToken: 'from-collection' });
    assert.equal((await storedSlice(app, 'collection')).activeCollectionId, shop.id);
    await waitInPage(app, () => [...document.querySelectorAll('.collection-item, .collection-tree *')].some((e) => e.textContent === 'Shop'), 'Shop in the sidebar');
    await dialogsClosed(app);
  });

  it('a pasted command of 20,000 headers, saved to a collection, reaches the editor and the stored collection whole', async () => {
    await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
    await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the import request dialog');
    // Built in the page: the text is ~700 KB, and its rows go from the worker to the page in parts.
    await app.run(() => {
      let text = "curl '{{base}}/many'";
      for (let i = 0; i < 20000; i++) text += ` \\\n  -H 'X-Row-${i}: value ${i}'`;
      const box = document.querySelector('textarea[aria-label="Import text"]');
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, text);
      box.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await waitInPage(app, () => document.body.textContent.includes('is too long to show'), 'the text set aside');
    await clickIn(app, "//div[contains(@class,'ant-modal')]//label[contains(normalize-space(.),'Save to Collection')]");
    await app.driver.findElement(By.xpath("//div[contains(@class,'ant-modal')]//input[@aria-label='Collection']/ancestor::div[contains(@class,'ant-select-selector')]")).click();
    await clickIn(app, "//div[contains(@class,'ant-select-item-option')][normalize-space(.)='Shop']");
    await selectAndType(app, 'input[aria-label="Request Name"]', 'Many headers');
    await clickButton(app, 'Import', { last: true });
    await dialogsClosed(app);
    assert.equal(await app.run(() => document.querySelector('.request-panel input[aria-label="URL"]').value), '{{base}}/many');
    const saved = await waitFor(async () => {
      const shop = (await storedCollections(app)).find((c) => c.name === 'Shop');
      return shop?.items.find((i) => i.name === 'Many headers') ?? null;
    }, 30000, 'the pasted request stored');
    assert.equal(saved.request.headers.length, 20000);
    assert.deepEqual(saved.request.headers[19999], { key: 'X-Row-19999', value: 'value 19999', enabled: true });
    assert.deepEqual(saved.request.headers[0], { key: 'X-Row-0', value: 'value 0', enabled: true });
  });

  it('a collection file with incomplete request records opens every item without an error screen', async () => {
    const file = path.join(dirs.root, 'partial.json');
    writeFileSync(file, JSON.stringify({
      type: 'pelmora_collection',
      id: 'p',
      name: 'Partial',
      items: [
        { id: 'a', name: 'Empty', request: {} },
        { id: 'b', name: 'No lists', request: { method: 'post', url: '{{base}}/echo', body: { json: { a: 1 } } } },
      ],
    }));
    await openImportDialog(app);
    await chooseFile(app, file);
    await waitFor(async () => (await storedCollections(app)).some((c) => c.name === 'Partial'), 15000, 'the partial collection stored');
    await dialogsClosed(app);
    await app.run(() => {
      const header = [...document.querySelectorAll('.collection-header')].find((h) => h.textContent.includes('Partial'));
      header.querySelector('[aria-label="Expand collection"]')?.click();
    });
    for (const name of ['Empty', 'No lists']) {
      await waitInPage(app, (n) => [...document.querySelectorAll('.collection-item')].some((e) => e.textContent.includes(n)), `${name} in the tree`, 10000, name);
      await app.run((n) => [...document.querySelectorAll('.collection-item')].find((e) => e.textContent.includes(n)).click(), name);
      await waitInPage(app, (n) => document.querySelector('.request-panel') && document.body.textContent.includes(n), `${name} opened`, 10000, name);
      assert.equal(await app.run(() => document.body.textContent.includes('Something went wrong')), false);
    }
    assert.equal(await app.run(() => document.querySelector('.request-panel input[aria-label="URL"]').value), '{{base}}/echo');
  });

  it('a file of cURL commands imports every command and says what an unquoted & cut off', async () => {
    const file = path.join(dirs.root, 'commands.sh');
    writeFileSync(file, "curl '{{base}}/a'\ncurl {{base}}/b?k=1&z=2\n");
    await openImportDialog(app);
    await chooseFile(app, file);
    await waitFor(async () => (await storedCollections(app)).some((c) => c.name === 'cURL Import'), 15000, 'the imported commands stored');
    const urls = (await storedCollections(app)).find((c) => c.name === 'cURL Import').items.map((i) => i.request.url);
    assert.deepEqual(urls, ['{{base}}/a', '{{base}}/b']);
    await waitInPage(
      app,
      () => [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes('cURL Request 2: The command ends at the unquoted "&", as a shell reads it; not read: &z=2')),
      'the notice of what was not read',
      15000,
    );
    await dialogsClosed(app);
  });

  it('a second import of the same name asks, and "Create a copy" adds it with " (1)"', async () => {
    await openImportDialog(app);
    await chooseFile(app, fileB);
    await waitInPage(app, () => document.body.textContent.includes('A collection named "Shop" already exists.'), 'the clash dialog');
    const copy = await waitFor(async () => {
      for (const b of await app.driver.findElements(By.xpath("//button[.//strong[normalize-space(.)='Create a copy']]"))) if (await b.isDisplayed()) return b;
      return null;
    }, 5000, 'the "Create a copy" button');
    await screenshot(app, 'import-clash.png');
    await copy.click();
    await waitFor(async () => (await storedCollections(app)).some((c) => c.name === 'shop (1)'), 15000, 'the copy stored');
    await dialogsClosed(app);
  });

  it('a collection served by a local server imports by URL', async () => {
    await openImportDialog(app);
    await selectAndType(app, 'input[aria-label="Collection URL"]', `${echo.url}/served/collection.json`);
    await screenshot(app, 'import-dialog.png');
    await clickButton(app, 'Import from URL');
    await waitFor(async () => (await storedCollections(app)).some((c) => c.name === 'Served'), 15000, 'the served collection stored');
    await dialogsClosed(app);
    const served = echo.requests.filter((r) => r.url === '/served/collection.json');
    assert.equal(served.length, 1);
    // Fetched by the shell's client, not by the page.
    assert.equal(served[0].headers['user-agent'], 'Korvanex/1.0');
  });

  it('by URL: a redirect on the same server is followed, one to another address is refused, and Cancel stops a silent server', async () => {
    await openImportDialog(app);
    await selectAndType(app, 'input[aria-label="Collection URL"]', `${echo.url}/moved/collection.json`);
    await clickButton(app, 'Import from URL');
    await waitFor(async () => (await storedCollections(app)).some((c) => c.name === 'Moved'), 15000, 'the moved collection stored');
    await dialogsClosed(app);

    const before = echo.requests.length;
    await openImportDialog(app);
    await selectAndType(app, 'input[aria-label="Collection URL"]', `${echo.url}/elsewhere.json`);
    await clickButton(app, 'Import from URL');
    await waitInPage(app, () => document.querySelector('.import-dialog')?.textContent.includes('Import failed: Redirect to http://localhost:'), 'the refused redirect', 15000);
    assert.match(await app.run(() => document.querySelector('.import-dialog').textContent), /refused: BLOCKED: Loopback addresses are forbidden/);
    assert.deepEqual(echo.requests.slice(before).map((r) => r.url), ['/elsewhere.json']);

    await selectAndType(app, 'input[aria-label="Collection URL"]', `${echo.url}/silent.json`);
    await clickButton(app, 'Import from URL');
    await waitFor(() => echo.requests.some((r) => r.url === '/silent.json'), 15000, 'the request to the silent server');
    await clickButton(app, 'Cancel');
    await waitInPage(app, () => document.body.textContent.includes('Import cancelled'), 'the cancel notice', 15000);
    await clickButton(app, 'Close');
    await dialogsClosed(app);
  });

  it('an environment exported in both formats imports back under free names', async () => {
    for (const [format, file] of [
      ['Korvanex Format (.json)', 'local-environment.json'],
      ['Postman Format (.json)', 'local.postman_environment.json'],
    ]) {
      await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Export"]').click());
      await waitInPage(app, () => !!document.querySelector('.export-dialog'), 'the export dialog');
      await clickIn(app, "//div[contains(@class,'export-dialog')]//div[@role='tab'][normalize-space(.)='Environment']");
      await waitInPage(app, () => document.querySelector('.export-dialog .ant-tabs-tabpane-active')?.textContent.includes('Choose environment to export'), 'the environment tab');
      await app.driver.findElement(By.css('.export-dialog .ant-tabs-tabpane-active .ant-select-selector')).click();
      await clickIn(app, "//div[contains(@class,'ant-select-item-option')][normalize-space(.)='Local']");
      await clickIn(app, `//div[contains(@class,'export-dialog')]//label[contains(normalize-space(.),'${format}')]`);
      await clickButton(app, 'Export');
      const saved = path.join(downloads, file);
      await waitFor(() => existsSync(saved), 10000, `${file} in the download folder`);
      await dialogsClosed(app);

      await openImportDialog(app);
      await clickIn(app, "//div[@role='tab'][normalize-space(.)='Environment']");
      await waitFor(async () => (await app.driver.findElements(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"][accept=".json"]'))).length > 0, 5000, 'the environment tab');
      await chooseFile(app, saved);
      await dialogsClosed(app);
      assert.ok(readFileSync(saved, 'utf8').includes('"base"'));
    }
    const names = ((await storedSlice(app, 'environment'))?.environments ?? []).map((e) => e.name);
    assert.deepEqual(names, ['Local', 'Local (1)', 'Local (2)']);
    const [local, , fromPostman] = (await storedSlice(app, 'environment')).environments;
    assert.deepEqual(fromPostman.variables, local.variables);
  });
});
