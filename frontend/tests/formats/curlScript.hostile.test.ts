// @vitest-environment node
// Exported cURL scripts run by bash with a logging stand-in for curl first on PATH: whatever the
// request holds, the script runs curl and nothing else, every value reaches curl as one argument
// in the place it was written for, and nothing reaches curl as an option it was not meant to be.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectionCurlFile, requestCurlFile } from '../../formats/collectionExport';
import { buildWireRequest, wireUrl } from '../../formats/wireRequest';
import { createRequest, createRequestBody, type Collection, type Request, type RequestItem } from '../../store/records';

let dir: string;
let bin: string;
let marks: string;
let work: string;

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'kvx-hostile-'));
  bin = join(dir, 'bin');
  marks = join(dir, 'marks');
  work = join(dir, 'work');
  for (const d of [bin, marks, work]) mkdirSync(d);
  // Logs each call as NUL-separated words: a "CALL" word, then the arguments.
  writeFileSync(join(bin, 'curl'), '#!/bin/bash\n{ printf \'CALL\\0\'; printf \'%s\\0\' "$@"; } >> "$KVX_CURL_LOG"\n');
  chmodSync(join(bin, 'curl'), 0o755);
});

afterAll(() => rmSync(dir, { recursive: true, force: true }));

// Each payload, if a shell ever ran it, would leave a file in the marks folder.
const mark = (n: number) => `${marks}/m${n}`;
const hostile = (n: number): string[] => [
  `;touch ${mark(n)};#`,
  `$(touch ${mark(n)})`,
  `\`touch ${mark(n)}\``,
  `'; touch ${mark(n)}; '`,
  `"; touch ${mark(n)}; "`,
  `\ntouch ${mark(n)}\n`,
  `\\\ntouch ${mark(n)}`,
  ` && touch ${mark(n)} || touch ${mark(n)} | touch ${mark(n)} & `,
  `$'\\x27'; touch ${mark(n)}`,
  `\r\ntouch ${mark(n)} #`,
  // Alone (a method, a body), an option curl would act on if it reached curl as one.
  `-o${mark(n)}`,
];

type Case = [label: string, make: (p: string) => Partial<Request>, expectArg: ((p: string, request: Request) => string) | null];

const row = (key: string, value: string) => ({ key, value, enabled: true });
const body = (over: Partial<Request['body']>) => ({ ...createRequestBody(), ...over });

const cases: Case[] = [
  ['method', (p) => ({ method: `GET${p}` as Request['method'] }), (p) => `GET${p}`],
  ['method alone', (p) => ({ method: p as Request['method'] }), (p) => p],
  ['URL', (p) => ({ url: `https://h.test/a${p}` }), (_p, r) => wireUrl(buildWireRequest(r).options)],
  ['URL starting with a dash', (p) => ({ url: `-o${work}/out${p}` }), (_p, r) => wireUrl(buildWireRequest(r).options)],
  ['URL that is an option', () => ({ url: `--config=/etc/passwd` }), (_p, r) => wireUrl(buildWireRequest(r).options)],
  ['header name', (p) => ({ headers: [row(`X${p}`, 'v')] }), (p) => `X${p}: v`],
  ['header value', (p) => ({ headers: [row('X-A', `v${p}`)] }), null],
  ['query row', (p) => ({ params: [row(`k${p}`, `v${p}`)] }), null],
  ['raw body', (p) => ({ method: 'POST', bodyType: 'raw', body: body({ raw: `x${p}` }) }), null],
  ['body starting with a dash', () => ({ method: 'POST', bodyType: 'raw', body: body({ raw: '-oFILE' }) }), () => '-oFILE'],
  ['JSON body', (p) => ({ method: 'POST', bodyType: 'json', body: body({ json: JSON.stringify({ a: p }) }) }), null],
  ['URL-encoded body', (p) => ({ method: 'PUT', bodyType: 'x-www-form-urlencoded', body: body({ urlencoded: [row(`k${p}`, `v${p}`)] }) }), null],
  ['form text and file rows', (p) => ({
    method: 'POST',
    bodyType: 'form-data',
    body: body({ formData: [{ key: `k${p}`, value: `v${p}`, type: 'text', enabled: true }, { key: 'f', value: `/tmp/x${p}`, type: 'file', enabled: true }] }),
  }), null],
  ['binary path', (p) => ({ method: 'POST', bodyType: 'binary', body: body({ binaryPath: `/tmp/b${p}` }) }), (p) => `@/tmp/b${p}`],
  ['basic credentials', (p) => ({ auth: { type: 'basic', basicAuth: { username: `u${p}`, password: `p${p}` } } }), (p) => `u${p}:p${p}`],
  ['bearer token', (p) => ({ auth: { type: 'bearer', bearerToken: `t${p}` } }), null],
  ['API key in the query', (p) => ({ auth: { type: 'apikey', apiKey: { key: `k${p}`, value: `v${p}`, in: 'query' } } }), null],
];

// curl's options as the generator writes them: those that take the next word, and plain flags.
const WITH_VALUE = new Set(['-X', '-H', '-d', '--data-raw', '--data-binary', '-F', '--form-string', '-u', '--url']);
const FLAGS = new Set(['--compressed', '--head']);

interface Call {
  options: [string, string][];
  urls: string[];
}

function readLog(path: string): Call[] {
  let text = '';
  try {
    text = readFileSync(path, 'utf8');
  } catch {
    return [];
  }
  const words = text.split('\0').slice(0, -1);
  const calls: Call[] = [];
  for (let i = 0; i < words.length; i++) {
    if (words[i] === 'CALL') {
      calls.push({ options: [], urls: [] });
      continue;
    }
    const call = calls[calls.length - 1];
    const w = words[i];
    if (WITH_VALUE.has(w)) {
      const value = words[++i];
      if (w === '--url') call.urls.push(value);
      else call.options.push([w, value]);
    } else if (FLAGS.has(w)) call.options.push([w, '']);
    else if (w.startsWith('-')) throw new Error(`curl would read ${JSON.stringify(w)} as an option`);
    else call.urls.push(w);
  }
  return calls;
}

// Some 200 scripts run one after another, each starting bash and the logging curl: a guard against a
// hang, far above what they take on a busy machine.
const SCRIPT_GUARD_MS = 120_000;
const TEST_GUARD_MS = 600_000;

function runScript(text: string, name: string): Call[] {
  const file = join(dir, `${name}.sh`);
  const log = join(dir, `${name}.log`);
  writeFileSync(file, text);
  execFileSync('bash', [file], {
    cwd: work,
    // Only a guard against a script that never ends: a loaded machine takes its time.
    timeout: SCRIPT_GUARD_MS,
    env: { PATH: `${bin}:/usr/bin:/bin`, KVX_CURL_LOG: log, HOME: '/nonexistent', LC_ALL: 'C.UTF-8' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  return readLog(log);
}

function requestsOf(): { item: RequestItem; expected: string | null }[] {
  const out: { item: RequestItem; expected: string | null }[] = [];
  let n = 0;
  for (const [label, make, expectArg] of cases) {
    for (const p of hostile(n++)) {
      const request = createRequest({ url: 'https://h.test/x', ...make(p) });
      out.push({ item: { id: `i${n}`, name: `${label}${p}`, request }, expected: expectArg ? expectArg(p, request) : null });
    }
  }
  return out;
}

describe('exported cURL scripts run by bash', () => {
  it('run curl once per request and nothing else, with each value as one argument', () => {
    const all = requestsOf();
    for (const [k, { item, expected }] of all.entries()) {
      const file = requestCurlFile(item);
      expect(file, item.name).not.toBeNull();
      const calls = runScript(file!.text, `r${k}`);
      expect(calls, item.name).toHaveLength(1);
      expect(calls[0].urls, item.name).toHaveLength(1);
      if (expected !== null) {
        const args = [...calls[0].urls, ...calls[0].options.map(([, v]) => v)];
        expect(args, item.name).toContain(expected);
      }
      const method = item.request.method;
      if (method !== 'HEAD') expect(calls[0].options.find(([o]) => o === '-X')?.[1], item.name).toBe(method);
    }
    expect(readdirSync(marks)).toEqual([]);
    expect(readdirSync(work)).toEqual([]);
  }, TEST_GUARD_MS);

  it('run one curl per request of a collection script, whatever the collection and item names', () => {
    const all = requestsOf();
    const collection: Collection = {
      id: 'c',
      name: `Hostile ${hostile(999).join(' ')}`,
      items: [{ id: 'f', name: `folder${hostile(998)[5]}`, items: all.map((a) => a.item) }],
    };
    const file = collectionCurlFile(collection)!;
    const calls = runScript(file.text, 'collection');
    expect(calls).toHaveLength(all.length);
    expect(calls.map((c) => c.options.find(([o]) => o === '-X')?.[1] ?? 'HEAD')).toEqual(all.map((a) => a.item.request.method));
    expect(readdirSync(marks)).toEqual([]);
    expect(readdirSync(work)).toEqual([]);
  }, TEST_GUARD_MS);
});
