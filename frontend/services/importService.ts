// Collection and environment imports for the import dialog: reading the input, running the
// converters (in a worker when the page has one), and fetching a URL through the shell's HTTP
// client, which is outside the page's cross-origin rules. Nothing here throws to its callers.

import { detectAndConvert, type CollectionFormat, type CollectionImportOutcome, type DetectOptions } from '../formats/collectionImport';
import { CollectionAssembler, type CollectionOutline } from './collectionParts';
import { DocumentTooLarge, fetchDocument } from './transport';

export { IMPORT_SLICE_MS, freezeDeepInSlices } from './collectionParts';

export type ImportOutcome = { success: true; outcome: CollectionImportOutcome } | { success: false; error: string; cancelled?: boolean };

/** What the import worker sends: parts of the converted collection, then the outcome. */
type WorkerMessage = { part: string } | { ok: boolean; outcome?: CollectionImportOutcome; outline?: CollectionOutline | null; error?: string };

let workerUsable = typeof Worker !== 'undefined';

function runInWorker(input: unknown, chosen: CollectionFormat, options: DetectOptions, signal?: AbortSignal): Promise<CollectionImportOutcome> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./importWorker.ts', import.meta.url), { type: 'module' });
    const onAbort = () => {
      worker.terminate();
      reject(new ImportCancelled());
    };
    const done = () => {
      worker.terminate();
      signal?.removeEventListener('abort', onAbort);
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    const assembler = new CollectionAssembler();
    worker.onmessage = (event: MessageEvent<WorkerMessage>) => {
      const data = event.data;
      try {
        if ('part' in data) {
          assembler.add(data.part);
          return;
        }
        done();
        if (!data.ok || !data.outcome) {
          reject(new Error(data.error ?? 'Import failed'));
          return;
        }
        resolve(data.outline ? { ...data.outcome, collection: assembler.finish(data.outline) } : data.outcome);
      } catch (err) {
        done();
        reject(err instanceof Error ? err : new Error(String(err)));
      }
    };
    worker.onerror = (event) => {
      done();
      event.preventDefault();
      reject(new WorkerUnavailable(event.message));
    };
    worker.postMessage({ input, chosen, options });
  });
}

class ImportCancelled extends Error {}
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
 * `signal` stops the worker ("cancelled").
 */
export async function importCollectionInput(
  input: unknown,
  chosen: CollectionFormat,
  signal?: AbortSignal,
  options: DetectOptions = {},
): Promise<ImportOutcome> {
  try {
    if (signal?.aborted) throw new ImportCancelled();
    if (workerUsable) {
      try {
        return { success: true, outcome: await runInWorker(input, chosen, options, signal) };
      } catch (err) {
        if (!(err instanceof WorkerUnavailable)) throw err;
        // The worker could not start here: convert on the page, in slices.
        workerUsable = false;
      }
    }
    const value = input instanceof Blob ? await blobText(input) : input;
    return { success: true, outcome: await detectAndConvert(value, chosen, options) };
  } catch (err) {
    if (err instanceof ImportCancelled) return { success: false, error: URL_IMPORT_ERRORS.cancelled, cancelled: true };
    return { success: false, error: err instanceof Error ? err.message : 'Unknown error' };
  }
}

const REASONS: Record<number, string> = {
  400: 'Bad Request', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 405: 'Method Not Allowed',
  406: 'Not Acceptable', 408: 'Request Timeout', 410: 'Gone', 429: 'Too Many Requests', 500: 'Internal Server Error',
  501: 'Not Implemented', 502: 'Bad Gateway', 503: 'Service Unavailable', 504: 'Gateway Timeout',
};

/** `json`: the server declared the body JSON (its content type names application/json). */
export type FetchedImport = { success: true; body: Blob; json: boolean } | { success: false; error: string; cancelled?: boolean };

/** Bounds of an import by URL: the document's size, the time for the whole transfer, redirects followed. */
export const URL_IMPORT_LIMITS = {
  maxBytes: 128 * 1024 * 1024,
  timeoutMs: 60_000,
  maxRedirects: 10,
};

export const URL_IMPORT_ERRORS = {
  scheme: 'Only http and https URLs can be imported',
  tooLarge: `The document is larger than ${URL_IMPORT_LIMITS.maxBytes / (1024 * 1024)} MB`,
  timeout: `The server did not send the document within ${URL_IMPORT_LIMITS.timeoutMs / 1000} seconds`,
  redirects: `More than ${URL_IMPORT_LIMITS.maxRedirects} redirects`,
  cancelled: 'Import cancelled',
} as const;

/** Says why a URL may not be fetched (the send path's URL rules), or null when it may. */
export type UrlCheck = (url: string) => string | null;

function isHttp(url: URL): boolean {
  return url.protocol === 'http:' || url.protocol === 'https:';
}

/**
 * GETs the URL through the shell's HTTP client and answers the body as bytes, which the import
 * parses off the main thread. The URL the user typed is fetched as given (http or https only);
 * a redirect to another origin must pass `checkUrl` (the rules of the send path), since its target
 * is the server's choice and not the user's. The whole transfer ends within the time limit, the
 * body may not pass the size limit, and `signal` cancels it at any point. A failed status gives
 * "Failed to fetch: <code> <text>".
 */
export async function fetchImportUrl(
  url: string,
  options: { checkUrl?: UrlCheck; signal?: AbortSignal; limits?: Partial<typeof URL_IMPORT_LIMITS> } = {},
): Promise<FetchedImport> {
  const limits = { ...URL_IMPORT_LIMITS, ...options.limits };
  let current: URL;
  try {
    current = new URL(url.trim());
  } catch {
    return { success: false, error: 'Invalid URL format' };
  }
  if (!isHttp(current)) return { success: false, error: URL_IMPORT_ERRORS.scheme };

  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, limits.timeoutMs);
  const onCancel = () => controller.abort();
  if (options.signal?.aborted) controller.abort();
  options.signal?.addEventListener('abort', onCancel, { once: true });
  const origin = current.origin;
  try {
    for (let hop = 0; ; hop++) {
      const fetched = await fetchDocument(current.href, {
        headers: { Accept: 'application/json, application/yaml, text/plain, */*' },
        signal: controller.signal,
        maxBytes: limits.maxBytes,
      });
      if (fetched.kind === 'response') {
        const { status, statusText, body, contentType } = fetched;
        if (status < 200 || status > 299) return { success: false, error: `Failed to fetch: ${status} ${statusText || REASONS[status] || ''}`.trimEnd() };
        return { success: true, body, json: contentType.toLowerCase().includes('application/json') };
      }
      if (hop >= limits.maxRedirects) return { success: false, error: URL_IMPORT_ERRORS.redirects };
      let next: URL;
      try {
        next = new URL(fetched.location, current);
      } catch {
        return { success: false, error: `Redirect to an invalid URL: ${fetched.location}` };
      }
      if (!isHttp(next)) return { success: false, error: `Redirect to ${next.href} refused: ${URL_IMPORT_ERRORS.scheme}` };
      const refused = next.origin === origin ? null : options.checkUrl?.(next.href) ?? null;
      if (refused) return { success: false, error: `Redirect to ${next.href} refused: ${refused}` };
      current = next;
    }
  } catch (err) {
    if (options.signal?.aborted) return { success: false, error: URL_IMPORT_ERRORS.cancelled, cancelled: true };
    if (timedOut) return { success: false, error: URL_IMPORT_ERRORS.timeout };
    if (err instanceof DocumentTooLarge) return { success: false, error: URL_IMPORT_ERRORS.tooLarge };
    return { success: false, error: err instanceof Error ? err.message : 'Unknown error' };
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', onCancel);
  }
}
