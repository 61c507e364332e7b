// Reading Postman collection items (formats v2.0 and v2.1) into requests. Both the single-request
// paste box and the collection import use it; the few rules in which they differ are options.

import { createRequestBody, type Auth, type FormField, type KeyValue, type Request } from '../store/records';
import { blankImportRequest, isJsonText, isPlainObject, knownMethod, textOf } from './importText';

export interface PostmanVariable {
  key: string;
  value: string;
}

// Variables may hold placeholders of later ones, so each substitution can multiply a text: a
// text may not grow past MAX_SUBSTITUTED_LENGTH characters, nor one conversion's texts together
// past MAX_EXPANSION characters more than they were.
export const MAX_SUBSTITUTED_LENGTH = 1_000_000;
export const MAX_EXPANSION = 50_000_000;
export const EXPANSION_ERROR = `Collection variables expand to more than ${MAX_SUBSTITUTED_LENGTH.toLocaleString('en-US')} characters`;

/** Characters substitution may still add in one conversion; shared by all its texts. */
export interface ExpansionBudget {
  left: number;
}

export function expansionBudget(): ExpansionBudget {
  return { left: MAX_EXPANSION };
}

/**
 * Replaces every "{{key}}" by the variable's value, in list order; unknown placeholders stay.
 * Fails with EXPANSION_ERROR instead of building a text beyond the limits.
 */
export function substituteCollectionVariables(
  text: string,
  variables: readonly PostmanVariable[] | null | undefined,
  budget: ExpansionBudget = expansionBudget(),
): string {
  if (!variables || variables.length === 0 || !text) return text;
  let out = text;
  for (const v of variables) {
    const token = `{{${v.key}}}`;
    if (!out.includes(token)) continue;
    const parts = out.split(token);
    const growth = (parts.length - 1) * (v.value.length - token.length);
    if (out.length + growth > MAX_SUBSTITUTED_LENGTH || growth > budget.left) throw new PostmanExpansionError(EXPANSION_ERROR);
    if (growth > 0) budget.left -= growth;
    out = parts.join(v.value);
  }
  return out;
}

/** Thrown when collection variables would expand a text beyond the limits. */
export class PostmanExpansionError extends Error {}

/** The usable entries of a Postman `variable` list (disabled ones and ones without a key are left out). */
export function postmanVariables(list: unknown): PostmanVariable[] {
  if (!Array.isArray(list)) return [];
  const out: PostmanVariable[] = [];
  for (const v of list) {
    if (!isPlainObject(v) || v.disabled === true) continue;
    const key = textOf(v.key ?? v.id);
    if (!key) continue;
    out.push({ key, value: textOf(v.value) });
  }
  return out;
}

/** A description given as text or as {content, type}. */
export function postmanDescription(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (isPlainObject(value) && typeof value.content === 'string') return value.content;
  return undefined;
}

export interface PostmanRules {
  variables: PostmanVariable[];
  /** What substitution may still add in this conversion (a fresh allowance when absent). */
  expansion?: ExpansionBudget;
  /** Authentication that a request without its own (or marked to inherit) receives. */
  inheritedAuth: Auth | null;
  /** Keep disabled rows as switched-off rows (a collection) or drop them (a single pasted request). */
  keepDisabled: boolean;
  /** Type a raw body as JSON when its text parses as JSON, whatever its language option says. */
  jsonByContent: boolean;
  /** The scheme put in front of a URL object that names none. */
  defaultProtocol: string | null;
  /** The header name an API key without one gets ("" keeps it empty, so nothing is sent). */
  defaultApiKeyName?: string;
}

function sub(rules: PostmanRules, value: unknown): string {
  rules.expansion ??= expansionBudget();
  return substituteCollectionVariables(textOf(value), rules.variables, rules.expansion);
}

function rowsOf(list: unknown, rules: PostmanRules): KeyValue[] {
  const out: KeyValue[] = [];
  if (typeof list === 'string') {
    // A header list given as text: one "Name: value" per line.
    for (const line of list.split(/\r?\n/)) {
      const colon = line.indexOf(':');
      if (colon <= 0) continue;
      out.push({ key: sub(rules, line.slice(0, colon).trim()), value: sub(rules, line.slice(colon + 1).trim()), enabled: true });
    }
    return out;
  }
  if (!Array.isArray(list)) return out;
  for (const entry of list) {
    if (!isPlainObject(entry)) continue;
    const enabled = entry.disabled !== true;
    if (!enabled && !rules.keepDisabled) continue;
    out.push({ key: sub(rules, entry.key), value: sub(rules, entry.value), enabled });
  }
  return out;
}

function segmentText(segment: unknown): string {
  if (isPlainObject(segment)) return textOf(segment.value);
  return textOf(segment);
}

/** The URL text and query rows of a URL given as text or as an object (with or without `raw`). */
function readUrl(url: unknown, rules: PostmanRules): { url: string; params: KeyValue[] } {
  if (typeof url === 'string') return { url: sub(rules, url), params: [] };
  if (!isPlainObject(url)) return { url: '', params: [] };
  const params = rowsOf(url.query, rules);
  let text: string;
  if (typeof url.raw === 'string') {
    text = sub(rules, url.raw);
    // The query rows stand for the raw URL's query; keeping both would send every pair twice.
    if (Array.isArray(url.query) && url.query.length > 0) {
      const q = text.indexOf('?');
      if (q >= 0) text = text.slice(0, q);
    }
  } else {
    const host = Array.isArray(url.host) ? url.host.map(segmentText).join('.') : textOf(url.host);
    const path = Array.isArray(url.path) ? url.path.map(segmentText).join('/') : textOf(url.path).replace(/^\//, '');
    text = host + (url.port != null && url.port !== '' ? `:${textOf(url.port)}` : '');
    if (path) text += `/${path}`;
    text = sub(rules, text);
    // The host may be a variable that holds a whole base URL with its scheme.
    const protocol = textOf(url.protocol) || rules.defaultProtocol;
    if (protocol && !/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) text = `${protocol.replace(/:\/*$/, '')}://${text}`;
  }
  return { url: text, params };
}

/** One value of an auth record, from the v2.1 list of {key, value} or the v2.0 object form. */
function authValue(block: unknown, key: string): unknown {
  if (Array.isArray(block)) return block.find((e) => isPlainObject(e) && e.key === key)?.value;
  if (isPlainObject(block)) return block[key];
  return undefined;
}

/**
 * A Postman auth record as the app's; null when the request inherits (no auth, null, or type
 * "inherit").
 */
export function postmanAuth(auth: unknown, rules: Pick<PostmanRules, 'variables' | 'expansion'>): Auth | null {
  if (!isPlainObject(auth)) return null;
  const type = textOf(auth.type).toLowerCase();
  const r = rules as PostmanRules;
  const get = (k: string) => authValue(auth[type], k);
  switch (type) {
    case 'inherit':
      return null;
    case 'bearer':
      return { type: 'bearer', bearerToken: sub(r, get('token')) };
    case 'basic':
      return { type: 'basic', basicAuthMode: 'credentials', basicAuth: { username: sub(r, get('username')), password: sub(r, get('password')) } };
    case 'apikey':
      return {
        type: 'apikey',
        apiKeyEnabled: true,
        apiKey: { key: sub(r, get('key')) || (r.defaultApiKeyName ?? ''), value: sub(r, get('value')), in: textOf(get('in')) === 'query' ? 'query' : 'header' },
      };
    case 'oauth2': {
      const token = sub(r, get('accessToken'));
      return token ? { type: 'oauth2', oauth2: { accessToken: token, tokenType: 'Bearer' } } : { type: 'none' };
    }
    default:
      return { type: 'none' };
  }
}

function formRows(list: unknown, rules: PostmanRules): FormField[] {
  const out: FormField[] = [];
  if (!Array.isArray(list)) return out;
  for (const entry of list) {
    if (!isPlainObject(entry)) continue;
    const enabled = entry.disabled !== true;
    if (!enabled && !rules.keepDisabled) continue;
    const isFile = entry.type === 'file';
    // A file row names its file in `src` (a list when several were chosen).
    const src = Array.isArray(entry.src) ? entry.src[0] : entry.src;
    const value = isFile ? textOf(src ?? entry.value) : sub(rules, entry.value);
    out.push({ key: sub(rules, entry.key), value, type: isFile ? 'file' : 'text', enabled });
  }
  return out;
}

/** Thrown for JSON syntax errors inside a request (GraphQL variables). */
export class PostmanJsonError extends Error {}

function readBody(body: unknown, request: Request, rules: PostmanRules): void {
  if (!isPlainObject(body)) return;
  const b = createRequestBody();
  switch (body.mode) {
    case 'raw': {
      const rawText = textOf(body.raw);
      const text = sub(rules, rawText);
      const options = isPlainObject(body.options) && isPlainObject(body.options.raw) ? body.options.raw : {};
      const json = options.language === 'json' || (rules.jsonByContent && rawText.trim() !== '' && isJsonText(rawText));
      if (json) {
        request.bodyType = 'json';
        b.json = text.trim() === '' ? '{}' : text;
        if (rules.jsonByContent) b.raw = text;
      } else {
        request.bodyType = 'raw';
        b.raw = text;
      }
      break;
    }
    case 'urlencoded':
      request.bodyType = 'x-www-form-urlencoded';
      b.urlencoded = rowsOf(body.urlencoded, rules);
      break;
    case 'formdata':
      request.bodyType = 'form-data';
      b.formData = formRows(body.formdata, rules);
      break;
    case 'graphql': {
      // Sent as a JSON document holding the query and its variables.
      request.bodyType = 'json';
      if (isPlainObject(body.graphql)) {
        const varsText = textOf(body.graphql.variables).trim();
        let variables: unknown = {};
        if (varsText) {
          try {
            variables = JSON.parse(varsText);
          } catch (err) {
            throw new PostmanJsonError((err as Error).message);
          }
        }
        b.json = JSON.stringify({ query: textOf(body.graphql.query), variables }, null, 2);
      }
      break;
    }
    case 'file': {
      const file = isPlainObject(body.file) ? textOf(body.file.src) : '';
      request.bodyType = 'binary';
      b.binaryPath = file;
      break;
    }
    default:
      break;
  }
  request.body = b;
}

/** One Postman request (an object, or a URL given as text) as the app's request, with a fresh id. */
export function convertPostmanRequest(source: unknown, rules: PostmanRules): Request {
  const request = blankImportRequest();
  if (typeof source === 'string') {
    request.url = sub(rules, source);
    if (rules.inheritedAuth) request.auth = { ...rules.inheritedAuth };
    return request;
  }
  if (!isPlainObject(source)) return request;
  request.method = knownMethod(source.method) ?? 'GET';
  const { url, params } = readUrl(source.url, rules);
  request.url = url;
  request.params = params;
  request.headers = rowsOf(source.header, rules);
  readBody(source.body, request, rules);
  const own = postmanAuth(source.auth, rules);
  const auth = own ?? rules.inheritedAuth;
  if (auth) request.auth = JSON.parse(JSON.stringify(auth)) as Auth;
  return request;
}
