// The shell end to end: the page from the asset table under its policy, and calls over the bridge.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { PAGE_URL, removeDirs, startApp } from '../lib/index.mjs';

describe('page and bridge', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    removeDirs(app?.dirs);
  });

  it('serves the page from our own scheme and refuses inline script', async () => {
    const page = await app.run(async () => {
      const violations = [];
      const reported = new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => {
          violations.push(e.violatedDirective);
          resolve();
        });
        setTimeout(resolve, 5000);
      });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(s);
      await reported;
      let evalWorks = false;
      try {
        evalWorks = (0, eval)('1 + 1') === 2;
      } catch {
        evalWorks = false;
      }
      return {
        href: location.href,
        title: document.title,
        hasRoot: !!document.getElementById('root'),
        inlineRan: window.__inlineRan === true,
        violations,
        evalWorks,
      };
    });
    assert.equal(page.href, PAGE_URL);
    assert.equal(page.title, 'Korvanex');
    assert.ok(page.hasRoot, 'the page shell from the table has its root element');
    assert.equal(page.inlineRan, false, 'inline script must be refused');
    assert.ok(page.violations.some((d) => d.startsWith('script-src')), `violations: ${page.violations}`);
    assert.equal(page.evalWorks, true, 'string evaluation is permitted');
  });

  it('answers every path of its origin by the serving rules of the asset table', async () => {
    const served = await app.run(async () => {
      const script = [...document.querySelectorAll('script[src]')].map((s) => new URL(s.src).pathname)[0];
      const encoded = script.replace(/\/assets\/(.)/, (_, c) => '/assets/%' + c.charCodeAt(0).toString(16));
      const out = [];
      for (const p of ['/', '/settings', '/index.html?v=1', script, encoded]) {
        const res = await fetch(p);
        const body = await res.text();
        out.push({
          path: p,
          status: res.status,
          type: res.headers.get('content-type'),
          csp: res.headers.get('content-security-policy'),
          isPage: body.includes('<div id="root">'),
        });
      }
      return out;
    });
    const [root, unknown, query, script, encoded] = served;
    for (const page of [root, unknown, query]) {
      assert.equal(page.status, 200, page.path);
      assert.equal(page.type, 'text/html', page.path);
      assert.ok(page.isPage, `${page.path} is answered with the page shell`);
      assert.match(page.csp, /script-src 'self' 'unsafe-eval'( 'sha256-[A-Za-z0-9+/=]{44}')+/);
    }
    for (const js of [script, encoded]) {
      assert.equal(js.type, 'text/javascript', js.path);
      assert.equal(js.csp, null, `${js.path} carries no policy`);
      assert.equal(js.isPage, false);
    }
  });

  it('round-trips a host command and reports its errors as plain text', async () => {
    assert.deepEqual(await app.invoke('path_exists', { path: '/' }), { ok: true, value: true });
    const missing = await app.invoke('no_such_command', {});
    assert.deepEqual(missing, { ok: false, error: 'Command no_such_command not found' });
  });

  it('carries any text through the bridge unchanged, both ways', async () => {
    const tricky = 'a"b\\c\'d`${x}`</script><!-- \u2028\u2029 \u0000 \ud83d\ude80 é\n"); window.__pwned = 1; //';
    assert.deepEqual(await app.invoke('set_stored_data', { key: 'bridge-text', value: tricky }), { ok: true, value: null });
    assert.deepEqual(await app.invoke('get_stored_data', { key: 'bridge-text' }), { ok: true, value: tricky });
    const refused = await app.invoke('get_stored_data', { key: '../' + tricky });
    assert.equal(refused.ok, false);
    assert.equal(typeof refused.error, 'string');
    assert.equal(await app.run(() => window.__pwned), null);
  });

  it('answers large messages while the script engine collects in the shell\'s process', async () => {
    // Megabytes of non-ASCII text make the engine that reads the page's messages collect garbage;
    // its collector suspends threads with SIGUSR1, which must stay the engine's own (a test hook
    // that took it over left such saves unanswered whenever a collection ran).
    const sizes = await app.run(async () => {
      const out = [];
      for (const n of [5000, 9000, 11000, 30000]) {
        const value = JSON.stringify(Array.from({ length: n }, (_, i) => ({ id: `r${i}`, name: `Name ✓ "q" ${i}`, n: i })));
        await window.__shell.invoke('set_stored_data', { key: 'large-text', value });
        const back = await window.__shell.invoke('get_stored_data', { key: 'large-text' });
        out.push(back === value ? value.length : -1);
      }
      return out;
    });
    assert.equal(sizes.length, 4);
    assert.ok(sizes.every((n) => n > 100000), JSON.stringify(sizes));
  });

  it('round-trips a permitted plugin command and refuses others by the ACL', async () => {
    assert.deepEqual(await app.invoke('plugin:window|title', {}), { ok: true, value: 'Korvanex' });
    // Without a window manager the window keeps its configured size exactly.
    assert.deepEqual(await app.invoke('plugin:window|inner_size', {}), { ok: true, value: { width: 1200, height: 800 } });
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows', {}), { ok: true, value: ['main'] });
    for (const key of ['plugin:dialog|confirm', 'plugin:window|set_title', 'plugin:shell|execute']) {
      assert.deepEqual(await app.invoke(key, {}), { ok: false, error: `Command ${key} not allowed by ACL` });
    }
  });

  it('settles every call: lone surrogates, raw bytes and messages the shell refuses', async () => {
    const got = await app.run(async () => {
      const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
      const inv = (c, a) => settle(window.__shell.invoke(c, a));
      const stored = await inv('set_stored_data', { key: 'lone \ud800', value: 'a\udc00b\\ud800' });
      return {
        stored,
        back: await inv('get_stored_data', { key: 'lone \ufffd' }),
        bytes: await inv('write_file', new Uint8Array([1, 2])),
        pluginBytes: await inv('plugin:window|title', new Uint8Array([1])),
        deep: await inv('path_exists', { path: JSON.parse('['.repeat(600) + ']'.repeat(600)) }),
      };
    });
    assert.deepEqual(got.stored, { ok: true, value: null });
    assert.deepEqual(got.back, { ok: true, value: 'a\ufffdb\\ud800' });
    assert.deepEqual(got.bytes, {
      ok: false,
      error: 'invalid args `path` for command `write_file`: command write_file expected a value for key path but the IPC call used a bytes payload',
    });
    assert.deepEqual(got.pluginBytes, { ok: false, error: 'invalid args for command plugin:window|title: the IPC call used a bytes payload' });
    assert.deepEqual(got.deep, { ok: false, error: 'message nested too deeply' });
    assert.deepEqual(await app.invoke('path_exists', { path: '/' }), { ok: true, value: true });
  });

  it('keeps working after the page posts malformed messages', async () => {
    await app.run(() => {
      const ch = window.webkit.messageHandlers.kvx;
      for (const m of ['', 'not json', '[[[[', '{"id":-1,"cmd":"x"}', '{"id":1e300}', '[]'.repeat(10), 42, { id: 1 }])
        ch.postMessage(m);
      ch.postMessage('['.repeat(100000));
      ch.postMessage(JSON.stringify({ id: 987654321, cmd: 'path_exists', args: { path: 'x'.repeat(5_000_000) } }));
    });
    assert.deepEqual(await app.invoke('plugin:window|title', {}), { ok: true, value: 'Korvanex' });
  });

  it('answers each post, even one whose call id cannot be read', async () => {
    const answers = await app.run(async () => {
      const ch = window.webkit.messageHandlers.kvx;
      const post = (m) => Promise.resolve(ch.postMessage(m)).then((v) => v ?? null, (e) => ({ thrown: String(e?.message ?? e) }));
      return Promise.all(['not json', '{"id":-1,"cmd":"x"}', '[]', JSON.stringify({ id: 1e15, cmd: 'path_exists', args: { path: '/' } })].map(post));
    });
    assert.deepEqual(answers, [
      'err:message is not valid JSON',
      'err:message id is not a non-negative integer',
      'err:message is not an object',
      'true',
    ]);
  });
});
