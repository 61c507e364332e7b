// Collection and environment imports for the import dialog: reading the input, running the
// converters (in a worker when the page has one), and fetching a URL through the shell's HTTP
// client, which is outside the page's cross-origin rules. Nothing here throws to its callers.

import { detectAndConvert, type CollectionFormat, type CollectionImportOutcome, type DetectOptions } from '../formats/collectionImport';
import type { Collection } from '../store/records';
import { apiClient } from './apiClient';
import type { SendResult, TransportErrorBody } from './transport';

export type ImportOutcome = { success: true; outcome: CollectionImportOutcome } | { success: false; error: string };

let workerUsable = typeof Worker !== 'undefined';

function runInWorker(input: unknown, chosen: CollectionFormat, options: DetectOptions): Promise<CollectionImportOutcome> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./importWorker.ts', import.meta.url), { type: 'module' });
    worker.onmessage = (event: MessageEvent<{ ok: boolean; outcome?: CollectionImportOutcome; collectionJson?: string | null; error?: string }>) => {
      worker.terminate();
      const { ok, outcome, collectionJson, error } = event.data;
      if (!ok || !outcome) {
        reject(new Error(error ?? 'Import failed'));
        return;
      }
      resolve(collectionJson ? { ...outcome, collection: JSON.parse(collectionJson) as Collection } : outcome);
    };
    worker.onerror = (event) => {
      worker.terminate();
      event.preventDefault();
      reject(new WorkerUnavailable(event.message));
    };
    worker.postMessage({ input, chosen, options });
  });
}

class WorkerUnavailable extends Error {}

/** The text of a file or blob, read as UTF-8. */
export function blobText(blob: Blob): Promise<string> {
  if (typeof blob.text === 'function') return blob.text();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read file'));
    reader.readAsText(blob, 'utf-8');
  });
}

/**
 * Detects and converts a collection from a file (or any blob), a text or an already parsed value.
 * A file is handed to the worker unread, so a large one never passes through the main thread.
 */
export async function importCollectionInput(input: unknown, chosen: CollectionFormat, options: DetectOptions = {}): Promise<ImportOutcome> {
  try {
    if (workerUsable) {
      try {
        return { success: true, outcome: await runInWorker(input, chosen, options) };
      } catch (err) {
        if (!(err instanceof WorkerUnavailable)) throw err;
        // The worker could not start here: convert on the page, in slices.
        workerUsable = false;
      }
    }
    const value = input instanceof Blob ? await blobText(input) : input;
    return { success: true, outcome: await detectAndConvert(value, chosen, options) };
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : 'Unknown error' };
  }
}

/**
 * Freezes a tree deeply in slices of about `sliceMs`, giving the page a turn in between. The
 * store freezes what it takes in and skips what is frozen already, so a large imported
 * collection frozen here beforehand costs the store nothing when it is added.
 */
export async function freezeDeepInSlices(value: unknown, sliceMs = 30): Promise<void> {
  const stack: unknown[] = [value];
  let start = performance.now();
  let n = 0;
  while (stack.length > 0) {
    const node = stack.pop();
    if (node === null || typeof node !== 'object' || Object.isFrozen(node)) continue;
    for (const child of Object.values(node)) if (child !== null && typeof child === 'object') stack.push(child);
    Object.freeze(node);
    if (++n % 256 === 0 && performance.now() - start >= sliceMs) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      start = performance.now();
    }
  }
}

const REASONS: Record<number, string> = {
  400: 'Bad Request', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 405: 'Method Not Allowed',
  406: 'Not Acceptable', 408: 'Request Timeout', 410: 'Gone', 429: 'Too Many Requests', 500: 'Internal Server Error',
  501: 'Not Implemented', 502: 'Bad Gateway', 503: 'Service Unavailable', 504: 'Gateway Timeout',
};

/** `json`: the server declared the body JSON (its content type names application/json). */
export type FetchedImport = { success: true; body: string; json: boolean } | { success: false; error: string };

/**
 * GETs the URL through the shell's HTTP client (redirects followed) and answers the body text; a
 * failed status gives "Failed to fetch: <code> <text>". The text is parsed (JSON first) by the
 * import itself, off the main thread, so a large document does not hold the window.
 */
export async function fetchImportUrl(url: string): Promise<FetchedImport> {
  let result: SendResult;
  try {
    result = await apiClient.invoke<SendResult>('send_request', {
      options: { method: 'GET', url: url.trim(), headers: { Accept: 'application/json, application/yaml, text/plain, */*' }, followRedirects: true },
    });
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : 'Unknown error' };
  }
  const status = result?.metadata?.status ?? 0;
  if (status === 0) {
    let text = 'Failed to fetch';
    try {
      text = (JSON.parse(result.body) as TransportErrorBody).error || text;
    } catch {
      // keep the plain text
    }
    return { success: false, error: text };
  }
  if (status < 200 || status > 299) return { success: false, error: `Failed to fetch: ${status} ${REASONS[status] ?? ''}`.trimEnd() };
  const type = Object.entries(result.metadata?.headers ?? {}).find(([name]) => name.toLowerCase() === 'content-type')?.[1];
  const json = String(Array.isArray(type) ? type.join(',') : type ?? '').toLowerCase().includes('application/json');
  return { success: true, body: result.body, json };
}
