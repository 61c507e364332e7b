// Reading OpenAPI 3 documents: local references, example values made from schemas, an operation's
// parameters and request body. Shared by the single-request paste box and the collection import.

import { createRequestBody, type KeyValue, type Request } from '../store/records';
import { isPlainObject, textOf } from './importText';

export const OPENAPI_METHODS = ['get', 'post', 'put', 'delete', 'patch', 'options', 'head'] as const;
export type OpenApiMethod = (typeof OPENAPI_METHODS)[number];

type Node = Record<string, unknown>;

// How deep example synthesis goes; a schema that refers to itself stops here.
export const MAX_EXAMPLE_DEPTH = 10;
// How many schema nodes one example may visit, and one document's examples together: a schema
// whose properties refer back to it grows as (properties)^depth, so depth alone does not bound it.
export const MAX_EXAMPLE_NODES = 5_000;
export const MAX_DOCUMENT_EXAMPLE_NODES = 200_000;

/** What is left of a synthesis's node allowance; one object can be shared by many examples. */
export interface ExampleBudget {
  left: number;
}

export function exampleBudget(nodes = MAX_DOCUMENT_EXAMPLE_NODES): ExampleBudget {
  return { left: nodes };
}
// References followed in a row before a chain is taken as a loop.
const MAX_REF_CHAIN = 32;

function pointerStep(step: string): string {
  let s = step.replace(/~1/g, '/').replace(/~0/g, '~');
  try {
    s = decodeURIComponent(s);
  } catch {
    // keep the step as written
  }
  return s;
}

// Nodes already found for a reference text, per document: large documents name the same few
// schemas thousands of times.
const refCache = new WeakMap<object, Map<string, unknown>>();

function lookUp(ref: string, root: unknown): unknown {
  const cache = root !== null && typeof root === 'object' ? refCache.get(root) ?? new Map<string, unknown>() : null;
  if (cache?.has(ref)) return cache.get(ref);
  let node: unknown = root;
  const path = ref.replace(/^#\/?/, '');
  for (const step of path === '' ? [] : path.split('/')) {
    node = isPlainObject(node) || Array.isArray(node) ? (node as Node)[pointerStep(step)] : undefined;
    if (node === undefined) break;
  }
  if (cache) {
    cache.set(ref, node);
    refCache.set(root as object, cache);
  }
  return node;
}

/**
 * A value that is an object with a local `$ref` ("#/…") is replaced by the node it names (a
 * missing step gives an empty object); chains of references are followed. Anything else is
 * returned as it is.
 */
export function resolveLocalRef(value: unknown, root: unknown): unknown {
  let current = value;
  for (let hop = 0; hop < MAX_REF_CHAIN; hop++) {
    if (!isPlainObject(current) || typeof current.$ref !== 'string') return current;
    const ref = current.$ref;
    if (!ref.startsWith('#')) return {};
    const node = lookUp(ref, root);
    if (node === undefined) return {};
    current = node;
  }
  return {};
}

const FIXED_STRING_FORMATS: Record<string, string> = {
  date: '2024-01-01',
  'date-time': '2024-01-01T00:00:00Z',
  email: 'user@example.com',
  uuid: '123e4567-e89b-12d3-a456-426614174000',
};

/**
 * An example value made from a schema: its example or default, else one built from its type.
 * Nesting deeper than MAX_EXAMPLE_DEPTH (a schema that refers to itself) gives {} or [] there, and
 * so does every node once the example has visited MAX_EXAMPLE_NODES nodes or the shared `budget`
 * (a whole document's) is spent.
 */
export function exampleFromSchema(schema: unknown, root: unknown, depth = 0, budget?: ExampleBudget): unknown {
  const own: ExampleBudget = { left: MAX_EXAMPLE_NODES };
  return exampleNode(schema, root, depth, budget ? [own, budget] : [own]);
}

function exampleNode(schema: unknown, root: unknown, depth: number, budgets: ExampleBudget[]): unknown {
  const s = resolveLocalRef(schema, root);
  if (!isPlainObject(s)) return null;
  if (s.example !== undefined) return s.example;
  if (s.default !== undefined) return s.default;
  const type = Array.isArray(s.type) ? s.type.find((t) => t !== 'null') : s.type;
  let spent = false;
  for (const b of budgets) if (b.left-- <= 0) spent = true;
  if (depth >= MAX_EXAMPLE_DEPTH || spent) return type === 'array' ? [] : {};
  switch (type) {
    case 'object': {
      const out: Node = {};
      if (isPlainObject(s.properties)) {
        for (const [name, prop] of Object.entries(s.properties)) out[name] = exampleNode(prop, root, depth + 1, budgets);
      }
      return out;
    }
    case 'array':
      return s.items !== undefined ? [exampleNode(s.items, root, depth + 1, budgets)] : [];
    case 'string':
      if (Array.isArray(s.enum) && s.enum.length > 0) return s.enum[0];
      return FIXED_STRING_FORMATS[textOf(s.format)] ?? 'string';
    case 'number':
    case 'integer':
      return typeof s.minimum === 'number' && s.minimum !== 0 ? s.minimum : 0;
    case 'boolean':
      return false;
    default:
      break;
  }
  if (Array.isArray(s.allOf)) {
    const merged: Node = {};
    for (const member of s.allOf) {
      const part = exampleNode(member, root, depth + 1, budgets);
      if (isPlainObject(part)) Object.assign(merged, part);
    }
    return merged;
  }
  if (Array.isArray(s.oneOf) && s.oneOf.length > 0) return exampleNode(s.oneOf[0], root, depth + 1, budgets);
  if (Array.isArray(s.anyOf) && s.anyOf.length > 0) return exampleNode(s.anyOf[0], root, depth + 1, budgets);
  // Properties without a declared type still describe an object.
  if (isPlainObject(s.properties)) return exampleNode({ ...s, type: 'object' }, root, depth, budgets);
  return null;
}

/** The first value of an `examples` map (its entry's `value`, or the entry itself), resolved. */
function firstExample(examples: unknown, root: unknown): unknown {
  if (!isPlainObject(examples)) return undefined;
  const first = Object.values(examples)[0];
  if (first === undefined) return undefined;
  const entry = resolveLocalRef(first, root);
  return isPlainObject(entry) && 'value' in entry ? entry.value : entry;
}

export interface OpenApiParameter {
  name: string;
  in: string;
  example?: unknown;
  examples?: unknown;
  schema?: unknown;
  deprecated?: boolean;
}

/** The path item's parameters merged with the operation's (the operation's win by name and location). */
export function mergedParameters(pathItem: unknown, operation: unknown, root: unknown): OpenApiParameter[] {
  const read = (list: unknown): OpenApiParameter[] =>
    Array.isArray(list)
      ? list.map((p) => resolveLocalRef(p, root)).filter((p): p is OpenApiParameter => isPlainObject(p) && typeof p.name === 'string')
      : [];
  const own = read(isPlainObject(operation) ? operation.parameters : undefined);
  const shared = read(isPlainObject(pathItem) ? pathItem.parameters : undefined);
  const key = (p: OpenApiParameter) => `${p.name}\u0000${p.in}`;
  const ownKeys = new Set(own.map(key));
  return [...own, ...shared.filter((p) => !ownKeys.has(key(p)))];
}

/** The text of a parameter's example: its own, else its first `examples` entry, else its schema's. */
export function parameterValue(p: OpenApiParameter, root: unknown): string {
  let value: unknown = p.example;
  if (value === undefined) value = firstExample(p.examples, root);
  if (value === undefined && isPlainObject(p.schema) && p.schema.$ref === undefined) value = p.schema.example;
  if (value === undefined || value === null) return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** Header and query rows of the parameters; path and cookie parameters make none. */
export function parameterRows(params: OpenApiParameter[], root: unknown): { headers: KeyValue[]; query: KeyValue[] } {
  const headers: KeyValue[] = [];
  const query: KeyValue[] = [];
  for (const p of params) {
    const row = { key: p.name, value: parameterValue(p, root), enabled: p.deprecated !== true };
    if (p.in === 'header') headers.push(row);
    else if (p.in === 'query') query.push(row);
  }
  return { headers, query };
}

/** The URL of the document's first server with its variables' defaults filled in; null without servers. */
export function firstServerUrl(doc: Node): string | null {
  if (!Array.isArray(doc.servers) || doc.servers.length === 0) return null;
  const server = doc.servers[0];
  if (!isPlainObject(server)) return null;
  let url = textOf(server.url);
  if (isPlainObject(server.variables)) {
    for (const [name, variable] of Object.entries(server.variables)) {
      if (isPlainObject(variable) && variable.default !== undefined) url = url.replace(`{${name}}`, textOf(variable.default));
    }
  }
  return url;
}

function isJsonMediaType(type: string): boolean {
  const t = type.toLowerCase().split(';')[0].trim();
  return t === 'application/json' || t.endsWith('+json');
}

function exampleOfMedia(media: Node, root: unknown, budget?: ExampleBudget): unknown {
  if (media.example !== undefined) return media.example;
  const fromExamples = firstExample(media.examples, root);
  if (fromExamples !== undefined) return fromExamples;
  if (media.schema !== undefined) return exampleFromSchema(media.schema, root, 0, budget);
  return undefined;
}

function scalarText(value: unknown): string {
  if (value === undefined || value === null || value === false || value === 0 || value === '') return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/**
 * Fills the request's body from a request body record by the first media type it offers among
 * JSON, URL-encoded form, multipart form and plain text; returns the content type it chose (for
 * the caller's Content-Type header), or null when none applies. Examples made from schemas draw
 * on `budget` when given (one per document).
 */
export function applyRequestBody(request: Request, requestBody: unknown, root: unknown, budget?: ExampleBudget): string | null {
  const rb = resolveLocalRef(requestBody, root);
  if (!isPlainObject(rb) || !isPlainObject(rb.content)) return null;
  const content = rb.content as Record<string, unknown>;
  const types = Object.keys(content);
  const media = (t: string | undefined) => (t ? resolveLocalRef(content[t], root) : undefined);
  const body = createRequestBody();

  const jsonType = types.find((t) => t.toLowerCase() === 'application/json') ?? types.find(isJsonMediaType);
  const m = media(jsonType);
  if (jsonType && isPlainObject(m)) {
    request.bodyType = 'json';
    const example = exampleOfMedia(m, root, budget);
    if (example !== undefined && example !== null) body.json = JSON.stringify(example, null, 2);
    request.body = body;
    return 'application/json';
  }
  for (const formType of ['application/x-www-form-urlencoded', 'multipart/form-data']) {
    const fm = media(types.find((t) => t.toLowerCase() === formType));
    if (!isPlainObject(fm)) continue;
    const example = fm.schema !== undefined ? exampleFromSchema(fm.schema, root, 0, budget) : undefined;
    const rows = isPlainObject(example) ? Object.entries(example) : [];
    if (formType === 'multipart/form-data') {
      request.bodyType = 'form-data';
      body.formData = rows.map(([key, value]) => ({ key, value: scalarText(value), type: 'text' as const, enabled: true }));
    } else {
      request.bodyType = 'x-www-form-urlencoded';
      body.urlencoded = rows.map(([key, value]) => ({ key, value: scalarText(value), enabled: true }));
    }
    request.body = body;
    return formType === 'multipart/form-data' ? null : formType;
  }
  const text = media(types.find((t) => t.toLowerCase() === 'text/plain'));
  if (isPlainObject(text)) {
    request.bodyType = 'raw';
    body.raw = text.example !== undefined ? textOf(text.example, JSON.stringify(text.example)) : '';
    request.body = body;
    return 'text/plain';
  }
  return null;
}

/** Each operation of the document in order: paths in document order, methods in the item's order. */
export function* operationsOf(doc: Node): Generator<{ path: string; method: OpenApiMethod; operation: Node; pathItem: Node }> {
  if (!isPlainObject(doc.paths)) return;
  for (const [path, rawItem] of Object.entries(doc.paths)) {
    const pathItem = resolveLocalRef(rawItem, doc);
    if (!isPlainObject(pathItem)) continue;
    for (const key of Object.keys(pathItem)) {
      const method = key.toLowerCase() as OpenApiMethod;
      if (!(OPENAPI_METHODS as readonly string[]).includes(method)) continue;
      const operation = pathItem[key];
      if (isPlainObject(operation)) yield { path, method, operation, pathItem };
    }
  }
}
