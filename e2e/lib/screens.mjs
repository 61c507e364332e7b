// Stored page state for tests that start from given collections, environments or settings.

import assert from 'node:assert/strict';
import { By, until } from 'selenium-webdriver';
import { storedRoot, uiRecord, URL_FIELD } from './page.mjs';
import { waitFor } from './harness.mjs';

/**
 * Replaces the stored page state by the given slices (objects, serialised here; `ui` defaults to
 * `uiRecord()`) and reloads the page.
 */
export async function storeSlicesAndReload(app, slices) {
  await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
  await waitFor(async () => (await storedRoot(app)) !== null, 10000, 'the first stored record');
  const record = { ui: JSON.stringify(uiRecord()) };
  for (const [name, value] of Object.entries(slices)) record[name] = JSON.stringify(value);
  record._persist = JSON.stringify({ version: -1, rehydrated: true });
  const written = await app.invoke('set_stored_data', { key: 'persist:root', value: JSON.stringify(record) });
  assert.equal(written.ok, true, JSON.stringify(written));
  await app.driver.navigate().refresh();
  await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
}

/** A request record as the page stores it. */
export function requestRecord(id, method, url) {
  return {
    id,
    method,
    url,
    headers: [],
    params: [],
    bodyType: 'none',
    body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' },
    auth: { type: 'none' },
  };
}

