// Looks for credentials in what an export is about to write (a request, a collection or an
// environment) so that the user can be warned before sharing the file. The scan covers every field
// the export writes: disabled rows, the members of auth kinds other than the selected one, and
// bodies, because the exported file carries all of them.

import type { Auth, Collection, CollectionItem, Environment, KeyValue, Request } from '../store/records';
import { isFolder } from '../store/records';

export type SensitiveFindingType = 'auth' | 'header' | 'url_param' | 'body';

export interface SensitiveFinding {
  type: SensitiveFindingType;
  description: string;
  count: number;
  requestName?: string;
}

export interface SensitiveDataReport {
  hasSensitiveData: boolean;
  findings: SensitiveFinding[];
  totalRequestsWithSecrets: number;
  summary: string[];
}

/** Compared with the trimmed, lower-cased header name. */
export const SENSITIVE_HEADER_NAMES: readonly string[] = [
  'authorization',
  'x-api-key',
  'x-auth-token',
  'x-access-token',
  'api-key',
  'apikey',
  'x-token',
  'x-secret',
  'x-password',
  'cookie',
  'x-csrf-token',
  'x-xsrf-token',
];

/** A name is sensitive when its trimmed, lower-cased form contains any of these. */
export const SENSITIVE_KEY_FRAGMENTS: readonly string[] = [
  'api_key',
  'apikey',
  'api-key',
  'token',
  'access_token',
  'auth_token',
  'secret',
  'password',
  'key',
  'auth',
  'credential',
  'client_secret',
];

/** Tested from the value's first character; a match need not reach the end. */
export const SECRET_VALUE_PATTERNS: readonly RegExp[] = [
  /^bearer\s+[\s\S]/i,
  /^basic\s+[\s\S]/i,
  /^sk-[A-Za-z0-9]{20}/,
  /^ghp_[A-Za-z0-9]{36}/,
  /^github_pat_[A-Za-z0-9_]{22}/,
  /^xox[baprs]-[A-Za-z0-9-]/,
  /^AKIA[A-Z0-9]{16}/,
  /^pk_live_[A-Za-z0-9]/,
  /^sk_live_[A-Za-z0-9]/,
  /^[0-9a-fA-F]{32}/,
  /^ey[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+/,
];

const PLACEHOLDER_ORIGIN = 'http://placeholder.invalid';

/** A value whose trimmed form is "{{…}}". */
export function isPlaceholder(value: string | null | undefined): boolean {
  const t = String(value ?? '').trim();
  return t.startsWith('{{') && t.endsWith('}}');
}

export function looksLikeSecret(value: string | null | undefined): boolean {
  if (typeof value !== 'string' || value.trim() === '' || isPlaceholder(value)) return false;
  return SECRET_VALUE_PATTERNS.some((p) => p.test(value));
}

function isSensitiveName(name: string): boolean {
  const n = String(name ?? '').trim().toLowerCase();
  return n !== '' && SENSITIVE_KEY_FRAGMENTS.some((f) => n.includes(f));
}

/** Non-empty, not blank and not a placeholder. */
function isSet(value: unknown): boolean {
  return typeof value === 'string' && value.trim() !== '' && !isPlaceholder(value);
}

/** "A", "A, B", or "A, B and <n> more" over the distinct names in order. */
function describeNames(names: string[]): string {
  const distinct = [...new Set(names)];
  if (distinct.length <= 2) return distinct.join(', ');
  return `${distinct.slice(0, 2).join(', ')} and ${distinct.length - 2} more`;
}

function authFinding(auth: Auth | undefined | null): string | null {
  if (!auth || typeof auth !== 'object') return null;
  let found: string | null = null;
  switch (auth.type) {
    case 'bearer':
      if (isSet(auth.bearerToken)) found = 'Bearer token';
      break;
    case 'basic':
      if (auth.basicAuthMode === 'encoded' && isSet(auth.basicAuthToken)) found = 'Basic auth token';
      else if (auth.basicAuth && (isSet(auth.basicAuth.username) || isSet(auth.basicAuth.password)))
        found = 'Basic auth credentials';
      break;
    case 'oauth2':
      if (isSet(auth.oauth2?.accessToken)) found = 'OAuth2 access token';
      break;
    case 'apikey':
      if (isSet(auth.apiKey?.value)) found = 'API key in auth config';
      break;
  }
  if (found) return found;
  if (auth.apiKeyEnabled && isSet(auth.apiKey?.value)) return 'API key';
  // The record keeps what was entered for other kinds, and the file carries it.
  if (isSet(auth.bearerToken)) return 'Bearer token';
  if (isSet(auth.basicAuthToken)) return 'Basic auth token';
  if (auth.basicAuth && (isSet(auth.basicAuth.username) || isSet(auth.basicAuth.password))) return 'Basic auth credentials';
  if (isSet(auth.oauth2?.accessToken)) return 'OAuth2 access token';
  if (isSet(auth.apiKey?.value)) return 'API key';
  return null;
}

function rows(list: KeyValue[] | undefined | null): KeyValue[] {
  return Array.isArray(list) ? list.filter((r) => r && typeof r === 'object') : [];
}

function headerNames(request: Request): string[] {
  const out: string[] = [];
  for (const h of rows(request.headers)) {
    const value = String(h.value ?? '');
    if (isPlaceholder(value)) continue;
    const name = String(h.key ?? '');
    if (SENSITIVE_HEADER_NAMES.includes(name.trim().toLowerCase()) || looksLikeSecret(value)) out.push(name);
  }
  return out;
}

function paramNames(request: Request): string[] {
  const out: string[] = [];
  const test = (name: string, value: string) => {
    if (isPlaceholder(value)) return;
    if (isSensitiveName(name) || looksLikeSecret(value)) out.push(name);
  };
  const url = String(request.url ?? '');
  if (url) {
    try {
      // A URL without a scheme ("httpbin.test/x?token=…" too) is read against a placeholder origin.
      const parsed = /^https?:\/\//i.test(url) ? new URL(url) : new URL(url, PLACEHOLDER_ORIGIN);
      parsed.searchParams.forEach((value, name) => test(name, value));
    } catch {
      // An unreadable URL contributes nothing.
    }
  }
  for (const p of rows(request.params)) test(String(p.key ?? ''), String(p.value ?? ''));
  return out;
}

// A body field counts when it holds a value (not a placeholder) under a sensitive name, or a value
// that looks like a secret.
function bodyField(out: string[], name: string, value: unknown) {
  if (!isSet(value)) return;
  if (isSensitiveName(name) || looksLikeSecret(value as string)) out.push(name);
}

function walkJson(out: string[], value: unknown, name: string, depth: number) {
  if (depth > 64) return;
  if (Array.isArray(value)) {
    for (const v of value) walkJson(out, v, name, depth + 1);
  } else if (value !== null && typeof value === 'object') {
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) walkJson(out, v, k, depth + 1);
  } else if (typeof value === 'string') {
    bodyField(out, name, value);
  }
}

function textFields(out: string[], text: string) {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  if (parsed !== undefined && typeof parsed === 'object') {
    walkJson(out, parsed, '', 0);
    return;
  }
  // Otherwise read "name=value" pairs (a form-encoded text or one pair a line); a lone value is
  // tested by its look alone.
  for (const piece of text.split(/[&\r\n]+/)) {
    const eq = piece.indexOf('=');
    if (eq > 0) bodyField(out, piece.slice(0, eq).trim(), piece.slice(eq + 1).trim());
    else if (looksLikeSecret(piece.trim())) out.push('body');
  }
}

function bodyNames(request: Request): string[] {
  const out: string[] = [];
  const body = request.body;
  if (!body || typeof body !== 'object') return out;
  if (typeof body.json === 'string' && body.json.trim()) textFields(out, body.json);
  if (typeof body.raw === 'string' && body.raw.trim()) textFields(out, body.raw);
  for (const r of rows(body.urlencoded)) bodyField(out, String(r.key ?? ''), r.value);
  for (const r of Array.isArray(body.formData) ? body.formData : []) {
    if (r && r.type !== 'file') bodyField(out, String(r.key ?? ''), r.value);
  }
  return out;
}

/** The findings of one request, at most one of each type. */
export function requestFindings(request: Request | null | undefined, name: string): SensitiveFinding[] {
  if (!request || typeof request !== 'object') return [];
  const findings: SensitiveFinding[] = [];
  const auth = authFinding(request.auth);
  if (auth) findings.push({ type: 'auth', description: auth, count: 1, requestName: name });
  const lists: [SensitiveFindingType, string[]][] = [
    ['header', headerNames(request)],
    ['url_param', paramNames(request)],
    ['body', bodyNames(request)],
  ];
  for (const [type, names] of lists) {
    if (names.length > 0) findings.push({ type, description: describeNames(names), count: names.length, requestName: name });
  }
  return findings;
}

const COLLECTION_SUMMARY: [SensitiveFindingType, string][] = [
  ['auth', 'with auth configuration'],
  ['header', 'with sensitive headers'],
  ['url_param', 'with sensitive URL parameters'],
  ['body', 'with sensitive body fields'],
];

const REQUEST_SUMMARY: [SensitiveFindingType, string][] = [
  ['auth', 'Auth configuration detected'],
  ['header', 'Sensitive headers detected'],
  ['url_param', 'Sensitive URL parameters detected'],
  ['body', 'Sensitive body fields detected'],
];

export function scanCollectionForSensitiveData(collection: Collection): SensitiveDataReport {
  const findings: SensitiveFinding[] = [];
  const withSecrets = new Set<string>();
  const visit = (items: CollectionItem[] | undefined) => {
    for (const item of items ?? []) {
      if (!item) continue;
      if (isFolder(item)) {
        visit(item.items);
        continue;
      }
      const found = requestFindings(item.request, item.name);
      if (found.length > 0) {
        findings.push(...found);
        withSecrets.add(item.id);
      }
    }
  };
  visit(collection?.items);
  const summary: string[] = [];
  for (const [type, text] of COLLECTION_SUMMARY) {
    const n = findings.filter((f) => f.type === type).length;
    if (n > 0) summary.push(`${n} ${n > 1 ? 'requests' : 'request'} ${text}`);
  }
  return { hasSensitiveData: findings.length > 0, findings, totalRequestsWithSecrets: withSecrets.size, summary };
}

export function scanRequestForSensitiveData(request: Request, name: string): SensitiveDataReport {
  const findings = requestFindings(request, name);
  const summary = REQUEST_SUMMARY.filter(([type]) => findings.some((f) => f.type === type)).map(([, text]) => text);
  return { hasSensitiveData: findings.length > 0, findings, totalRequestsWithSecrets: findings.length > 0 ? 1 : 0, summary };
}

export function scanEnvironmentForSensitiveData(environment: Environment): SensitiveDataReport {
  const findings: SensitiveFinding[] = [];
  for (const [name, value] of Object.entries(environment?.variables ?? {})) {
    if (isSensitiveName(name) || looksLikeSecret(value)) findings.push({ type: 'body', description: name, count: 1 });
  }
  const n = findings.length;
  return {
    hasSensitiveData: n > 0,
    findings,
    totalRequestsWithSecrets: 0,
    summary: n > 0 ? [`${n} ${n > 1 ? 'variables' : 'variable'} may contain secrets`] : [],
  };
}
