// What the request preview shows, derived from the same wire builder that the send pipeline
// uses: the resolved request, the headers, query parameters and body that go out, the URL they
// go to, and the cURL form; secret-looking values masked for display.

import type { Auth, Environment, Request, RequestSettings } from '../../store/records';
import { findUnresolvedVariables, resolveRequest, type UnresolvedVariable } from '../../services/variables';
import { apiKeyActive, buildWireRequest, transportHeaders, withActiveApiKey, wireUrl, type WireRequest } from '../../services/wireRequest';
import { generateCurlCommand, type CurlShell } from '../../formats/curlGenerator';

export const NO_CURL_URL = '# Enter a URL to generate cURL command';
export const CURL_FAILED = '# Cannot generate cURL command: URL is required';

const SECRET_NAME_WORDS = ['authorization', 'api-key', 'x-api-key', 'apikey', 'token', 'password', 'secret'];

/** A shown secret: its first 8 characters and "***" when longer than 10, else "***" alone. */
export function maskSecret(value: string): string {
  return value.length > 10 ? `${value.slice(0, 8)}***` : '***';
}

/** A header or parameter value as the preview shows it: masked when its name looks secret. */
export function previewValue(name: string, value: string): string {
  const lower = name.toLowerCase();
  return SECRET_NAME_WORDS.some((w) => lower.includes(w)) ? maskSecret(value) : value;
}

export const EMPTY_PREVIEW_AUTH: Auth = {
  type: 'none',
  bearerToken: '',
  basicAuth: { username: '', password: '' },
  basicAuthMode: 'credentials',
  basicAuthToken: '',
  oauth2: { accessToken: '', tokenType: 'Bearer' },
  apiKeyEnabled: false,
  apiKey: { key: '', value: '', in: 'header' },
};

export interface PreviewPair {
  name: string;
  value: string;
}

export interface RequestPreviewData {
  resolved: Request;
  auth: Auth;
  /** Whether the API key goes out (an imported key counts until switched off). */
  apiKeyOn: boolean;
  unresolved: UnresolvedVariable[];
  fullUrl: string;
  /** The headers the request carries, values masked; the client adds Host, User-Agent and the like. */
  headers: PreviewPair[];
  /** The query parameters that go out, values masked. */
  params: PreviewPair[];
  /** The body as sent (form data: one line per field), or null when none goes out. */
  body: string | null;
  curl: string;
  wire: WireRequest;
}

const encode = encodeURIComponent;

function appendQuery(url: string, rows: { key: string; value: string }[]): string {
  if (rows.length === 0) return url;
  const query = rows.map((r) => `${encode(r.key)}=${encode(r.value)}`).join('&');
  return `${url}${url.includes('?') ? '&' : '?'}${query}`;
}

/** Index of the API key pair in the query list, or -1 when the key is not sent in the query. */
function apiKeyQueryIndex(resolved: Request, wire: WireRequest): number {
  const key = resolved.auth?.apiKey;
  if (!apiKeyActive(resolved.auth) || !key || !key.key || !key.value || key.in !== 'query') return -1;
  return wire.params.length - 1;
}

function fullUrlOf(resolved: Request, wire: WireRequest): string {
  if (!resolved.url) return '';
  // The API key stays out of the shown URL: it is listed, masked, with the parameters.
  const keyAt = apiKeyQueryIndex(resolved, wire);
  const keep = <T>(rows: T[]) => rows.filter((_, i) => i !== keyAt);
  try {
    new URL(resolved.url);
  } catch {
    return appendQuery(resolved.url, keep(wire.params));
  }
  return wireUrl({ ...wire.options, params: keep(wire.options.params) });
}

function headerPairs(wire: WireRequest): PreviewPair[] {
  let pairs = transportHeaders(wire.options.headers);
  if ((wire.options.formData?.length ?? 0) > 0) {
    // A multipart body carries its own type with the boundary made for it; a typed one is dropped.
    pairs = pairs.filter(([name]) => name.toLowerCase() !== 'content-type');
    pairs.push(['Content-Type', 'multipart/form-data']);
  }
  // Values the authentication set are secrets whatever the key's name (an API key named "key").
  const fromAuth = new Set(wire.authHeaders);
  return pairs.map(([name, value]) => ({ name, value: fromAuth.has(name) ? maskSecret(value) : previewValue(name, value) }));
}

function bodyText(wire: WireRequest): string | null {
  const o = wire.options;
  if (o.formData && o.formData.length > 0) {
    return o.formData.map((r) => `${r.key}: ${r.type === 'file' ? '[File]' : (r.value ?? '')}`).join('\n');
  }
  if (o.binaryPath) return `[File] ${o.binaryPath}`;
  return o.body !== undefined && o.body !== '' ? o.body : null;
}

export function previewRequest(
  request: Request,
  environment: Environment | null | undefined,
  globalSettings: Partial<RequestSettings> | null | undefined,
  shell?: CurlShell,
): RequestPreviewData {
  const prepared = withActiveApiKey(request);
  let resolved: Request;
  try {
    resolved = resolveRequest(prepared, environment ?? null);
  } catch {
    resolved = prepared;
  }
  const unresolved = findUnresolvedVariables(prepared, environment ?? null);
  const wire = buildWireRequest(resolved, globalSettings);

  let curl = NO_CURL_URL;
  if (resolved.url) {
    try {
      curl = generateCurlCommand(resolved, { multiLine: true, settings: globalSettings, ...(shell ? { shell } : {}) });
    } catch {
      curl = CURL_FAILED;
    }
  }

  const keyAt = apiKeyQueryIndex(resolved, wire);
  return {
    resolved,
    auth: resolved.auth ?? EMPTY_PREVIEW_AUTH,
    apiKeyOn: apiKeyActive(resolved.auth),
    unresolved,
    fullUrl: fullUrlOf(resolved, wire),
    headers: headerPairs(wire),
    params: wire.params.map((p, i) => ({ name: p.key, value: i === keyAt ? maskSecret(p.value) : previewValue(p.key, p.value) })),
    body: bodyText(wire),
    curl,
    wire,
  };
}
