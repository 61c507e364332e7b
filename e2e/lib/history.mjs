// Page helpers for the history, saved-request and comparison screens.

import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { waitFor } from './harness.mjs';
import { URL_FIELD, selectAndType, storedSlice, waitInPage } from './page.mjs';

/** Types a URL into the URL bar and sends it with Enter; waits until the history has one entry more. */
export async function sendUrl(app, url) {
  const before = (await storedSlice(app, 'history'))?.entries?.length ?? 0;
  await selectAndType(app, URL_FIELD, `${url}${Key.ENTER}`);
  await waitFor(async () => ((await storedSlice(app, 'history'))?.entries?.length ?? 0) > before, 15000, `a history entry for ${url}`);
}

/** Opens a sidebar page by its tab button ("History", "Favorites", "Collections"). */
export async function openSidebarPanel(app, label) {
  await app.run((l) => document.querySelector(`.sidebar-navigation button[aria-label="${l}"]`).click(), label);
}

/** The URLs of the history rows shown, top to bottom. */
export function historyRowUrls(app) {
  return app.run(() => [...document.querySelectorAll('.history-panel .history-entry')].map((r) => r.querySelector('.ant-typography')?.textContent ?? ''));
}

/** Clicks, inside the history row showing `url`, the element matching `selector`. */
export async function clickInRow(app, url, selector) {
  const done = await app.run(
    (u, sel) => {
      const row = [...document.querySelectorAll('.history-panel .history-entry')].find((r) => r.querySelector('.ant-typography')?.textContent === u);
      const el = row?.querySelector(sel);
      if (!el) return false;
      el.click();
      return true;
    },
    url,
    selector,
  );
  assert.ok(done, `${selector} in the row of ${url}`);
}

/** Waits until every open dialog has finished its opening animation (clicks land where they show). */
export function dialogsShown(app) {
  return waitInPage(app, () => [...document.querySelectorAll('.ant-modal')].every((m) => !m.offsetParent || getComputedStyle(m).opacity === '1'), 'dialogs to finish opening', 20000);
}

/** Opens the select whose input has this aria-label and clicks the first enabled option containing `text`. */
export async function chooseOption(app, ariaLabel, text) {
  await dialogsShown(app);
  const input = await app.driver.findElement(By.css(`input[aria-label="${ariaLabel}"]`));
  const selector = await input.findElement(By.xpath('./ancestor::div[contains(@class,"ant-select-selector")]'));
  await selector.click();
  await waitInPage(
    app,
    (t) => {
      const option = [...document.querySelectorAll('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option:not(.ant-select-item-option-disabled)')].find((o) =>
        o.textContent.includes(t),
      );
      option?.click();
      return Boolean(option);
    },
    `option "${text}" of ${ariaLabel}`,
    20000,
    text,
  );
}

/** The texts of the options of that select (opened and closed again), with their disabled state. */
export async function listOptions(app, ariaLabel, { whileOpen } = {}) {
  await dialogsShown(app);
  const input = await app.driver.findElement(By.css(`input[aria-label="${ariaLabel}"]`));
  const selector = await input.findElement(By.xpath('./ancestor::div[contains(@class,"ant-select-selector")]'));
  await selector.click();
  const options = await waitInPage(
    app,
    () => {
      const list = [...document.querySelectorAll('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option')];
      return list.length ? list.map((o) => ({ text: o.textContent, disabled: o.classList.contains('ant-select-item-option-disabled') })) : null;
    },
    `options of ${ariaLabel}`,
    20000,
  );
  await whileOpen?.();
  await input.sendKeys(Key.ESCAPE);
  return options;
}

/** Waits for a toast containing `text`. */
export function waitForToast(app, text) {
  return waitInPage(app, (t) => [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.includes(t)), `the toast "${text}"`, 10000, text);
}

/** Clicks a button with this text inside the open confirmation or dialog. */
export async function clickInDialog(app, text) {
  const clicked = await waitInPage(
    app,
    (t) => {
      const buttons = [...document.querySelectorAll('.ant-modal-wrap:not([style*="display: none"]) .ant-modal button')].filter((b) => b.textContent.trim() === t && b.offsetParent);
      if (!buttons.length) return false;
      buttons.at(-1).click();
      return true;
    },
    `a dialog button "${text}"`,
    5000,
    text,
  );
  assert.ok(clicked);
}
