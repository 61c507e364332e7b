// The one builder of the request that goes on the wire. The send pipeline, the request preview
// and the cURL generator all take their request from here, so what the user sees is what is sent.

import {
  effectiveRequestSettings,
  type Auth,
  type BasicCredentials,
  type FormField,
  type KeyValue,
  type Request,
  type RequestSettings,
} from '../store/records';
import { runAtOnce, stepEnds, type Steps } from './steps';

/** The `options` record of "send_request". */
export interface WireOptions {
  method: string;
  url: string;
  headers: Record<string, string>;
  params: { key: string; value: string }[];
  timeout_ms: number;
  followRedirects: boolean;
  maxRedirects: number;
  autoEncodeUrl: boolean;
  validateSsl: boolean;
  body?: string;
  formData?: FormField[];
  /** A binary body: the local file whose bytes are sent as they are. */
  binaryPath?: string;
}

export interface WireRequest {
  options: WireOptions;
  /** The query rows as the user edited them (decoded), for the history. */
  params: { key: string; value: string }[];
  /** The body text as recorded in the history: the sent text, or the form-data summary. */
  historyBody?: string;
  /** Present when Authorization was made from basic credentials. */
  basicCredentials?: BasicCredentials;
  /** Header names set by the authentication (Authorization, the API key header), in order. */
  authHeaders: string[];
  /** The Content-Type header added for a JSON or URL-encoded body, when one was added. */
  defaultContentType?: string;
}

const BODY_METHODS = ['POST', 'PUT', 'PATCH'];

/** Standard base64 (with padding) of the UTF-8 bytes of the text. */
export function base64Utf8(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/**
 * Whether the API key applies. Importers write type "apikey" with the key and leave the switch
 * unset; such a key is sent too, unless the switch was turned off explicitly.
 */
export function apiKeyActive(auth: Auth | undefined | null): boolean {
  if (!auth?.apiKey) return false;
  return auth.apiKeyEnabled === true || (auth.type === 'apikey' && auth.apiKeyEnabled == null);
}

/**
 * The request with an imported API key switched on explicitly, so that the variable engine
 * checks and resolves it like one set in the editor. Other requests come back unchanged.
 */
export function withActiveApiKey(request: Request): Request {
  const auth = request.auth;
  if (!auth || auth.apiKeyEnabled != null || !apiKeyActive(auth)) return request;
  return { ...request, auth: { ...auth, apiKeyEnabled: true } };
}

function authorizationValue(auth: Auth): { value?: string; credentials?: BasicCredentials } {
  switch (auth.type) {
    case 'basic': {
      if (auth.basicAuthMode === 'encoded') {
        return auth.basicAuthToken ? { value: `Basic ${auth.basicAuthToken}` } : {};
      }
      const username = auth.basicAuth?.username ?? '';
      const password = auth.basicAuth?.password ?? '';
      if (!username || !password) return {};
      return { value: `Basic ${base64Utf8(`${username}:${password}`)}`, credentials: { username, password } };
    }
    case 'bearer':
      return auth.bearerToken ? { value: `Bearer ${auth.bearerToken}` } : {};
    case 'oauth2': {
      const token = auth.oauth2?.accessToken;
      if (!token) return {};
      return { value: `${auth.oauth2?.tokenType || 'Bearer'} ${token}` };
    }
    default:
      return {};
  }
}

// With raw appending the transport puts keys and values into the query as they are. Rows hold
// decoded text (pasting decodes "%26" to "&"), so the characters that would change the query's
// structure are escaped again; everything else stays as typed.
function escapeQueryStructure(text: string): string {
  return text.replace(/[&#+= ]/g, (c) => (c === ' ' ? '%20' : `%${c.charCodeAt(0).toString(16).toUpperCase()}`));
}

function hasHeader(headers: Record<string, string>, lowerName: string): boolean {
  return Object.keys(headers).some((n) => n.toLowerCase() === lowerName);
}

/** The enabled rows that have a key, as copies made by `copy`. */
function* keyedRowSteps<T extends { key: string; enabled: boolean }, U>(rows: T[] | undefined, copy: (row: T) => U): Steps<U[]> {
  const out: U[] = [];
  const list = rows ?? [];
  for (let i = 0; i < list.length; i++) {
    const row = list[i];
    if (row && row.enabled !== false && !!row.key) out.push(copy(row));
    if (stepEnds(i)) yield;
  }
  return out;
}

/** The form-data summary text the history shows for a multipart body. */
export function formDataSummary(rows: FormField[]): string {
  return rows
    .map((r) => (r.type === 'file' ? `${r.key}=[file: ${r.fileName || 'unknown'}]` : `${r.key}=${r.value ?? ''}`))
    .join('&');
}

/**
 * Builds the wire request from a request whose placeholders are already resolved, with the
 * request's own settings laid over the global ones.
 */
export function buildWireRequest(request: Request, globalSettings?: Partial<RequestSettings> | null): WireRequest {
  return runAtOnce(wireRequestSteps(request, globalSettings));
}

/** `buildWireRequest` as steps (see formats/steps.ts). */
export function* wireRequestSteps(request: Request, globalSettings?: Partial<RequestSettings> | null): Steps<WireRequest> {
  const method = request.method;
  const auth = request.auth;

  const headers: Record<string, string> = {};
  const headerRows = request.headers ?? [];
  for (let i = 0; i < headerRows.length; i++) {
    const row = headerRows[i];
    if (row && row.enabled && row.key) headers[row.key] = row.value ?? '';
    if (stepEnds(i)) yield;
  }

  let basicCredentials: BasicCredentials | undefined;
  const authHeaders: string[] = [];
  if (auth) {
    const { value, credentials } = authorizationValue(auth);
    if (value !== undefined) {
      headers.Authorization = value;
      authHeaders.push('Authorization');
    }
    basicCredentials = credentials;
  }

  const params: { key: string; value: string }[] = [];
  const paramRows: KeyValue[] = request.params ?? [];
  for (let i = 0; i < paramRows.length; i++) {
    const p = paramRows[i];
    if (p && p.enabled && !!p.key) params.push({ key: p.key, value: p.value ?? '' });
    if (stepEnds(i)) yield;
  }
  const apiKey = auth?.apiKey;
  if (apiKeyActive(auth) && apiKey && apiKey.key && apiKey.value) {
    if (apiKey.in === 'query') params.push({ key: apiKey.key, value: apiKey.value });
    else {
      headers[apiKey.key] = apiKey.value;
      if (!authHeaders.includes(apiKey.key)) authHeaders.push(apiKey.key);
    }
  }

  const settings = effectiveRequestSettings(request.settings, globalSettings);
  // The rows as sent: a row the escaping leaves as it is is the same record as the history's row
  // (neither list is ever changed), so a million plain rows are not made twice.
  const sentParams: { key: string; value: string }[] = [];
  for (let i = 0; i < params.length; i++) {
    const p = params[i];
    const key = settings.autoEncodeUrl === false ? escapeQueryStructure(p.key) : p.key;
    const value = settings.autoEncodeUrl === false ? escapeQueryStructure(p.value) : p.value;
    sentParams.push(key === p.key && value === p.value ? p : { key, value });
    if (stepEnds(i)) yield;
  }

  const options: WireOptions = {
    method,
    url: request.url,
    headers,
    params: sentParams,
    timeout_ms: settings.timeout_ms,
    followRedirects: settings.followRedirects,
    maxRedirects: settings.maxRedirects,
    autoEncodeUrl: settings.autoEncodeUrl,
    validateSsl: settings.validateSsl,
  };

  let historyBody: string | undefined;
  let defaultContentType: string | undefined;
  const addContentType = (type: string) => {
    if (hasHeader(headers, 'content-type')) return;
    headers['Content-Type'] = type;
    defaultContentType = 'Content-Type';
  };
  if (request.bodyType !== 'none' && BODY_METHODS.includes(method)) {
    const body = request.body;
    switch (request.bodyType) {
      case 'json':
        options.body = body?.json ?? '';
        addContentType('application/json');
        historyBody = options.body;
        break;
      case 'raw':
        options.body = body?.raw ?? '';
        historyBody = options.body;
        break;
      case 'x-www-form-urlencoded': {
        const form = new URLSearchParams();
        const rows = yield* keyedRowSteps(body?.urlencoded, (r) => r);
        for (let i = 0; i < rows.length; i++) {
          form.append(rows[i].key, rows[i].value ?? '');
          if (stepEnds(i)) yield;
        }
        options.body = form.toString();
        addContentType('application/x-www-form-urlencoded');
        historyBody = options.body;
        break;
      }
      case 'form-data': {
        const rows = yield* keyedRowSteps(body?.formData, (r) => ({ ...r }));
        options.formData = rows;
        historyBody = formDataSummary(rows);
        break;
      }
      case 'binary':
        if (body?.binaryPath) options.binaryPath = body.binaryPath;
        break;
      default:
        break;
    }
  }

  return { options, params, historyBody, basicCredentials, authHeaders, defaultContentType };
}

// Header names the transport never lets through (the web view's own request context); a user's
// values for them are not sent.
export const TRANSPORT_DROPPED_HEADERS: readonly string[] = [
  'origin',
  'referer',
  'sec-fetch-dest',
  'sec-fetch-mode',
  'sec-fetch-site',
  'sec-fetch-user',
  'sec-ch-ua',
  'sec-ch-ua-mobile',
  'sec-ch-ua-platform',
];

/** The header pairs as the transport puts them on the wire (before its own User-Agent). */
export function transportHeaders(headers: Record<string, string>): [string, string][] {
  const out: [string, string][] = [];
  for (const [name, raw] of Object.entries(headers)) {
    if (raw === null || raw === undefined || raw === '') continue;
    if (TRANSPORT_DROPPED_HEADERS.includes(name.toLowerCase())) continue;
    let value = String(raw);
    if (value.startsWith(`${name}:`)) value = value.slice(name.length + 1).trim();
    out.push([name, value]);
  }
  return out;
}

/** The URL the transport requests for these options: the parameters appended as it appends them. */
export function wireUrl(options: Pick<WireOptions, 'url' | 'params' | 'autoEncodeUrl'>): string {
  if (!options.params) return options.url;
  const rows = options.params.filter((p) => p.key);
  const pairs = () =>
    options.autoEncodeUrl !== false
      ? new URLSearchParams(rows.map((p) => [p.key, String(p.value ?? '')])).toString()
      : rows.map((p) => `${p.key}=${p.value ?? ''}`).join('&');
  let url: URL;
  try {
    url = new URL(options.url);
  } catch {
    // Not sendable as it stands (an unresolved placeholder, no scheme): shown with its parameters.
    if (rows.length === 0) return options.url;
    return `${options.url}${options.url.includes('?') ? '&' : '?'}${pairs()}`;
  }
  if (rows.length > 0) {
    if (options.autoEncodeUrl !== false) {
      // Set once (WebKit writes the whole query again at each append to a URL's own searchParams).
      const query = new URLSearchParams(url.search);
      for (const p of rows) query.append(p.key, String(p.value ?? ''));
      url.search = query.toString();
    } else {
      url.search = url.search ? `${url.search.slice(1)}&${pairs()}` : pairs();
    }
  }
  return url.href;
}
