// The application frame end to end: the page from the embedded table, the sidebar's drag and
// collapse, the create dialogs with what they create surviving a restart, and the dark theme.
// Screenshots of the frame in light and dark go to <repo>/artifacts/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { PAGE_URL, clickButton, freshDirs, removeDirs, startApp, storedRoot, waitFor, waitInPage } from '../lib/index.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function frameReady(app) {
  await app.driver.wait(until.elementLocated(By.css('[data-testid="app-root"] .resizable-sidebar')), 15000);
}

async function screenshot(app, name) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

/** Waits until no dialog is shown (closing dialogs fade out over their mask). */
async function dialogsClosed(app) {
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'the dialog to close');
}

/** Clicks from the page itself, so no hover tooltip stays open for the screenshots. */
async function clickInPage(app, selector) {
  await app.run((sel) => document.querySelector(sel).click(), selector);
  await sleep(100);
}

/** Moves the pointer off the controls and waits for tooltips and toasts to go, for a clean screenshot. */
async function quiet(app) {
  // Away from the toasts at the top, which stay while hovered.
  await app.driver.actions({ async: true }).move({ x: 700, y: 700 }).perform();
  await waitInPage(
    app,
    () =>
      ![...document.querySelectorAll('.ant-message-notice, .ant-tooltip:not(.ant-tooltip-hidden)')].some((e) => e.getBoundingClientRect().height > 0),
    'toasts and tooltips to go',
  );
  await sleep(300);
}

async function typeInto(app, selector, text) {
  const field = await app.driver.wait(until.elementLocated(By.css(selector)), 5000);
  await app.driver.wait(until.elementIsVisible(field), 5000);
  await field.clear();
  // Select-all and replace, as a cleared controlled input may be refilled by the component.
  await app.run((sel) => {
    const el = document.querySelector(sel);
    el.focus();
    el.select();
  }, selector);
  await field.sendKeys(text);
}

describe('application frame', () => {
  const dirs = freshDirs();
  after(() => removeDirs(dirs));

  it('renders from the embedded table, drags and collapses the sidebar, and creates through the dialogs', async () => {
    const app = await startApp({ dirs });
    try {
      await frameReady(app);
      const page = await app.run(() => ({
        href: location.href,
        title: document.title,
        sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].length,
        bodyFont: getComputedStyle(document.body).fontFamily,
        bodyMargin: getComputedStyle(document.body).margin,
        header: document.querySelector('.ant-layout-header h4')?.textContent,
        theme: document.documentElement.getAttribute('data-theme'),
        primary: getComputedStyle(document.documentElement).getPropertyValue('--primary-color').trim(),
        error: getComputedStyle(document.documentElement).getPropertyValue('--error-color').trim(),
      }));
      assert.equal(page.href, PAGE_URL);
      assert.equal(page.title, 'Korvanex');
      assert.ok(page.sheets >= 1, 'the style sheet is linked');
      // The application sheet's own body font list (Linux fonts only).
      assert.match(page.bodyFont, /^Roboto, Oxygen, Ubuntu, Cantarell/);
      assert.equal(page.bodyMargin, '0px');
      assert.equal(page.header, 'Korvanex');
      assert.equal(page.theme, null);
      assert.equal(page.primary, '#1890ff');
      assert.equal(page.error, '#f5222d');
      // What the sidebar's drag relies on: a column-resize cursor and no text selection everywhere.
      const resizing = await app.run(() => {
        document.body.classList.add('sidebar-resizing');
        const style = getComputedStyle(document.querySelector('.ant-layout-header h4'));
        const seen = `${style.cursor} ${style.getPropertyValue('-webkit-user-select') || style.getPropertyValue('user-select')}`;
        document.body.classList.remove('sidebar-resizing');
        return seen;
      });
      assert.equal(resizing, 'col-resize none');

      // A "Default" environment exists at once.
      await waitInPage(app, () => document.querySelector('[aria-label="Environments"]')?.closest('.ant-badge')?.textContent === '1', 'the default environment');

      // Drag the handle beyond the maximum, then to 420, then left of the minimum.
      // The column animates its width: wait for the expected width (a loaded machine may stall
      // the animation between two reads), and report the last width seen when it never comes.
      const width = async (expected) => {
        let now = -1;
        for (let i = 0; i < 60; i++) {
          now = await app.run(() => document.querySelector('.resizable-sidebar').getBoundingClientRect().width);
          if (now === expected) return now;
          await sleep(150);
        }
        return now;
      };
      const drag = async (x) => {
        const handle = await app.driver.findElement(By.css('.sidebar-resizer'));
        await app.driver.actions({ async: true }).move({ origin: handle }).press().move({ x, y: 300 }).release().perform();
      };
      await drag(900);
      assert.equal(await width(600), 600);
      await drag(420);
      assert.equal(await width(420), 420);
      assert.equal(await app.run(() => document.body.classList.contains('sidebar-resizing')), false);
      await drag(5);
      assert.equal(await width(60), 60);
      await drag(360);
      assert.equal(await width(360), 360);
      const content = await app.run(() => document.querySelector('.resizable-sidebar').nextElementSibling.style.marginLeft);
      assert.equal(content, '360px');

      // Collapse to the rail and back.
      await app.driver.findElement(By.css('.side-navigation .sidebar-toggle')).click();
      assert.equal(await width(60), 60);
      assert.equal(await app.run(() => !!document.querySelector('.side-navigation.collapsed')), true);
      await app.driver.findElement(By.css('.side-navigation .sidebar-toggle')).click();
      assert.equal(await width(360), 360);

      // A collection through its dialog.
      await clickButton(app, 'Create Collection');
      await typeInto(app, '#create-collection-name', 'Orders API');
      await clickButton(app, 'Create Collection', { last: true });
      await waitInPage(app, () => document.querySelector('[aria-label="Collections"]')?.closest('.ant-badge')?.textContent === '1', 'the collection badge');
      await dialogsClosed(app);

      // An environment through its dialog.
      await clickInPage(app, 'button[aria-label="Environments"]');
      await clickInPage(app, '.side-navigation button[aria-label="Add Environment"]');
      await typeInto(app, '#create-environment-name', 'Staging');
      await clickButton(app, 'Create Environment', { last: true });
      await waitInPage(app, () => document.querySelector('[aria-label="Environments"]')?.closest('.ant-badge')?.textContent === '2', 'the environment badge');
      await dialogsClosed(app);

      await clickInPage(app, 'button[aria-label="Collections"]');
      await quiet(app);
      await screenshot(app, 'frame-light.png');

      // Wait until the write has reached the host.
      await waitFor(
        async () => {
          const root = await storedRoot(app);
          if (!root) return false;
          const cols = JSON.parse(root.collection ?? '{}').collections ?? [];
          const envs = JSON.parse(root.environment ?? '{}').environments ?? [];
          return cols.some((c) => c.name === 'Orders API') && envs.some((e) => e.name === 'Staging');
        },
        10000,
        'the stored state',
      );
    } finally {
      await app.stop();
    }
  });

  it('keeps the collection, the environment and the sidebar width after a restart', async () => {
    const app = await startApp({ dirs });
    try {
      await frameReady(app);
      const seen = await waitInPage(
        app,
        () => {
          const collections = document.querySelector('[aria-label="Collections"]')?.closest('.ant-badge')?.textContent;
          const names = [...document.querySelectorAll('.sidebar-panel .collection-header strong')].map((e) => e.textContent);
          return collections === '1' && names.length ? { names, width: document.querySelector('.resizable-sidebar').getBoundingClientRect().width } : null;
        },
        'the restored collection',
      );
      assert.deepEqual(seen.names, ['Orders API']);
      assert.equal(seen.width, 360);
      await clickInPage(app, 'button[aria-label="Environments"]');
      const envs = await waitInPage(
        app,
        () => {
          const names = [...document.querySelectorAll('.sidebar-panel .environment-item-content .ant-typography:first-of-type')].map((e) => e.textContent);
          return names.length === 2 ? names : null;
        },
        'the restored environments',
      );
      assert.deepEqual(envs, ['Default', 'Staging']);

      // Store the dark theme as the settings would, for the next start, once the page has stored
      // its own last change (the open panel), so that its write cannot land after this one.
      const root = await waitFor(async () => {
        const r = await storedRoot(app);
        return JSON.parse(r?.ui ?? '{}').activeSidebarPanel === 'environments' ? r : null;
      }, 10000, 'the open panel stored');
      const ui = JSON.parse(root.ui);
      ui.theme = 'dark';
      ui.activeSidebarPanel = 'collections';
      root.ui = JSON.stringify(ui);
      const written = await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(root) });
      assert.equal(written.ok, true, JSON.stringify(written));
    } finally {
      await app.stop();
    }
  });

  it('starts in the dark theme with data-theme="dark"', async () => {
    const app = await startApp({ dirs });
    try {
      await frameReady(app);
      const page = await waitInPage(
        app,
        () =>
          document.documentElement.getAttribute('data-theme') === 'dark' && {
            body: getComputedStyle(document.body).backgroundColor,
            header: getComputedStyle(document.querySelector('.ant-layout-header')).backgroundColor,
            primary: getComputedStyle(document.documentElement).getPropertyValue('--primary-color').trim(),
            error: getComputedStyle(document.documentElement).getPropertyValue('--error-color').trim(),
          },
        'the dark theme',
      );
      assert.equal(page.body, 'rgb(20, 20, 20)');
      assert.equal(page.header, 'rgb(31, 31, 31)');
      assert.equal(page.primary, '#1890ff');
      assert.equal(page.error, '#a61d24');
      await quiet(app);
      await screenshot(app, 'frame-dark.png');
    } finally {
      await app.stop();
    }
  });
});
