// The sidebar's environment panel in the real app: the duplicate-name check, a variable added in
// the panel reaching a request after activation, `.env` files imported through the page's file
// input, and an export saved in the download folder that imports back unchanged.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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
import { chooseEnvFile, clickEnvironmentCard, dialogShown, noDialogShown, openPanelTab, showEnvironments, storedEnvironments, typeInDialog, waitForToast } from '../lib/environments.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

/** Saves a screenshot to <repo>/artifacts/ once the page's transitions have ended. */
async function screenshot(app, name) {
  await waitInPage(app, () => document.getAnimations().every((a) => a.playState !== 'running'), 'transitions to end');
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

describe('environment panel', () => {
  const dirs = freshDirs();
  let echo;
  let app;

  const downloads = path.join(dirs.root, 'downloads');
  const exported = {
    api_key: 'k-123',
    path: 'C:\\temp',
    quote: 'a "b"',
    multi: 'line one\nline two',
  };

  before(async () => {
    mkdirSync(downloads);
    echo = await startEchoServer();
    app = await startApp({ dirs, env: { KORVANEX_TEST_DOWNLOAD_DIR: downloads } });
    await showEnvironments(
      app,
      [
        { id: 'env-a', name: 'Alpha', variables: { A: 'mine' } },
        { id: 'env-b', name: 'Beta', variables: {} },
        { id: 'env-c', name: 'My  Test Env', variables: exported },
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

    await clickEnvironmentCard(app, 'Beta');
    await waitFor(async () => (await storedEnvironments(app))?.activeEnvironmentId === 'env-b', 10000, 'Beta stored as active');

    await openPanelTab(app, 'Variables');
    await clickButton(app, 'Add Variable');
    await typeInDialog(app, 'input[aria-label="Variable name"]', 'base');
    await typeInDialog(app, 'input[aria-label="Variable value"]', echo.url);
    await clickButton(app, 'OK', { last: true });
    await noDialogShown(app);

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
    await dialogShown(app, 'Found 3 variables in the .env file:');
    await screenshot(app, 'environment-import.png');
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
    await screenshot(app, 'environment-variables.png');
  });

  it('exports after the security warning into the download folder, and the file imports back unchanged', async () => {
    await openPanelTab(app, 'Environments');
    await clickEnvironmentCard(app, 'My Test Env');
    await openPanelTab(app, 'Variables');
    await clickButton(app, 'Export .env');
    await dialogShown(app, 'Security Warning');
    await screenshot(app, 'environment-export-warning.png');
    await clickButton(app, 'Export Anyway', { last: true });
    const file = path.join(downloads, 'my_test_env.env');
    // The toast names the file as saved, with its folder.
    await waitForToast(app, `Exported 4 variables to ${file}`);
    assert.ok(existsSync(file));
    const lines = readFileSync(file, 'utf8').split('\n');
    assert.match(lines[1], /^# Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(lines.slice(2), ['', 'api_key=k-123', "path=$'C:\\\\temp'", `quote='a "b"'`, "multi=$'line one\\nline two'"]);

    await openPanelTab(app, 'Environments');
    await clickButton(app, 'New');
    await typeInDialog(app, 'input[aria-label="Environment name"]', 'Imported');
    await clickButton(app, 'Manage Variables →', { last: true });
    await waitInPage(app, () => document.querySelector('.variable-header')?.textContent.startsWith('Imported Variables'), 'the new environment\'s variables');
    await chooseEnvFile(app, file);
    await dialogShown(app, 'Found 4 variables in the .env file:');
    await clickButton(app, 'Import', { last: true });
    await waitForToast(app, 'Variables imported: 4 added');
    await waitFor(
      async () => {
        const stored = await storedEnvironments(app);
        const created = stored?.environments.find((e) => e.name === 'Imported');
        return created && stored.activeEnvironmentId === created.id && JSON.stringify(created.variables) === JSON.stringify(exported);
      },
      10000,
      'the imported environment stored with identical variables',
    );
  });
});
