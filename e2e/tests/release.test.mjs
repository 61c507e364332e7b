// The program users run is built without test hooks: nothing from outside can drive its window,
// answer its file pickers or make its start-up fail on purpose.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { freshDirs, removeDirs, runAppDirect } from '../lib/index.mjs';

const releaseApp = process.env.KVX_RELEASE_APP || path.resolve('../build-release/host/korvanex');

describe('release build', () => {
  it('is built', () => {
    assert.ok(existsSync(releaseApp), `${releaseApp} (bash scripts/setup.sh --release builds it)`);
  });

  it('refuses --automation, so WebDriver cannot drive it', async () => {
    const run = await runAppDirect({ binary: releaseApp, args: ['--automation'] });
    try {
      assert.equal(run.timedOut, false);
      assert.equal(run.code, 2);
      assert.match(run.stderr, /--automation refused: this build has no test hooks/);
    } finally {
      removeDirs(run.dirs);
    }
  });

  it('ignores the test variables: a forced start-up failure and preset dialog answers', async () => {
    const dirs = freshDirs();
    const run = await runAppDirect({
      binary: releaseApp,
      dirs,
      env: { KORVANEX_TEST_CONTEXT_FAIL: '1', KORVANEX_TEST_DIALOG_ANSWERS: '["/etc/passwd"]' },
      timeoutMs: 30000,
      // The web view's folders exist once the context was built and the window is up.
      stopWhen: () => existsSync(path.join(dirs.appData, 'webview')),
    });
    try {
      assert.equal(run.stopped, true, `started and kept running (exit ${run.code}): ${run.stderr}`);
      assert.match(run.stderr, /ignoring KORVANEX_TEST_CONTEXT_FAIL: this build has no test hooks/);
      assert.match(run.stderr, /ignoring KORVANEX_TEST_DIALOG_ANSWERS: this build has no test hooks/);
      // No hook is compiled in at all: the only test-variable text in the program is the bare prefix
      // it warns about, never the name of a variable it would read.
      const text = readFileSync(releaseApp).toString('latin1');
      const names = [...text.matchAll(/KORVANEX_TEST_[A-Z0-9_]+/g)].map((m) => m[0]);
      assert.deepEqual(names, [], 'test variables read by the release build');
    } finally {
      removeDirs(dirs);
    }
  });
});
