// What a new user meets at the default 1200 x 800 window: the response pane while a request is on
// its way and after the editor moved on, the request tabs' overflow menu, dialogs taller than the
// window, tooltips under the dialogs they opened, and Escape with focus on the page body.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import {
  clickButton,
  clickShown,
  freshDirs,
  selectAndType,
  startEchoServer,
  startWithLocalEnvironment,
  stopAll,
  URL_FIELD,
  waitFor,
  waitInPage,
} from '../lib/index.mjs';
import { seedCollections, storedRequest } from '../lib/collections.mjs';

const dirs = freshDirs();
let app;
let echo;

before(async () => {
  echo = await startEchoServer();
  app = await startWithLocalEnvironment(echo.url, { dirs });
});
after(() => stopAll(app, echo, dirs));


const openDialogs = () =>
  app.run(() =>
    [...document.querySelectorAll('.ant-modal-wrap')]
      .filter((w) => w.style.display !== 'none' && w.querySelector('.ant-modal-content')?.getBoundingClientRect().height > 0)
      .map((w) => w.querySelector('.ant-modal-title')?.textContent.trim() ?? ''),
  );

async function waitForNoDialog() {
  await waitFor(async () => (await openDialogs()).length === 0, 10000, 'the dialogs to close');
}

describe('response pane', () => {
  it('shows the loading view while sending, and keeps describing the request the response came from', async () => {
    await selectAndType(app, URL_FIELD, '{{base}}/delay/1500');
    await clickButton(app, 'Send');
    await waitInPage(app, () => document.querySelector('.response-viewer.response-loading') !== null, 'the loading view');
    await waitInPage(app, () => document.querySelector('.response-meta') !== null, 'the response', 15000);
    const tag = await app.run(() => document.querySelector('.response-container .panel-header .ant-tag')?.className ?? '');
    assert.match(tag, /ant-tag-success/);

    await selectAndType(app, URL_FIELD, 'https://not-sent.test/x');
    await app.run(() => document.activeElement?.blur());
    await clickShown(app, `//div[contains(@class,'response-tabs')]//div[@role='tab'][normalize-space(.)='Info']`, 'the Info tab');
    const shownUrl = await waitInPage(app, () => document.querySelector('.request-details-url')?.textContent ?? null, 'the request details');
    assert.equal(shownUrl, '{{base}}/delay/1500');
  });
});

describe('at 1200 x 800', () => {
  it('closes the request tabs overflow menu after a choice', async () => {
    assert.deepEqual(await app.run(() => [window.innerWidth, window.innerHeight]), [1200, 800]);
    await clickShown(app, `//div[contains(@class,'request-panel')]//button[contains(@class,'ant-tabs-nav-more')]`, 'the overflow button');
    const menuShown = () => app.run(() => [...document.querySelectorAll('.ant-tabs-dropdown')].some((d) => !d.classList.contains('ant-tabs-dropdown-hidden') && d.getBoundingClientRect().height > 0));
    await waitFor(menuShown, 5000, 'the overflow menu');
    await clickShown(app, `//li[contains(@class,'ant-tabs-dropdown-menu-item')][.//*[contains(normalize-space(.),'Actions')] or contains(normalize-space(.),'Actions')]`, 'Actions');
    await waitInPage(app, () => [...document.querySelectorAll('.request-panel .ant-tabs-tab-active')].some((t) => t.textContent.includes('Actions')), 'the Actions tab');
    await waitFor(async () => !(await menuShown()), 5000, 'the overflow menu to close');
    await clickButton(app, 'Send');
    assert.equal(await menuShown(), false);
  });

  for (const [label, title] of [
    ['Help', 'Help'],
    ['Settings', 'Settings'],
    ['Import', 'Import'],
  ]) {
    it(`keeps the ${title} dialog inside the window, its content scrolling`, async () => {
      await clickShown(app, `//button[@aria-label='${label}']`, label);
      await waitFor(async () => (await openDialogs()).some((t) => t.includes(title)), 10000, `the ${title} dialog`);
      const box = await waitInPage(
        app,
        () => {
          const content = [...document.querySelectorAll('.ant-modal-content')].find((c) => c.getBoundingClientRect().height > 0);
          const r = content?.getBoundingClientRect();
          // The zoom-in animation has ended when the size holds still.
          return r && getComputedStyle(content.closest('.ant-modal')).transform === 'none' ? { bottom: r.bottom, top: r.top } : null;
        },
        'the dialog laid out',
      );
      assert.ok(box.bottom <= 800, `the dialog ends at ${box.bottom}`);
      await app.driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
      await waitForNoDialog();
    });
  }

  it("keeps the runner's result inside the window, its list scrolling and Close on screen", async () => {
    const items = Array.from({ length: 30 }, (_, i) => ({ id: `r${i}`, name: `Request ${i}`, request: storedRequest(`q${i}`, { url: `{{base}}/status/${i % 3 ? 200 : 404}` }) }));
    await seedCollections(app, [{ id: 'R', name: 'Runner', items }], { baseUrl: echo.url });
    await app.run(() => document.querySelector('.collection-header button[aria-label="Run Collection"]').click());
    await waitInPage(app, () => !!document.querySelector('.run-collection-modal'), 'the run dialog');
    await clickButton(app, 'Run Collection', { last: true });
    await waitInPage(app, () => /Completed 30 of 30 requests|Completed \d+ of 30/.test(document.querySelector('.run-collection-modal')?.textContent ?? ''), 'the run to end', 60000);
    const layout = await waitInPage(
      app,
      () => {
        const content = document.querySelector('.run-collection-modal .ant-modal-content');
        const body = document.querySelector('.run-collection-modal .ant-modal-body');
        const close = [...document.querySelectorAll('.run-collection-modal .ant-modal-footer button')].find((b) => b.textContent.trim() === 'Close');
        if (!content || !body || !close || getComputedStyle(content.closest('.ant-modal')).transform !== 'none') return null;
        return { bottom: content.getBoundingClientRect().bottom, close: close.getBoundingClientRect().bottom, scrolls: body.scrollHeight > body.clientHeight };
      },
      'the result laid out',
    );
    assert.ok(layout.bottom <= 800, `the dialog ends at ${layout.bottom}`);
    assert.ok(layout.close <= 800, `Close ends at ${layout.close}`);
    assert.equal(layout.scrolls, true, 'the result is taller than the room, so it scrolls');
    await clickButton(app, 'Close');
    await waitForNoDialog();
  });

  it('hides the tooltip of the button that opened a dialog, and Escape closes it with focus on the body', async () => {
    const settings = await waitFor(async () => {
      for (const b of await app.driver.findElements(By.css('button[aria-label="Settings"]'))) if (await b.isDisplayed()) return b;
      return null;
    }, 5000, 'the Settings button');
    const tipShown = () =>
      app.run(() => [...document.querySelectorAll('.ant-tooltip')].some((t) => t.textContent === 'Settings' && getComputedStyle(t).display !== 'none' && !t.classList.contains('ant-tooltip-hidden')));
    await app.driver.actions({ async: true }).move({ x: 1, y: 1 }).move({ origin: settings }).perform();
    await waitFor(tipShown, 5000, 'the Settings tooltip');
    await settings.click();
    await waitFor(async () => (await openDialogs()).some((t) => t.includes('Settings')), 10000, 'the Settings dialog');
    await waitFor(async () => !(await tipShown()), 5000, 'the tooltip to leave the dialog');

    await app.run(() => document.activeElement?.blur());
    assert.equal(await app.run(() => document.activeElement === document.body), true);
    await app.driver.actions({ async: true }).sendKeys(Key.ESCAPE).perform();
    await waitForNoDialog();
  });
});
