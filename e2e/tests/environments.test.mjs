// The sidebar's environment panel in the real app: the duplicate-name check, a variable added in
// the panel reaching a request after activation, and `.env` files imported through the page's
// file input.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import {
  URL_FIELD,
  clickButton,
  freshDirs,
  selectAndType,
  sendToEcho,
  startApp,
  startEchoServer,
  stopAll,
  waitFor,
  waitInPage,
} from '../lib/index.mjs';
import { chooseEnvFile, clickEnvironmentCard, openPanelTab, showEnvironments, storedEnvironments, typeInDialog, waitForToast } from '../lib/environments.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

async function dialogClosed(app, title) {
  await waitInPage(
    app,
    (t) => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none' && w.textContent.includes(t)),
    `the dialog "${title}" to close`,
    10000,
    title,
  );
}

describe('environment panel', () => {
  const dirs = freshDirs();
  let echo;
  let app;

  before(async () => {
    echo = await startEchoServer();
    app = await startApp({ dirs });
    await showEnvironments(
      app,
      [
        { id: 'env-a', name: 'Alpha', variables: { A: 'mine' } },
        { id: 'env-b', name: 'Beta', variables: {} },
      ],
      'env-a',
    );
  });

  after(() => stopAll(app, echo, dirs));

  it('refuses a duplicate name, and a variable added after activation reaches the request', async () => {
    await clickButton(app, 'New');
    await typeInDialog(app, 'input[aria-label="Environment name"]', 'alpha');
    await clickButton(app, 'OK', { last: true });
    await waitForToast(app, 'An environment with the name "alpha" already exists');
    await clickButton(app, 'Cancel', { last: true });
    await dialogClosed(app, 'Edit Environment');

    await clickEnvironmentCard(app, 'Beta');
    await waitFor(async () => (await storedEnvironments(app))?.activeEnvironmentId === 'env-b', 10000, 'Beta stored as active');

    await openPanelTab(app, 'Variables');
    await clickButton(app, 'Add Variable');
    await typeInDialog(app, 'input[aria-label="Variable name"]', 'base');
    await typeInDialog(app, 'input[aria-label="Variable value"]', echo.url);
    await clickButton(app, 'OK', { last: true });
    await dialogClosed(app, 'Add Variable');

    await selectAndType(app, URL_FIELD, '{{base}}/from-panel');
    const got = await sendToEcho(app, echo);
    assert.equal(got.url, '/from-panel');
    const stored = await storedEnvironments(app);
    assert.equal(stored.activeEnvironmentId, 'env-b');
    assert.deepEqual(stored.environments.find((e) => e.id === 'env-b').variables, { base: echo.url });
  });

  it('imports a .env file with comments, CRLF, quoted and multi-line values, skipping an existing name', async () => {
    await openPanelTab(app, 'Environments');
    await clickEnvironmentCard(app, 'Alpha');
    await openPanelTab(app, 'Variables');
    const file = path.join(dirs.root, 'sample.env');
    writeFileSync(file, ['# settings', 'A=theirs', '  # indented comment', "QUOTED='a b'", 'MULTI="line one', 'line two"', ''].join('\r\n'));
    await chooseEnvFile(app, file);
    await waitInPage(app, () => document.body.textContent.includes('Found 3 variables in the .env file:'), 'the import dialog');
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, 'environment-import.png'), Buffer.from(await app.driver.takeScreenshot(), 'base64'));
    await clickButton(app, 'Import', { last: true });
    await waitForToast(app, 'Variables imported: 2 added, 1 skipped');
    await waitFor(
      async () => {
        const env = (await storedEnvironments(app))?.environments.find((e) => e.id === 'env-a');
        return JSON.stringify(env?.variables) === JSON.stringify({ A: 'mine', QUOTED: 'a b', MULTI: 'line one\nline two' });
      },
      10000,
      'the merged variables stored',
    );
    writeFileSync(path.join(artifacts, 'environment-variables.png'), Buffer.from(await app.driver.takeScreenshot(), 'base64'));
  });
});
