// End-to-end harness: starts the real app under WebKitWebDriver in fresh XDG folders, gives a
// WebDriver session plus helpers to run scripts in the page, and cleans up by process group.

import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';
import { ONBOARDED } from './pageScript.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');

export const PAGE_URL = 'korvanex://localhost/index.html';
export const DRIVER_BINARY = process.env.KVX_WEBDRIVER || 'WebKitWebDriver';
const WRAPPER = path.join(here, 'app-wrapper.sh');

/** Path of the built app: $KVX_APP, else $KVX_BUILD_DIR/host/korvanex, else <repo>/build/host/korvanex. */
export function appBinary() {
  if (process.env.KVX_APP) return path.resolve(process.env.KVX_APP);
  const build = process.env.KVX_BUILD_DIR ? path.resolve(process.env.KVX_BUILD_DIR) : path.join(repo, 'build');
  return path.join(build, 'host', 'korvanex');
}

const live = new Set(); // process group ids still to clean up
process.on('exit', () => {
  for (const pgid of live) killGroup(pgid);
});

function killGroup(pgid, signal = 'SIGKILL') {
  try {
    process.kill(-pgid, signal);
  } catch {
    /* already gone */
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Fails after `ms` with `message` unless `promise` settles first. */
export function withTimeout(promise, ms, message) {
  let timer;
  return Promise.race([
    Promise.resolve(promise).finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${message} (after ${ms} ms)`)), ms);
    }),
  ]);
}

/** Polls `check` (sync or async) until it returns a truthy value, which it resolves with. */
export async function waitFor(check, ms = 10000, what = 'condition') {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(50);
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * A fresh set of per-user folders (HOME and the XDG ones) under one temporary root. The app's
 * data folder is `<dataHome>/com.pelmora.dev`.
 */
export function freshDirs() {
  const root = mkdtempSync(path.join(os.tmpdir(), 'kvx-e2e-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    dataHome: path.join(root, 'data'),
    configHome: path.join(root, 'config'),
    cacheHome: path.join(root, 'cache'),
    runtimeDir: path.join(root, 'runtime'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  dirs.appData = path.join(dirs.dataHome, 'com.pelmora.dev');
  return dirs;
}

/** Environment for the app: the folders, no D-Bus settings, plus `extra`. */
export function appEnv(dirs, extra = {}) {
  const env = { ...process.env };
  for (const k of ['KORVANEX_TEST_DIALOG_ANSWERS', 'KORVANEX_TEST_DIALOG_LOG', 'KORVANEX_TEST_CONTEXT_FAIL', 'KORVANEX_TEST_DOWNLOAD_DIR', 'KORVANEX_TEST_PAGE_SCRIPT', 'KORVANEX_TEST_ACCELERATION']) delete env[k];
  Object.assign(env, {
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.dataHome,
    XDG_CONFIG_HOME: dirs.configHome,
    XDG_CACHE_HOME: dirs.cacheHome,
    XDG_RUNTIME_DIR: dirs.runtimeDir,
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
  });
  return Object.assign(env, extra);
}

/**
 * Runs the app binary (`binary`, default the test build) directly (no WebDriver) and waits for it
 * to end, or kills its process group after `timeoutMs`, or as soon as `stopWhen()` (polled) is
 * truthy. Resolves {code, signal, stdout, stderr, timedOut, stopped}.
 */
export function runAppDirect({ args = [], env = {}, dirs = freshDirs(), timeoutMs = 15000, binary = appBinary(), stopWhen = null } = {}) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env: appEnv(dirs, env), detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    live.add(child.pid);
    let stdout = '';
    let stderr = '';
    let timedOut = false;
    let stopped = false;
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      timedOut = true;
      killGroup(child.pid);
    }, timeoutMs);
    const poll = stopWhen && setInterval(() => {
      if (stopped || !stopWhen({ stdout, stderr })) return;
      stopped = true;
      killGroup(child.pid);
    }, 100);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      if (poll) clearInterval(poll);
      killGroup(child.pid);
      live.delete(child.pid);
      resolve({ code, signal, stdout, stderr, timedOut, stopped, dirs });
    });
  });
}

async function waitForDriver(port, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      /* not listening yet */
    }
    await sleep(50);
  }
  throw new Error('WebKitWebDriver did not start');
}

/**
 * Starts the app under WebKitWebDriver and opens a session on its window.
 * Options:
 *  - dirs: folders from an earlier run (to test what survives a restart); default fresh ones
 *  - dialogAnswers: list of preset native dialog answers, consumed in order (open: null | path |
 *    [paths]; save: null | path; ask/message: true | false)
 *  - env: more environment variables for the app
 *  - sessionTimeoutMs: limit on session creation (default 20000)
 *  - waitForBridge: wait until `window.__shell` exists (default true)
 *  - pageScript: script run in the page before it starts (test build only); default `ONBOARDED`
 *    (onboarding done); '' for none
 *  - binary, browserName: another program to start in place of the app, and the name it gives
 *    its automation sessions (benchmarks)
 * Returns an App: { driver, dirs, logs(), run(fn, ...args), runDetached(fn, ...args), invoke(cmd, args), dialogLog(),
 *   exitStatus(), waitForExit(ms), stop() }.
 */
export async function startApp(options = {}) {
  const { dirs = freshDirs(), dialogAnswers, env = {}, sessionTimeoutMs = 20000, waitForBridge = true, pageScript = ONBOARDED } = options;
  const binary = options.binary ?? appBinary();
  if (!existsSync(binary)) throw new Error(`app not built: ${binary} (set KVX_BUILD_DIR or KVX_APP)`);
  const stamp = `${Date.now()}-${Math.random().toString(16).slice(2, 8)}`;
  const exitFile = path.join(dirs.root, `exit-${stamp}`);
  const dialogLogFile = path.join(dirs.root, `dialogs-${stamp}.log`);
  const startFile = path.join(dirs.root, `start-${stamp}`);
  const extra = {
    ...env,
    KVX_APP_BINARY: binary,
    KVX_EXIT_FILE: exitFile,
    KVX_START_FILE: startFile,
    KORVANEX_TEST_DIALOG_LOG: dialogLogFile,
  };
  if (dialogAnswers !== undefined) extra.KORVANEX_TEST_DIALOG_ANSWERS = JSON.stringify(dialogAnswers);
  if (pageScript) extra.KORVANEX_TEST_PAGE_SCRIPT = pageScript;

  const port = await freePort();
  const driverProc = spawn(DRIVER_BINARY, [`--port=${port}`, '--host=127.0.0.1'], {
    env: appEnv(dirs, extra),
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  live.add(driverProc.pid);
  let output = '';
  driverProc.stdout.on('data', (d) => (output += d));
  driverProc.stderr.on('data', (d) => (output += d));

  const cleanup = () => {
    killGroup(driverProc.pid);
    live.delete(driverProc.pid);
  };

  let driver;
  try {
    await waitForDriver(port, driverProc, 10000);
    const capabilities = {
      browserName: options.browserName ?? 'korvanex',
      'webkitgtk:browserOptions': { binary: WRAPPER, args: ['--automation'] },
    };
    // Without automation support the session request never answers: bound it.
    driver = await withTimeout(
      (async () => {
        const d = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
        await d.getSession();
        return { d };
      })().then(({ d }) => d),
      sessionTimeoutMs,
      'WebDriver session was not created',
    );
    await driver.manage().setTimeouts({ script: 30000 });
  } catch (err) {
    cleanup();
    err.message += `\n--- driver/app output ---\n${output}`;
    throw err;
  }

  const app = {
    driver,
    dirs,
    port,
    /** Process group of the driver, the app and the app's web processes. */
    pgid: driverProc.pid,
    /** When the app process was started, in ms since the epoch (fractional). */
    startedAt: () => (existsSync(startFile) ? Number(readFileSync(startFile, 'utf8').trim()) / 1e6 : null),
    logs: () => output,
    /** Runs `fn` (a function, serialised) in the page with JSON-able args; awaits a returned promise. */
    run: (fn, ...args) => driver.executeScript(`return (${fn.toString()}).apply(null, arguments);`, ...args),
    /**
     * Starts `fn` in the page shortly after this call returns, for actions that end the page or
     * the app (the script call itself would otherwise lose its window).
     */
    runDetached: (fn, ...args) =>
      driver.executeScript(
        `const a = arguments; setTimeout(() => { (${fn.toString()}).apply(null, a); }, 50); return true;`,
        ...args,
      ),
    /** Calls the bridge; resolves {ok: true, value} or {ok: false, error} (the rejection text). */
    invoke: (cmd, args) =>
      app.run(
        async (c, a) => {
          try {
            return { ok: true, value: await window.__shell.invoke(c, a ?? undefined) };
          } catch (e) {
            return { ok: false, error: typeof e === 'string' ? e : String(e && e.message ? e.message : e) };
          }
        },
        cmd,
        args ?? null,
      ),
    /**
     * A screenshot of the window (base64 PNG). Drawn without compositing, the view answers a
     * screenshot only after its next paint, and a page that does not change never paints: a
     * transparent pixel changes on every frame until the screenshot is in.
     */
    async screenshot() {
      await driver.executeScript(`
        if (window.__kvxShotTicker) return;
        const dot = document.createElement('div');
        dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0;z-index:2147483647';
        document.documentElement.appendChild(dot);
        let on = false;
        const tick = () => { on = !on; dot.style.opacity = on ? '0.004' : '0'; window.__kvxShotTicker.frame = requestAnimationFrame(tick); };
        window.__kvxShotTicker = { dot, frame: 0 };
        tick();`);
      try {
        return await driver.takeScreenshot();
      } finally {
        await driver.executeScript(`
          const t = window.__kvxShotTicker;
          if (t) { cancelAnimationFrame(t.frame); t.dot.remove(); delete window.__kvxShotTicker; }`);
      }
    },
    /** The native dialogs the app showed (preset answers), one record each. */
    dialogLog: () =>
      existsSync(dialogLogFile)
        ? readFileSync(dialogLogFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
        : [],
    /** The app's exit status once it has ended, else null. */
    exitStatus: () => (existsSync(exitFile) ? Number(readFileSync(exitFile, 'utf8').trim()) : null),
    async waitForExit(ms = 10000) {
      const deadline = Date.now() + ms;
      while (Date.now() < deadline) {
        const s = app.exitStatus();
        if (s !== null) return s;
        await sleep(50);
      }
      throw new Error(`the app did not exit within ${ms} ms`);
    },
    /** Ends the session (the app's window closes), then kills what is left; keeps `dirs`. */
    async stop() {
      try {
        await withTimeout(driver.quit(), 5000, 'session did not end');
      } catch {
        /* the app may be gone already */
      }
      // Give the app a moment to end by itself before the group is killed.
      const deadline = Date.now() + 3000;
      while (app.exitStatus() === null && Date.now() < deadline) await sleep(50);
      cleanup();
    },
  };

  if (waitForBridge) {
    try {
      await withTimeout(
        (async () => {
          for (;;) {
            const ready = await driver.executeScript('return !!(window.__shell && document.readyState !== "loading");');
            if (ready) return;
            await sleep(50);
          }
        })(),
        15000,
        'the page did not load',
      );
    } catch (err) {
      await app.stop();
      throw err;
    }
  }
  return app;
}

/** Removes a folder set made by freshDirs (unless KVX_E2E_KEEP is set). */
export function removeDirs(dirs) {
  if (!process.env.KVX_E2E_KEEP && dirs?.root) rmSync(dirs.root, { recursive: true, force: true });
}

let wmCloseTool = null;

/**
 * Asks the app's window to close the way a window manager's close button does (needs a C
 * compiler and Xlib; built once per test process). Returns how many windows were asked.
 */
export function requestWindowClose(title = 'Korvanex') {
  if (!wmCloseTool) {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-wm-'));
    wmCloseTool = path.join(dir, 'wm-close');
    execFileSync('cc', ['-O2', '-o', wmCloseTool, path.join(here, 'wm-close.c'), '-lX11']);
    process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  }
  try {
    return Number(execFileSync(wmCloseTool, [title], { encoding: 'utf8' }).trim());
  } catch {
    return 0;
  }
}

let xFocusTool = null;

/**
 * Gives the keyboard focus of the display to a window of another program, as when the user
 * brings another window to the front (needs a C compiler and Xlib; built once per test process).
 * Returns a function that gives it back to the window titled `title`.
 */
export async function sendWindowToBackground(title = 'Korvanex') {
  if (!xFocusTool) {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-focus-'));
    xFocusTool = path.join(dir, 'x-focus');
    execFileSync('cc', ['-O2', '-o', xFocusTool, path.join(here, 'x-focus.c'), '-lX11']);
    process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  }
  // The other window lives while the tool runs: it ends when its input is closed.
  const other = spawn(xFocusTool, ['away'], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    other.stdout.once('data', resolve);
    other.once('exit', (code) => reject(new Error(`x-focus away ended (${code})`)));
  });
  return () => {
    execFileSync(xFocusTool, [title]);
    other.stdin.end();
  };
}

/** Pids of the processes in the app's process group with the given command name (15 chars at most). */
export function groupProcesses(pgid, comm) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === pgid && name === comm) out.push(Number(entry));
    } catch {
      /* gone */
    }
  }
  return out;
}
