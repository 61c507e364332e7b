// Helpers for tests of the workspace folder: the page's store, and closing the window the way a
// user does (through the close request, which WebDriver's delete-session skips).

import { By } from 'selenium-webdriver';
import { groupProcesses, waitFor } from './harness.mjs';
import { waitSettled } from './page.mjs';

/**
 * Runs in the page: finds the application store through the root's React tree (the page offers
 * no global for it) and dispatches `action`, or answers the state when `action` is null.
 */
function storeCall(actionText, quiet = false) {
  const action = actionText ? JSON.parse(actionText) : null;
  const root = document.getElementById('root');
  const key = root && Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
  let found = null;
  const stack = key ? [root[key]] : [];
  while (stack.length && !found) {
    const fiber = stack.pop();
    if (!fiber) continue;
    const store = fiber.memoizedProps?.store;
    if (store && typeof store.dispatch === 'function' && typeof store.getState === 'function') found = store;
    if (fiber.sibling) stack.push(fiber.sibling);
    if (fiber.child) stack.push(fiber.child);
  }
  if (!found) throw new Error('no store in the page');
  if (Array.isArray(action)) action.forEach((a) => found.dispatch(a));
  else if (action) found.dispatch(action);
  if (quiet) return '';
  // As text: the driver copies large nested values very slowly.
  return JSON.stringify(found.getState());
}

/** Dispatches an action to the page's store; answers the state after it. */
export async function dispatchInPage(app, action) {
  return JSON.parse(await app.run(storeCall, JSON.stringify(action)));
}

/** Dispatches several actions in one call, answering nothing (for large batches). */
export async function dispatchManyInPage(app, actions) {
  await app.run(storeCall, JSON.stringify(actions), true);
}

/** The page store's current state. */
export async function pageState(app) {
  return JSON.parse(await app.run(storeCall, null));
}

/** The app's own process (not the wrapper, the driver or the web processes). */
export function appProcess(app) {
  const [pid] = groupProcesses(app.pgid, 'korvanex');
  if (!pid) throw new Error('the app process is not running');
  return pid;
}

/**
 * Asks the window to close as the window manager's close button does (test builds close it on
 * SIGUSR2 through the close request); answers the app's exit status once it has ended.
 */
export async function closeWindowAsUser(app, ms = 15000) {
  process.kill(appProcess(app), 'SIGUSR2');
  return app.waitForExit(ms);
}

/**
 * Opens the workspace menu of the sidebar's footer and clicks one of its entries, opening the menu
 * again while the entry is not shown: on a loaded machine the menu may open late, or a first click
 * may land before the page listens. The entry is clicked once it stands still.
 */
export async function clickWorkspaceMenu(app, entry) {
  const shown = async () => {
    for (const el of await app.driver.findElements(By.xpath(`//*[normalize-space(text())='${entry}']`))) {
      if (await el.isDisplayed()) return el;
    }
    return null;
  };
  await waitFor(async () => {
    const found = await shown();
    if (found) {
      const still = await waitSettled(app, found, 5000).then(() => true, () => false);
      return still && found.click().then(() => true, () => false);
    }
    for (const status of await app.driver.findElements(By.css('.sidebar-footer .workspace-status'))) {
      if (await status.isDisplayed()) {
        await status.click().catch(() => undefined);
        break;
      }
    }
    await waitFor(shown, 5000, entry).catch(() => null);
    return false;
  }, 60000, `the menu entry "${entry}"`);
}

/** Waits until `check()` is truthy (polling), with a description for the failure. */
export { waitFor };
