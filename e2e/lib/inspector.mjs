// The app driven through WebKit's remote inspector instead of WebDriver, for benchmarks that must
// see the web process as users run it: no automation session (which keeps state of its own per
// script it runs), and the engine's own tools (forced collection, heap snapshots by kind).
//
// WebKit serves the inspector when WEBKIT_INSPECTOR_HTTP_SERVER names an address: a page listing
// the targets, and a websocket per target that speaks the inspector protocol.

import { spawn } from 'node:child_process';
import WebSocket from 'ws';
import { appBinary, appEnv, freePort, freshDirs, groupProcesses, removeDirs } from './harness.mjs';
import { uiRecord } from './page.mjs';
import { ONBOARDED } from './pageScript.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const URL_FIELD = '.request-panel input[aria-label="URL"]';
const ONBOARDING_KEYS = ['korvanex_has_seen_welcome', 'korvanex_has_seen_tour', 'korvanex_has_loaded_examples'];

/**
 * Starts the app (`binary`, default the test build) with fresh folders and the inspector on a
 * free port, and connects to its page. `env` is added to the app's environment. The test build
 * also runs the usual page script (onboarding done); the release build ignores it.
 */
export async function launchInspected({ binary = appBinary(), env = {}, dirs = freshDirs(), timeoutMs = 30000 } = {}) {
  const port = await freePort();
  const child = spawn(binary, [], {
    env: appEnv(dirs, { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, KORVANEX_TEST_PAGE_SCRIPT: ONBOARDED, ...env }),
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const pgid = child.pid;
  let stderr = '';
  child.stderr.on('data', (d) => (stderr = (stderr + d).slice(-4000)));
  const kill = () => {
    try {
      process.kill(-pgid, 'SIGKILL');
    } catch {
      /* gone */
    }
  };
  const deadline = Date.now() + timeoutMs;
  let socketPath = null;
  while (!socketPath) {
    try {
      const html = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      socketPath = html.match(/socket\/\d+\/\d+\/WebPage/)?.[0] ?? null;
    } catch {
      /* not listening yet */
    }
    if (socketPath) break;
    if (Date.now() > deadline) {
      kill();
      throw new Error(`no inspectable page within ${timeoutMs} ms\n${stderr}`);
    }
    await sleep(50);
  }

  const ws = new WebSocket(`ws://127.0.0.1:${port}/${socketPath}`);
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  let targetId = null;
  let nextId = 1;
  const pending = new Map();
  const listeners = new Set();
  ws.on('message', (data) => {
    const message = JSON.parse(String(data));
    if (message.method === 'Target.targetCreated') {
      if (message.params.targetInfo.type === 'page') targetId = message.params.targetInfo.targetId;
      return;
    }
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const inner = JSON.parse(message.params.message);
    const waiting = inner.id !== undefined ? pending.get(inner.id) : undefined;
    if (waiting) {
      pending.delete(inner.id);
      if (inner.error) waiting.reject(new Error(`${waiting.method}: ${inner.error.message}`));
      else waiting.resolve(inner.result);
    } else {
      for (const listener of listeners) listener(inner);
    }
  });
  while (!targetId) {
    if (Date.now() > deadline) {
      ws.close();
      kill();
      throw new Error('the page target was not announced');
    }
    await sleep(25);
  }

  /** One inspector command sent to the page. */
  const call = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject, method });
      const message = JSON.stringify({ id, method, params });
      ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId, message } }));
    });

  /** The value of a page expression; a promise is waited for. Throws what the page threw. */
  const evaluate = async (expression) => {
    let answer = await call('Runtime.evaluate', { expression, returnByValue: false });
    const result = answer.result;
    if (!answer.wasThrown && result.objectId) {
      answer =
        result.className === 'Promise'
          ? await call('Runtime.awaitPromise', { promiseObjectId: result.objectId, returnByValue: true })
          : await call('Runtime.callFunctionOn', { objectId: result.objectId, functionDeclaration: 'function () { return this; }', returnByValue: true });
      call('Runtime.releaseObject', { objectId: result.objectId }).catch(() => {});
    }
    if (answer.wasThrown) throw new Error(`page: ${answer.result.description ?? JSON.stringify(answer.result)}`);
    return answer.result.value;
  };

  return {
    pgid,
    dirs,
    call,
    evaluate,
    /** Calls `listener(message)` for every event of the page, until `off(listener)`. */
    on: (listener) => listeners.add(listener),
    off: (listener) => listeners.delete(listener),
    /** The pid of the app's web process, or null. */
    webPid: () => groupProcesses(pgid, 'WebKitWebProces')[0] ?? null,
    logs: () => stderr,
    async stop() {
      ws.close();
      kill();
      removeDirs(dirs);
    },
  };
}

/** Polls the page expression until it is truthy; returns its value. */
export async function waitInspected(app, expression, what, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await app.evaluate(expression).catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(50);
  }
}

/**
 * The web process's memory as its engine counts it, in MB by category (`javascript`: the script
 * heap; `jit`, `images`, `layers`, `page`; `other`: the rest of its dirty memory), from one
 * sample of the inspector's memory tracking. No collection is forced.
 */
export async function engineMemory(app, ms = 20000) {
  let resolveSample;
  const sample = new Promise((r) => (resolveSample = r));
  const listener = (message) => {
    if (message.method === 'Memory.trackingUpdate') resolveSample(message.params.event);
  };
  app.on(listener);
  try {
    await app.call('Memory.enable').catch(() => {});
    await app.call('Memory.startTracking');
    let timer;
    const event = await Promise.race([sample, new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no memory sample within ${ms} ms`)), ms)))]);
    clearTimeout(timer);
    return Object.fromEntries(event.categories.map((c) => [c.type, c.size / 1048576]));
  } finally {
    app.off(listener);
    await app.call('Memory.stopTracking').catch(() => {});
  }
}

/**
 * Live objects of the page's script heap by kind, after a full collection: `{count, bytes}` per
 * class name, the totals, and the size of the largest string.
 */
export async function heapByKind(app) {
  await app.call('Heap.enable').catch(() => {});
  await app.call('Heap.gc');
  const { snapshotData } = await app.call('Heap.snapshot');
  const snapshot = JSON.parse(snapshotData);
  // Each node is [id, size, class name index, flags].
  const nodes = snapshot.nodes;
  const kinds = {};
  let bytes = 0;
  let largestString = 0;
  for (let i = 0; i < nodes.length; i += 4) {
    const name = snapshot.nodeClassNames[nodes[i + 2]];
    if (name === 'string' && nodes[i + 1] > largestString) largestString = nodes[i + 1];
    const kind = (kinds[name] ??= { count: 0, bytes: 0 });
    kind.count++;
    kind.bytes += nodes[i + 1];
    bytes += nodes[i + 1];
  }
  return {
    kinds,
    count: nodes.length / 4,
    bytes,
    largestString,
    holderOfLargestString: () => holderOf(snapshot, largestStringId(snapshot)),
    /** The ids of the live objects of `kind`. */
    idsOf: (kind) => {
      const ids = new Set();
      for (let i = 0; i < nodes.length; i += 4) if (snapshot.nodeClassNames[nodes[i + 2]] === kind) ids.add(nodes[i]);
      return ids;
    },
    holderOf: (id) => holderOf(snapshot, id),
  };
}

function largestStringId(snapshot) {
  const { nodes, nodeClassNames } = snapshot;
  let id = null;
  let size = -1;
  for (let i = 0; i < nodes.length; i += 4) {
    if (nodeClassNames[nodes[i + 2]] === 'string' && nodes[i + 1] > size) [id, size] = [nodes[i], nodes[i + 1]];
  }
  return id;
}

/**
 * How the node `target` of a heap snapshot is reached from the engine's roots: the root's kind,
 * then each object on the way with the edge taken to the next, shortest way first.
 */
export function holderOf(snapshot, target) {
  const { nodes, nodeClassNames, edges, edgeNames, edgeTypes, roots, labels } = snapshot;
  if (target === null) return 'nothing';
  const className = new Map();
  for (let i = 0; i < nodes.length; i += 4) className.set(nodes[i], nodeClassNames[nodes[i + 2]]);
  // Each edge is [from, to, type index, name index or array index].
  const out = new Map();
  for (let i = 0; i < edges.length; i += 4) {
    let list = out.get(edges[i]);
    if (!list) out.set(edges[i], (list = []));
    list.push(i);
  }
  const edgeText = (i) => {
    const type = edgeTypes[edges[i + 2]];
    return type === 'Index' ? `[${edges[i + 3]}]` : type === 'Internal' ? '<internal>' : `.${edgeNames[edges[i + 3]]}`;
  };
  const came = new Map();
  const queue = [];
  if (roots) {
    // Each root is [node, label index, reachable-from-opaque-roots reason index].
    for (let i = 0; i < roots.length; i += 3) {
      if (!came.has(roots[i])) {
        came.set(roots[i], { root: labels?.[roots[i + 1]] ?? 'root' });
        queue.push(roots[i]);
      }
    }
  } else {
    // The inspector's own snapshot has one root node, the first, with an edge to each root.
    came.set(nodes[0], { root: 'root' });
    queue.push(nodes[0]);
  }
  for (let q = 0; q < queue.length && !came.has(target); q++) {
    for (const i of out.get(queue[q]) ?? []) {
      const to = edges[i + 1];
      if (came.has(to)) continue;
      came.set(to, { from: queue[q], edge: i });
      queue.push(to);
    }
  }
  if (!came.has(target)) return 'no root found';
  const steps = [className.get(target)];
  let at = target;
  for (let step = came.get(at); step.root === undefined; step = came.get(at)) {
    steps.unshift(edgeText(step.edge));
    at = step.from;
    steps.unshift(className.get(at));
  }
  steps.unshift(`(${came.get(at).root})`);
  return steps.join(' ').replace(/ (?=[.[])/g, '');
}

/**
 * Starts the app (options as for launchInspected) with an environment "Local" pointing at
 * `baseUrl`, onboarding done and its URL field set to `url`.
 */
export async function startInspectedWithLocalEnvironment(baseUrl, url, options = {}) {
  const app = await launchInspected(options);
  try {
    await waitInspected(app, `!!document.querySelector('${URL_FIELD}')`, 'the URL field');
    await waitInspected(app, `window.__shell.invoke('get_stored_data', { key: 'persist:root' }).then((v) => v != null)`, 'the first stored record');
    const env = { id: 'env-local', name: 'Local', variables: { base: baseUrl } };
    const record = {
      environment: JSON.stringify({ environments: [env], activeEnvironmentId: env.id }),
      ui: JSON.stringify(uiRecord()),
      _persist: JSON.stringify({ version: -1, rehydrated: true }),
    };
    // The release build runs no test page script: onboarding is marked done here.
    await app.evaluate(`(async () => {
      for (const k of ${JSON.stringify(ONBOARDING_KEYS)}) localStorage.setItem(k, 'true');
      await window.__shell.invoke('set_stored_data', { key: 'persist:root', value: ${JSON.stringify(JSON.stringify(record))} });
      return true;
    })()`);
    // Reloaded once this call has answered: the reload ends the script context the answer comes from.
    await app.evaluate(`setTimeout(() => location.reload(), 50), true`);
    await waitInspected(app, `[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Local')`, 'the environment "Local"');
    await setUrlInspected(app, url);
    return app;
  } catch (err) {
    await app.stop();
    throw err;
  }
}

/** Replaces the URL field's text as typing would (the field's own input event). */
export async function setUrlInspected(app, url) {
  await app.evaluate(`(() => {
    const field = document.querySelector('${URL_FIELD}');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ${JSON.stringify(url)});
    field.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitInspected(app, `document.querySelector('${URL_FIELD}').value === ${JSON.stringify(url)}`, 'the URL typed');
}

const SEND_BUTTON = `[...document.querySelectorAll('.request-panel button')].find((b) => b.textContent.trim() === 'Send')`;

/** One press of Send, waited for until its response is shown; the next one waits out the duplicate guard (500 ms). */
export async function sendInspected(app) {
  // A click the page takes for a double click of the one before (its guard counts 500 ms from that
  // send) sends nothing and says so: it is made again once the guard has passed.
  for (let attempt = 1; ; attempt++) {
    await waitInspected(
      app,
      `(() => {
        const button = ${SEND_BUTTON};
        if (!button || button.classList.contains('ant-btn-loading')) return false;
        const shown = document.querySelector('.response-meta');
        if (shown) shown.dataset.kvxBench = 'old';
        window.__kvxNotices = [];
        window.__kvxClicks = (window.__kvxClicks ?? 0) + 1;
        window.__kvxBenchSent = performance.now();
        button.click();
        return true;
      })()`,
      'the Send button',
    );
    let outcome;
    try {
      outcome = await waitInspected(
        app,
        `(() => {
          const meta = document.querySelector('.response-meta');
          if (meta && meta.dataset.kvxBench !== 'old' && !${SEND_BUTTON}?.classList.contains('ant-btn-loading')) return 'response';
          // The notices seen since the click, to say what became of a send that got no response.
          for (const n of document.querySelectorAll('.ant-message-notice')) {
            if (n.dataset.kvxBench) continue;
            n.dataset.kvxBench = 'seen';
            window.__kvxNotices.push(n.textContent);
            if (n.textContent.startsWith('Duplicate request detected')) return 'refused';
          }
          return false;
        })()`,
        'the response of a send',
        60000,
      );
    } catch (err) {
      const shown = await app
        .evaluate(
          `JSON.stringify({
            notices: window.__kvxNotices,
            sendButton: ${SEND_BUTTON}?.className ?? null,
            meta: [...document.querySelectorAll('.response-meta')].map((m) => [m.dataset.kvxBench ?? '', m.textContent.slice(0, 80)]),
            loading: !!document.querySelector('.response-loading'),
            clicks: window.__kvxClicks,
          })`,
        )
        .catch((e) => `(the page did not answer: ${e.message})`);
      throw new Error(`${err.message} (click ${attempt}); the page shows ${shown}`);
    }
    if (outcome === 'response') break;
    if (attempt === 3) throw new Error('three clicks on Send in a row were refused as double clicks');
    await sleep(600);
  }
  await app.evaluate(`new Promise((r) => setTimeout(r, Math.max(0, 520 - (performance.now() - window.__kvxBenchSent)))).then(() => true)`);
}
