// Composing and sending in the real app against a local echo server: a GET with query parameters
// and environment variables, its history entry and the response hand-over, cookies stored and
// sent back, the history's replay event, and the time-out result.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import {
  URL_FIELD,
  clickButton,
  freshDirs,
  selectAndType as typeInto,
  sendToEcho,
  startEchoServer,
  startWithLocalEnvironment,
  stopAll,
  storedSlice,
  uiRecord,
  waitFor,
} from '../lib/index.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TIMEOUT_MS = 1500;

describe('compose and send', () => {
  const dirs = freshDirs();
  let echo;
  let app;

  before(async () => {
    echo = await startEchoServer({
      routes: {
        '/login': (_req, res) => {
          res.writeHead(200, { 'content-type': 'text/plain', 'set-cookie': 'sid=abc123; Path=/' });
          res.end('logged in');
        },
      },
    });
    // A global time-out for the slow-server case.
    app = await startWithLocalEnvironment(echo.url, { dirs, ui: uiRecord({ timeoutMs: TIMEOUT_MS }) });
  });

  after(() => stopAll(app, echo, dirs));

  it('sends a GET with parameters and variables, records it and hands the response over', async () => {
    await typeInto(app, URL_FIELD, '{{base}}/echo');
    await clickButton(app, 'Add Parameter');
    await typeInto(app, '.params-table input[placeholder="Parameter name"]', 'q');
    await typeInto(app, '.params-table input[placeholder="Parameter value"]', 'a&b c');
    await clickButton(app, 'Send');

    await waitFor(() => echo.requests.length === 1, 10000, 'the request at the echo server');
    const [got] = echo.requests;
    assert.equal(got.method, 'GET');
    assert.equal(got.url, '/echo?q=a%26b%20c');
    assert.equal(got.headers['user-agent'], 'Korvanex/1.0');

    const status = await waitFor(
      () => app.run(() => document.querySelector('.response-container .panel-header .ant-tag')?.textContent),
      10000,
      'the status next to "Response"',
    );
    assert.equal(status, '200');

    const entry = await waitFor(async () => (await storedSlice(app, 'history'))?.entries?.[0], 10000, 'the history entry');
    assert.equal(entry.request.url, '{{base}}/echo');
    assert.deepEqual(entry.request.params, [{ key: 'q', value: 'a&b c' }]);
    assert.equal(entry.status, 200);
    assert.deepEqual(entry.environment, { id: 'env-local', name: 'Local' });
    assert.equal(entry.response.body, '');
    assert.ok(entry.bodySize > 0);
  });

  it('stores a cookie the server sets and sends it back', async () => {
    await typeInto(app, URL_FIELD, '{{base}}/login');
    await app.driver.findElement(By.css(URL_FIELD)).sendKeys(Key.ENTER);
    await waitFor(() => echo.requests.some((r) => r.url.startsWith('/login')), 10000, 'the login request');

    const jar = await waitFor(async () => {
      const slice = await storedSlice(app, 'cookieJar');
      return slice?.cookies?.length ? slice : null;
    }, 10000, 'the stored cookie');
    assert.equal(jar.cookies[0].name, 'sid');
    assert.equal(jar.cookies[0].value, 'abc123');
    assert.equal(jar.cookies[0].domain, '127.0.0.1');

    await typeInto(app, URL_FIELD, '{{base}}/echo/again');
    const again = await sendToEcho(app, echo, 'the request after login');
    assert.equal(again.headers.cookie, 'sid=abc123');
  });

  it('sends the current request again on the replay event', async () => {
    await sleep(600); // past the double-send guard
    const before = echo.requests.length;
    await app.run(() => window.dispatchEvent(new Event('replay-request')));
    await waitFor(() => echo.requests.length > before, 10000, 'the replayed request');
    assert.equal(echo.requests.at(-1).url, '/echo/again?q=a%26b%20c');
  });

  it('takes a pasted URL with a query apart into parameter rows', async () => {
    const shown = await app.run(() => {
      const field = document.querySelector('.request-panel input[aria-label="URL"]');
      field.focus();
      field.select();
      const data = new DataTransfer();
      data.setData('text/plain', 'https://shop.example.test/a?x=1&y=two%20words#top');
      field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      return field.value;
    });
    assert.equal(shown, 'https://shop.example.test/a');
    const rows = await waitFor(
      () =>
        app.run(() => {
          const names = [...document.querySelectorAll('.params-table input[placeholder="Parameter name"]')].map((i) => i.value);
          const values = [...document.querySelectorAll('.params-table input[placeholder="Parameter value"]')].map((i) => i.value);
          return names.length === 3 ? names.map((n, i) => [n, values[i]]) : null;
        }),
      10000,
      'the extracted rows',
    );
    assert.deepEqual(rows, [
      ['q', 'a&b c'],
      ['x', '1'],
      ['y', 'two words'],
    ]);
    await waitFor(
      () => app.run(() => (document.querySelector('.ant-message')?.textContent ?? '').includes('Extracted 2 query params to Params tab')),
      10000,
      'the extraction toast',
    );
  });

  it('answers a slow server with the time-out result', async () => {
    await typeInto(app, URL_FIELD, '{{base}}/delay/4000');
    await clickButton(app, 'Send');
    const entry = await waitFor(async () => {
      const first = (await storedSlice(app, 'history'))?.entries?.[0];
      return first?.request.url === '{{base}}/delay/4000' ? first : null;
    }, 15000, 'the time-out entry');
    assert.equal(entry.status, 0);
    assert.equal(entry.response.metadata.status, 0);
    assert.ok(entry.duration >= TIMEOUT_MS - 50 && entry.duration < 3500, `duration ${entry.duration}`);
    const status = await app.run(() => document.querySelector('.response-container .panel-header .ant-tag')?.textContent);
    assert.equal(status, '0');
  });
});
