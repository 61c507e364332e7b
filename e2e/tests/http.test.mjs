// The native HTTP client in the real app, against a local server: the page's own on-demand client
// module drives the five client commands over the real bridge; then one request composed in the
// page goes through the command facade and its response is recorded.

import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  URL_FIELD,
  appBinary,
  clickButton,
  freshDirs,
  selectAndType,
  loadHostFetch,
  startApp,
  startEchoServer,
  startWithLocalEnvironment,
  stopAll,
  storedSlice,
  waitFor,
} from '../lib/index.mjs';


const TEXT_BODY = 'héllo wörld ✓';

/** A text answer with two cookies and a mixed-case header. */
function answerWithCookies(_req, res) {
  res.writeHead(200, [
    ['Content-Type', 'text/plain; charset=utf-8'],
    ['Set-Cookie', 'a=1; Path=/'],
    ['Set-Cookie', 'b=2; Path=/; Max-Age=3600'],
    ['X-Mixed-Case', 'Yes'],
  ]);
  res.end(TEXT_BODY);
}

describe('native HTTP client', () => {
  let echo;
  let app;

  before(async () => {
    echo = await startEchoServer({
      routes: {
        '/cookies': answerWithCookies,
        '/stall': () => {
          // Never answers; the client must give the request up on abort.
        },
        // ?byte=<b>&size=<n>: n bytes of value b.
        '/fill': (req, res) => {
          const q = new URL(req.url, 'http://127.0.0.1').searchParams;
          const n = Number(q.get('size'));
          res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': n });
          res.end(Buffer.alloc(n, Number(q.get('byte'))));
        },
      },
    });
    app = await startApp();
  });

  after(() => stopAll(app, echo, app?.dirs));

  // Runs fn(hostFetch, ...args) in the page.
  const withClient = async (fn, ...args) => {
    await app.run(loadHostFetch);
    return app.driver.executeScript(`return (${fn.toString()})(window.__kvxHostFetch, ...arguments);`, ...args);
  };

  it('sends exactly the given headers (no Origin, Referer or Sec-*), the body bytes, and reads the answer', async () => {
    const before = echo.requests.length;
    const got = await withClient(
      async (hostFetch, url) => {
        const res = await hostFetch(url, {
          method: 'POST',
          headers: [['Origin', ''], ['X-Token', 'abc'], ['User-Agent', 'Korvanex/1.0'], ['Content-Type', 'text/plain']],
          body: 'héllo',
        });
        return { status: res.status, text: await res.text(), type: res.headers.get('content-type') };
      },
      `${echo.url}/echo`,
    );
    assert.equal(got.status, 200);
    assert.equal(got.type, 'application/json');
    const seen = echo.requests[before];
    assert.equal(JSON.parse(got.text).url, '/echo');
    assert.equal(seen.method, 'POST');
    assert.equal(seen.body, 'héllo');
    assert.equal(seen.headers['x-token'], 'abc');
    assert.equal(seen.headers['user-agent'], 'Korvanex/1.0');
    assert.equal(seen.headers['content-type'], 'text/plain');
    for (const name of Object.keys(seen.headers)) {
      assert.ok(!/^(origin|referer|sec-fetch-|sec-ch-ua|expect)/.test(name), `unexpected header ${name}`);
    }
  });

  it('delivers a 10 MB body intact as raw chunks', async () => {
    const got = await withClient(
      async (hostFetch, url) => {
        const res = await hostFetch(url);
        const bytes = new Uint8Array(await res.arrayBuffer());
        let bad = -1;
        for (let i = 0; i < bytes.length; i++) {
          if (bytes[i] !== i % 256) {
            bad = i;
            break;
          }
        }
        return { length: bytes.length, bad };
      },
      `${echo.url}/bytes/${10 * 1024 * 1024}`,
    );
    assert.deepEqual(got, { length: 10 * 1024 * 1024, bad: -1 });
  });

  it('fills buffers the page hands back with later chunks, and every chunk arrives whole', async () => {
    const got = await withClient(
      async (hostFetch, base) => {
        const size = 6 * 1024 * 1024;
        const seen = new Set();
        const bad = [];
        let reused = 0;
        for (const fill of [1, 2, 3]) {
          const reader = (await hostFetch(`${base}/fill?byte=${fill}&size=${size}`)).body.getReader();
          let total = 0;
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            if (seen.has(value.buffer)) reused++;
            seen.add(value.buffer);
            if (value.some((b) => b !== fill)) bad.push(`a chunk of body ${fill} holds other bytes`);
            total += value.length;
            window.__shell.recycle(value.buffer);
          }
          if (total !== size) bad.push(`body ${fill} has ${total} bytes`);
        }
        return { reused: reused > 0, bad };
      },
      echo.url,
    );
    assert.deepEqual(got, { reused: true, bad: [] });
  });

  it('keeps bodies read at the same time apart, whatever their sizes', async () => {
    // More bodies at once than the shell keeps shared files for, large and small, so that files
    // are lent, given back and filled again while others are still being read.
    const got = await withClient(
      async (hostFetch, base, bodies) => {
        const read = async ([fill, size]) => {
          const reader = (await hostFetch(`${base}/fill?byte=${fill}&size=${size}`)).body.getReader();
          let total = 0;
          let bad = 0;
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            if (value.some((b) => b !== fill)) bad++;
            total += value.length;
            window.__shell.recycle(value.buffer);
          }
          return [fill, total, bad];
        };
        const rounds = [];
        for (let round = 0; round < 2; round++) rounds.push(await Promise.all(bodies.map(read)));
        return rounds;
      },
      echo.url,
      [[4, 9 << 20], [5, 3 << 20], [6, 5 << 20], [7, 1 << 20], [8, 20 << 10]],
    );
    const want = [[4, 9 << 20, 0], [5, 3 << 20, 0], [6, 5 << 20, 0], [7, 1 << 20, 0], [8, 20 << 10, 0]];
    assert.deepEqual(got, [want, want]);
  });

  it('answers the first response of a redirect when the limit is 0, and the end of the chain otherwise', async () => {
    const got = await withClient(
      async (hostFetch, base) => {
        const first = await hostFetch(`${base}/redirect/3`, { maxRedirections: 0 });
        const end = await hostFetch(`${base}/redirect/3`, { maxRedirections: 5 });
        let tooMany = '';
        try {
          await hostFetch(`${base}/redirect/3`, { maxRedirections: 2 });
        } catch (e) {
          tooMany = e.message;
        }
        return { first: [first.status, first.headers.get('location')], end: [end.status, end.url], tooMany };
      },
      echo.url,
    );
    assert.deepEqual(got.first, [302, '/redirect/2']);
    assert.deepEqual(got.end, [200, `${echo.url}/echo`]);
    assert.equal(got.tooMany, 'Maximum (2) redirects followed');
  });

  it('keeps every Set-Cookie pair of the response', async () => {
    const got = await withClient(
      async (hostFetch, url) => {
        const res = await hostFetch(url);
        const pairs = [];
        res.headers.forEach((value, name) => pairs.push([name, value]));
        return { pairs, text: await res.text() };
      },
      `${echo.url}/cookies`,
    );
    assert.equal(got.text, TEXT_BODY);
    const cookies = got.pairs.filter(([n]) => n === 'set-cookie').map(([, v]) => v);
    assert.deepEqual(cookies, ['a=1; Path=/', 'b=2; Path=/; Max-Age=3600']);
    assert.ok(got.pairs.some(([n, v]) => n === 'x-mixed-case' && v === 'Yes'));
  });

  it('refuses other schemes and unsafe header values with the client\'s own texts', async () => {
    const config = (patch) => ({ clientConfig: { method: 'GET', url: `${echo.url}/echo`, headers: [], data: null, ...patch } });
    const file = await app.invoke('plugin:http|fetch', config({ url: 'file:///etc/passwd' }));
    assert.deepEqual(file, { ok: false, error: 'url not allowed on the configured scope: file:///etc/passwd' });
    const crlf = await app.invoke('plugin:http|fetch', config({ headers: [['x-a', 'v\r\nx-injected: 1']] }));
    assert.deepEqual(crlf, { ok: false, error: 'Invalid header value for x-a' });
    const unknown = await app.invoke('plugin:http|fetch_send', { rid: 999999 });
    assert.deepEqual(unknown, { ok: false, error: 'Unknown request id 999999' });
  });

  it('gives a stalled request up on abort with "Request cancelled"', async () => {
    const got = await withClient(
      async (hostFetch, url) => {
        const controller = new AbortController();
        setTimeout(() => controller.abort(), 100);
        const started = Date.now();
        try {
          await hostFetch(url, { signal: controller.signal });
          return { message: 'answered', ms: Date.now() - started };
        } catch (e) {
          return { message: e.message, ms: Date.now() - started };
        }
      },
      `${echo.url}/stall`,
    );
    assert.equal(got.message, 'Request cancelled');
    assert.ok(got.ms < 3000, `took ${got.ms} ms`);
  });
});

describe('a request composed in the page, through the command facade', () => {
  const dirs = freshDirs();
  let echo;
  let app;

  before(async () => {
    echo = await startEchoServer({
      routes: {
        '/text': answerWithCookies,
      },
    });
    app = await startWithLocalEnvironment(echo.url, { dirs, ui: null });
  });

  after(() => stopAll(app, echo, dirs));

  it('answers status, lower-case headers with every cookie, the body and its UTF-8 size', async () => {
    await selectAndType(app, URL_FIELD, '{{base}}/text');
    await clickButton(app, 'Send');

    const entry = await waitFor(async () => (await storedSlice(app, 'history'))?.entries?.[0], 10000, 'the history entry');
    const seen = echo.requests.at(-1);
    assert.equal(seen.url, '/text');
    assert.equal(seen.headers['user-agent'], 'Korvanex/1.0');
    assert.equal(seen.headers.origin, undefined);

    const { metadata } = entry.response;
    assert.equal(metadata.status, 200);
    assert.equal(metadata.size_bytes, Buffer.byteLength(TEXT_BODY));
    assert.equal(metadata.headers['x-mixed-case'], 'Yes');
    assert.deepEqual(metadata.headers['set-cookie'], ['a=1; Path=/', 'b=2; Path=/; Max-Age=3600']);
    for (const name of Object.keys(metadata.headers)) assert.equal(name, name.toLowerCase());

    // The client keeps what the server set in its own private cookie file; a session cookie
    // (a=1, no expiry) ends with the program and is not written.
    const cookieFile = path.join(dirs.appData, 'http-cookies.txt');
    await waitFor(() => existsSync(cookieFile), 10000, 'the client\'s cookie file');
    assert.equal(statSync(cookieFile).mode & 0o777, 0o600);
    const lines = readFileSync(cookieFile, 'utf8').split('\n').map((l) => l.split('\t'));
    assert.deepEqual(lines.filter((f) => f.length === 7).map((f) => `${f[5]}=${f[6]}`).sort(), ['b=2']);

    // The viewer's editor draws spaces as no-break spaces.
    const viewed = () => app.run(() => (document.querySelector('.response-viewer')?.innerText ?? '').replace(/\u00a0/g, ' '));
    await waitFor(async () => (await viewed()).includes(TEXT_BODY), 10000, 'the body in the response viewer').catch(async (err) => {
      err.message += `; the viewer shows: ${JSON.stringify((await viewed()).slice(0, 300))}`;
      throw err;
    });
  });
});

// Large answers reach the page through the web-process extension beside the executable; a program
// without it (copied alone elsewhere) answers through the bridge's script replies instead.
describe('native HTTP client without the web-process extension', () => {
  let echo;
  let app;

  before(async () => {
    echo = await startEchoServer();
    const dirs = freshDirs();
    const lone = path.join(dirs.root, 'korvanex');
    copyFileSync(appBinary(), lone);
    app = await startApp({ dirs, binary: lone });
  });

  after(() => stopAll(app, echo, app?.dirs));

  it('still delivers large and small bodies intact', async () => {
    await app.run(loadHostFetch);
    const got = await app.run(async (base) => {
      const out = [];
      for (const n of [5, 100 * 1024, 6 * 1024 * 1024]) {
        const bytes = new Uint8Array(await (await window.__kvxHostFetch(base + '/bytes/' + n)).arrayBuffer());
        out.push([bytes.length, bytes.every((b, i) => b === i % 256)]);
      }
      return out;
    }, echo.url);
    assert.deepEqual(got, [[5, true], [100 * 1024, true], [6 * 1024 * 1024, true]]);
  });
});
