// Whole collections and environments from files: the app's own collection and request files, Postman
// collections (v2.0, v2.1) and environments, OpenAPI 3 documents (JSON or YAML) and texts of cURL
// commands. Every collection, folder and request created gets a fresh id.

import { uniqueName } from '../store/collectionSlice';
import {
  fillRequestBody,
  isFolder,
  newId,
  type Auth,
  type Collection,
  type CollectionItem,
  type Environment,
  type Folder,
  type Request,
  type RequestItem,
} from '../store/records';
import { cleanImportText, isPlainObject, parseJsonOrYaml, textOf, uniqueSiblingNames } from './importText';
import { MAX_FOLDER_DEPTH } from './importFields';
import { normaliseRequest } from './requestRecord';
import { curlCommandsOf, curlPartsToRequest, cutNotice, cutText, isCurlProgram, readCurlWords, readShellCommands, unclosedQuoteMessage } from './curlReader';
import {
  convertPostmanRequest,
  expansionBudget,
  postmanAuth,
  postmanDescription,
  postmanVariables,
  type PostmanRules,
} from './postmanReader';
import {
  applyRequestBody,
  exampleBudget,
  exampleFromSchema,
  firstServerUrl,
  mergedParameters,
  operationsOf,
  parameterRows,
  type ExampleBudget,
} from './openApiReader';

export type CollectionFormat = 'curl' | 'tolvan_request' | 'pelmora' | 'postman' | 'openapi' | 'unknown';
export type EnvironmentFormat = 'postman' | 'tolvan' | 'unknown';

export interface EnvironmentPreview {
  name: string;
  variableCount: number;
  variables: { key: string; preview: string }[];
}

export const INVALID_POSTMAN = 'Invalid Postman collection format';
export const INVALID_OPENAPI = 'Invalid OpenAPI specification format';

// ---------------------------------------------------------------------------------------------
// Detection

function parsedValue(input: unknown): { ok: true; value: unknown } | { ok: false } {
  return typeof input === 'string' ? parseJsonOrYaml(input) : { ok: true, value: input };
}

export function detectCollectionFormat(input: unknown): CollectionFormat {
  if (typeof input === 'string' && input.trim().replace(/^\uFEFF/, '').startsWith('curl ')) return 'curl';
  const parsed = parsedValue(input);
  if (!parsed.ok) return 'unknown';
  try {
    return formatOfValue(parsed.value);
  } catch (err) {
    console.error('Error detecting collection format:', err);
    return 'unknown';
  }
}

function formatOfValue(value: unknown): CollectionFormat {
  if (!isPlainObject(value)) return 'unknown';
  if (value.type === 'tolvan_request' && value.request !== undefined) return 'tolvan_request';
  if (value.type === 'pelmora_collection' || (nonEmptyText(value.id) && nonEmptyText(value.name) && Array.isArray(value.items))) return 'pelmora';
  const info = isPlainObject(value.info) ? value.info : null;
  const schema = info ? textOf(info.schema) : '';
  if (
    /getpostman\.com|schema\.postman\.com/.test(schema) ||
    schema.includes('postman-collection') ||
    (info && info.name !== undefined && Array.isArray(value.item))
  ) {
    return 'postman';
  }
  if ((value.openapi !== undefined && value.paths !== undefined) || (value.swagger === '2.0' && value.paths !== undefined)) return 'openapi';
  return 'unknown';
}

function nonEmptyText(v: unknown): boolean {
  return typeof v === 'string' && v !== '';
}

// ---------------------------------------------------------------------------------------------
// Conversion

/**
 * A collection from a text or parsed value in the given format (detected when missing or
 * "unknown"); nothing when the text does not parse or the format is unknown. A converter's error
 * (a malformed Postman or OpenAPI document) is thrown on.
 */
export function convertCollection(input: unknown, format?: CollectionFormat): Collection | undefined {
  const fmt = format && format !== 'unknown' ? format : detectCollectionFormat(input);
  if (fmt === 'curl') {
    return convertCurlBlocks(typeof input === 'string' ? input : Array.isArray(input) ? input.map(String) : '');
  }
  const parsed = parsedValue(input);
  if (!parsed.ok) return undefined;
  return convertParsed(parsed.value, fmt);
}

function convertParsed(value: unknown, format: CollectionFormat): Collection | undefined {
  switch (format) {
    case 'pelmora':
      return convertOwnCollection(value);
    case 'tolvan_request':
      return convertRequestEnvelope(value);
    case 'postman':
      return convertPostmanCollection(value);
    case 'openapi':
      return convertOpenApi(value);
    default:
      console.error('Unknown collection format');
      return undefined;
  }
}

/**
 * Copies of the items with fresh ids everywhere (requests too), names as text and every request
 * made whole; other members unchanged. An item that is neither a folder nor holds a request
 * record is refused (ImportRecordError).
 */
export function refreshItemIds(items: unknown): CollectionItem[] {
  if (!Array.isArray(items)) return [];
  return items.filter(isPlainObject).map((item) => {
    const copy: Record<string, unknown> = { ...item, id: newId() };
    if (Array.isArray(item.items)) {
      copy.name = textOf(item.name) || 'Untitled Folder';
      copy.items = refreshItemIds(item.items);
    } else {
      copy.name = textOf(item.name) || 'Untitled Request';
      copy.request = { ...normaliseRequest(item.request, copy.name as string), id: newId() };
    }
    return copy as unknown as CollectionItem;
  });
}

export function convertOwnCollection(value: unknown): Collection {
  const v = isPlainObject(value) ? value : {};
  const collection: Collection = { id: newId(), name: textOf(v.name), items: uniqueSiblingNames(refreshItemIds(v.items)) };
  if (v.description !== undefined) collection.description = textOf(v.description);
  return collection;
}

export function convertRequestEnvelope(value: unknown): Collection {
  const v = isPlainObject(value) ? value : {};
  const name = textOf(v.name) || 'Imported Request';
  const item: RequestItem = {
    id: textOf(v.id) || newId(),
    name,
    request: normaliseRequest(v.request, name),
  };
  return { id: newId(), name: `${name} Collection`, description: 'Imported from Tolvan request export', items: [item] };
}

// Postman

const COLLECTION_RULES = { keepDisabled: true, jsonByContent: false, defaultProtocol: null } as const;

/** Steps of a conversion: each yield is a point where a caller may give the page a turn. */
type Steps<T> = Generator<void, T, void>;

function* postmanItems(list: unknown, rules: PostmanRules): Steps<CollectionItem[]> {
  const out: CollectionItem[] = [];
  if (!Array.isArray(list)) return out;
  for (const entry of list) {
    if (!isPlainObject(entry)) continue;
    if (entry.request !== undefined) {
      out.push({ id: newId(), name: textOf(entry.name) || 'Untitled Request', request: convertPostmanRequest(entry.request, rules) });
      yield;
    } else if (entry.item !== undefined) {
      // A folder's own auth applies to what inside it inherits.
      const auth = postmanAuth(entry.auth, rules);
      const inner = { ...rules, inheritedAuth: auth ?? rules.inheritedAuth };
      const folder: Folder = { id: newId(), name: textOf(entry.name) || 'Untitled Folder', items: yield* postmanItems(entry.item, inner) };
      const description = postmanDescription(entry.description);
      if (description !== undefined) folder.description = description;
      out.push(folder);
    }
  }
  return out;
}

function* postmanSteps(value: unknown): Steps<Collection> {
  const v = isPlainObject(value) ? value : {};
  const info = isPlainObject(v.info) ? v.info : null;
  if (!info || info.name === undefined || info.name === null) throw new Error(INVALID_POSTMAN);
  const variables = postmanVariables(v.variable);
  const expansion = expansionBudget();
  const inherited: Auth | null = postmanAuth(v.auth, { variables, expansion });
  const rules: PostmanRules = { ...COLLECTION_RULES, variables, expansion, inheritedAuth: inherited };
  const collection: Collection = { id: newId(), name: textOf(info.name), items: uniqueSiblingNames(yield* postmanItems(v.item, rules)) };
  const description = postmanDescription(info.description);
  if (description) collection.description = description;
  return collection;
}

export function convertPostmanCollection(value: unknown): Collection {
  return runSteps(postmanSteps(value));
}

// OpenAPI

/** Example values made from schemas (shared with the single-request import). */
export function synthesizeExample(schema: unknown, doc: unknown): unknown {
  return schema === undefined || schema === null ? undefined : exampleFromSchema(schema, doc);
}

export function convertOpenApiOperation(
  doc: Record<string, unknown>,
  path: string,
  method: string,
  operation: Record<string, unknown>,
  pathItem: Record<string, unknown> = {},
  budget: ExampleBudget = exampleBudget(),
): RequestItem {
  const request: Request = {
    id: newId(),
    method: method.toUpperCase() as Request['method'],
    url: (firstServerUrl(doc) ?? '') + path,
    headers: [],
    params: [],
    bodyType: 'none',
    body: fillRequestBody(undefined),
    auth: { type: 'none' },
  };
  const rows = parameterRows(mergedParameters(pathItem, operation, doc), doc);
  request.headers = rows.headers;
  request.params = rows.query;
  applyRequestBody(request, operation.requestBody, doc, budget);
  const name = textOf(operation.summary) || textOf(operation.operationId) || `${method.toUpperCase()} ${path}`;
  return { id: newId(), name, request };
}

function* openApiSteps(value: unknown): Steps<Collection> {
  const doc = isPlainObject(value) ? value : {};
  if (doc.openapi === undefined || doc.paths === undefined) throw new Error(INVALID_OPENAPI);
  const info = isPlainObject(doc.info) ? doc.info : {};
  const collection: Collection = { id: newId(), name: textOf(info.title) || 'OpenAPI Import', items: [] };
  if (info.description !== undefined) collection.description = textOf(info.description);
  const folders = new Map<string, Folder>();
  const untagged: CollectionItem[] = [];
  // One allowance for every example of the document, so many operations sharing a schema that
  // refers to itself cannot add up to more than one large document's worth.
  const budget = exampleBudget();
  for (const { path, method, operation, pathItem } of operationsOf(doc)) {
    const item = convertOpenApiOperation(doc, path, method, operation, pathItem, budget);
    const tag = Array.isArray(operation.tags) && operation.tags.length > 0 ? textOf(operation.tags[0]) : '';
    if (tag) {
      let folder = folders.get(tag);
      if (!folder) {
        folder = { id: newId(), name: tag, items: [] };
        folders.set(tag, folder);
      }
      folder.items.push(item);
    } else untagged.push(item);
    yield;
  }
  collection.items = uniqueSiblingNames([...folders.values(), ...untagged]);
  return collection;
}

export function convertOpenApi(value: unknown): Collection {
  return runSteps(openApiSteps(value));
}

// cURL

export function convertCurlBlock(text: string, n: number): RequestItem {
  const [words] = curlCommandsOf(text);
  const { request } = curlPartsToRequest(readCurlWords(words ?? []));
  return { id: newId(), name: `cURL Request ${n}`, request };
}

/**
 * Every curl command of the text (several may follow one another on separate lines or be
 * separated by blank lines; comment lines are skipped), or the given list of pieces.
 */
export function convertCurlBlocks(input: string | string[]): Collection {
  return readCurlBlocks(input).collection;
}

/**
 * As `convertCurlBlocks`, with a notice when an unquoted ";", "|" or "&" ended a command and what
 * followed it on its line was not a curl command, so was not read (as in `curl …?a=1&b=2`, which
 * keeps only `a=1`, or `curl … | jq`). A command that cannot be read (an unclosed quote takes the
 * rest of the text into it) is left out and said in the notice; when no command could be read, the
 * first one's error is thrown, so that such a text is not taken for an empty collection.
 */
export function readCurlBlocks(input: string | string[]): { collection: Collection; notice?: string } {
  const collection: Collection = { id: newId(), name: 'cURL Import', description: 'Imported from cURL commands', items: [] };
  const pieces = Array.isArray(input) ? input : [input];
  const cuts: string[] = [];
  const failed: string[] = [];
  let n = 0;
  for (const piece of pieces) {
    const text = String(piece);
    const commands = readShellCommands(text);
    // The curl command that began the run of commands on one line (each after a separator).
    let lineHead: { n: number; cut: string; told: boolean } | null = null;
    commands.forEach((command, i) => {
      const afterSeparator = i > 0 && commands[i - 1].cutAt !== undefined;
      const isCurl = isCurlProgram(command.words[0]);
      if (!afterSeparator) lineHead = null;
      if (!isCurl) {
        if (afterSeparator && lineHead && !lineHead.told) {
          const notice = cutNotice(lineHead.cut);
          if (notice) cuts.push(`cURL Request ${lineHead.n}: ${notice}`);
          lineHead.told = true;
        }
        return;
      }
      n++;
      if (!afterSeparator) lineHead = { n, cut: cutText(text, command), told: false };
      try {
        if (command.unclosedQuote) throw new Error(unclosedQuoteMessage(command.unclosedQuote));
        const { request } = curlPartsToRequest(readCurlWords(command.words.slice(1)));
        collection.items.push({ id: newId(), name: `cURL Request ${n}`, request });
      } catch (err) {
        console.error(`Error parsing cURL command ${n}:`, err);
        failed.push(`cURL Request ${n} was not imported: ${err instanceof Error ? err.message : String(err)}`);
      }
    });
  }
  if (collection.items.length === 0 && failed.length > 0) throw new Error(failed[0].replace(/^cURL Request \d+ was not imported: /, ''));
  const notices: string[] = [...failed];
  if (cuts.length > 0) {
    const more = cuts.length > 1 ? ` (${cuts.length - 1} more ${cuts.length === 2 ? 'command was' : 'commands were'} cut the same way)` : '';
    notices.push(cuts[0] + more);
  }
  return notices.length === 0 ? { collection } : { collection, notice: notices.join(' ') };
}

// ---------------------------------------------------------------------------------------------
// Giving the page a turn during large conversions

function runSteps<T>(steps: Steps<T>): T {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

/** Runs the steps, returning to the event loop whenever `sliceMs` have passed. */
async function runStepsChunked<T>(steps: Steps<T>, sliceMs: number): Promise<T> {
  let start = performance.now();
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
    if (performance.now() - start >= sliceMs) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      start = performance.now();
    }
  }
}

/**
 * As `convertCollection` for a value already parsed, but a large Postman collection or OpenAPI
 * document is converted in slices of about `sliceMs`, so the page stays responsive.
 */
export async function convertCollectionChunked(value: unknown, format: CollectionFormat, sliceMs = 40): Promise<Collection | undefined> {
  if (format === 'postman') return runStepsChunked(postmanSteps(value), sliceMs);
  if (format === 'openapi') return runStepsChunked(openApiSteps(value), sliceMs);
  return convertCollection(value, format);
}

// ---------------------------------------------------------------------------------------------
// Environments

/** A variable's value as text: numbers and booleans written out, lists and objects as JSON, null as "". */
function variableText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') return JSON.stringify(value);
  return textOf(value, String(value));
}

function parseEnvironmentInput(input: unknown): unknown {
  return typeof input === 'string' ? JSON.parse(input) : input;
}

export function detectEnvironmentFormat(input: unknown): EnvironmentFormat {
  let value: unknown;
  try {
    value = parseEnvironmentInput(input);
  } catch {
    return 'unknown';
  }
  if (!isPlainObject(value)) return 'unknown';
  if (value._postman_variable_scope === 'environment' || Array.isArray(value.values)) return 'postman';
  if (isPlainObject(value.variables)) return 'tolvan';
  return 'unknown';
}

export function convertEnvironment(input: unknown, format?: EnvironmentFormat): Environment | undefined {
  try {
    const value = parseEnvironmentInput(input);
    const fmt = format && format !== 'unknown' ? format : detectEnvironmentFormat(value);
    const v = isPlainObject(value) ? value : {};
    if (fmt === 'postman') {
      const variables: Record<string, string> = {};
      for (const entry of Array.isArray(v.values) ? v.values : []) {
        if (!isPlainObject(entry) || entry.enabled === false) continue;
        const key = textOf(entry.key);
        if (key) variables[key] = variableText(entry.value);
      }
      return { id: textOf(v.id) || newId(), name: textOf(v.name) || 'Imported Environment', variables };
    }
    if (fmt === 'tolvan') {
      const variables: Record<string, string> = {};
      if (isPlainObject(v.variables)) for (const [key, value] of Object.entries(v.variables)) variables[key] = variableText(value);
      return { id: textOf(v.id) || newId(), name: textOf(v.name) || 'Imported Environment', variables };
    }
    console.error('Unknown environment format');
    return undefined;
  } catch (err) {
    console.error('Failed to import environment:', err);
    return undefined;
  }
}

export function validateEnvironment(env: Environment | null | undefined): { valid: boolean; error?: string } {
  if (!env) return { valid: false, error: 'Failed to parse environment' };
  if (typeof env.name !== 'string' || env.name.trim() === '') return { valid: false, error: 'Environment must have a name' };
  if (!isPlainObject(env.variables)) return { valid: false, error: 'Environment must have a variables object' };
  return { valid: true };
}

export function previewEnvironment(env: Environment): EnvironmentPreview {
  const entries = Object.entries(env.variables ?? {});
  return {
    name: env.name,
    variableCount: entries.length,
    variables: entries.map(([key, value]) => {
      const text = String(value);
      return { key, preview: text.length > 50 ? `${text.slice(0, 50)}...` : text };
    }),
  };
}

/** A name that clashes with none of `taken` (without regard to case): the name, else "name (n)". */
export function freeEnvironmentName(name: string, taken: readonly string[]): string {
  return uniqueName(name, taken.map((t) => ({ name: t })));
}


// ---------------------------------------------------------------------------------------------
// Detect, then convert: the whole of a collection import short of the store

export interface CollectionImportOutcome {
  /** The format detection found (shown to the user), also when another was chosen. */
  detected: CollectionFormat;
  /** The format used: the chosen one, or the detected one when none was chosen. */
  used: CollectionFormat;
  collection?: Collection;
  /** A converter's failure message (a malformed Postman or OpenAPI document). */
  error?: string;
  /** A part of the document that was not read, to show beside the success. */
  notice?: string;
}

export { MAX_FOLDER_DEPTH };
export const FOLDERS_TOO_DEEP = `Folders are nested more than ${MAX_FOLDER_DEPTH} levels deep`;

/** Whether a folder lies more than `max` levels down (a folder of the collection itself is level 1). */
export function foldersDeeperThan(items: readonly CollectionItem[], max: number): boolean {
  const stack: [readonly CollectionItem[], number][] = [[items, 1]];
  while (stack.length > 0) {
    const [list, depth] = stack.pop()!;
    for (const item of list) {
      if (!isFolder(item)) continue;
      if (depth > max) return true;
      stack.push([item.items, depth + 1]);
    }
  }
  return false;
}

export interface DetectOptions {
  /** The text is declared JSON: it is parsed as JSON only, and a syntax error is thrown. */
  json?: boolean;
}

/**
 * Detects the format of a text or parsed value, then converts it with the chosen format (or the
 * detected one). A text is parsed once; large documents are converted in slices.
 */
export async function detectAndConvert(input: unknown, chosen: CollectionFormat = 'unknown', options: DetectOptions = {}): Promise<CollectionImportOutcome> {
  let value: unknown = input;
  let parsed = true;
  if (options.json && typeof input === 'string') {
    // Declared JSON (a server's content type) is read as JSON only; a syntax error fails the import.
    return detectAndConvert(JSON.parse(cleanImportText(input)), chosen);
  }
  const isCurlText = typeof input === 'string' && input.trim().replace(/^\uFEFF/, '').startsWith('curl ');
  if (typeof input === 'string' && !isCurlText) {
    const p = parseJsonOrYaml(input);
    parsed = p.ok;
    value = p.ok ? p.value : undefined;
  }
  let detected: CollectionFormat = 'unknown';
  if (isCurlText) detected = 'curl';
  else if (parsed) detected = detectCollectionFormat(value);
  const used = chosen !== 'unknown' ? chosen : detected;
  if (used === 'unknown') return { detected, used };
  try {
    if (used === 'curl') {
      const { collection, notice } = readCurlBlocks(typeof input === 'string' ? input : '');
      return notice ? { detected, used, collection, notice } : { detected, used, collection };
    }
    if (!parsed) return { detected, used };
    const collection = await convertCollectionChunked(value, used);
    if (collection && foldersDeeperThan(collection.items, MAX_FOLDER_DEPTH)) throw new Error(FOLDERS_TOO_DEEP);
    return { detected, used, collection };
  } catch (err) {
    return { detected, used, error: err instanceof Error ? err.message : String(err ?? 'Unknown error') };
  }
}
