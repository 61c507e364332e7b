#!/usr/bin/env node
// Hostile input through the real app's own screens, with each case's outcome and time:
//  - exports: a collection whose methods, URLs, headers, bodies, credentials and names hold shell
//    syntax ($(…), backquotes, ; & |, line breaks, a leading "-", quotes, backslashes, non-ASCII),
//    exported as one cURL script and request by request; each script is run by bash with a logging
//    stand-in for curl first on PATH, and must run curl once per request and nothing else, with each
//    value as one argument and no value read as an option;
//  - env: an environment of such values exported as .env and sourced (`set -a; . file`): nothing may
//    run, and every written variable must read back unchanged;
//  - imports: small hostile documents (under 1 MB) chosen in the import dialog and pasted in the
//    import-request box: each must end with a clear outcome (a success or an error text) within 5 s,
//    and the longest gap between 10 ms heartbeats on the page's thread (how long the window could not
//    answer) is printed beside it.
// Not a test: it prints, and marks a case FAIL when its outcome is not the one expected or its times
// pass 5 s to the outcome or 200 ms for one block. The exports and the .env each run in a freshly
// started app, and so does every import case, so that none pays for what an earlier one stored.
//
//   KVX_BUILD_DIR=build xvfb-run -a -s "-screen 0 1280x1024x24" node bench/hostile-input-probe.mjs [exports|env|imports] [case-name filter]

import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { aliasBomb } from './hostile-documents.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'e2e', 'package.json'));
const { By } = require('selenium-webdriver');
const lib = path.join(here, '..', 'e2e', 'lib');
const { clickButton, freshDirs, removeDirs, startApp, waitFor, waitInPage } = await import(path.join(lib, 'index.mjs'));
const { chooseMenu, recordToasts, scrollTreeTo, seedCollections, storedRequest, waitForRecordedToast, waitForToast } = await import(path.join(lib, 'collections.mjs'));
const { clickEnvironmentCard, noDialogShown, openPanelTab, showEnvironments } = await import(path.join(lib, 'environments.mjs'));

const part = ['exports', 'env', 'imports'].includes(process.argv[2]) ? process.argv[2] : '';
const only = (part ? process.argv[3] : process.argv[2]) || '';
const load = () => os.loadavg()[0].toFixed(1);
const ms = (v) => `${Math.round(v)} ms`;
let failures = 0;

function report(ok, name, detail) {
  if (!ok) failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name.padEnd(58)} ${detail}`);
}

const scratch = freshDirs();
const marks = path.join(scratch.root, 'marks');
const work = path.join(scratch.root, 'work');
const bin = path.join(scratch.root, 'bin');
const downloads = path.join(scratch.root, 'downloads');
for (const d of [marks, work, bin, downloads]) mkdirSync(d, { recursive: true });
// Logs each call as NUL-separated words: a "CALL" word, then the arguments.
writeFileSync(path.join(bin, 'curl'), '#!/bin/bash\n{ printf \'CALL\\0\'; printf \'%s\\0\' "$@"; } >> "$KVX_CURL_LOG"\n');
chmodSync(path.join(bin, 'curl'), 0o755);

// Each payload, if a shell ever ran it, leaves a file in the marks folder.
let markCount = 0;
function payloads() {
  const m = () => `${marks}/m${markCount++}`;
  return [
    `;touch ${m()};#`,
    `$(touch ${m()})`,
    `\`touch ${m()}\``,
    `'; touch ${m()}; '`,
    `"; touch ${m()}; "`,
    `\ntouch ${m()}\n`,
    `\\\ntouch ${m()}`,
    ` && touch ${m()} || touch ${m()} | touch ${m()} & `,
    `$'\\x27'; touch ${m()}`,
    `\r\ntouch ${m()} # Grüße 日本 🚀`,
    `-o${work}/out`,
  ];
}

const marksLeft = () => readdirSync(marks).length + readdirSync(work).length;

// --- Exports ------------------------------------------------------------------------------------

const row = (key, value) => ({ key, value, enabled: true });
const body = (over) => ({ json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '', ...over });

// Field, the request patch for a payload, and the argument curl must get whole (null: not checked).
const FIELDS = [
  ['method', (p) => ({ method: `GET${p}` }), (p) => ['-X', `GET${p}`]],
  ['method alone', (p) => ({ method: p }), (p) => ['-X', p]],
  ['URL', (p) => ({ url: `https://h.test/a${p}` }), null],
  ['URL starting with a dash', (p) => ({ url: `-o${work}/url${p}` }), null],
  ['header name', (p) => ({ headers: [row(`X${p}`, 'v')] }), (p) => ['-H', `X${p}: v`]],
  ['header value', (p) => ({ headers: [row('X-A', `v${p}`)] }), null],
  ['query row', (p) => ({ params: [row(`k${p}`, `v${p}`)] }), null],
  ['raw body', (p) => ({ method: 'POST', bodyType: 'raw', body: body({ raw: `x${p}` }) }), null],
  ['JSON body', (p) => ({ method: 'POST', bodyType: 'json', body: body({ json: JSON.stringify({ a: p }) }) }), null],
  ['URL-encoded body', (p) => ({ method: 'PUT', bodyType: 'x-www-form-urlencoded', body: body({ urlencoded: [row(`k${p}`, `v${p}`)] }) }), null],
  ['form rows', (p) => ({ method: 'POST', bodyType: 'form-data', body: body({ formData: [{ key: `k${p}`, value: `v${p}`, type: 'text', enabled: true }, { key: 'f', value: `/tmp/x${p}`, type: 'file', enabled: true }] }) }), null],
  ['binary path', (p) => ({ method: 'POST', bodyType: 'binary', body: body({ binaryPath: `/tmp/b${p}` }) }), (p) => ['--data-binary', `@/tmp/b${p}`]],
  ['basic credentials', (p) => ({ auth: { type: 'basic', basicAuth: { username: `u${p}`, password: `p${p}` } } }), (p) => ['-u', `u${p}:p${p}`]],
  ['bearer token', (p) => ({ auth: { type: 'bearer', bearerToken: `t${p}` } }), (p) => ['-H', `Authorization: Bearer t${p}`]],
  ['API key header', (p) => ({ auth: { type: 'apikey', apiKey: { key: `K${p}`, value: `v${p}`, in: 'header' } } }), null],
  ['API key in the query', (p) => ({ auth: { type: 'apikey', apiKey: { key: `k${p}`, value: `v${p}`, in: 'query' } } }), null],
];

// curl's options as the generator writes them: those that take the next word, and plain flags.
const WITH_VALUE = new Set(['-X', '-H', '-d', '--data-raw', '--data-binary', '-F', '--form-string', '-u', '--url']);
const FLAGS = new Set(['--compressed', '--head']);

/** The calls the stand-in logged: each as its option pairs and its URLs; throws on a stray option. */
function readLog(file) {
  let text = '';
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  const words = text.split('\0').slice(0, -1);
  const calls = [];
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    if (w === 'CALL') {
      calls.push({ options: [], urls: [] });
      continue;
    }
    const call = calls[calls.length - 1];
    if (WITH_VALUE.has(w)) {
      const value = words[++i];
      if (w === '--url') call.urls.push(value);
      else call.options.push([w, value]);
    } else if (FLAGS.has(w)) call.options.push([w, '']);
    else if (w.startsWith('-')) throw new Error(`curl would read ${JSON.stringify(w.slice(0, 40))} as an option`);
    else call.urls.push(w);
  }
  return calls;
}

let runs = 0;
/** Runs a script with the stand-in first on PATH; the calls it made, or the error. */
function runScript(file) {
  const log = path.join(scratch.root, `curl-${runs++}.log`);
  const started = performance.now();
  try {
    execFileSync('bash', [file], { cwd: work, timeout: 20000, env: { PATH: `${bin}:/usr/bin:/bin`, KVX_CURL_LOG: log, HOME: '/nonexistent', LC_ALL: 'C.UTF-8' }, stdio: ['ignore', 'ignore', 'pipe'] });
    return { calls: readLog(log), time: performance.now() - started };
  } catch (e) {
    return { error: String(e.message).split('\n')[0], calls: [], time: performance.now() - started };
  }
}

/** Checks one script's calls against the requests it was made from. */
function checkCalls(run, requests) {
  const problems = [];
  if (run.error) problems.push(run.error);
  if (run.calls.length !== requests.length) problems.push(`${run.calls.length} curl calls for ${requests.length} requests`);
  run.calls.forEach((call, i) => {
    const r = requests[i];
    if (!r) return;
    if (call.urls.length !== 1) problems.push(`${r.label}: ${call.urls.length} URLs`);
    const method = call.options.find(([o]) => o === '-X')?.[1] ?? (call.options.some(([o]) => o === '--head') ? 'HEAD' : 'GET');
    if (method !== r.request.method) problems.push(`${r.label}: method ${JSON.stringify(method.slice(0, 30))}`);
    if (r.expect && !call.options.some(([o, v]) => o === r.expect[0] && v === r.expect[1])) problems.push(`${r.label}: ${r.expect[0]} value not whole`);
  });
  return problems;
}

/** The new file of the download folder once there is exactly one more. */
async function nextDownload(seen) {
  const name = await waitFor(() => readdirSync(downloads).find((n) => !seen.has(n)), 15000, 'a downloaded file');
  seen.add(name);
  return path.join(downloads, name);
}

async function confirmSecrets(app) {
  const warned = await waitFor(
    () => app.run(() => (document.querySelector('.secret-warning') ? 'warned' : [...document.querySelectorAll('.ant-message-notice')].length ? 'toast' : null)),
    10000,
    'the secret warning or a toast',
  );
  if (warned === 'warned') await clickButton(app, 'Export Anyway', { last: true });
}

async function probeExports() {
  const app = await startApp({ dirs: freshDirs(), env: { KORVANEX_TEST_DOWNLOAD_DIR: downloads } });
  try {
    // One request per field and payload, in a folder whose name and the collection's are hostile too.
    const requests = [];
    for (const [label, make, expect] of FIELDS) {
      for (const p of payloads()) {
        const request = storedRequest(`q${requests.length}`, { url: 'https://h.test/x', ...make(p) });
        requests.push({ label, request, expect: expect ? expect(p) : null, name: `${label}${p}` });
      }
    }
    const names = payloads();
    const items = requests.map((r, i) => ({ id: `i${i}`, name: r.name, request: r.request }));
    // Single exports: one request per field with every payload at once, under plain names.
    const singles = FIELDS.map(([label, make], i) => ({ label, request: storedRequest(`s${i}`, { url: 'https://h.test/s', ...make(names.join('')) }), name: `single ${i}` }));
    // The first collection is the one open in the tree.
    await seedCollections(app, [
      { id: 'S', name: 'Singles', items: singles.map((s, i) => ({ id: `si${i}`, name: s.name, request: s.request })) },
      { id: 'H', name: `Hostile ${names.join(' ')}`, items: [{ id: 'f', name: `folder${names.join('')}`, description: '', items }] },
    ]);
    const seen = new Set(readdirSync(downloads));

    for (const [i, s] of singles.entries()) {
      if (only && !s.label.includes(only)) continue;
      await noDialogShown(app);
      await app.run(() => document.querySelectorAll('.ant-message-notice').forEach((n) => n.remove()));
      await scrollTreeTo(app, `//div[contains(@class,'collection-item')][.//span[contains(@class,'item-name')][normalize-space(.)='${s.name}']]`);
      // Clicked in the page: a row whose method tag holds a whole hostile method is wider than the tree.
      await waitInPage(
        app,
        (name) => {
          const row = [...document.querySelectorAll('.collection-item')].find((r) => r.querySelector('.item-name')?.textContent === name);
          row?.querySelector('button[aria-label="Item menu"]')?.click();
          return !!row && [...document.querySelectorAll('.ant-dropdown')].some((d) => !d.classList.contains('ant-dropdown-hidden') && d.getBoundingClientRect().height > 0);
        },
        `the menu of ${s.name}`,
        10000,
        s.name,
      );
      await chooseMenu(app, 'Export', 'Export as cURL');
      await confirmSecrets(app);
      await waitForToast(app, `Request "${s.name}" exported as cURL`);
      const file = await nextDownload(seen);
      const r = runScript(file);
      const p = checkCalls(r, [{ ...s, expect: FIELDS[i][2]?.(names.join('')) ?? null }]);
      report(p.length === 0 && marksLeft() === 0, `request script: ${s.label}, all payloads at once`, `${p.length} problems, ${marksLeft()} marks  ${p.slice(0, 3).join('; ')}`);
    }
    // The hostile collection's header, below the open one's rows: scrolled to as a user would.
    const header = "//div[contains(@class,'collection-header')][.//*[starts-with(normalize-space(text()),'Hostile')]]";
    await scrollTreeTo(app, header);
    await noDialogShown(app);
    await waitInPage(
      app,
      () => {
        const head = [...document.querySelectorAll('.collection-header')].find((h) => h.textContent.startsWith('Hostile'));
        head?.querySelector('button[aria-label="Collection menu"]')?.click();
        return !!head && [...document.querySelectorAll('.ant-dropdown')].some((d) => !d.classList.contains('ant-dropdown-hidden') && d.getBoundingClientRect().height > 0);
      },
      'the menu of the hostile collection',
    );
    await chooseMenu(app, 'Export', 'Export as cURL');
    await confirmSecrets(app);
    const toast = await waitForToast(app, 'exported as cURL commands');
    const script = await nextDownload(seen);
    const run = runScript(script);
    const problems = checkCalls(run, requests);
    // Saved in the download folder under a name that keeps its suffix, and named in the toast.
    const inFolder = path.dirname(script) === downloads && script.endsWith('_curl.sh') && toast.includes(script);
    const shown = `${path.basename(script).slice(0, 30)}…${path.basename(script).slice(-12)}`;
    report(problems.length === 0 && marksLeft() === 0 && inFolder, `collection script, ${requests.length} hostile requests`, `${problems.length} problems, ${marksLeft()} marks, saved as ${JSON.stringify(shown)}${inFolder ? '' : ' (not in the download folder, without its suffix or not named in the toast)'}; bash ${ms(run.time)}  ${problems.slice(0, 3).join('; ')}`);

  } finally {
    await app.stop();
    removeDirs(app.dirs);
  }
}

// --- .env export --------------------------------------------------------------------------------

async function probeEnv() {
  const app = await startApp({ dirs: freshDirs(), env: { KORVANEX_TEST_DOWNLOAD_DIR: downloads } });
  try {
    const variables = {};
    payloads().forEach((p, i) => {
      variables[`V${i}`] = p;
      variables[`W${i}`] = `a${p}b`;
      // A name that holds shell syntax is left out of the file; it must not run either.
      variables[`N${i}${p}`] = 'x';
    });
    Object.assign(variables, { VARS: '$HOME ${HOME} ~ ~/x', GLOB: '* ? [a] {a,b}', ESCAPES: 'C:\\temp\\new \\n \\\\ \\"', EMPTY: '', UNICODE: 'Grüße — 日本 🚀', CONTROLS: '\u0001\u001f\u007f' });
    // Names other readers take that are not shell names: such a line is no assignment to a shell,
    // which looks it up as a command and finds none.
    Object.assign(variables, { 'x.y-z': `$(touch ${marks}/name1)`, '1ABC': 'v', 'Grüße': '`touch x`' });
    await showEnvironments(app, [{ id: 'e', name: '../../../escape-env', variables }]);
    const seen = new Set(readdirSync(downloads));
    await clickEnvironmentCard(app, '../../../escape-env');
    await openPanelTab(app, 'Variables');
    await recordToasts(app);
    await clickButton(app, 'Export .env');
    // The warning about secrets comes only when a value looks like one.
    const warned = await waitFor(() => app.run(() => ([...document.querySelectorAll('.ant-modal')].some((m) => m.textContent.includes('Security Warning')) ? 'warned' : (window.__kvxToasts ?? []).length ? 'toast' : null)), 10000, 'the warning or a toast');
    if (warned === 'warned') await clickButton(app, 'Export Anyway', { last: true });
    const toast = await waitForRecordedToast(app, 'Exported ');
    const file = await nextDownload(seen);
    const shellNames = Object.keys(variables).filter((n) => /^[A-Za-z_][A-Za-z0-9_]*$/.test(n));
    const script = `set -a; . "$1"; set +a; for n in ${shellNames.join(' ')}; do printf '%s\\0' "\${!n}"; done`;
    let out = '';
    let error = '';
    try {
      out = execFileSync('bash', ['-c', script, 'bash', file], { cwd: work, timeout: 10000, env: { PATH: '/usr/bin:/bin', HOME: '/nonexistent', LC_ALL: 'C.UTF-8' }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      error = String(e.message).split('\n')[0];
    }
    const read = out.split('\0').slice(0, -1);
    const wrong = shellNames.filter((n, i) => read[i] !== variables[n]);
    const inFolder = path.dirname(file) === downloads && toast.includes(file);
    report(
      !error && wrong.length === 0 && marksLeft() === 0 && inFolder,
      `.env of ${Object.keys(variables).length} hostile variables, sourced`,
      `${marksLeft()} marks, ${shellNames.length - wrong.length} of ${shellNames.length} values read back, saved as ${path.basename(file)}, toast "${toast.trim()}" ${error} ${wrong.slice(0, 3).join(' ')}`,
    );
  } finally {
    await app.stop();
    removeDirs(app.dirs);
  }
}

// --- Imports ------------------------------------------------------------------------------------

const POSTMAN_SCHEMA = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';
const openapi = (extra) => ({ openapi: '3.0.0', info: { title: 'Hostile' }, servers: [{ url: 'https://h.test' }], paths: {}, ...extra });
const postBody = (schema) => ({ '/n': { post: { requestBody: { content: { 'application/json': { schema } } } } } });

function selfReferring(k) {
  const properties = {};
  for (let i = 0; i < k; i++) properties[`p${i}`] = { $ref: '#/components/schemas/N' };
  return openapi({ paths: postBody({ $ref: '#/components/schemas/N' }), components: { schemas: { N: { type: 'object', properties } } } });
}

function doubling(asCollection) {
  const variable = [];
  for (let i = 29; i >= 0; i--) variable.push({ key: `v${i}`, value: i === 0 ? 'xxxxxxxx' : `{{v${i - 1}}}{{v${i - 1}}}` });
  const request = { method: 'GET', url: 'https://h.test/{{v29}}', header: [{ key: 'X', value: '{{v29}}' }] };
  return JSON.stringify(asCollection ? { info: { name: 'Doubling', schema: POSTMAN_SCHEMA }, variable, item: [{ name: 'r', request }] } : { request, variable });
}

// Written as text: JSON.stringify itself runs out of stack at such depths.
function nestedPostmanFolders(depth) {
  const open = Array.from({ length: depth }, (_, i) => `[{"name": "f${i}", "item": `).join('');
  const inner = '[{"name": "r", "request": {"method": "GET", "url": "https://h.test"}}]';
  return `{"info": {"name": "Deep folders", "schema": "${POSTMAN_SCHEMA}"}, "item": ${open}${inner}${'}]'.repeat(depth)}}`;
}

function nestedSchema(depth) {
  const schema = '{"type": "object", "properties": {"a": '.repeat(depth) + '{"type": "string"}' + '}}'.repeat(depth);
  return JSON.stringify(openapi({ paths: postBody({ $ref: '#/components/schemas/D' }) })).replace(/\}$/, `, "components": {"schemas": {"D": ${schema}}}}`);
}

const own = (items) => JSON.stringify({ type: 'pelmora_collection', id: 'c', name: 'Malformed', items });
const ownRequest = (request) => JSON.stringify({ type: 'tolvan_request', id: 'r', name: 'Malformed request', request });
const postman = (item, extra = {}) => JSON.stringify({ info: { name: 'Odd', schema: POSTMAN_SCHEMA }, item, ...extra });

const bigNumbers = '{"info": {"name": 1e400, "schema": "' + POSTMAN_SCHEMA + '"}, "item": [{"name": 123456789012345678901234567890123456789, "request": {"method": "GET", "url": 1e308, "header": [{"key": -1e400, "value": 1e-400}]}}]}';
const hugeBounds = JSON.stringify(openapi({ paths: postBody({ type: 'object', properties: { s: { type: 'string', minLength: 1e9 }, a: { type: 'array', minItems: 1e9, items: { type: 'string', minLength: 1e9 } }, n: { type: 'number', minimum: 1e308, maximum: -1e308, multipleOf: 1e-300 }, i: { type: 'integer', example: 1e400 } } }) }));
const refCycle = JSON.stringify(openapi({ paths: postBody({ $ref: '#/components/schemas/A' }), components: { schemas: { A: { $ref: '#/components/schemas/B' }, B: { $ref: '#/components/schemas/A' }, C: { allOf: [{ $ref: '#/components/schemas/C' }], oneOf: [{ $ref: '#/components/schemas/C' }] } } } }));
const allOfSelf = JSON.stringify(openapi({ paths: postBody({ $ref: '#/components/schemas/C' }), components: { schemas: { C: { allOf: [{ $ref: '#/components/schemas/C' }, { $ref: '#/components/schemas/C' }], anyOf: [{ $ref: '#/components/schemas/C' }], items: { $ref: '#/components/schemas/C' } } } } }));
const externalRef = JSON.stringify(openapi({ paths: postBody({ $ref: 'http://127.0.0.1:9/x.json#/N' }) }));
const manyOperations = JSON.stringify(openapi({ paths: Object.fromEntries(Array.from({ length: 15000 }, (_, i) => [`/p${i}`, { get: {} }])) }));
const deepJson = '{"info": {"name": "Deep", "schema": "' + POSTMAN_SCHEMA + '"}, "item": ' + '['.repeat(200000) + ']'.repeat(200000) + '}';
const deepYaml = 'openapi: "3.0.0"\ninfo: {title: Deep}\npaths: ' + '['.repeat(100000) + ']'.repeat(100000) + '\n';
const invalidUtf8 = Buffer.concat([Buffer.from('{"info": {"name": "Bad bytes '), Buffer.from([0xff, 0xfe, 0xc3, 0x28, 0xe2, 0x82]), Buffer.from(`", "schema": "${POSTMAN_SCHEMA}"}, "item": [{"name": "r`), Buffer.from([0xed, 0xa0, 0x80]), Buffer.from('", "request": {"method": "GET", "url": "https://h.test"}}]}')]);
const loneSurrogates = postman([{ name: 'a\ud800b\udc00', request: { method: 'GET', url: 'https://h.test/\udfff', header: [{ key: 'X\ud800', value: '\udbff' }] } }]);

// Name, what the file holds (text or bytes), and the outcome expected: 'ok' (a success) or 'error'.
const FILE_CASES = [
  ['self-referring schema, 4 properties', JSON.stringify(selfReferring(4)), 'ok'],
  ['self-referring schema, 8 properties', JSON.stringify(selfReferring(8)), 'ok'],
  ['schemas referring to each other, allOf of itself', refCycle, 'ok'],
  ['allOf, anyOf and items of itself', allOfSelf, 'ok'],
  ['reference to another server', externalRef, 'ok'],
  ['schema bounds of 1e9 and numbers past double', hugeBounds, 'ok'],
  ['schema nested 2,000 deep', nestedSchema(2000), 'ok'],
  ['YAML alias bomb', aliasBomb(9), 'error'],
  ['YAML flow lists nested 100,000 deep', deepYaml, 'any'],
  ['JSON lists nested 200,000 deep', deepJson, 'any'],
  ['Postman folders nested 100 deep', nestedPostmanFolders(100), 'ok'],
  ['Postman folders nested 5,000 deep', nestedPostmanFolders(5000), 'error'],
  ['self-doubling Postman variables', doubling(true), 'any'],
  ['numbers past double in a Postman collection', bigNumbers, 'ok'],
  ['own format: requests null, {}, text, number, list', own([null, 1, 'x', { id: 'a', name: 'null', request: null }, { id: 'b', name: 'empty', request: {} }, { id: 'c', name: 'text', request: 'GET /' }, { id: 'd', name: 'list', request: [] }]), 'error'],
  ['own format: request without its lists', own([{ id: 'a', name: 'No lists', request: { method: 'GET', url: 'https://h.test', headers: null, params: 'x', body: 7, auth: [] } }]), 'ok'],
  ['own format: items not a list', JSON.stringify({ type: 'pelmora_collection', id: 'c', name: 'Odd', items: { a: 1 } }), 'any'],
  ['request file: request null', ownRequest(null), 'error'],
  ['request file: request a text', ownRequest('curl x'), 'error'],
  ['Postman: item null, numbers and texts', postman([null, 1, 'x', { name: 'r', request: 'https://h.test/a' }, { name: 'u', request: { url: { raw: 42 }, header: 'x', body: { mode: 'raw', raw: 5 } } }]), 'any'],
  ['Postman: item not a list', postman('x'), 'any'],
  ['OpenAPI: paths a list, operations null', JSON.stringify(openapi({ paths: [{ get: {} }] })), 'any'],
  ['OpenAPI: operation null, parameters not a list', JSON.stringify(openapi({ paths: { '/a': { get: null, post: { parameters: 'x', requestBody: 5 }, parameters: { a: 1 } } }, servers: 'x' })), 'any'],
  ['JSON list', '[1, 2, 3]', 'error'],
  ['JSON number', '42', 'error'],
  ['JSON text', '"text"', 'error'],
  ['JSON null', 'null', 'error'],
  ['empty file', '', 'error'],
  ['byte order mark then a Postman collection', '\ufeff' + postman([{ name: 'r', request: { method: 'GET', url: 'https://h.test' } }]), 'any'],
  ['invalid UTF-8 bytes', invalidUtf8, 'any'],
  ['lone surrogates', loneSurrogates, 'any'],
  ['NUL bytes', `{"info": {"name": "a\u0000b", "schema": "${POSTMAN_SCHEMA}"}, "item": []}\u0000\u0000`, 'any'],
  ['unbalanced JSON', '{"info": {"name": "x", "schema": "' + POSTMAN_SCHEMA + '", "item": [', 'error'],
  ['cURL commands, unbalanced quote', "curl 'https://h.test/a -H \"X: 1\"\ncurl https://h.test/b", 'error'],
  ['cURL commands cut by ; & |', 'curl https://h.test/a?x=1&y=2; touch x | cat', 'ok'],
  ['15,000 operations (0.4 MB)', manyOperations, 'ok'],
  ['a 900 KB name', postman([{ name: 'n'.repeat(900000), request: { method: 'GET', url: 'https://h.test' } }]), 'ok'],
];

const PASTE_CASES = [
  ['openapi', 'self-referring schema, 4 properties', JSON.stringify(selfReferring(4)), 'ok'],
  ['openapi', 'self-referring schema, 8 properties', JSON.stringify(selfReferring(8)), 'ok'],
  ['openapi', 'allOf, anyOf and items of itself', allOfSelf, 'ok'],
  ['openapi', 'schema bounds of 1e9', hugeBounds, 'ok'],
  ['openapi', 'YAML alias bomb', aliasBomb(9), 'error'],
  ['openapi', 'YAML flow lists nested 100,000 deep', deepYaml, 'error'],
  ['openapi', 'unbalanced YAML quote', 'openapi: "3.0.0\npaths:\n  /a:\n    get: {}', 'error'],
  ['openapi', 'JSON list', '[1, 2]', 'error'],
  ['postman', 'self-doubling variables', doubling(false), 'any'],
  ['postman', 'request null', JSON.stringify({ request: null }), 'error'],
  ['postman', 'request a number, header a text', JSON.stringify({ request: { method: 'GET', url: 7, header: 'x' } }), 'any'],
  ['postman', 'JSON nested 200,000 deep', deepJson, 'any'],
  ['postman', 'numbers past double', bigNumbers, 'any'],
  ['postman', 'JSON text', '"text"', 'error'],
  ['postman', 'unbalanced JSON', '{"request": {"url": "https://h.test"', 'error'],
  ['postman', 'lone surrogates', loneSurrogates, 'any'],
  ['curl', 'single quotes pairing across words, a double quote left open', "curl 'https://h.test/a -H 'X: 1'' -d \"x", 'error'],
  ['curl', 'unbalanced single quote', "curl 'https://h.test/a -H \"X: 1\" -d x", 'error'],
  ['curl', 'unbalanced double quote', 'curl "https://h.test/a -H X:1', 'error'],
  ['curl', 'cut by ; & |', 'curl https://h.test/a?x=1&y=2; touch x | cat', 'ok'],
  ['curl', 'wrapped without backslashes', "curl https://h.test/a\n-H 'X-A: 1'\n--data-raw '{\"a\":1}'", 'ok'],
  ['curl', '$( ) and backquotes in values', "curl -X POST 'https://h.test/$(touch x)' -H \"X: `touch x`\" -d $'a\\'b'", 'ok'],
  ['curl', 'leading dashes and an option as URL', 'curl -- -oFILE --url --config=/etc/passwd', 'any'],
  ['curl', '20,000 headers (0.5 MB)', `curl https://h.test ${Array.from({ length: 20000 }, (_, i) => `-H 'X-${i}: v'`).join(' ')}`, 'ok'],
  ['curl', 'a 900 KB URL', `curl 'https://h.test/${'a'.repeat(900000)}'`, 'ok'],
  ['curl', 'a 900 KB quoted text never closed', `curl 'https://h.test/${'a'.repeat(900000)}`, 'error'],
  ['curl', 'lone surrogates and NULs', 'curl https://h.test/\ud800 -H "X: \u0000\udc00"', 'any'],
];

/** Starts the heartbeat and the outcome watch: the first of `texts` seen in an open dialog or a toast. */
function startWatch(app) {
  return app.run(() => {
    const w = window;
    clearInterval(w.__kvxProbe?.timer);
    const b = (w.__kvxProbe = { start: performance.now(), last: performance.now(), maxGap: 0, done: 0, outcome: '', kind: '' });
    const look = () => {
      if (b.done) return;
      const alert = [...document.querySelectorAll('.ant-modal .ant-alert-error')].find((a) => a.offsetParent !== null);
      const toasts = [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent.trim());
      const success = toasts.find((t) => / imported successfully| imported from .* successfully|replaced successfully/.test(t));
      const clash = [...document.querySelectorAll('.ant-modal button')].find((x) => x.textContent.startsWith('Create a copy') && x.offsetParent !== null);
      if (clash) clash.click();
      if (alert) {
        b.kind = 'error';
        b.outcome = alert.querySelector('.ant-alert-description')?.textContent || alert.textContent;
      } else if (success) {
        b.kind = 'ok';
        b.outcome = success + toasts.filter((t) => t !== success).map((t) => ` [${t}]`).join('');
      } else return;
      b.done = performance.now();
    };
    b.timer = setInterval(() => {
      const now = performance.now();
      if (now - b.last > b.maxGap) {
        b.maxGap = now - b.last;
        b.gapEnd = now;
      }
      b.last = now;
      look();
      if (b.done && now - b.done > 3000) {
        clearInterval(b.timer);
        b.settled = true;
      }
    }, 10);
    const watch = new MutationObserver(() => (b.done ? watch.disconnect() : look()));
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

async function outcome(app, limitMs) {
  return waitFor(() => app.run(() => (window.__kvxProbe.settled ? { ...window.__kvxProbe, timer: 0 } : null)), limitMs, 'an outcome').catch(async () => ({
    ...(await app.run(() => ({ ...window.__kvxProbe, timer: 0 }))),
    done: 0,
    kind: 'none',
    outcome: 'NO OUTCOME',
  }));
}

async function closeDialogs(app) {
  await app.run(() => {
    for (const b of document.querySelectorAll('.ant-modal-close')) if (b.offsetParent !== null) b.click();
    for (const n of document.querySelectorAll('.ant-message-notice')) n.remove();
  });
  await waitInPage(app, () => ![...document.querySelectorAll('.ant-modal-wrap')].some((w) => getComputedStyle(w).display !== 'none'), 'dialogs to close', 20000).catch(() => {});
}

async function importFile(app, file) {
  await app.run(() => document.querySelector('.sidebar-navigation button[aria-label="Import"]').click());
  await app.driver.wait(async () => (await app.driver.findElements(By.css('.import-dialog .ant-upload-drag'))).length > 0, 10000);
  await startWatch(app);
  await (await app.driver.findElement(By.css('.import-dialog .ant-tabs-tabpane-active input[type="file"]'))).sendKeys(file);
}

async function paste(app, format, text) {
  await app.run(() => document.querySelector('.url-bar button[aria-label="Import Request"]').click());
  await waitInPage(app, () => !!document.querySelector('textarea[aria-label="Import text"]'), 'the paste box');
  await app.run(
    (fmt, value) => {
      const labels = { postman: 'Postman', openapi: 'OpenAPI', curl: 'cURL' };
      [...document.querySelectorAll('.ant-radio-button-wrapper')].find((l) => l.textContent.trim() === labels[fmt])?.click();
      const area = document.querySelector('textarea[aria-label="Import text"]');
      area.focus();
      // Pasted as a user pastes: the box may take a long text aside; else the text goes in as typed.
      const data = new DataTransfer();
      data.setData('text/plain', value);
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      if (area.dispatchEvent(event)) {
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
        area.dispatchEvent(new Event('input', { bubbles: true }));
      }
    },
    format,
    text,
  );
  await startWatch(app);
  await app.run(() => [...document.querySelectorAll('.ant-modal-footer button')].find((b) => b.textContent.trim() === 'Import' && b.offsetParent !== null)?.click());
}

async function probeImports() {
  const cases = [
    ...FILE_CASES.map(([name, content, expect]) => ({ name: `file: ${name}`, content, expect, run: (app, f) => importFile(app, f) })),
    ...PASTE_CASES.map(([format, name, content, expect]) => ({ name: `paste ${format}: ${name}`, content, expect, run: (app) => paste(app, format, content) })),
  ].filter((c) => !only || c.name.includes(only));
  let app = null;
  try {
    for (const [i, c] of cases.entries()) {
      const size = Buffer.byteLength(c.content);
      if (size >= 1e6) throw new Error(`${c.name}: ${size} bytes, not under 1 MB`);
      const file = path.join(scratch.root, `doc-${i}${c.name.includes('YAML') ? '.yaml' : '.json'}`);
      writeFileSync(file, c.content);
      // A fresh app per case: no case pays for what an earlier one stored or drew.
      {
        await app?.stop();
        if (app) removeDirs(app.dirs);
        app = await startApp({ dirs: freshDirs() });
        await waitInPage(app, () => !!document.querySelector('.url-bar button[aria-label="Import Request"]'), 'the page', 20000);
      }
      await c.run(app, file);
      const r = await outcome(app, 60000);
      const time = (r.done || performance.now()) - r.start;
      const expected = c.expect === 'any' ? r.kind !== 'none' : r.kind === c.expect;
      const ok = expected && time <= 5000 && r.maxGap <= 200;
      // Where the longest block ended, against the outcome (after it: storing or drawing the result).
      const at = r.done && r.gapEnd ? `${r.gapEnd >= r.done ? '+' : ''}${Math.round(r.gapEnd - r.done)}` : '?';
      report(ok, c.name, `${(size / 1e3).toFixed(1).padStart(6)} KB  ${r.kind.padEnd(5)} after ${ms(time).padStart(8)}, longest block ${ms(r.maxGap).padStart(7)} (${at.padStart(6)})  load ${load()}  ${r.outcome.replace(/\s+/g, ' ').slice(0, 110)}`);
      await closeDialogs(app);
    }
  } finally {
    await app?.stop();
    if (app) removeDirs(app.dirs);
  }
}

console.log(`Hostile input in the real app (${os.cpus().length} cores, load ${load()} at start)`);
try {
  if (!part || part === 'exports') await probeExports();
  if (!part || part === 'env') await probeEnv();
  if (!part || part === 'imports') await probeImports();
} finally {
  rmSync(scratch.root, { recursive: true, force: true });
}
console.log(`${failures} failed; load ${load()} at the end`);
process.exitCode = failures ? 1 : 0;
