// Request records that arrive from files (own collection and request files, workspace folders)
// made whole, as the store's factories make them, so that the editor and every panel can rely on
// each field's type. A value that cannot be a request is refused with a message naming the item.

import {
  BODY_TYPES,
  createRequest,
  createRequestBody,
  newId,
  type Auth,
  type AuthType,
  type BodyType,
  type FormField,
  type KeyValue,
  type Request,
  type RequestBody,
  type RequestSettingsOverrides,
} from '../store/records';
import { importedMethod, isPlainObject } from './importText';

/** A record in a file that cannot be taken as what it claims to be. */
export class ImportRecordError extends Error {}

const AUTH_TYPES: readonly AuthType[] = ['none', 'basic', 'bearer', 'oauth2', 'apikey'];

/** A text field: texts as they are, numbers and booleans written out, anything else the fallback. */
function text(value: unknown, fallback = ''): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return fallback;
}

function rows(list: unknown): KeyValue[] {
  if (!Array.isArray(list)) return [];
  return list.filter(isPlainObject).map((r) => ({ ...r, key: text(r.key), value: text(r.value), enabled: typeof r.enabled === 'boolean' ? r.enabled : true }));
}

function formRows(list: unknown): FormField[] {
  if (!Array.isArray(list)) return [];
  return list.filter(isPlainObject).map((r) => {
    const row: FormField = { ...r, key: text(r.key), value: text(r.value), type: r.type === 'file' ? 'file' : 'text', enabled: typeof r.enabled === 'boolean' ? r.enabled : true };
    if (r.fileName !== undefined && r.fileName !== null) row.fileName = text(r.fileName);
    else delete row.fileName;
    return row;
  });
}

function body(value: unknown): RequestBody {
  const b = isPlainObject(value) ? value : {};
  const out = createRequestBody();
  if (typeof b.json === 'string') out.json = b.json;
  else if (b.json !== undefined && b.json !== null) out.json = JSON.stringify(b.json, null, 2);
  out.formData = formRows(b.formData);
  out.urlencoded = rows(b.urlencoded);
  out.raw = text(b.raw);
  out.binaryPath = text(b.binaryPath);
  return out;
}

function auth(value: unknown): Auth {
  if (!isPlainObject(value)) return { type: 'none' };
  const type = AUTH_TYPES.includes(value.type as AuthType) ? (value.type as AuthType) : 'none';
  const out: Auth = { ...value, type };
  const drop = (k: keyof Auth) => delete out[k];
  if (value.basicAuthMode !== 'credentials' && value.basicAuthMode !== 'encoded') drop('basicAuthMode');
  if (isPlainObject(value.basicAuth)) out.basicAuth = { username: text(value.basicAuth.username), password: text(value.basicAuth.password) };
  else drop('basicAuth');
  if (value.basicAuthToken !== undefined) out.basicAuthToken = text(value.basicAuthToken);
  if (value.bearerToken !== undefined) out.bearerToken = text(value.bearerToken);
  if (isPlainObject(value.oauth2)) {
    out.oauth2 = { accessToken: text(value.oauth2.accessToken), tokenType: value.oauth2.tokenType === 'MAC' ? 'MAC' : 'Bearer' };
  } else drop('oauth2');
  if (typeof value.apiKeyEnabled !== 'boolean') drop('apiKeyEnabled');
  if (isPlainObject(value.apiKey)) {
    out.apiKey = { key: text(value.apiKey.key), value: text(value.apiKey.value), in: value.apiKey.in === 'query' ? 'query' : 'header' };
  } else drop('apiKey');
  return out;
}

const SETTING_TYPES: Record<keyof RequestSettingsOverrides, 'number' | 'boolean'> = {
  timeout_ms: 'number',
  followRedirects: 'boolean',
  maxRedirects: 'number',
  autoEncodeUrl: 'boolean',
  validateSsl: 'boolean',
};

function settings(value: unknown): RequestSettingsOverrides | undefined {
  if (!isPlainObject(value)) return undefined;
  const out: Record<string, unknown> = {};
  for (const [key, type] of Object.entries(SETTING_TYPES)) {
    const v = value[key];
    if (v === null) out[key] = null;
    else if (typeof v === type && (type !== 'number' || (Number.isFinite(v) && (v as number) >= 0))) out[key] = v;
  }
  return out as RequestSettingsOverrides;
}

/**
 * The request record of a file made whole: every field of the right type, missing ones from the
 * defaults, other members kept; a method the app cannot send becomes GET, as in every importer.
 * `name` names the item in the refusal of a value that is not a record.
 */
export function normaliseRequest(value: unknown, name: string): Request {
  if (!isPlainObject(value)) throw new ImportRecordError(`Request "${name}" holds no request record`);
  const request: Request = {
    ...value,
    ...createRequest({ id: text(value.id) || newId() }),
    method: importedMethod(value.method),
    url: text(value.url),
    headers: rows(value.headers),
    params: rows(value.params),
    bodyType: BODY_TYPES.includes(value.bodyType as BodyType) ? (value.bodyType as BodyType) : 'none',
    body: body(value.body),
    auth: auth(value.auth),
  };
  const s = settings(value.settings);
  if (s) request.settings = s;
  else delete request.settings;
  const info = value.sourceInfo;
  if (!(isPlainObject(info) && typeof info.collectionId === 'string' && typeof info.requestId === 'string' && typeof info.requestName === 'string')) {
    delete request.sourceInfo;
  }
  return request;
}
