// Helpers for tests of the sidebar's collection tree: stored collections, menus, toasts.

import assert from 'node:assert/strict';
import { By, until } from 'selenium-webdriver';
import { waitFor } from './harness.mjs';
import { storedRoot, uiRecord, URL_FIELD, waitInPage } from './page.mjs';

/** A stored request record with the editor's defaults. */
export function storedRequest(id, patch = {}) {
  return {
    id,
    method: 'GET',
    url: '',
    headers: [],
    params: [],
    bodyType: 'none',
    body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' },
    auth: { type: 'none' },
    ...patch,
  };
}

/**
 * Stores the collections (the first active unless `activeCollectionId`), an active environment
 * "Local" with `base` = `baseUrl` when given, and a plain UI slice; then reloads and waits for the tree.
 */
export async function seedCollections(app, collections, { baseUrl, activeCollectionId, variables = {} } = {}) {
  await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
  await waitFor(async () => (await storedRoot(app)) !== null, 10000, 'the first stored record');
  const record = {
    ui: JSON.stringify(uiRecord()),
    collection: JSON.stringify({ collections, activeCollectionId: activeCollectionId ?? collections[0]?.id ?? null, activeItemId: null, favorites: [] }),
    _persist: JSON.stringify({ version: -1, rehydrated: true }),
  };
  if (baseUrl) {
    const env = { id: 'env-local', name: 'Local', variables: { base: baseUrl, ...variables } };
    record.environment = JSON.stringify({ environments: [env], activeEnvironmentId: env.id });
  }
  const written = await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(record) });
  assert.equal(written.ok, true, JSON.stringify(written));
  await app.driver.navigate().refresh();
  await app.driver.wait(until.elementLocated(By.css('.collection-tree .collection')), 15000);
}

/** The stored collections, once `check` holds for them. */
export async function storedCollections(app, check = () => true, what = 'the stored collections') {
  return waitFor(async () => {
    const root = await storedRoot(app);
    const slice = root?.collection ? JSON.parse(root.collection) : null;
    return slice && check(slice) ? slice : null;
  }, 10000, what);
}

async function displayed(app, xpath, what, ms = 5000) {
  return waitFor(async () => {
    for (const el of await app.driver.findElements(By.xpath(xpath))) if (await el.isDisplayed()) return el;
    return null;
  }, ms, what);
}

const menuShown = (app) =>
  app.run(() => [...document.querySelectorAll('.ant-dropdown')].some((d) => !d.classList.contains('ant-dropdown-hidden') && d.getBoundingClientRect().height > 0));

// Clicks a menu button once no other menu is on screen, again if its menu does not appear.
async function openMenu(app, button, what) {
  await waitFor(async () => !(await menuShown(app)), 5000, 'earlier menus to close');
  await waitFor(async () => {
    await button.click();
    for (let i = 0; i < 10; i++) {
      if (await menuShown(app)) return true;
      await new Promise((r) => setTimeout(r, 100));
    }
    return false;
  }, 8000, what);
}

/**
 * Scrolls the sidebar's tree until an element matching `xpath` is drawn, as a user scrolls to a row:
 * the tree draws only the rows in view. Resolves whether it was found.
 */
export async function scrollTreeTo(app, xpath) {
  return app.run(async (path) => {
    const found = () => document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    const tree = document.querySelector('.collection-tree');
    const scroller = tree?.querySelector('.rc-virtual-list-holder') ?? tree;
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    // A row drawn at the edge (the list draws one beyond the view) is brought wholly into view.
    const shown = async () => {
      const el = found();
      if (!el) return false;
      const box = el.getBoundingClientRect();
      const view = scroller?.getBoundingClientRect();
      if (view && (box.top < view.top || box.bottom > view.bottom)) {
        el.scrollIntoView({ block: 'center' });
        await frame();
        await frame();
      }
      return true;
    };
    if (await shown()) return true;
    if (!scroller) return false;
    scroller.scrollTop = 0;
    for (;;) {
      await frame();
      await frame();
      if (await shown()) return true;
      const before = scroller.scrollTop;
      scroller.scrollTop = before + scroller.clientHeight * 0.8;
      await frame();
      if (scroller.scrollTop === before) return shown();
    }
  }, xpath);
}

/** Opens the "more" menu of the collection named `name`. */
export async function openCollectionMenu(app, name) {
  const xpath = `//div[contains(@class,'collection-header')][.//strong[normalize-space(.)='${name}'] or .//*[normalize-space(text())='${name}']]`;
  await scrollTreeTo(app, xpath);
  const header = await displayed(app, xpath, `the header of ${name}`);
  await openMenu(app, await header.findElement(By.css('button[aria-label="Collection menu"]')), `the menu of ${name}`);
}

/** Opens the "more" menu of the tree row named `name`. */
export async function openItemMenu(app, name) {
  const xpath = `//div[contains(@class,'collection-item')][.//span[contains(@class,'item-name')][normalize-space(.)='${name}']]`;
  await scrollTreeTo(app, xpath);
  const row = await displayed(app, xpath, `the row ${name}`);
  await openMenu(app, await row.findElement(By.css('button[aria-label="Item menu"]')), `the menu of ${name}`);
}

/** Clicks a visible menu entry; `path` lists submenu titles to hover first. */
export async function chooseMenu(app, ...path) {
  for (let i = 0; i < path.length; i++) {
    const label = path[i];
    const xpath = `//li[(@role='menuitem' or contains(@class,'ant-dropdown-menu-submenu'))][not(contains(@class,'ant-dropdown-menu-item-divider'))][.//*[normalize-space(text())='${label}'] or normalize-space(.)='${label}']`;
    // A menu still moving (opening or closing) is clicked where its entry will be, not where it
    // is drawn: take the entry of a menu that stands.
    const entry = await waitFor(async () => {
      for (const el of await app.driver.findElements(By.xpath(xpath))) {
        if (!(await el.isDisplayed())) continue;
        const moving = await app.driver.executeScript(
          (e) => /-(appear|enter|leave)\b/.test(e.closest('.ant-dropdown, .ant-dropdown-menu-submenu-popup')?.className ?? ''),
          el,
        );
        if (!moving) return el;
      }
      return null;
    }, 5000, `the menu entry ${label}`);
    // From elsewhere first: a pointer already over the entry raises no hover.
    if (i < path.length - 1) await app.driver.actions({ async: true }).move({ x: 1, y: 1 }).move({ origin: entry }).perform();
    else await entry.click();
  }
}

/** Waits for a toast whose text contains `text`; resolves its full text. */
export async function waitForToast(app, text, ms = 15000) {
  return waitInPage(
    app,
    (t) => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent).find((s) => s.includes(t)) ?? null,
    `the toast "${text}"`,
    ms,
    text,
  );
}

/** From now on, keeps the text of every toast shown (toasts leave after a few seconds). */
export async function recordToasts(app) {
  await app.run(() => {
    window.__kvxToasts = [];
    const seen = new WeakSet();
    new MutationObserver(() => {
      for (const n of document.querySelectorAll('.ant-message-notice')) {
        if (seen.has(n)) continue;
        seen.add(n);
        window.__kvxToasts.push(n.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

/** Waits until a recorded toast contains `text`; resolves its text. */
export function waitForRecordedToast(app, text, ms = 30000) {
  return waitInPage(app, (t) => (window.__kvxToasts ?? []).find((s) => s.includes(t)) ?? null, `the toast "${text}"`, ms, text);
}
