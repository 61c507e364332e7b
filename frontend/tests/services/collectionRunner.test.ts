import { describe, expect, it } from 'vitest';
import {
  buildRunOptions,
  combineIterations,
  iterationProgress,
  runCollection,
  runCollectionIterations,
  recordRunHistory,
  runHistoryEntries,
  runToast,
  PARALLEL_LIMIT,
  type CollectionRunOptions,
  type CollectionRunResult,
  type RunnerDeps,
} from '../../services/collectionRunner';
import type { SendRequestOptions, SendResult } from '../../services/transport';
import { createRequest, type Collection, type Request, type RequestItem } from '../../store/records';
import { rootReducer } from '../../store/createAppStore';
import type { UnknownAction } from '@reduxjs/toolkit';

const item = (id: string, url: string, patch: Partial<Request> = {}): RequestItem => ({ id, name: `R ${id}`, request: createRequest({ url, ...patch }) });

// A fake transport on a fake clock: each URL answers with the status after its path
// ("/status/404"), after `latency` ms of fake time ("?ms=30"); the log keeps what was sent.
function fakeWorld() {
  let now = 1000;
  const timers: { at: number; fire: () => void }[] = [];
  const sent: SendRequestOptions[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const wait = (ms: number) => new Promise<void>((resolve) => timers.push({ at: now + ms, fire: resolve }));
  const deps: RunnerDeps = {
    now: () => now,
    send: async (options) => {
      sent.push(options);
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      const url = new URL(options.url);
      await wait(Number(url.searchParams.get('ms') ?? 10));
      inFlight--;
      const status = Number(url.pathname.split('/status/')[1] ?? 200);
      return { body: `body of ${url.pathname}`, metadata: { status, time_ms: 1, headers: {}, size_bytes: 10 } } as SendResult;
    },
    sleep: (ms, signal) =>
      new Promise<void>((resolve) => {
        if (signal?.aborted) return resolve();
        signal?.addEventListener('abort', () => resolve());
        timers.push({ at: now + ms, fire: resolve });
      }),
  };
  // Runs the run to its end, advancing the fake clock to the next timer whenever nothing else can happen.
  const drive = async <T,>(run: Promise<T>, onTick?: (now: number) => void): Promise<T> => {
    let finished = false;
    const out = run.finally(() => (finished = true));
    while (!finished) {
      for (let i = 0; i < 20; i++) await Promise.resolve();
      if (finished) break;
      timers.sort((a, b) => a.at - b.at);
      const t = timers.shift();
      if (!t) {
        await new Promise((r) => setTimeout(r, 0));
        continue;
      }
      now = Math.max(now, t.at);
      t.fire();
      onTick?.(now);
    }
    return out;
  };
  return { deps, sent, drive, maxInFlight: () => maxInFlight, now: () => now };
}

const collection = (items: Collection['items']): Collection => ({ id: 'c', name: 'Shop', items });
const base = 'http://127.0.0.1:9';
const three = collection([
  item('a', `${base}/status/200`),
  { id: 'f', name: 'F', items: [item('b', `${base}/status/404`), { id: 'g', name: 'G', items: [item('c', `${base}/status/200`)] }] },
]);

describe('sequential runs', () => {
  it('runs depth first, counts passes and failures, and waits the delay after every request, the last included', async () => {
    const w = fakeWorld();
    const progress: CollectionRunResult[] = [];
    const record = await w.drive(runCollection({ collection: three, delay: 2000 }, (r) => progress.push(r), 1, w.deps));
    expect(w.sent.map((s) => s.url)).toEqual([`${base}/status/200`, `${base}/status/404`, `${base}/status/200`]);
    expect(record).toMatchObject({ status: 'failed', totalRequests: 3, completedRequests: 2, failedRequests: 1, skippedRequests: 0, iteration: 1 });
    expect(record.totalDuration).toBe(3 * 10 + 3 * 2000);
    expect(progress.map((p) => p.results.length)).toEqual([1, 2, 3]);
    expect(record.results.map((r) => [r.requestId, r.status, r.duration])).toEqual([
      ['a', 'success', 10],
      ['b', 'failed', 10],
      ['c', 'success', 10],
    ]);
  });

  it('skips the rest after Stop and starts no further iteration', async () => {
    const w = fakeWorld();
    const stop = new AbortController();
    const options: CollectionRunOptions = { collection: three, delay: 2000, iterations: 3, abortSignal: stop.signal };
    const records = await w.drive(runCollectionIterations(options, (r) => r.results.length === 1 && stop.abort(), w.deps));
    expect(w.sent).toHaveLength(1);
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({ status: 'stopped', completedRequests: 1, skippedRequests: 2 });
    expect(w.now()).toBeLessThan(1000 + 2000);
    const combined = combineIterations(records, 3, 3, options);
    expect(runToast(combined, { run: records.length, asked: 3 }).text).toBe(
      'Collection run stopped. 1 of 9 requests completed across 1 iteration(s).',
    );
  });

  it('with stop-on-error skips the rest of the iteration and runs no further iteration', async () => {
    const w = fakeWorld();
    const c = collection([item('a', `${base}/status/404`), item('b', `${base}/status/200`), item('c', `${base}/status/200`)]);
    const records = await w.drive(runCollectionIterations({ collection: c, iterations: 2, stopOnError: true }, undefined, w.deps));
    expect(w.sent).toHaveLength(1);
    expect(records.map((r) => [r.status, r.failedRequests, r.skippedRequests])).toEqual([['failed', 1, 2]]);
  });

  it('fails a request with an unresolved placeholder without sending it', async () => {
    const w = fakeWorld();
    const c = collection([item('a', '{{base}}/x')]);
    const record = await w.drive(runCollection({ collection: c, environment: { id: 'e', name: 'Dev', variables: {} } }, undefined, 1, w.deps));
    expect(w.sent).toHaveLength(0);
    expect(record.results[0]).toMatchObject({ status: 'failed', error: expect.stringContaining('Unresolved environment variables: {{base}}') });
    expect(record.results[0].response).toBeUndefined();
  });

  it('finishes at once without requests', async () => {
    const w = fakeWorld();
    const record = await runCollection({ collection: collection([{ id: 'f', name: 'F', items: [] }]) }, undefined, 1, w.deps);
    expect(record).toMatchObject({ status: 'completed', totalRequests: 0, results: [] });
    expect(runToast(record, null).text).toBe('Collection run completed successfully! All 0 requests passed.');
  });
});

describe('parallel runs', () => {
  it(`keep at most ${PARALLEL_LIMIT} requests in flight, ignore the delay, and list results in completion order`, async () => {
    const w = fakeWorld();
    const items = Array.from({ length: 20 }, (_, i) => item(`r${i}`, `${base}/status/200?ms=${100 - i}`));
    const record = await w.drive(runCollection({ collection: collection(items), runInParallel: true, delay: 5000 }, undefined, 1, w.deps));
    expect(w.maxInFlight()).toBe(PARALLEL_LIMIT);
    expect(record.completedRequests).toBe(20);
    expect(record.results.slice(0, 3).map((r) => r.requestId)).toEqual(['r7', 'r6', 'r5']);
    expect(w.now()).toBeLessThan(1000 + 5000);
  });

  it('skip the requests that start after Stop', async () => {
    const w = fakeWorld();
    const stop = new AbortController();
    const items = Array.from({ length: 12 }, (_, i) => item(`r${i}`, `${base}/status/200`));
    const record = await w.drive(
      runCollection({ collection: collection(items), runInParallel: true, abortSignal: stop.signal }, () => stop.abort(), 1, w.deps),
    );
    expect(w.sent).toHaveLength(PARALLEL_LIMIT);
    expect(record).toMatchObject({ status: 'stopped', completedRequests: 8, skippedRequests: 4 });
  });
});

describe('iterations', () => {
  it('sums counters across iterations for the dialog and words the final toast', async () => {
    const w = fakeWorld();
    const options = { collection: three, iterations: 2 };
    const records = await w.drive(runCollectionIterations(options, undefined, w.deps));
    expect(records.map((r) => r.iteration)).toEqual([1, 2]);
    const firstOfSecond = { ...records[1], results: records[1].results.slice(0, 1), completedRequests: 1, failedRequests: 0 };
    const { record, percent } = iterationProgress([records[0]], firstOfSecond, 3, 2);
    expect(Math.round(percent)).toBe(67);
    expect(record).toMatchObject({ totalRequests: 6, completedRequests: 3, failedRequests: 1 });
    const combined = combineIterations(records, 3, 2, options);
    expect(combined).toMatchObject({ status: 'failed', totalRequests: 6, completedRequests: 4, failedRequests: 2 });
    expect(combined.results).toHaveLength(6);
    expect(combined.totalDuration).toBe(records[0].totalDuration! + records[1].totalDuration!);
    expect(runToast(combined, { run: 2, asked: 2 })).toEqual({
      level: 'warning',
      text: 'Collection run completed with 2 failed requests out of 6 across 2 iteration(s).',
    });
  });
});

describe('wire request and history', () => {
  it.each<[string, Partial<Request>, Record<string, string>, string | undefined]>([
    [
      'JSON body gets a content type unless a row has one',
      { method: 'POST', bodyType: 'json', body: { json: '{"a":1}', raw: '', formData: [], urlencoded: [], binaryPath: '' } },
      { 'Content-Type': 'application/json' },
      '{"a":1}',
    ],
    [
      'row content type kept',
      { method: 'POST', bodyType: 'json', headers: [{ key: 'content-type', value: 'text/x', enabled: true }], body: { json: '{}', raw: '', formData: [], urlencoded: [], binaryPath: '' } },
      { 'content-type': 'text/x' },
      '{}',
    ],
    [
      'basic credentials as UTF-8 base64',
      { auth: { type: 'basic', basicAuth: { username: 'jürgen', password: 'pä' } } },
      { Authorization: 'Basic asO8cmdlbjpww6Q=' },
      undefined,
    ],
    [
      'url-encoded body and API key header, disabled and empty rows dropped',
      {
        method: 'POST',
        bodyType: 'x-www-form-urlencoded',
        headers: [{ key: 'X-Off', value: '1', enabled: false }, { key: 'X-Empty', value: '', enabled: true }],
        body: { json: '{}', raw: '', formData: [], urlencoded: [{ key: 'a b', value: 'c&d', enabled: true }], binaryPath: '' },
        auth: { type: 'apikey', apiKeyEnabled: true, apiKey: { key: 'X-Key', value: 'k', in: 'header' } },
      },
      { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Key': 'k' },
      'a+b=c%26d',
    ],
  ])('%s', (_what, patch, headers, body) => {
    const options = buildRunOptions(createRequest({ url: 'http://h/x', ...patch }));
    expect(options.headers).toEqual(headers);
    expect(options.body).toBe(body);
    expect(options.timeout_ms).toBe(30000);
  });

  it('records sent results with the headers as sent and the collection tag, never skipped ones', async () => {
    const w = fakeWorld();
    const c = collection([
      item('a', `${base}/status/200`, { auth: { type: 'bearer', bearerToken: 't' }, headers: [{ key: 'X-Row', value: '{{v}}', enabled: true }] }),
      item('b', `${base}/status/404`),
      item('c', `${base}/status/200`),
    ]);
    const env = { id: 'e', name: 'Dev', variables: { v: 'val' } };
    const record = await w.drive(runCollection({ collection: c, environment: env, stopOnError: true }, undefined, 1, w.deps));
    const entries = runHistoryEntries(c, record.results, () => 5);
    expect(entries).toHaveLength(2);
    expect(entries[0]).toMatchObject({
      timestamp: 1000,
      request: { method: 'GET', url: `${base}/status/200`, headers: { 'X-Row': 'val', Authorization: 'Bearer t' }, params: {} },
      status: 200,
      tags: ['collection:Shop'],
    });
    expect(entries[0].id).toMatch(/^a-5-[0-9a-z]{1,9}$/);
    expect(entries[1]).toMatchObject({ status: 404, response: { status: 404, body: '/status/404'.replace(/^/, 'body of ') } });
  });

  it('records a run of a thousand results in two actions, each result added in order', async () => {
    const w = fakeWorld();
    const items = Array.from({ length: 1000 }, (_, i) => item(`r${i}`, `${base}/status/${i % 7 ? 200 : 500}`));
    const c = { ...collection([{ id: 'f', name: 'F', items: items.slice(0, 400) }, ...items.slice(400)]), name: 'Big' };
    const record = await w.drive(runCollection({ collection: c }, undefined, 1, w.deps));
    let state = rootReducer(undefined, { type: 'init' });
    const actions: UnknownAction[] = [];
    recordRunHistory((a) => {
      actions.push(a);
      state = rootReducer(state, a);
    }, c, record.results);
    expect(actions.map((a) => a.type)).toEqual(['history/addHistoryEntries', 'responseBodyCache/cacheBodies']);
    // The newest 50 results, newest first; the newest 10 bodies cached under their entries' ids.
    expect(state.history.entries.map((e) => e.id.split('-')[0])).toEqual(items.slice(950).reverse().map((i) => i.id));
    expect(state.history.entries.every((e) => e.tags?.[0] === 'collection:Big' && e.bodySize > 0 && e.response?.body === '')).toBe(true);
    expect(state.history.entries.map((e) => e.status).slice(0, 6)).toEqual([200, 200, 200, 200, 200, 500]);
    expect(state.responseBodyCache.cacheOrder).toEqual(state.history.entries.slice(0, 10).map((e) => e.id));
  });
});

