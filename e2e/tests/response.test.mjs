// The response viewer end to end: a JSON response from a local server opens in the tree on the
// Pretty tab with its numbers as written, a right-click on a scalar saves it to the active
// environment, and an HTML response is shown as text in the code editor without running.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { freshDirs, removeDirs, selectAndType, startEchoServer, startWithLocalEnvironment, storedSlice, waitFor, waitInPage } from '../lib/index.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function sendTo(app, url) {
  await selectAndType(app, 'input[aria-label="URL"]', `${url}${Key.ENTER}`);
}

async function environments(app) {
  return (await storedSlice(app, 'environment'))?.environments ?? [];
}

async function saveScalar(app, shown) {
  const scalar = await app.driver.wait(
    until.elementLocated(By.xpath(`//pre[@data-testid="json-tree"]//span[contains(@class,"jv-s") and text()='${shown}']`)),
    5000,
  );
  await app.driver.actions({ async: true }).contextClick(scalar).perform();
  const item = await app.driver.wait(until.elementLocated(By.xpath(`//li[normalize-space(.)='Save as Variable']`)), 5000);
  await app.driver.wait(until.elementIsVisible(item), 5000);
  await item.click();
  const name = await app.driver.wait(until.elementLocated(By.css('.ant-modal input[aria-label="Variable Name"]')), 5000);
  await app.driver.wait(until.elementIsVisible(name), 5000);
  const proposed = await name.getAttribute('value');
  const save = await app.driver.findElement(By.xpath(`//div[contains(@class,'ant-modal')]//button[normalize-space(.)='Save']`));
  await save.click();
  await app.driver.wait(until.stalenessOf(name), 5000);
  return proposed;
}

// Long enough that the tree fills its lines as they come near view.
const MANY = Array.from({ length: 3000 }, (_, i) => ({ id: i, token: `t${i}` }));

describe('response viewer', () => {
  const dirs = freshDirs();
  let server;
  before(async () => {
    server = await startEchoServer({
      routes: {
        '/data': (_req, res) => {
          const text = '{"access_token":"abc-123","id":12345678901234567890,"nested":{"user-id":7,"ok":true}}';
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(text);
        },
        '/many': (_req, res) => {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(JSON.stringify(MANY));
        },
        '/page': (_req, res) => {
          res.writeHead(200, { 'content-type': 'text/html' });
          res.end('<h1 id="injected">hi</h1><script>window.__ran = 1</script><img src=x onerror="window.__ran = 2">');
        },
      },
    });
  });
  after(async () => {
    await server?.close();
    removeDirs(dirs);
  });

  it('shows HTML as text, JSON in the tree, and saves scalars to the active environment', async () => {
    const app = await startWithLocalEnvironment(server.url, { dirs });
    try {
      await app.run(() => {
        window.__cspViolations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
      });

      // HTML is text: the body shows in the code editor on Raw and nothing of it runs.
      await sendTo(app, '{{base}}/page');
      const raw = await waitInPage(
        app,
        () => {
          const lines = document.querySelector('.response-viewer .monaco-editor .view-lines');
          if (!lines || !lines.textContent.includes('window.__ran')) return null;
          return { tab: document.querySelector('.response-tabs .ant-tabs-tab-active')?.textContent, text: lines.textContent.replace(/\u00a0/g, ' ') };
        },
        'the HTML body in the code editor',
        15000,
      );
      assert.equal(raw.tab, 'Raw');
      assert.match(raw.text, /<h1 id="injected">hi<\/h1>/);
      await sleep(300);
      assert.deepEqual(
        await app.run(() => ({ ran: window.__ran ?? null, injected: !!document.getElementById('injected'), csp: window.__cspViolations })),
        { ran: null, injected: false, csp: [] },
      );

      // JSON opens in the tree; right-clicked scalars go to the active environment.
      await sendTo(app, '{{base}}/data');
      const view = await waitInPage(
        app,
        () => {
          const tree = document.querySelector('.response-viewer .response-json-view [data-testid="json-tree"]');
          if (!tree) return null;
          return {
            tab: document.querySelector('.response-tabs .ant-tabs-tab-active')?.textContent,
            status: document.querySelector('.response-meta .ant-tag')?.textContent,
            lines: tree.textContent.split('\n'),
          };
        },
        'the JSON tree',
        15000,
      );
      assert.equal(view.tab, 'Pretty');
      assert.equal(view.status, '200');
      assert.deepEqual(view.lines, [
        '{',
        '  "access_token": "abc-123",',
        '  "id": 12345678901234567890,',
        '  "nested": {',
        '    "user-id": 7,',
        '    "ok": true',
        '  }',
        '}',
      ]);

      assert.equal(await saveScalar(app, '"abc-123"'), 'ACCESS_TOKEN');
      assert.equal(await saveScalar(app, '12345678901234567890'), 'ID');
      assert.equal(await saveScalar(app, '7'), 'USER_ID');
      const deadline = Date.now() + 10000;
      let vars;
      for (;;) {
        vars = (await environments(app)).find((e) => e.name === 'Local')?.variables;
        if (vars?.USER_ID || Date.now() > deadline) break;
        await sleep(200);
      }
      assert.deepEqual(vars, { base: server.url, ACCESS_TOKEN: 'abc-123', ID: '12345678901234567890', USER_ID: '7' });

      mkdirSync(artifacts, { recursive: true });
      writeFileSync(path.join(artifacts, 'response-json.png'), Buffer.from(await app.screenshot(), 'base64'));

    } finally {
      await app.stop();
    }
  });

  it('fills a long tree as it scrolls, in any order, with every line as written', async () => {
    const app = await startWithLocalEnvironment(server.url, { dirs });
    try {
      await sendTo(app, '{{base}}/many');
      const first = await waitInPage(
        app,
        () => {
          const blocks = [...document.querySelectorAll('.response-json-view [data-testid="json-tree"] .jv-block')];
          // Until the blocks after the first are in place, one box stands for them.
          if (!blocks.length || !blocks[0].textContent || document.querySelector('.response-json-view .jv-rest')) return null;
          return { blocks: blocks.length, empty: blocks.filter((b) => b.textContent === '').length };
        },
        'the long JSON tree',
        15000,
      );
      assert.ok(first.empty > first.blocks / 2, `most blocks wait until they come near view: ${JSON.stringify(first)}`);

      // The end first, then whatever is still empty, one block at a time as a reader scrolling back would.
      await waitInPage(
        app,
        () => {
          const scroller = document.querySelector('.response-json-scroll');
          scroller.scrollTop = scroller.scrollHeight;
          return document.querySelector('[data-testid="json-tree"]').textContent.endsWith('"t2999"\n  }\n]');
        },
        'the end of the tree',
        15000,
      );
      await waitInPage(
        app,
        () => {
          const empty = [...document.querySelectorAll('[data-testid="json-tree"] .jv-block')].find((b) => b.textContent === '');
          empty?.scrollIntoView();
          return !empty;
        },
        'every block filled',
        30000,
      );
      const text = await app.run(() => document.querySelector('[data-testid="json-tree"]').textContent);
      assert.equal(text, JSON.stringify(MANY, null, 2));

      await app.run(() => [...document.querySelectorAll('.jv-s')].find((e) => e.textContent === '"t2999"').scrollIntoView({ block: 'center' }));
      assert.equal(await saveScalar(app, '"t2999"'), 'TOKEN');
      await waitFor(async () => (await environments(app)).find((e) => e.name === 'Local')?.variables?.TOKEN === 't2999', 10000, 'the saved variable');
    } finally {
      await app.stop();
    }
  });
});
