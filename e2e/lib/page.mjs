// Page-level helpers for tests that drive the app's own screens: the stored page state, a local
// server reached through an active environment, typing, clicking and sending.

import assert from 'node:assert/strict';
import { By, Key, until } from 'selenium-webdriver';
import { removeDirs, startApp, waitFor } from './harness.mjs';
import { readStoredRecord } from './stored-record.mjs';

export const URL_FIELD = '.request-panel input[aria-label="URL"]';
const LOCAL_BUTTON = "//button[normalize-space(.)='Local']";

/** Waits until `fn` (run in the page with `args`) returns a truthy value; returns that value. */
export function waitInPage(app, fn, what, ms = 10000, ...args) {
  return waitFor(() => app.run(fn, ...args), ms, what);
}

/**
 * The stored page state as the persistence layer wrote it through the host, or null before the
 * first write: one JSON text per slice, as in a record of the older layout.
 */
export async function storedRoot(app) {
  const record = await readStoredRecord(async (key) => {
    const answer = await app.invoke('get_stored_data', { key });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    return answer.value;
  });
  return record === null ? null : Object.fromEntries(Object.entries(record).map(([k, v]) => [k, JSON.stringify(v)]));
}

/** One slice of the stored page state, parsed, or null. */
export async function storedSlice(app, name) {
  const root = await storedRoot(app);
  return root?.[name] ? JSON.parse(root[name]) : null;
}

/** A stored UI slice: light theme, onboarding done, the given global time-out (0: none). */
export function uiRecord({ timeoutMs = 0 } = {}) {
  return {
    theme: 'light',
    sidebarCollapsed: false,
    sidebarWidth: 300,
    activeSidebarPanel: 'collections',
    editorFontSize: 14,
    responseView: 'pretty',
    requestPanelHeight: 300,
    showLineNumbers: true,
    showMinimap: false,
    wordWrap: true,
    globalRequestSettings: { timeout_ms: timeoutMs, followRedirects: false, maxRedirects: 10, autoEncodeUrl: false, validateSsl: true },
    onboarding: { hasSeenWelcome: true, hasSeenTour: true, hasLoadedExamples: true },
  };
}

/** Reloads the page and waits until the environment "Local" is shown as active. */
export async function reloadWithLocalEnvironment(app) {
  await app.driver.navigate().refresh();
  await app.driver.wait(until.elementLocated(By.xpath(LOCAL_BUTTON)), 15000);
}

/**
 * Stores an active environment "Local" whose "base" is `baseUrl` (plus `variables`) and the UI
 * slice `ui` (null: none), then reloads unless `reload` is false. The URL rule refuses loopback
 * hosts typed directly; a template URL is how a local server is reached.
 */
export async function useLocalEnvironment(app, baseUrl, { variables = {}, ui = uiRecord(), reload = true } = {}) {
  await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
  await waitFor(async () => (await storedRoot(app)) !== null, 10000, 'the first stored record');
  const env = { id: 'env-local', name: 'Local', variables: { base: baseUrl, ...variables } };
  const record = { environment: JSON.stringify({ environments: [env], activeEnvironmentId: env.id }) };
  if (ui) record.ui = JSON.stringify(ui);
  record._persist = JSON.stringify({ version: -1, rehydrated: true });
  const written = await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(record) });
  assert.equal(written.ok, true, JSON.stringify(written));
  if (reload) await reloadWithLocalEnvironment(app);
}

/** Starts the app (`options` as for startApp) with the environment "Local" pointing at `baseUrl`. */
export async function startWithLocalEnvironment(baseUrl, { variables, ui, reload, ...options } = {}) {
  const app = await startApp(options);
  try {
    await useLocalEnvironment(app, baseUrl, { variables, ui, reload });
  } catch (err) {
    await app.stop();
    throw err;
  }
  return app;
}

/** Replaces the text of the `index`-th field matching the CSS selector: select all in the page, then type. */
export async function selectAndType(app, selector, text, index = 0) {
  const fields = await app.driver.findElements(By.css(selector));
  assert.ok(fields.length > index, `no field ${selector}`);
  await app.run(
    (sel, i) => {
      const el = document.querySelectorAll(sel)[i];
      el.focus();
      el.select();
    },
    selector,
    index,
  );
  await fields[index].sendKeys(text);
}

/**
 * Waits until `el` stands still: no animation runs on it or on a box around it (a dialog zooming
 * in), and its place is the same two frames apart. A click while it still moves lands where it
 * was, which may be beside it now, and is lost.
 */
export async function waitSettled(app, el, ms = 10000) {
  await waitFor(
    () =>
      app.run(
        (node) =>
          new Promise((resolve) => {
            const place = () => {
              const r = node.getBoundingClientRect();
              return `${r.x},${r.y},${r.width},${r.height}`;
            };
            const moving = () =>
              document
                .getAnimations()
                .some((a) => a.playState === 'running' && a.effect?.target instanceof Element && a.effect.target.contains(node));
            const before = place();
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(node.isConnected && !moving() && place() === before)));
          }),
        el,
      ),
    ms,
    'the element to stand still',
  );
}

/** Clicks the first (or last) visible button with this text, waiting up to `ms` for one. */
export async function clickButton(app, text, { last = false, ms = 5000 } = {}) {
  const visible = async () => {
    const shown = [];
    for (const b of await app.driver.findElements(By.xpath(`//button[normalize-space(.)='${text}']`))) {
      if (await b.isDisplayed()) shown.push(b);
    }
    return shown.length ? shown : null;
  };
  const shown = await waitFor(visible, ms, `a visible button "${text}"`);
  const button = shown[last ? shown.length - 1 : 0];
  await waitSettled(app, button);
  // Notices stacked over the button take the click, and one under the pointer stays while the
  // pointer rests on it: the pointer moves away and the click waits for the button to be on top.
  // A button below the fold of a dialog that scrolls inside is brought into view first, as the
  // click itself would: outside the view nothing is found at its place.
  const onTop = () =>
    app.run((node) => {
      let r = node.getBoundingClientRect();
      if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) {
        node.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        r = node.getBoundingClientRect();
      }
      const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return !!at && node.contains(at);
    }, button);
  if (!(await onTop())) {
    await app.driver.actions().move({ x: 0, y: 0 }).perform();
    await waitFor(onTop, 15000, `the button "${text}" uncovered`);
  }
  await button.click();
}

/** Ends the app and the server (either may be missing) and removes the folders. */
export async function stopAll(app, server, dirs) {
  await app?.stop();
  await server?.close();
  removeDirs(dirs);
}

/** Presses Send and resolves the request the echo server received for it. */
export async function sendToEcho(app, echo, what = 'the request at the echo server') {
  const before = echo.requests.length;
  await clickButton(app, 'Send');
  await waitFor(() => echo.requests.length > before, 10000, what);
  return echo.requests.at(-1);
}

/** Clicks the first shown match of `xpath`; again while it is not yet clickable (a panel still unfolding). */
export async function clickShown(app, xpath, what = xpath) {
  await waitFor(async () => {
    for (const el of await app.driver.findElements(By.xpath(xpath))) {
      if (!(await el.isDisplayed())) continue;
      try {
        await waitSettled(app, el, 5000);
        await el.click();
        return true;
      } catch {
        return false;
      }
    }
    return false;
  }, 10000, `a click on ${what}`);
}

/**
 * Opens the search dialog (Ctrl+K) and types `text` into its field. The field is drawn again as the
 * dialog opens: the text is typed into the one shown until that one holds it.
 */
export async function typeIntoSearch(app, text, ms = 20000) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
  await waitFor(
    async () => {
      try {
        const [field] = await app.driver.findElements(By.css('.ant-modal input[aria-label="Search"]'));
        if (!field) return false;
        await field.clear();
        await field.sendKeys(text);
        return (await field.getAttribute('value')) === text;
      } catch {
        return false;
      }
    },
    ms,
    'the search field',
  );
}

/**
 * Run in the page (`app.run(loadHostFetch)`): loads the HTTP client module the transport loads at its
 * first send and keeps it as `window.__kvxHostFetch`. Its file name carries a content hash, so it is
 * looked up in the scripts that load it, from the page's entry on.
 */
export async function loadHostFetch() {
  if (window.__kvxHostFetch) return true;
  const html = await (await fetch('/index.html')).text();
  const queue = [/src="([^"]+\.js)"/.exec(html)[1].replace(/^.*\//, '')];
  for (let i = 0; i < queue.length; i++) {
    const code = await (await fetch(`/assets/${queue[i]}`)).text();
    const chunk = /hostFetch-[\w-]+\.js/.exec(code)?.[0];
    if (chunk) {
      window.__kvxHostFetch = (await import(`/assets/${chunk}`)).hostFetch;
      return true;
    }
    for (const [name] of code.matchAll(/[\w-]+-[\w-]{8}\.js/g)) if (!queue.includes(name)) queue.push(name);
  }
  throw new Error('no script names the client module');
}
