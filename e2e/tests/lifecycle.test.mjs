// Start-up, restart and closing of the real app.

import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import {
  freshDirs,
  groupProcesses,
  removeDirs,
  requestWindowClose,
  runAppDirect,
  startApp,
  waitFor,
} from '../lib/index.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('start-up and closing', () => {
  it('exits with status 101 and a report when the context cannot be built, showing no window', async () => {
    const dirs = freshDirs();
    try {
      const run = await runAppDirect({ dirs, env: { KORVANEX_TEST_CONTEXT_FAIL: '1' } });
      assert.equal(run.timedOut, false);
      assert.equal(run.code, 101);
      assert.match(run.stderr, /generated application context failed/);
      assert.equal(existsSync(path.join(dirs.appData, 'webview')), false, 'no web view was set up');
    } finally {
      removeDirs(dirs);
    }
  });

  it('exits with status 101 when the shell cannot start (no display, no data folder)', async () => {
    for (const env of [{ DISPLAY: '', WAYLAND_DISPLAY: '' }, { HOME: '', XDG_DATA_HOME: 'relative/dir' }]) {
      const run = await runAppDirect({ env });
      try {
        assert.equal(run.timedOut, false);
        assert.equal(run.code, 101, JSON.stringify(env));
        assert.match(run.stderr, /error while running the application: /);
      } finally {
        removeDirs(run.dirs);
      }
    }
  });

  it('keeps local storage across a restart', async () => {
    const first = await startApp();
    try {
      await first.run(() => localStorage.setItem('kvx-e2e', JSON.stringify({ kept: 'yes ✓' })));
    } finally {
      await first.stop();
    }
    assert.equal(first.exitStatus(), 0, 'ending the session closes the app normally');
    const second = await startApp({ dirs: first.dirs });
    try {
      assert.equal(await second.run(() => localStorage.getItem('kvx-e2e')), JSON.stringify({ kept: 'yes ✓' }));
      assert.ok(existsSync(path.join(first.dirs.appData, 'webview', 'data')), 'web data lives in the app data folder');
    } finally {
      await second.stop();
    }
    try {
      // Local storage may hold a copy of the stored state, tokens included: the owner's alone.
      const modes = {};
      const walk = (dir) => {
        modes[path.relative(first.dirs.appData, dir) || '.'] = statSync(dir).mode & 0o777;
        for (const e of readdirSync(dir, { withFileTypes: true })) {
          const p = path.join(dir, e.name);
          if (e.isDirectory()) walk(p);
          else if (e.isFile()) modes[path.relative(first.dirs.appData, p)] = statSync(p).mode & 0o777;
        }
      };
      walk(first.dirs.appData);
      const files = Object.keys(modes).filter((k) => k.includes('localstorage'));
      assert.ok(files.length > 0, `local storage files in ${JSON.stringify(Object.keys(modes))}`);
      for (const [name, mode] of Object.entries(modes)) {
        // The web view's cache is inside a private folder and holds no copy of the stored state.
        if (['.', 'webview', 'webview/cache'].includes(name) || name.startsWith('webview/data')) {
          const dir = statSync(path.join(first.dirs.appData, name)).isDirectory();
          assert.equal(mode.toString(8), dir ? '700' : '600', name);
        }
      }
    } finally {
      removeDirs(first.dirs);
    }
  });

  // The app's own close handler holds every close, writes the stored state out (and saves a linked
  // workspace folder), then destroys the window: the close request reaches the page and the app
  // ends with status 0. (The held window while a save runs: tests/workspace.test.mjs.)
  it('passes the close request of the page to its handler, which closes the window with status 0', async () => {
    const app = await startApp();
    try {
      // A handler of the test's own closes the window, so the outcome does not hang on when the app's
      // own handler (registered once its stored state is read) is in place.
      await app.run(async () => {
        await window.__shell.listen('kvx://close-requested', () => void window.__shell.invoke('plugin:window|destroy', {}));
      });
      await app.runDetached(() => window.__shell.invoke('plugin:window|close', {}));
      assert.equal(await app.waitForExit(), 0);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });

  it('lets the page handle the close button of the window manager too', async () => {
    const app = await startApp();
    try {
      await app.driver.wait(async () => app.run(() => !!document.querySelector('[data-testid="app-root"]')), 15000);
      assert.equal(requestWindowClose(), 1);
      assert.equal(await app.waitForExit(), 0);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });

  it('closes the window of a crashed page although the page held closes', async () => {
    const app = await startApp();
    try {
      await app.run(() => window.__shell.listen('kvx://close-requested', () => {}));
      const pages = groupProcesses(app.pgid, 'WebKitWebProces');
      assert.ok(pages.length >= 1, 'the page has its own process');
      for (const pid of pages) process.kill(pid, 'SIGKILL');
      await sleep(300);
      assert.equal(app.exitStatus(), null, 'a crash alone does not end the app');
      // The user clicks close (again, if the first click came before the crash was noticed).
      for (let i = 0; i < 30 && app.exitStatus() === null; i++) {
        requestWindowClose();
        await sleep(500);
      }
      assert.equal(app.exitStatus(), 0);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });

  it('closes at once when the page does not listen for the close request', async () => {
    const app = await startApp();
    try {
      await app.runDetached(() => window.__shell.invoke('plugin:window|close', {}));
      assert.equal(await app.waitForExit(), 0);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });

  it('does not let a hung page keep the window open', async () => {
    const app = await startApp();
    try {
      await app.run(async () => {
        await window.__shell.listen('kvx://close-requested', () => {});
        await window.__shell.invoke('plugin:window|close', {});
        // The page stops answering; the close is asked for again a few seconds later.
        setTimeout(() => {
          window.webkit.messageHandlers.kvx.postMessage(JSON.stringify({ id: 1e6, cmd: 'plugin:window|close', args: {} }));
          const until = Date.now() + 60000;
          while (Date.now() < until) {
            /* hung */
          }
        }, 3300);
      });
      assert.equal(await app.waitForExit(12000), 0);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });
});
