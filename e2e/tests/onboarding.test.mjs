// First run and help in the real app: the welcome on a fresh profile, loading the examples,
// "Start from Scratch" remembered across a restart, the five-page tour, and the network
// diagnostics against local servers. Screenshots go to <repo>/artifacts/.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';
import { By, until } from 'selenium-webdriver';
import {
  ONBOARDED,
  URL_FIELD,
  clickButton,
  diagnosticTargets,
  freePort,
  freshDirs,
  removeDirs,
  startApp,
  startEchoServer,
  storedSlice,
  waitFor,
  waitInPage,
} from '../lib/index.mjs';
import { dialogShown, noDialogShown, waitForToast } from '../lib/environments.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

async function screenshot(app, name) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

const pageText = (app) => app.run(() => document.body.innerText);
async function chooseWelcome(app, title) {
  await dialogShown(app, 'Welcome to Korvanex');
  await app.driver.findElement(By.xpath(`//div[contains(concat(' ', @class, ' '), ' welcome-option ')][.//h5[normalize-space(.)='${title}']]`)).click();
}

describe('first run', () => {
  const dirs = [];
  after(() => dirs.forEach(removeDirs));

  it('welcomes a fresh profile; "Explore Examples" loads the examples and opens the first request', async () => {
    const app = await startApp({ pageScript: '' });
    dirs.push(app.dirs);
    try {
      await dialogShown(app, 'Welcome to Korvanex');
      assert.match(await pageText(app), /Welcome to Korvanex/);
      await screenshot(app, 'welcome.png');
      await chooseWelcome(app, 'Explore Examples');
      await waitInPage(app, (sel) => document.querySelector(sel)?.value === '{{jsonplaceholder_url}}/posts', 'the first example request', 10000, URL_FIELD);
      await waitFor(async () => (await storedSlice(app, 'collection'))?.collections?.length === 1, 10000, 'the example collection stored');
      const collection = await storedSlice(app, 'collection');
      const environment = await storedSlice(app, 'environment');
      assert.equal(collection.collections[0].name, 'Example Collection');
      assert.equal(collection.activeCollectionId, collection.collections[0].id);
      const folders = collection.collections[0].items;
      assert.deepEqual(folders.map((f) => f.items.length), [6, 6]);
      assert.notEqual(folders[0].items[0].id, 'req-jp-get-posts', 'each load gets fresh ids');
      assert.equal(collection.activeItemId, folders[0].items[0].id);
      assert.equal(environment.activeEnvironmentId, 'example-env-korvanex');
      assert.deepEqual(environment.environments.filter((e) => e.name === 'Example Environment').length, 1);
      // The welcome is remembered in page-local storage, the authority for the flags.
      assert.deepEqual(await app.run(() => [localStorage.getItem('korvanex_has_seen_welcome'), localStorage.getItem('korvanex_has_loaded_examples')]), ['true', 'true']);
      // The auto-send fires, but without a network the answer is no "real API" call: no celebration.
      await waitFor(async () => (await storedSlice(app, 'history'))?.entries?.length === 1, 15000, 'the auto-sent request');
      assert.doesNotMatch(await pageText(app), /You just called a real API/);
    } finally {
      await app.stop();
    }
  });

  it('remembers "Start from Scratch" across a restart and runs the five-page tour from help', async () => {
    let app = await startApp({ pageScript: '' });
    const appDirs = app.dirs;
    dirs.push(appDirs);
    try {
      await chooseWelcome(app, 'Start from Scratch');
      await waitForToast(app, 'Welcome! Create your first collection from the sidebar.');
      await waitFor(async () => (await storedSlice(app, 'ui'))?.onboarding?.hasSeenWelcome === true, 10000, 'the flag stored');
    } finally {
      await app.stop();
    }

    app = await startApp({ dirs: appDirs, pageScript: '' });
    try {
      await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
      // The flags are read at start: with the welcome seen there is no first run to greet.
      await waitInPage(app, () => typeof window.showTour === 'function', 'the onboarding provider');
      assert.equal(await app.run(() => localStorage.getItem('korvanex_has_seen_welcome')), 'true');
      assert.equal((await storedSlice(app, 'ui'))?.onboarding?.hasSeenWelcome, true);
      assert.equal(await app.run(() => !!document.querySelector('.welcome-modal')), false);

      // Reopened by hand, the welcome's "Import from Git" opens the import dialog on its folder tab.
      await app.run(() => window.showWelcome());
      await chooseWelcome(app, 'Import from Git');
      await dialogShown(app, 'Folder (Git)');
      assert.match(await app.run(() => document.querySelector('.import-dialog .ant-tabs-tab-active')?.textContent ?? ''), /Folder \(Git\)/);
      await app.driver.findElement(By.css('.import-dialog .ant-modal-close')).click();
      await noDialogShown(app);

      await app.driver.findElement(By.css('.sidebar-header button[aria-label="Help"]')).click();
      await dialogShown(app, 'Getting Started');
      await clickButton(app, '🎯 Take a Quick Tour (5 steps)');
      await dialogShown(app, 'Quick Tour');
      for (let step = 1; step <= 5; step++) {
        await waitInPage(app, (s) => document.querySelector('.quick-tour')?.textContent.includes(`Step ${s} of 5`), `tour step ${step}`, 10000, step);
        if (step === 3) await screenshot(app, 'tour.png');
        await clickButton(app, step < 5 ? 'Next' : 'Get Started');
      }
      await waitForToast(app, 'Tour complete! Start exploring Korvanex.');
      await waitFor(async () => (await storedSlice(app, 'ui'))?.onboarding?.hasSeenTour === true, 10000, 'the tour flag stored');
    } finally {
      await app.stop();
    }
  });
});

async function runDiagnosticsInHelp(app) {
  await app.driver.wait(until.elementLocated(By.css(URL_FIELD)), 15000);
  await app.driver.findElement(By.css('.sidebar-header button[aria-label="Help"]')).click();
  await dialogShown(app, 'Getting Started');
  await clickButton(app, 'Run Diagnostics');
  await clickButton(app, 'Run Tests');
}

const diagnosticMessages = (app) => app.run(() => [...document.querySelectorAll('.diagnostic-row')].map((r) => [r.className.split('diagnostic-').pop(), r.querySelector('.diagnostic-message')?.textContent]));

/** A local HTTPS server with a freshly made self-signed certificate. */
async function selfSignedServer() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-tls-'));
  try {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'k.pem', '-out', 'c.pem', '-days', '1', '-subj', '/CN=127.0.0.1'], {
      cwd: dir,
      stdio: 'ignore',
    });
    const server = https.createServer({ key: readFileSync(path.join(dir, 'k.pem')), cert: readFileSync(path.join(dir, 'c.pem')) }, (req, res) => res.end('ok'));
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    return { port: server.address().port, close: () => server.close() };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('network diagnostics', () => {
  let echo;
  after(() => echo?.close());

  it('ends with "Some tests failed" against closed loopback ports', async () => {
    const [a, b] = [await freePort(), await freePort()];
    const app = await startApp({ pageScript: ONBOARDED + diagnosticTargets({ echo: `http://127.0.0.1:${a}`, tls: `https://127.0.0.1:${b}/` }) });
    try {
      await runDiagnosticsInHelp(app);
      // Four checks of at most 10 s each.
      await waitInPage(app, () => document.querySelector('.help-dialog')?.textContent.includes('Some tests failed'), 'the failed run to end', 40000);
      assert.deepEqual(await diagnosticMessages(app), [
        ['fail', 'HTTP Error'],
        ['fail', 'Connection failed'],
        ['fail', 'Could not verify headers'],
        ['fail', 'Request failed'],
      ]);
      await screenshot(app, 'diagnostics-failed.png');
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });

  it('passes all four through the real transport against a local echo server, then reports a self-signed certificate', async () => {
    echo = await startEchoServer();
    const app = await startApp({ pageScript: ONBOARDED + diagnosticTargets({ echo: echo.url, tls: `${echo.url}/` }) });
    try {
      await runDiagnosticsInHelp(app);
      await waitInPage(app, () => document.querySelector('.help-dialog')?.textContent.includes('All tests passed!'), 'the passing run to end', 40000);
      assert.deepEqual((await diagnosticMessages(app)).map((r) => r[0]), ['pass', 'pass', 'pass', 'pass']);
      const oauth = echo.requests.find((r) => r.url === '/post');
      assert.equal(oauth.body, 'grant_type=client_credentials');
      assert.equal(oauth.headers.origin, undefined);
      assert.equal(echo.requests.find((r) => r.url === '/headers').headers['user-agent'], 'Korvanex/1.0');

      // An HTTPS server whose certificate nobody signed: the client refuses it, and the check says why.
      const tls = await selfSignedServer();
      try {
        await app.run((targets) => (window.__korvanexTestDiagnosticTargets = targets), { echo: echo.url, tls: `https://127.0.0.1:${tls.port}/` });
        await clickButton(app, 'Run Tests');
        await waitInPage(app, () => document.querySelector('.help-dialog')?.textContent.includes('Some tests failed'), 'the second run to end', 40000);
        const rows = await diagnosticMessages(app);
        assert.deepEqual(rows[1], ['fail', 'Certificate verification failed'], JSON.stringify(rows));
        assert.match(await app.run(() => document.querySelector('.help-dialog').textContent), /SSL inspection/);
      } finally {
        tls.close();
      }
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });
});
