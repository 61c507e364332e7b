// The HTTP transport: carries out one request for the page and answers a `SendResult`. Inside the
// desktop shell it drives the shell's native HTTP client (outside the web view's network rules);
// in a plain browser it uses the browser's fetch. It never throws: a failure comes back as a JSON
// error body {error, hint} with status 0 (400 for a URL that still holds placeholders).

import { TRANSPORT_DROPPED_HEADERS } from '../formats/wireRequest';
import type { FormField } from '../store/records';
import { noteUtf8ByteLength, utf8ByteLength } from './security';
import { invoke, isShellAvailable } from './shell';
import type { HostFetchInit } from './hostFetch';
import { createPace } from './slicedWork';
import { stepEnds, type Steps } from '../formats/steps';

export interface SendRequestOptions {
  method?: string;
  url: string;
  headers: Record<string, string | null | undefined>;
  params?: { key: string; value: string | null }[] | Record<string, string | null>;
  timeout_ms?: number;
  followRedirects?: boolean;
  maxRedirects?: number;
  autoEncodeUrl?: boolean;
  validateSsl?: boolean;
  body?: string;
  formData?: FormField[];
  /** A binary body: the local file whose bytes are sent as they are. */
  binaryPath?: string;
}

export interface ResponseMetadata {
  status: number;
  time_ms: number;
  /** Lower-case names; "set-cookie" holds a list when the response set several cookies. */
  headers: Record<string, string | string[]>;
  size_bytes: number;
}

export interface SendResult {
  body: string;
  metadata: ResponseMetadata;
}

export interface TransportErrorBody {
  error: string;
  hint?: string;
}

export const USER_AGENT = 'Korvanex/1.0';

export const PLACEHOLDER_ERROR =
  'URL contains unsubstituted environment variable placeholders. Please select an environment with the required variables defined.';
export const TIMEOUT_HINT = 'The server took too long to respond. Try increasing the timeout in request settings.';
export const UNEXPECTED_ERROR = 'An unexpected error occurred while making the request';

export const HINTS = {
  network: 'Network error: Check your internet connection or if the server is reachable.',
  ssl: 'SSL/TLS error: The server may have an invalid or expired certificate.',
  timeout: 'Request timed out: The server took too long to respond.',
  dns: 'DNS error: Could not resolve the hostname. Check the URL.',
  cors:
    "This may be a CORS error. Run the application in the desktop app's development mode to get around cross-origin restrictions.",
} as const;

const BLOCKED_HEADERS = new Set(TRANSPORT_DROPPED_HEADERS);

const BODY_METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

// The shell's name, as it appears in its own response headers and its asset scheme.
const SHELL_NAME = 'korvanex';

const JSON_HEADERS = { 'content-type': 'application/json' };

type HostFetch = (input: string, init: HostFetchInit) => Promise<Response>;

let hostFetchLoad: Promise<HostFetch> | null = null;

function loadHostFetch(): Promise<HostFetch> {
  if (!hostFetchLoad) {
    hostFetchLoad = import('./hostFetch').then((m) => m.hostFetch);
    // A failed load is tried again at the next send.
    hostFetchLoad.catch(() => {
      hostFetchLoad = null;
    });
  }
  return hostFetchLoad;
}

function hasPlaceholders(url: string): boolean {
  return !!url && url.includes('{{') && url.includes('}}');
}

function errorResult(start: number, error: string, hint: string | undefined, sizeBytes: number): SendResult {
  const body: TransportErrorBody = hint === undefined ? { error } : { error, hint };
  return {
    body: JSON.stringify(body),
    metadata: { status: 0, time_ms: Date.now() - start, headers: { ...JSON_HEADERS }, size_bytes: sizeBytes },
  };
}

function placeholderResult(start: number): SendResult {
  return {
    body: JSON.stringify({ error: PLACEHOLDER_ERROR }),
    metadata: { status: 400, time_ms: Date.now() - start, headers: { ...JSON_HEADERS }, size_bytes: 0 },
  };
}

function paramRows(params: NonNullable<SendRequestOptions['params']>): { key: string; value: unknown }[] {
  if (Array.isArray(params)) return params;
  return Object.entries(params).map(([key, value]) => ({ key, value }));
}

/**
 * The URL with the parameters appended, form-encoded unless `autoEncodeUrl` is false.
 *
 * The query is written a part (a step's rows) at a time, and the URL written around it once: a
 * million rows make megabytes of query, which the URL parser would take in one go, and WebKit
 * writes the whole query again at each append to a URL's own searchParams. The parts are exact:
 * the form-encoded text of a list of rows is the texts of its parts joined by "&", and holds no
 * character the URL parser escapes in a query; without form-encoding, the URL parser escapes each
 * character of a query on its own, so each part is escaped by the parser as it is.
 */
function* withParamSteps(url: string, params: NonNullable<SendRequestOptions['params']>, autoEncodeUrl?: boolean): Steps<string> {
  const parsed = new URL(url);
  const own = parsed.search;
  const encode = autoEncodeUrl !== false;
  const parts: string[] = [];
  let form: URLSearchParams | null = null;
  let plain: string[] = [];
  let keyed = false;
  const endPart = () => {
    if (form) parts.push(form.toString());
    form = null;
    if (plain.length > 0) {
      // Only the URL parser's own escaping of characters that may not stand in a query applies.
      parsed.search = `?${plain.join('&')}`;
      parts.push(parsed.search.slice(1));
      plain = [];
    }
  };
  const rows = paramRows(params);
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i];
    if (row?.key != null && row.key !== '') {
      keyed = true;
      const key = String(row.key);
      const value = row.value == null ? '' : String(row.value);
      if (encode) (form ??= new URLSearchParams()).append(key, value);
      else plain.push(`${key}=${value}`);
    }
    if (stepEnds(i)) {
      endPart();
      yield;
    }
  }
  endPart();
  if (!keyed) return parsed.toString();
  // The URL is written in a slice of its own.
  yield;

  // The URL's own query goes first: form-encoded again, or as the parser wrote it.
  const ownText = encode ? new URLSearchParams(own).toString() : own.slice(1);
  if (ownText) parts.unshift(ownText);
  parsed.search = '';
  const href = parsed.toString();
  // A "#" in the written URL can only begin its fragment (which may be empty).
  const hashAt = href.indexOf('#');
  const [base, fragment] = hashAt < 0 ? [href, ''] : [href.slice(0, hashAt), href.slice(hashAt)];
  return `${base}?${parts.join('&')}${fragment}`;
}

function hasHeader(pairs: [string, string][], name: string): boolean {
  return pairs.some(([n]) => n.toLowerCase() === name);
}

/** The caller's headers as they go to the client: filtered, pasted "Name: value" lines reduced to the value. */
function hostHeaders(headers: SendRequestOptions['headers']): [string, string][] {
  const out: [string, string][] = [];
  for (const [name, raw] of Object.entries(headers ?? {})) {
    if (raw == null || raw === '') continue;
    if (BLOCKED_HEADERS.has(name.toLowerCase())) continue;
    let value = String(raw);
    if (value.startsWith(`${name}:`)) value = value.slice(name.length + 1).trim();
    out.push([name, value]);
  }
  return out;
}

/** The message of a failure: its own text, or the most telling member of an object. */
function failureMessage(err: unknown, browser: boolean): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  if (err !== null && typeof err === 'object') {
    const o = err as Record<string, unknown>;
    if (o.message) return String(o.message);
    if (o.error) return String(o.error);
    if (!browser && o.description) return String(o.description);
    return String(err);
  }
  return UNEXPECTED_ERROR;
}

/** The hint for a failure message; undefined when none applies. */
export function hintFor(message: string): string | undefined {
  if (message.includes('Failed to fetch') || message.includes('NetworkError')) return HINTS.network;
  if (message.includes('SSL') || message.includes('certificate')) return HINTS.ssl;
  if (message.includes('timeout') || message.includes('Timeout') || message.includes('AbortError')) return HINTS.timeout;
  if (message.includes('DNS') || message.includes('resolve')) return HINTS.dns;
  return undefined;
}

function browserHintFor(message: string): string | undefined {
  if (message.includes('Failed to fetch') || message.includes('NetworkError')) return HINTS.cors;
  if (message.includes('SSL') || message.includes('certificate')) return HINTS.ssl;
  if (message.includes('timeout') || message.includes('Timeout')) return HINTS.timeout;
  if (message.includes('DNS') || message.includes('resolve')) return HINTS.dns;
  return undefined;
}

/**
 * The whole body as text, decoded chunk by chunk with one streaming UTF-8 decoder, and its size in
 * UTF-8 bytes. A chunk of the shell's client is a view from the start of a buffer that nothing else
 * holds (the buffer has at least the marker byte more); once decoded, that buffer goes back to the
 * shell, which fills it again with a later chunk.
 */
async function readText(response: Response, fromShell: boolean): Promise<{ text: string; size: number }> {
  if (!response.body) return { text: '', size: 0 };
  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8');
  const shell = fromShell ? window.__shell : undefined;
  let text = '';
  let received = 0;
  let leadingMark = false;
  let replaced = false;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (received < 3) leadingMark = startsWithByteOrderMark(value, received, leadingMark);
    received += value.byteLength;
    const piece = decoder.decode(value, { stream: true });
    // Searched piece by piece: the whole text is not one flat string yet.
    replaced ||= piece.includes('\uFFFD');
    text += piece;
    if (shell?.recycle && value.byteOffset === 0 && value.buffer.byteLength > value.byteLength) {
      shell.recycle(value.buffer as ArrayBuffer);
    }
  }
  const tail = decoder.decode();
  replaced ||= tail.includes('\uFFFD');
  text += tail;
  // Well-formed UTF-8 decodes to a text of exactly as many UTF-8 bytes, which spares a walk over a
  // large body. A replacement character may stand for bytes that were not UTF-8, and the decoder
  // drops a leading byte order mark: then the text is measured.
  const size = leadingMark || replaced ? utf8ByteLength(text) : received;
  noteUtf8ByteLength(text, size);
  return { text, size };
}

const BYTE_ORDER_MARK = [0xef, 0xbb, 0xbf];

/** Whether the body's first three bytes, of which `chunk` starts at `offset`, are so far a byte order mark. */
function startsWithByteOrderMark(chunk: Uint8Array, offset: number, before: boolean): boolean {
  if (offset > 0 && !before) return false;
  for (let i = offset; i < 3; i++) {
    if (i - offset >= chunk.length) return true;
    if (chunk[i - offset] !== BYTE_ORDER_MARK[i]) return false;
  }
  return true;
}

function collectHeaders(response: Response, dropShellHeaders: boolean): Record<string, string | string[]> {
  const headers: Record<string, string | string[]> = {};
  const cookies: string[] = [];
  response.headers.forEach((value, rawName) => {
    const name = rawName.toLowerCase();
    if (dropShellHeaders) {
      if (name.startsWith('content-security-policy') || name.startsWith(`x-${SHELL_NAME}-`)) return;
      if (value.includes(`${SHELL_NAME}://`)) return;
    }
    // Every cookie the response sets is kept; other repeated names arrive combined.
    if (name === 'set-cookie') cookies.push(value);
    else headers[name] = value;
  });
  if (cookies.length === 1) headers['set-cookie'] = cookies[0];
  else if (cookies.length > 1) headers['set-cookie'] = cookies;
  return headers;
}

async function answer(response: Response, start: number, fromShell: boolean): Promise<SendResult> {
  const headers = collectHeaders(response, fromShell);
  const { text: body, size } = await readText(response, fromShell);
  return {
    body,
    metadata: { status: response.status, time_ms: Date.now() - start, headers, size_bytes: size },
  };
}

/** Sends through the desktop shell's HTTP client. */
export async function sendHostRequest(options: SendRequestOptions): Promise<SendResult> {
  const start = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timedOut = false;
  try {
    const url = options.url ?? '';
    if (hasPlaceholders(url)) return placeholderResult(start);
    const hostFetch = await loadHostFetch();

    const target = options.params != null ? await createPace().run(withParamSteps(url, options.params, options.autoEncodeUrl)) : url;

    const headers = hostHeaders(options.headers);
    // The client sends no Origin at all for this entry.
    headers.push(['Origin', '']);
    if (!hasHeader(headers, 'user-agent')) headers.push(['User-Agent', USER_AGENT]);

    const method = options.method || 'GET';
    const init: HostFetchInit = { method, headers };
    if (options.followRedirects === false) init.maxRedirections = 0;
    else if (options.maxRedirects != null) init.maxRedirections = options.maxRedirects;
    if (options.validateSsl === false) init.danger = { acceptInvalidCerts: true, acceptInvalidHostnames: true };

    if (BODY_METHODS.has(method)) {
      if (options.formData && options.formData.length > 0) {
        const form = await buildFormData(options.formData);
        init.body = form.body;
        // The multipart type with its boundary is generated for the body.
        init.headers = [...headers.filter(([name]) => name.toLowerCase() !== 'content-type'), ['Content-Type', form.contentType]];
      } else if (options.binaryPath) {
        init.body = await readFileBytes(options.binaryPath);
      } else if (options.body) {
        init.body = options.body;
      }
    }

    if (options.timeout_ms != null && options.timeout_ms > 0) {
      const controller = new AbortController();
      init.signal = controller.signal;
      timer = setTimeout(() => {
        timedOut = true;
        controller.abort();
      }, options.timeout_ms);
    }

    const response = await hostFetch(target, init);

    // The time-out covers the status and headers only.
    clearTimeout(timer);
    return await answer(response, start, true);
  } catch (err) {
    if (timedOut) {
      return {
        body: JSON.stringify({ error: `Request timed out after ${options.timeout_ms}ms`, hint: TIMEOUT_HINT }),
        metadata: { status: 0, time_ms: Date.now() - start, headers: { ...JSON_HEADERS }, size_bytes: 0 },
      };
    }
    const message = failureMessage(err, false);
    return errorResult(start, message, hintFor(message), utf8ByteLength(message));
  } finally {
    clearTimeout(timer);
  }
}

/** Sends with the browser's fetch, when the page runs outside the desktop shell. */
export async function sendBrowserRequest(options: SendRequestOptions): Promise<SendResult> {
  const start = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const url = options.url ?? '';
    if (hasPlaceholders(url)) return placeholderResult(start);
    const target = new URL(url);
    const finalUrl = options.params != null ? await createPace().run(withParamSteps(target.toString(), options.params, options.autoEncodeUrl)) : target.toString();

    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(options.headers ?? {})) {
      if (value != null) headers[name] = String(value);
    }
    if (!Object.keys(headers).some((n) => n.toLowerCase() === 'user-agent')) headers['User-Agent'] = USER_AGENT;

    const method = options.method || 'GET';
    const init: RequestInit = {
      method,
      headers,
      mode: 'cors',
      redirect: options.followRedirects === false ? 'manual' : 'follow',
    };
    // A file is read through the host, so a binary body fails here rather than going out empty.
    if (BODY_METHODS.has(method) && options.binaryPath) init.body = await readFileBytes(options.binaryPath);
    else if (BODY_METHODS.has(method) && options.body) init.body = options.body;

    if (options.timeout_ms != null && options.timeout_ms > 0) {
      const controller = new AbortController();
      init.signal = controller.signal;
      timer = setTimeout(() => controller.abort(), options.timeout_ms);
    }
    const response = await fetch(finalUrl, init);
    clearTimeout(timer);
    return await answer(response, start, false);
  } catch (err) {
    const message = failureMessage(err, true);
    return errorResult(start, message, browserHintFor(message), utf8ByteLength(message));
  } finally {
    clearTimeout(timer);
  }
}

/** A document fetched for an import: a redirect to follow (or refuse), or a response with its bytes. */
export type FetchedDocument =
  | { kind: 'redirect'; status: number; location: string }
  | { kind: 'response'; status: number; statusText: string; contentType: string; body: Blob };

export interface DocumentFetchOptions {
  headers?: Record<string, string>;
  /** Aborts the transfer at any point, the body included ("Request cancelled"). */
  signal?: AbortSignal;
  /** Bodies larger than this fail with `DocumentTooLarge` as soon as that is known. */
  maxBytes: number;
}

export class DocumentTooLarge extends Error {}

/** The body's bytes, failing once they pass `maxBytes`; the transfer is stopped then. */
async function readBytes(response: Response, maxBytes: number): Promise<Blob> {
  const declared = Number(response.headers.get('content-length') ?? NaN);
  if (declared > maxBytes) {
    await response.body?.cancel().catch(() => undefined);
    throw new DocumentTooLarge();
  }
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  if (!response.body) return new Blob(chunks);
  const reader = response.body.getReader();
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > maxBytes) {
      await reader.cancel().catch(() => undefined);
      throw new DocumentTooLarge();
    }
    chunks.push(value as Uint8Array<ArrayBuffer>);
  }
  return new Blob(chunks);
}

/**
 * One GET of a document to import, through the shell's HTTP client (outside the page's
 * cross-origin rules) when there is one. Redirects are not followed but answered, so that the
 * caller can check each target; the body comes back as bytes, never decoded on the page's thread.
 */
export async function fetchDocument(url: string, options: DocumentFetchOptions): Promise<FetchedDocument> {
  const headers = { ...(options.headers ?? {}) };
  let response: Response;
  if (isShellAvailable()) {
    const hostFetch = await loadHostFetch();
    const pairs = hostHeaders(headers);
    pairs.push(['Origin', '']);
    if (!hasHeader(pairs, 'user-agent')) pairs.push(['User-Agent', USER_AGENT]);
    response = await hostFetch(url, { method: 'GET', headers: pairs, maxRedirections: 0, signal: options.signal });
  } else {
    response = await fetch(url, { method: 'GET', headers, redirect: 'follow', signal: options.signal });
  }
  const location = response.headers.get('location');
  if (response.status >= 300 && response.status < 400 && location !== null) {
    await response.body?.cancel().catch(() => undefined);
    return { kind: 'redirect', status: response.status, location };
  }
  const body = await readBytes(response, options.maxBytes);
  return { kind: 'response', status: response.status, statusText: response.statusText, contentType: response.headers.get('content-type') ?? '', body };
}

function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The bytes of a local file, read through the host. */
async function readFileBytes(path: string, shownName: string = path): Promise<Uint8Array<ArrayBuffer>> {
  try {
    return base64ToBytes(await invoke<string>('read_binary_file', { path }));
  } catch (err) {
    console.error(`Failed to read file ${path}:`, err);
    throw new Error(`Failed to read file: ${shownName}`);
  }
}

// A field name or file name inside a part header: quotes and line breaks escaped as browsers do.
function partHeaderText(text: string): string {
  return text.replace(/"/g, '%22').replace(/\r/g, '%0D').replace(/\n/g, '%0A');
}

function newBoundary(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return `----KorvanexFormBoundary${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

/**
 * The multipart body of the enabled rows and its Content-Type; file rows are read through the
 * host. Encoded here: the web view cannot turn a form holding file data into bytes.
 */
export async function buildFormData(fields: FormField[]): Promise<{ body: Uint8Array<ArrayBuffer>; contentType: string }> {
  const boundary = newBoundary();
  const encoder = new TextEncoder();
  const pieces: Uint8Array[] = [];
  for (const field of fields) {
    if (!field.enabled || !field.key) continue;
    const name = partHeaderText(field.key);
    if (field.type === 'text') {
      pieces.push(encoder.encode(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${field.value ?? ''}\r\n`));
    } else if (field.type === 'file' && field.value) {
      const bytes = await readFileBytes(field.value, field.fileName || field.value);
      const fileName = partHeaderText(field.fileName || 'file');
      pieces.push(
        encoder.encode(
          `--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${fileName}"\r\nContent-Type: application/octet-stream\r\n\r\n`,
        ),
        bytes,
        encoder.encode('\r\n'),
      );
    }
  }
  pieces.push(encoder.encode(`--${boundary}--\r\n`));
  const body = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    body.set(p, at);
    at += p.length;
  }
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}
