// Runs the requests of a collection one after another or side by side, for one or more
// iterations, and records the results in the history. A request passes when its status is 200-299.

import type { UnknownAction } from '@reduxjs/toolkit';
import type { Collection, CollectionItem, Environment, FormField, HistoryEntry, Request, RequestItem, StoredResponse } from '../store/records';
import { isFolder } from '../store/records';
import { addHistoryEntries } from '../store/historySlice';
import { cacheBodies } from '../store/responseBodyCacheSlice';
import { base64Utf8 } from '../formats/wireRequest';
import { resolveRequest } from './variables';
import type { ResponseMetadata, SendRequestOptions, SendResult } from './transport';

export type RunStatus = 'running' | 'completed' | 'failed' | 'stopped';
export type RequestRunStatus = 'running' | 'success' | 'failed' | 'skipped';

export interface RequestRunResult {
  requestId: string;
  requestName: string;
  status: RequestRunStatus;
  startTime?: Date;
  endTime?: Date;
  duration?: number;
  response?: { body: string; metadata: ResponseMetadata; status: number };
  error?: string;
  /** The headers as sent (resolved, Authorization included); absent when nothing was sent. */
  sentHeaders?: Record<string, string>;
}

export interface CollectionRunResult {
  collectionId: string;
  collectionName: string;
  status: RunStatus;
  totalRequests: number;
  completedRequests: number;
  failedRequests: number;
  skippedRequests: number;
  results: RequestRunResult[];
  startTime?: Date;
  endTime?: Date;
  totalDuration?: number;
  environment?: Environment | null;
  environmentName?: string;
  iteration?: number;
}

export interface CollectionRunOptions {
  collection: Collection;
  environment?: Environment | null;
  iterations?: number;
  delay?: number;
  stopOnError?: boolean;
  runInParallel?: boolean;
  abortSignal?: AbortSignal;
  selectedRequests?: string[];
}

export type ProgressCallback = (record: CollectionRunResult) => void;

export interface RunnerDeps {
  send: (options: SendRequestOptions) => Promise<SendResult>;
  now: () => number;
  /** Waits `ms`, ending early when the signal fires. */
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
}

/** Requests in flight at once in a parallel run. */
export const PARALLEL_LIMIT = 8;
export const RUNNER_TIMEOUT_MS = 30000;

function abortableSleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener('abort', done);
  });
}

let depsOverride: Partial<RunnerDeps> | null = null;

/** Replaces the transport, clock or wait (tests, benchmarks); null restores the defaults. */
export function setRunnerDeps(deps: Partial<RunnerDeps> | null): void {
  depsOverride = deps;
}

const defaultDeps: RunnerDeps = {
  send: async (options) => (await import('./sendRequest')).sendRequest(options),
  now: () => Date.now(),
  sleep: abortableSleep,
};

function deps(): RunnerDeps {
  return depsOverride ? { ...defaultDeps, ...depsOverride } : defaultDeps;
}

/** The request items in depth-first order; with a selection, only the selected ones. */
export function selectRunRequests(items: readonly CollectionItem[], selected?: readonly string[] | null): RequestItem[] {
  const out: RequestItem[] = [];
  const chosen = selected ? new Set(selected) : null;
  const walk = (list: readonly CollectionItem[]) => {
    for (const item of list ?? []) {
      if (!item) continue;
      if (isFolder(item)) walk(item.items);
      else if (!chosen || chosen.has(item.id)) out.push(item);
    }
  };
  walk(items);
  return out;
}

function keyedObject(rows: { key: string; value: string; enabled: boolean }[] | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of rows ?? []) if (r && r.enabled !== false && r.key && r.value) out[r.key] = r.value;
  return out;
}

function hasHeader(headers: Record<string, string>, lower: string): boolean {
  return Object.keys(headers).some((n) => n.toLowerCase() === lower);
}

/** The runner's wire request: its own rules, a fixed 30 s time-out and the transport's defaults. */
export function buildRunOptions(request: Request): SendRequestOptions & { headers: Record<string, string> } {
  const headers = keyedObject(request.headers);
  const params = keyedObject(request.params);
  let body: string | undefined;
  let formData: FormField[] | undefined;
  const b = request.body;
  switch (request.bodyType) {
    case 'json':
      if (b?.json) {
        body = b.json;
        if (!hasHeader(headers, 'content-type')) headers['Content-Type'] = 'application/json';
      }
      break;
    case 'raw':
      if (b?.raw) body = b.raw;
      break;
    case 'x-www-form-urlencoded': {
      const form = new URLSearchParams();
      for (const r of b?.urlencoded ?? []) if (r && r.enabled !== false && r.key) form.append(r.key, r.value ?? '');
      body = form.toString();
      headers['Content-Type'] = 'application/x-www-form-urlencoded';
      break;
    }
    case 'form-data': {
      formData = (b?.formData ?? []).filter((r) => r && r.enabled !== false && r.key);
      body = formData.map((r) => (r.type === 'file' ? `${r.key}=[file: ${r.fileName || 'unknown'}]` : `${r.key}=${r.value ?? ''}`)).join('&');
      break;
    }
  }
  const auth = request.auth;
  if (auth && auth.type !== 'none') {
    if (auth.type === 'bearer' && auth.bearerToken) headers.Authorization = `Bearer ${auth.bearerToken}`;
    else if (auth.type === 'basic') {
      if (auth.basicAuthMode === 'encoded' && auth.basicAuthToken) headers.Authorization = `Basic ${auth.basicAuthToken}`;
      else if (auth.basicAuth)
        headers.Authorization = `Basic ${base64Utf8(`${auth.basicAuth.username ?? ''}:${auth.basicAuth.password ?? ''}`)}`;
    } else if (auth.type === 'oauth2' && auth.oauth2?.accessToken) {
      headers.Authorization = `${auth.oauth2.tokenType || 'Bearer'} ${auth.oauth2.accessToken}`;
    }
    if (auth.apiKeyEnabled && auth.apiKey?.key && auth.apiKey.value) {
      if (auth.apiKey.in === 'query') params[auth.apiKey.key] = auth.apiKey.value;
      else headers[auth.apiKey.key] = auth.apiKey.value;
    }
  }
  return { method: request.method, url: request.url, headers, params, body, formData, timeout_ms: RUNNER_TIMEOUT_MS };
}

function errorText(err: unknown): string {
  return err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : 'Unknown error occurred';
}

export async function runSingleRequest(
  request: Request,
  name: string,
  itemId: string,
  environment: Environment | null | undefined,
  d: RunnerDeps = deps(),
): Promise<RequestRunResult> {
  const started = d.now();
  const result: RequestRunResult = { requestId: itemId, requestName: name, status: 'running', startTime: new Date(started) };
  try {
    const resolved = resolveRequest(request, environment ?? null, true);
    const options = buildRunOptions(resolved);
    result.sentHeaders = { ...options.headers };
    const response = await d.send(options);
    const ended = d.now();
    const status = response?.metadata?.status ?? 0;
    result.status = status >= 200 && status < 300 ? 'success' : 'failed';
    result.response = { body: response?.body ?? '', metadata: response?.metadata, status };
    result.duration = ended - started;
    result.endTime = new Date(ended);
  } catch (err) {
    result.status = 'failed';
    result.error = errorText(err);
    result.endTime = new Date(d.now());
  }
  return result;
}

function startRecord(options: CollectionRunOptions, total: number, now: number): CollectionRunResult {
  return {
    collectionId: options.collection.id,
    collectionName: options.collection.name,
    status: 'running',
    totalRequests: total,
    completedRequests: 0,
    failedRequests: 0,
    skippedRequests: 0,
    results: [],
    startTime: new Date(now),
    environment: options.environment ?? null,
    environmentName: options.environment?.name,
    iteration: 1,
  };
}

const copyRecord = (r: CollectionRunResult): CollectionRunResult => ({ ...r, results: [...r.results] });

function count(record: CollectionRunResult, result: RequestRunResult) {
  record.results.push(result);
  if (result.status === 'success') record.completedRequests++;
  else if (result.status === 'failed') record.failedRequests++;
  else if (result.status === 'skipped') record.skippedRequests++;
}

function finish(record: CollectionRunResult, stopped: boolean, now: number) {
  record.endTime = new Date(now);
  record.totalDuration = now - (record.startTime?.getTime() ?? now);
  record.status = stopped ? 'stopped' : record.failedRequests > 0 ? 'failed' : 'completed';
}

const skipped = (item: RequestItem): RequestRunResult => ({ requestId: item.id, requestName: item.name, status: 'skipped' });

async function runSequential(items: RequestItem[], options: CollectionRunOptions, iteration: number, progress: ProgressCallback | undefined, d: RunnerDeps) {
  const record = startRecord(options, items.length, d.now());
  record.iteration = iteration;
  const signal = options.abortSignal;
  let stopped = false;
  for (const item of items) {
    if (signal?.aborted) {
      count(record, skipped(item));
      stopped = true;
      continue;
    }
    if (options.stopOnError && record.failedRequests > 0) {
      count(record, skipped(item));
      continue;
    }
    count(record, await runSingleRequest(item.request, item.name, item.id, options.environment, d));
    progress?.(copyRecord(record));
    if ((options.delay ?? 0) > 0) await d.sleep(options.delay!, signal);
  }
  finish(record, stopped, d.now());
  return record;
}

async function runParallel(items: RequestItem[], options: CollectionRunOptions, iteration: number, progress: ProgressCallback | undefined, d: RunnerDeps) {
  const record = startRecord(options, items.length, d.now());
  record.iteration = iteration;
  const signal = options.abortSignal;
  let next = 0;
  // A fixed number of workers take the items in order; results arrive in completion order.
  const worker = async () => {
    while (next < items.length) {
      const item = items[next++];
      if (signal?.aborted) {
        count(record, skipped(item));
        continue;
      }
      count(record, await runSingleRequest(item.request, item.name, item.id, options.environment, d));
      progress?.(copyRecord(record));
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL_LIMIT, items.length) }, worker));
  finish(record, !!signal?.aborted, d.now());
  return record;
}

/** One iteration of the collection. */
export async function runCollection(options: CollectionRunOptions, progress?: ProgressCallback, iteration = 1, d: RunnerDeps = deps()): Promise<CollectionRunResult> {
  const items = selectRunRequests(options.collection.items ?? [], options.selectedRequests);
  if (items.length === 0) {
    return {
      collectionId: options.collection.id,
      collectionName: options.collection.name,
      status: 'completed',
      totalRequests: 0,
      completedRequests: 0,
      failedRequests: 0,
      skippedRequests: 0,
      results: [],
      environment: options.environment ?? null,
      environmentName: options.environment?.name,
      iteration,
    };
  }
  return options.runInParallel
    ? runParallel(items, options, iteration, progress, d)
    : runSequential(items, options, iteration, progress, d);
}

/**
 * Every iteration in turn. After a stop, or a failed iteration with stop-on-error, no further
 * iteration starts.
 */
export async function runCollectionIterations(
  options: CollectionRunOptions,
  progress?: ProgressCallback,
  d: RunnerDeps = deps(),
  onIterationEnd?: (record: CollectionRunResult) => void,
): Promise<CollectionRunResult[]> {
  const iterations = Math.max(1, Math.floor(options.iterations ?? 1));
  const records: CollectionRunResult[] = [];
  for (let k = 1; k <= iterations; k++) {
    const record = await runCollection(options, progress, k, d);
    records.push(record);
    onIterationEnd?.(record);
    if (record.status === 'stopped') break;
    if (options.stopOnError && record.status === 'failed') break;
  }
  return records;
}

// ---------------------------------------------------------------------------------------------
// The dialog's view of several iterations

/** What the dialog shows after a request of iteration k: counters summed over the iterations. */
export function iterationProgress(
  earlier: readonly CollectionRunResult[],
  current: CollectionRunResult,
  perIteration: number,
  iterations: number,
): { record: CollectionRunResult; percent: number } {
  const total = perIteration * iterations;
  const sum = (pick: (r: CollectionRunResult) => number) => earlier.reduce((n, r) => n + pick(r), 0) + pick(current);
  const record: CollectionRunResult = {
    ...current,
    totalRequests: total,
    completedRequests: sum((r) => r.completedRequests),
    failedRequests: sum((r) => r.failedRequests),
    skippedRequests: sum((r) => r.skippedRequests),
    results: [...earlier.flatMap((r) => r.results), ...current.results],
  };
  const k = earlier.length + 1;
  const done = current.completedRequests + current.failedRequests + current.skippedRequests;
  const percent = total > 0 ? (((k - 1) * perIteration + done) / total) * 100 : 100;
  return { record, percent };
}

/** The combined record of several iterations. */
export function combineIterations(records: readonly CollectionRunResult[], perIteration: number, iterations: number, options: CollectionRunOptions): CollectionRunResult {
  const failed = records.reduce((n, r) => n + r.failedRequests, 0);
  const status: RunStatus = records.some((r) => r.status === 'stopped') ? 'stopped' : failed > 0 ? 'failed' : 'completed';
  return {
    collectionId: options.collection.id,
    collectionName: options.collection.name,
    status,
    totalRequests: perIteration * iterations,
    completedRequests: records.reduce((n, r) => n + r.completedRequests, 0),
    failedRequests: failed,
    skippedRequests: records.reduce((n, r) => n + r.skippedRequests, 0),
    results: records.flatMap((r) => r.results),
    startTime: records[0]?.startTime,
    endTime: records[records.length - 1]?.endTime,
    totalDuration: records.reduce((n, r) => n + (r.totalDuration ?? 0), 0),
    environment: options.environment ?? null,
    environmentName: options.environment?.name,
  };
}

export interface RunToast {
  level: 'success' | 'warning' | 'info';
  text: string;
}

/** The toast at the end of a run; `iterations` null for a single run. */
export function runToast(record: CollectionRunResult, iterations: { run: number; asked: number } | null): RunToast {
  const { completedRequests: passed, failedRequests: failed, totalRequests: total } = record;
  if (!iterations) {
    if (record.status === 'stopped') return { level: 'info', text: `Collection run stopped. ${passed} of ${total} requests completed.` };
    if (failed === 0) return { level: 'success', text: `Collection run completed successfully! All ${total} requests passed.` };
    return { level: 'warning', text: `Collection run completed with ${failed} failed requests out of ${total}.` };
  }
  if (record.status === 'stopped')
    return { level: 'info', text: `Collection run stopped. ${passed} of ${total} requests completed across ${iterations.run} iteration(s).` };
  if (failed === 0)
    return { level: 'success', text: `Collection run completed successfully! All ${total} requests passed across ${iterations.asked} iteration(s).` };
  return { level: 'warning', text: `Collection run completed with ${failed} failed requests out of ${total} across ${iterations.asked} iteration(s).` };
}

// ---------------------------------------------------------------------------------------------
// History

/** The collection's request items by id; of two items with one id, the first depth-first wins. */
function requestItemsById(items: readonly CollectionItem[]): Map<string, RequestItem> {
  const byId = new Map<string, RequestItem>();
  for (const item of selectRunRequests(items)) if (!byId.has(item.id)) byId.set(item.id, item);
  return byId;
}

function enabledRowsObject(rows: { key: string; value: string; enabled: boolean }[] | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const r of rows ?? []) if (r && r.enabled !== false && r.key) out[r.key] = r.value ?? '';
  return out;
}

/**
 * History entries of a run's results (skipped results are not written: nothing was sent), each
 * tagged with the collection's name.
 */
export function runHistoryEntries(collection: Collection, results: readonly RequestRunResult[], now: () => number = Date.now): HistoryEntry[] {
  const entries: HistoryEntry[] = [];
  // Looked up once: a run of thousands of results would otherwise walk the tree for each.
  const items = requestItemsById(collection.items);
  for (const result of results) {
    if (result.status === 'skipped') continue;
    const item = items.get(result.requestId);
    if (!item) continue;
    const request = item.request ?? ({} as Request);
    const entry: HistoryEntry = {
      id: `${item.id}-${now()}-${Math.random().toString(36).slice(2, 11)}`,
      timestamp: result.startTime ? result.startTime.getTime() : now(),
      request: {
        method: request.method || 'GET',
        url: request.url || '',
        headers: result.sentHeaders ?? enabledRowsObject(request.headers),
        params: Array.isArray(request.params) ? enabledRowsObject(request.params) : (undefined as unknown as Record<string, string>),
        body: request.body?.json || request.body?.raw || undefined,
      },
      response: result.response ? ({ ...result.response } as unknown as StoredResponse) : null,
      bodySize: 0,
      duration: result.duration ?? 0,
      status: result.response && result.response.status ? result.response.status : null,
      error: result.error,
      tags: [`collection:${collection.name}`],
    };
    if (!Array.isArray(request.params)) delete (entry.request as { params?: unknown }).params;
    if (entry.request.body === undefined) delete entry.request.body;
    if (entry.error === undefined) delete entry.error;
    entries.push(entry);
  }
  return entries;
}

/**
 * Writes the results to the history, with their bodies in the body cache: each result is added as
 * the request panel adds a send, in order, but in two actions for the whole run. One action per
 * result held the page for seconds after a run of thousands.
 */
export function recordRunHistory(dispatch: (a: UnknownAction) => unknown, collection: Collection, results: readonly RequestRunResult[]): void {
  const entries = runHistoryEntries(collection, results);
  if (entries.length === 0) return;
  dispatch(addHistoryEntries(entries));
  const bodies = entries.filter((e) => e.response?.body).map((e) => ({ entryId: e.id, body: e.response!.body }));
  if (bodies.length > 0) dispatch(cacheBodies(bodies));
}
