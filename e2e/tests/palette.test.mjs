// The search palette and the settings dialog in the real app: a nested request found with Ctrl+K
// opens in the editor and comes back under "Recent" after a restart; settings fields store what
// they promise and the dark theme survives a restart. Screenshots go to <repo>/artifacts/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import {
  URL_FIELD,
  clickButton,
  freshDirs,
  removeDirs,
  requestRecord,
  startApp,
  storeSlicesAndReload,
  storedSlice,
  waitFor,
  waitInPage,
} from '../lib/index.mjs';
import { dialogShown, noDialogShown, waitForToast } from '../lib/environments.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');
const SEARCH_FIELD = '.global-search input[aria-label="Search"]';

async function screenshot(app, name) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

async function openPalette(app) {
  // A closing palette still fades out; the shortcut toggles, so start from a closed one.
  await noDialogShown(app);
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
  await dialogShown(app, 'ESC to close');
  // The field takes the focus 100 ms after opening.
  await waitInPage(app, (sel) => document.activeElement === document.querySelector(sel), 'the search field to take the focus', 10000, SEARCH_FIELD);
}

const rowNames = (app) => app.run(() => [...document.querySelectorAll('.global-search .search-result-name')].map((r) => r.textContent));

const team = {
  collections: [
    {
      id: 'c-team',
      name: 'Team API',
      description: '',
      items: [
        requestRecordItem('r-list', 'List users', 'GET', 'https://api.test/users'),
        { id: 'f-admin', name: 'Admin', items: [{ id: 'f-users', name: 'Users', items: [requestRecordItem('r-ban', 'Ban admin user', 'POST', 'https://api.test/admin/ban')] }] },
      ],
    },
  ],
  activeCollectionId: null,
  activeItemId: null,
  favorites: [],
};

function requestRecordItem(id, name, method, url) {
  return { id, name, request: requestRecord(`${id}-inner`, method, url) };
}

describe('search palette', () => {
  const dirs = freshDirs();
  after(() => removeDirs(dirs));

  it('finds a nested request with Ctrl+K, opens it, and lists it under "Recent" after a restart', async () => {
    let app = await startApp({ dirs });
    try {
      await storeSlicesAndReload(app, { collection: team });
      await openPalette(app);
      await app.driver.findElement(By.css(SEARCH_FIELD)).sendKeys('admin');
      await waitInPage(app, () => document.querySelector('.global-search')?.innerText.includes('in Team API / Admin / Users'), 'the nested request');
      assert.deepEqual(await rowNames(app), ['Ban admin user', 'Admin'], 'requests are listed before folders');
      const marked = await app.run(() => [...document.querySelectorAll('.global-search mark')].map((m) => m.textContent));
      assert.ok(marked.includes('admin') && marked.includes('Admin'), JSON.stringify(marked));
      await screenshot(app, 'search-palette.png');

      await app.driver.findElement(By.css(SEARCH_FIELD)).sendKeys(Key.ENTER);
      await waitInPage(app, (sel) => document.querySelector(sel)?.value === 'https://api.test/admin/ban', 'the request in the editor', 10000, URL_FIELD);
      const request = await app.run(() => document.querySelector('.request-panel')?.innerText ?? '');
      assert.ok(request.length > 0);
      await waitFor(async () => (await storedSlice(app, 'recents'))?.items?.[0]?.id === 'r-ban', 10000, 'the recent item stored');
    } finally {
      await app.stop();
    }

    app = await startApp({ dirs });
    try {
      await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
      await openPalette(app);
      await waitInPage(app, () => document.querySelector('.global-search')?.textContent.includes('Recent'), 'the recent list');
      assert.equal((await rowNames(app))[0], 'Ban admin user');
      // A recent request opens what it names, as its live row does.
      await app.driver.findElement(By.css(SEARCH_FIELD)).sendKeys(Key.ENTER);
      await waitInPage(app, (sel) => document.querySelector(sel)?.value === 'https://api.test/admin/ban', 'the recent request in the editor', 10000, URL_FIELD);

      await openPalette(app);
      await app.driver.findElement(By.css(SEARCH_FIELD)).sendKeys('zzz');
      await waitInPage(app, () => document.querySelector('.global-search')?.innerText.includes('No results for "zzz"'), 'the empty result');
      assert.match(await app.run(() => document.querySelector('.global-search').innerText), /0 results/);
    } finally {
      await app.stop();
    }
  });
});

async function openSettingsTab(app, tab) {
  await app.driver.findElement(By.css('.sidebar-header button[aria-label="Settings"]')).click();
  await dialogShown(app, 'Sidebar Width');
  await app.driver.findElement(By.xpath(`//div[contains(@class,'settings-dialog')]//div[@role='tab' and normalize-space(.)='${tab}']`)).click();
}

async function replaceNumber(app, label, text) {
  const selector = `.settings-dialog input[aria-label="${label}"]`;
  const field = await app.driver.wait(until.elementLocated(By.css(selector)), 5000);
  await app.driver.wait(until.elementIsVisible(field), 5000);
  await field.click();
  await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text) await field.sendKeys(text);
}

const globalSettings = async (app) => (await storedSlice(app, 'ui'))?.globalRequestSettings;

describe('settings dialog', () => {
  const dirs = freshDirs();
  after(() => removeDirs(dirs));

  it('stores the timeout and redirect fields as documented and keeps the dark theme across a restart', async () => {
    let app = await startApp({ dirs });
    try {
      await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
      await openSettingsTab(app, 'General');

      await replaceNumber(app, 'Request Timeout', '0');
      await waitFor(async () => (await globalSettings(app))?.timeout_ms === 0, 10000, 'timeout 0 stored');
      assert.match(await app.run(() => document.querySelector('.timeout-seconds').textContent), /\(0\.0 seconds\)/);
      await replaceNumber(app, 'Request Timeout', '');
      await waitFor(async () => (await globalSettings(app))?.timeout_ms === 30000, 10000, 'an empty timeout stored as 30000');

      await app.driver.findElement(By.css('.settings-dialog button[aria-label="Follow Redirects"]')).click();
      await replaceNumber(app, 'Max Redirects', '0');
      await waitFor(async () => {
        const s = await globalSettings(app);
        return s?.followRedirects === true && s?.maxRedirects === 10;
      }, 10000, 'Max Redirects 0 stored as 10');
      await replaceNumber(app, 'Max Redirects', '-5');
      await waitFor(async () => (await globalSettings(app))?.maxRedirects === 1, 10000, 'a negative limit kept at 1');
      await screenshot(app, 'settings-general.png');

      await app.driver.findElement(By.xpath("//div[contains(@class,'settings-dialog')]//div[@role='tab' and normalize-space(.)='Appearance']")).click();
      await app.driver.findElement(By.xpath("//div[contains(@class,'settings-dialog')]//label[normalize-space(.)='Dark']")).click();
      await waitFor(async () => (await storedSlice(app, 'ui'))?.theme === 'dark', 10000, 'the dark theme stored');
      await clickButton(app, 'Close');
    } finally {
      await app.stop();
    }

    app = await startApp({ dirs });
    try {
      await waitInPage(app, () => document.documentElement.getAttribute('data-theme') === 'dark', 'the dark theme after a restart', 15000);
    } finally {
      await app.stop();
    }
  });

  it('links an empty folder from the Data tab, creating the workspace after asking', async () => {
    const folderDirs = freshDirs();
    const empty = path.join(folderDirs.root, 'empty-folder');
    mkdirSync(empty, { recursive: true });
    const app = await startApp({ dialogAnswers: [empty] });
    try {
      await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
      await openSettingsTab(app, 'Data');
      await clickButton(app, 'Link to Folder');
      await dialogShown(app, 'This folder is not a Korvanex workspace.');
      await clickButton(app, 'Create Workspace');
      await waitForToast(app, 'Workspace created and linked successfully');
      const linked = (await storedSlice(app, 'workspaceSync'))?.linkedWorkspace;
      assert.ok(linked?.path?.startsWith(empty), JSON.stringify(linked));
      assert.deepEqual(app.dialogLog().map((d) => d.title ?? d.options?.title), ['Select Workspace Folder']);
      await waitInPage(app, () => document.querySelector('.settings-dialog')?.textContent.includes('Linked to workspace'), 'the linked state');
    } finally {
      await app.stop();
      removeDirs(app.dirs);
      removeDirs(folderDirs);
    }
  });
});
