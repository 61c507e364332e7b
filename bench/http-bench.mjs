#!/usr/bin/env node
// Loopback GET of 1 KB, of 10 MB and of a 20 MB JSON document, N times each, through the real app's HTTP client (the page's
// client module over the bridge, body decoded as text as the transport does) and through the curl
// command line, in the same run. Prints both medians and their ratio. Not a test: it only reports.
//
//   node bench/http-bench.mjs [N]        (default N = 20; needs the app built, see e2e/lib)
//   KVX_BUILD_DIR=build-h4 xvfb-run -a node bench/http-bench.mjs 30

import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { loadHostFetch, removeDirs, startApp, withTimeout } = await import(path.join(here, '..', 'e2e', 'lib', 'index.mjs'));

const N = Number(process.argv[2] || 20);
// A JSON array of records, about `n` bytes long.
function jsonBody(n) {
  const items = [];
  let size = 2;
  for (let i = 0; size < n; i++) {
    const item = JSON.stringify({ id: i, name: `item ${i}`, tags: ['alpha', 'beta'], price: i * 1.25, active: i % 2 === 0 });
    items.push(item);
    size += item.length + 1;
  }
  return Buffer.from(`[${items.join(',')}]`);
}

const SIZES = [
  ['1 KB', 'text', Buffer.alloc(1024, 'a')],
  ['10 MB', 'text', Buffer.alloc(10 * 1024 * 1024, 'a')],
  ['20 MB JSON', 'json', jsonBody(20 * 1024 * 1024)],
];

const bodies = new Map(SIZES.map(([label, type, body]) => [`/${encodeURIComponent(label)}`, { type, body }]));
const server = http.createServer((req, res) => {
  const { type, body } = bodies.get(req.url) ?? { type: 'text', body: Buffer.alloc(0) };
  res.writeHead(200, { 'content-type': type === 'json' ? 'application/json' : 'text/plain', 'content-length': body.length });
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Started asynchronously: the server answering it runs in this process. Answers the whole
// command's wall time and curl's own transfer time (time_total), in milliseconds.
function curlOnce(url) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const child = spawn('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', url], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code !== 0) return reject(new Error(`curl exited with ${code}`));
      resolve({ wall: Number(process.hrtime.bigint() - t0) / 1e6, transfer: Number(out) * 1000 });
    });
  });
}

async function curlTimes(url) {
  const runs = [];
  for (let i = 0; i < N; i++) runs.push(await curlOnce(url));
  return { wall: runs.map((r) => r.wall), transfer: runs.map((r) => r.transfer) };
}

// In the page: the client module the transport loads at its first send.
async function appTimes(url, n) {
  const hostFetch = window.__kvxHostFetch;
  const times = [];
  for (let i = 0; i < n + 1; i++) {
    const t0 = performance.now();
    const res = await hostFetch(url, { headers: [['Origin', ''], ['User-Agent', 'Korvanex/1.0']] });
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let text = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
      // As the app's transport does: a decoded chunk's buffer goes back to the shell.
      if (value.byteOffset === 0 && value.buffer.byteLength === value.byteLength + 1) window.__shell.recycle?.(value.buffer);
    }
    text += decoder.decode();
    if (i > 0) times.push(performance.now() - t0); // the first call warms the module and connection
    if (!text.length) throw new Error('empty body');
  }
  return times;
}

// Drawn as in the program users run: without accelerated compositing, which under Xvfb would be
// software GL on every core.
const app = await startApp({ env: { KORVANEX_TEST_ACCELERATION: 'never' } });
try {
  await app.run(loadHostFetch);
  console.log(`loopback GET, N = ${N} each, median milliseconds`);
  console.log('app: request, headers and whole body as text in the page; curl: the command line (whole');
  console.log('process), and curl\'s own transfer time (time_total) beside it');
  console.log('size           app     curl  app/curl   curl-transfer  app/curl-transfer');
  for (const [label] of SIZES) {
    const url = `${base}/${encodeURIComponent(label)}`;
    const appMs = median(await withTimeout(app.run(appTimes, url, N), 300000, 'the runs in the app'));
    const curl = await curlTimes(url);
    const curlMs = median(curl.wall);
    const transferMs = median(curl.transfer);
    console.log(
      `${label.padEnd(11)} ${appMs.toFixed(2).padStart(7)}  ${curlMs.toFixed(2).padStart(7)}  ${(appMs / curlMs).toFixed(2).padStart(8)}` +
        `   ${transferMs.toFixed(2).padStart(13)}  ${(appMs / transferMs).toFixed(2).padStart(17)}`,
    );
  }
} finally {
  await app.stop();
  removeDirs(app.dirs);
  server.close();
}
