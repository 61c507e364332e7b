// Helpers for tests of the sidebar's environment panel: stored environments, toasts and the
// panel's controls.

import assert from 'node:assert/strict';
import { By, until } from 'selenium-webdriver';
import { waitFor } from './harness.mjs';
import { URL_FIELD, selectAndType, storedRoot, uiRecord, waitInPage } from './page.mjs';

/**
 * Stores `environments` with `activeId` and a UI slice showing the environments panel, then
 * reloads and waits for the panel.
 */
export async function showEnvironments(app, environments, activeId = environments[0]?.id ?? null) {
  await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
  await waitFor(async () => (await storedRoot(app)) !== null, 10000, 'the first stored record');
  const record = {
    environment: JSON.stringify({ environments, activeEnvironmentId: activeId }),
    ui: JSON.stringify({ ...uiRecord(), activeSidebarPanel: 'environments' }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
  const written = await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(record) });
  assert.equal(written.ok, true, JSON.stringify(written));
  await app.driver.navigate().refresh();
  await app.driver.wait(until.elementLocated(By.css('.environment-panel')), 15000);
}

/** Waits for a toast whose text is `text`. */
export function waitForToast(app, text, ms = 10000) {
  return waitInPage(app, (t) => [...document.querySelectorAll('.ant-message-notice')].some((n) => n.textContent.trim() === t), `the toast "${text}"`, ms, text);
}

/** Texts of the toasts shown now. */
export function toastTexts(app) {
  return app.run(() => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent.trim()));
}

/** Waits until no dialog is shown (a closing dialog's mask takes clicks while it fades out). */
export function noDialogShown(app) {
  return waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'dialogs to close');
}

/** Waits until a dialog holding `text` has finished opening. */
export function dialogShown(app, text) {
  return waitInPage(
    app,
    (t) => [...document.querySelectorAll('.ant-modal')].some((m) => m.textContent.includes(t) && !/zoom/.test(m.className) && getComputedStyle(m).opacity === '1'),
    `a dialog showing "${text}"`,
    10000,
    text,
  );
}

/** Opens one of the panel's tabs ("Environments" or "Variables"). */
export async function openPanelTab(app, label) {
  await noDialogShown(app);
  const tab = await app.driver.wait(until.elementLocated(By.xpath(`//div[contains(@class,'environment-panel')]//div[@role='tab' and normalize-space(.)='${label}']`)), 5000);
  await tab.click();
}

/** The environment card showing `name`. */
export function environmentCard(app, name) {
  return app.driver.wait(
    until.elementLocated(By.xpath(`//div[contains(concat(' ',@class,' '),' environment-item ') and .//*[normalize-space(text())='${name}']]`)),
    5000,
  );
}

/** Clicks the card of `name` on its name (the card's middle may be one of its buttons). */
export async function clickEnvironmentCard(app, name) {
  await noDialogShown(app);
  const card = await environmentCard(app, name);
  await card.findElement(By.css('.environment-item-content')).click();
}

/** Chooses `filePath` in the variables tab's `.env` file input. */
export async function chooseEnvFile(app, filePath) {
  const input = await app.driver.wait(until.elementLocated(By.css('.environment-panel input[type="file"]')), 5000);
  await input.sendKeys(filePath);
}

/** The stored environment slice, parsed. */
export async function storedEnvironments(app) {
  const root = await storedRoot(app);
  return root?.environment ? JSON.parse(root.environment) : null;
}

/** Types into a dialog's field once it is shown, and waits until the field holds exactly `text`. */
export async function typeInDialog(app, selector, text) {
  const field = await app.driver.wait(until.elementLocated(By.css(selector)), 5000);
  await app.driver.wait(until.elementIsVisible(field), 5000);
  await waitFor(
    async () => {
      if ((await field.getAttribute('value')) !== text) await selectAndType(app, selector, text);
      return (await field.getAttribute('value')) === text;
    },
    5000,
    `"${text}" in ${selector}`,
  );
}
