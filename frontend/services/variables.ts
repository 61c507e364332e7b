// {{name}} placeholders: finding them, listing the ones an environment leaves open, and
// substituting values. Substitution is a plain lookup in the environment's own variables: nothing
// is ever evaluated, and names such as "constructor" or "__proto__" are ordinary names.
// Inputs are never changed, so store state can be passed in directly.

import { isLosslessNumber, parse as parseJson, stringify as stringifyJson } from 'lossless-json';
import type { Auth, Environment, FormField, KeyValue, Request, RequestBody } from '../store/records';
import { runAtOnce, stepEnds, type Steps } from '../formats/steps';

export interface UnresolvedVariable {
  variable: string;
  location: string;
}

type Env = Environment | null | undefined;

// "{{", one or more characters that are not braces, "}}".
const PLACEHOLDER = /\{\{([^{}]+)\}\}/g;

function isDefined(env: Environment, name: string): boolean {
  const vars = env.variables;
  return vars != null && Object.prototype.hasOwnProperty.call(vars, name);
}

function valueOf(env: Environment, name: string): string {
  const v: unknown = env.variables[name];
  return typeof v === 'string' ? v : String(v ?? '');
}

/** Names of all placeholders in order of appearance, repeats included. */
export function extractVariables(text: string | null | undefined): string[] {
  if (!text) return [];
  const names: string[] = [];
  for (const m of text.matchAll(PLACEHOLDER)) names.push(m[1].trim());
  return names;
}

function unresolvedNames(text: string | null | undefined, env: Env): string[] {
  const names = extractVariables(text);
  return env ? names.filter((n) => !isDefined(env, n)) : names;
}

/**
 * Replaces each placeholder the environment defines by its value, in one pass: a value holding a
 * placeholder is inserted as it is. Undefined placeholders stay as written.
 */
export function substituteVariables(text: string, env: Env): string;
export function substituteVariables(text: string | null | undefined, env: Env): string | null | undefined;
export function substituteVariables(text: string | null | undefined, env: Env): string | null | undefined {
  // Most texts hold no placeholder: they are passed over without running the pattern.
  if (!text || !env || !text.includes('{{')) return text;
  // A replacer function, so "$&" and friends in a value are inserted literally.
  return text.replace(PLACEHOLDER, (match, inner: string) => {
    const name = inner.trim();
    return isDefined(env, name) ? valueOf(env, name) : match;
  });
}

/** Every placeholder of the request that the environment leaves open, with where it stands. */
export function findUnresolvedVariables(request: Request, env: Env): UnresolvedVariable[] {
  return runAtOnce(unresolvedVariableSteps(request, env));
}

/** `findUnresolvedVariables` as steps (see slicedWork.ts). */
export function* unresolvedVariableSteps(request: Request, env: Env): Steps<UnresolvedVariable[]> {
  const out: UnresolvedVariable[] = [];
  // Most texts hold no placeholder: they are passed over before any list or label is made.
  const check = (text: string | null | undefined, location: () => string) => {
    if (!text || !text.includes('{{')) return;
    const names = unresolvedNames(text, env);
    if (names.length === 0) return;
    const where = location();
    for (const variable of names) out.push({ variable, location: where });
  };

  check(request.url, () => 'URL');
  // Every row counts, enabled or not, so labels match the row numbers the user sees.
  for (const [rows, label] of [
    [request.headers, 'Header'],
    [request.params, 'Query Param'],
  ] as const) {
    const list = rows ?? [];
    for (let i = 0; i < list.length; i++) {
      const row = list[i];
      check(row?.key, () => `${label} #${i + 1} key`);
      check(row?.value, () => `${label} #${i + 1} value`);
      if (stepEnds(i)) yield;
    }
  }

  if (request.bodyType === 'json') check(request.body?.json, () => 'JSON Body');
  if (request.bodyType === 'raw') check(request.body?.raw, () => 'Raw Body');

  const auth = request.auth;
  if (auth) {
    if (auth.type === 'bearer') check(auth.bearerToken, () => 'Bearer Token');
    if (auth.type === 'basic' && auth.basicAuth) {
      check(auth.basicAuth.username, () => 'Basic Auth Username');
      check(auth.basicAuth.password, () => 'Basic Auth Password');
    }
    if (auth.type === 'oauth2' && auth.oauth2) check(auth.oauth2.accessToken, () => 'OAuth2 Access Token');
    if (auth.apiKeyEnabled === true && auth.apiKey) {
      check(auth.apiKey.key, () => 'API Key Name');
      check(auth.apiKey.value, () => 'API Key Value');
    }
  }
  return out;
}

function substituteJsonValue(value: unknown, env: Environment): unknown {
  if (typeof value === 'string') return substituteVariables(value, env);
  if (Array.isArray(value)) return value.map((v) => substituteJsonValue(v, env));
  if (value !== null && typeof value === 'object' && !isLosslessNumber(value)) {
    // fromEntries defines own members, so a member named "__proto__" stays an ordinary member.
    return Object.fromEntries(
      Object.entries(value as Record<string, unknown>).map(([k, v]) => [k, substituteJsonValue(v, env)]),
    );
  }
  return value;
}

function substituteJsonBody(text: string, env: Environment): string {
  try {
    // Lossless numbers: re-serialising must not round large integers or change how numbers are written.
    const parsed = parseJson(text);
    const out = stringifyJson(substituteJsonValue(parsed, env), undefined, 2);
    if (typeof out === 'string') return out;
  } catch {
    // Not JSON (for example a placeholder where a number belongs): substituted as text below.
  }
  return substituteVariables(text, env);
}

/**
 * The rows with their placeholders filled in. A row without a placeholder is kept as it is (the
 * inputs are never changed), so a long list of plain rows costs no new records.
 */
function* substituteRowSteps<T extends { key: string; value: string }>(
  rows: T[] | undefined,
  env: Environment,
  valueOf: (row: T) => string = (row) => substituteVariables(row.value, env),
): Steps<T[] | undefined> {
  if (!rows) return rows;
  const out: T[] = [];
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i];
    const key = substituteVariables(row.key, env);
    const value = valueOf(row);
    out.push(key === row.key && value === row.value ? row : { ...row, key, value });
    if (stepEnds(i)) yield;
  }
  return out;
}

function* substituteBodySteps(body: RequestBody, bodyType: Request['bodyType'], env: Environment): Steps<RequestBody> {
  const out: RequestBody = { ...body };
  if (bodyType === 'json' && body.json) out.json = substituteJsonBody(body.json, env);
  if (bodyType === 'raw' && body.raw) out.raw = substituteVariables(body.raw, env);
  if (Array.isArray(body.formData)) {
    // A file row's value is a path on disk, not text to fill in.
    out.formData = (yield* substituteRowSteps(body.formData, env, (row: FormField) =>
      row.type === 'text' ? substituteVariables(row.value, env) : row.value,
    )) as FormField[];
  }
  if (Array.isArray(body.urlencoded)) out.urlencoded = (yield* substituteRowSteps(body.urlencoded, env)) as KeyValue[];
  return out;
}

function substituteAuth(auth: Auth, env: Environment): Auth {
  const out: Auth = { ...auth };
  if (auth.type === 'bearer' && auth.bearerToken) out.bearerToken = substituteVariables(auth.bearerToken, env);
  if (auth.type === 'basic' && auth.basicAuth) {
    out.basicAuth = {
      username: substituteVariables(auth.basicAuth.username, env),
      password: substituteVariables(auth.basicAuth.password, env),
    };
  }
  if (auth.type === 'oauth2' && auth.oauth2) {
    out.oauth2 = { ...auth.oauth2, accessToken: substituteVariables(auth.oauth2.accessToken, env) };
  }
  if (auth.apiKeyEnabled === true && auth.apiKey) {
    out.apiKey = {
      ...auth.apiKey,
      key: substituteVariables(auth.apiKey.key, env),
      value: substituteVariables(auth.apiKey.value, env),
    };
  }
  return out;
}

/**
 * A copy of the request with the environment's values filled in. Strict mode throws when any
 * placeholder is left open; otherwise open placeholders stay as written.
 */
export function resolveRequest(request: Request, env: Env, strict = false): Request {
  return runAtOnce(resolveRequestSteps(request, env, strict));
}

/** `resolveRequest` as steps (see slicedWork.ts). */
export function* resolveRequestSteps(request: Request, env: Env, strict = false): Steps<Request> {
  if (strict) {
    const open = yield* unresolvedVariableSteps(request, env);
    if (open.length > 0) {
      const list = open.map((u) => `{{${u.variable}}} in ${u.location}`).join(', ');
      const where = env ? `"${env.name}"` : 'No environment selected';
      throw new Error(`Unresolved environment variables: ${list}. ${where}.`);
    }
  }
  if (!env) return request;

  const out: Request = {
    ...request,
    url: substituteVariables(request.url, env),
    headers: (yield* substituteRowSteps(request.headers, env)) as KeyValue[],
    params: (yield* substituteRowSteps(request.params, env)) as KeyValue[],
  };
  if (request.body) out.body = yield* substituteBodySteps(request.body, request.bodyType, env);
  if (request.auth) out.auth = substituteAuth(request.auth, env);
  return out;
}
