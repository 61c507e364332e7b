// Single requests from pasted text: a cURL command line, a Postman collection or request, or an
// OpenAPI 3 document (its first operation). Pure: text in, a new request out or an error thrown.

import type { Auth, Request } from '../store/records';
import { blankImportRequest, cleanImportText, isPlainObject, readYaml, textOf } from './importText';
import { curlPartsToRequest, curlShellCommandsOf, cutNotice, cutText, readCurlWords, unclosedQuoteMessage } from './curlReader';

export { unclosedQuoteMessage } from './curlReader';
import { PostmanJsonError, convertPostmanRequest, postmanVariables } from './postmanReader';
import {
  OPENAPI_METHODS,
  applyRequestBody,
  firstServerUrl,
  mergedParameters,
  parameterRows,
  resolveLocalRef,
  type OpenApiParameter,
} from './openApiReader';

export { substituteCollectionVariables } from './postmanReader';
export { exampleFromSchema, resolveLocalRef } from './openApiReader';

export const CURL_ERRORS = {
  notCurl: 'Not a valid cURL command. Command must start with "curl"',
  noUrl: 'No valid URL found in the cURL command',
} as const;

export const POSTMAN_ERRORS = {
  noRequests: 'No requests found in the Postman collection',
  invalid: 'Invalid Postman format. Expected a collection or request object.',
  json: 'Invalid JSON format. Please paste valid Postman collection JSON.',
} as const;

export const OPENAPI_ERRORS = {
  yaml: 'Invalid YAML format',
  invalid: 'Invalid OpenAPI specification. Must have "openapi" and "paths" fields.',
  noOperations: 'No operations found in the OpenAPI specification',
  unknown: 'Failed to parse OpenAPI specification',
} as const;

/** The base URL used when a document names no server. */
export const EXAMPLE_BASE_URL = 'https://api.example.com';

// ---------------------------------------------------------------------------------------------
// cURL

export function isCurlCommand(text: string): boolean {
  return String(text ?? '').trim().startsWith('curl ');
}

/**
 * The request of the first curl command of the text, and a notice when an unquoted ";", "|" or
 * "&" ended that command early (as a shell would), naming what was not read.
 */
export function parseCurlWithNotice(text: string): { request: Request; notice?: string } {
  const cleaned = cleanImportText(text);
  if (!/^curl\s/.test(cleaned)) throw new Error(CURL_ERRORS.notCurl);
  const [command] = curlShellCommandsOf(cleaned);
  if (!command) throw new Error(CURL_ERRORS.notCurl);
  if (command.unclosedQuote) throw new Error(unclosedQuoteMessage(command.unclosedQuote));
  const { request, hasUrl } = curlPartsToRequest(readCurlWords(command.words), { strictQuery: true });
  if (!hasUrl) throw new Error(CURL_ERRORS.noUrl);
  const notice = cutNotice(cutText(cleaned, command));
  return notice ? { request, notice } : { request };
}

/** The request of the first curl command of the text. */
export function parseCurl(text: string): Request {
  return parseCurlWithNotice(text).request;
}

// ---------------------------------------------------------------------------------------------
// Postman

/** The first entry with a request, depth-first in document order. */
function firstPostmanRequest(items: unknown): Record<string, unknown> | null {
  if (!Array.isArray(items)) return null;
  for (const entry of items) {
    if (!isPlainObject(entry)) continue;
    if (entry.request !== undefined) return entry;
    const inner = firstPostmanRequest(entry.item);
    if (inner) return inner;
  }
  return null;
}

/** The first request of a Postman collection (v2.0 or v2.1), or a single Postman request. */
export function parsePostman(text: string): Request {
  let data: unknown;
  try {
    data = JSON.parse(cleanImportText(text));
  } catch {
    throw new Error(POSTMAN_ERRORS.json);
  }
  const single = { keepDisabled: false, jsonByContent: true, defaultProtocol: 'https', defaultApiKeyName: 'X-API-Key' };
  try {
    if (isPlainObject(data) && isPlainObject(data.info) && textOf(data.info.schema).includes('collection')) {
      const entry = firstPostmanRequest(data.item);
      if (!entry) throw new Error(POSTMAN_ERRORS.noRequests);
      return convertPostmanRequest(entry.request, { ...single, variables: postmanVariables(data.variable), inheritedAuth: null });
    }
    if (isPlainObject(data) && (data.request !== undefined || data.method !== undefined)) {
      const source = data.request !== undefined ? data.request : data;
      return convertPostmanRequest(source, { ...single, variables: postmanVariables(data.variable), inheritedAuth: null });
    }
  } catch (err) {
    if (err instanceof PostmanJsonError) throw new Error(POSTMAN_ERRORS.json);
    throw err;
  }
  throw new Error(POSTMAN_ERRORS.invalid);
}

// ---------------------------------------------------------------------------------------------
// OpenAPI

/** The document read as JSON, else as YAML; `yaml` tells which reader gave it. */
function readDocumentOf(text: string): { value: unknown; yaml: boolean } {
  const cleaned = cleanImportText(text);
  try {
    return { value: JSON.parse(cleaned), yaml: false };
  } catch {
    return { value: readYaml(cleaned), yaml: true };
  }
}

function readDocument(text: string): unknown {
  return readDocumentOf(text).value;
}

export function isOpenApiSpec(text: string): boolean {
  try {
    const doc = readDocument(text);
    return isPlainObject(doc) && typeof doc.openapi === 'string' && doc.openapi.startsWith('3.') && isPlainObject(doc.paths);
  } catch {
    return false;
  }
}

function securityAuth(doc: Record<string, unknown>, operation: Record<string, unknown>): Auth {
  const security = Array.isArray(operation.security) ? operation.security : doc.security;
  const schemes = isPlainObject(doc.components) ? doc.components.securitySchemes : undefined;
  if (!Array.isArray(security) || security.length === 0 || !isPlainObject(schemes)) return { type: 'none' };
  const first = security[0];
  const name = isPlainObject(first) ? Object.keys(first)[0] : undefined;
  const scheme = name !== undefined ? resolveLocalRef(schemes[name], doc) : undefined;
  if (!isPlainObject(scheme)) return { type: 'none' };
  const httpScheme = textOf(scheme.scheme).toLowerCase();
  if (scheme.type === 'apiKey') {
    return { type: 'apikey', apiKeyEnabled: true, apiKey: { key: textOf(scheme.name) || 'X-API-Key', value: 'put-access-id-now', in: scheme.in === 'query' ? 'query' : 'header' } };
  }
  if (scheme.type === 'http' && httpScheme === 'bearer') return { type: 'bearer', bearerToken: 'set-bearer-soon' };
  if (scheme.type === 'http' && httpScheme === 'basic') {
    return { type: 'basic', basicAuthMode: 'credentials', basicAuth: { username: 'username', password: 'password' } };
  }
  if (scheme.type === 'oauth2') return { type: 'bearer', bearerToken: 'grant-value-later' };
  return { type: 'none' };
}

/** The request of the document's first operation (paths in order; get, post, put, … within a path). */
export function parseOpenApi(text: string): Request {
  try {
    const { value: doc, yaml } = readDocumentOf(text);
    // A JSON document that is not an object is valid JSON, just not a specification.
    if (!isPlainObject(doc)) throw new Error(yaml ? OPENAPI_ERRORS.yaml : OPENAPI_ERRORS.invalid);
    if (doc.openapi === undefined || !isPlainObject(doc.paths)) throw new Error(OPENAPI_ERRORS.invalid);

    let found: { path: string; method: string; operation: Record<string, unknown>; pathItem: Record<string, unknown> } | null = null;
    for (const [path, rawItem] of Object.entries(doc.paths)) {
      const pathItem = resolveLocalRef(rawItem, doc);
      if (!isPlainObject(pathItem)) continue;
      const method = OPENAPI_METHODS.find((m) => isPlainObject(pathItem[m]));
      if (method) {
        found = { path, method, operation: pathItem[method] as Record<string, unknown>, pathItem };
        break;
      }
    }
    if (!found) throw new Error(OPENAPI_ERRORS.noOperations);
    const { path, method, operation, pathItem } = found;

    const request = blankImportRequest();
    request.method = method.toUpperCase() as Request['method'];
    const params = mergedParameters(pathItem, operation, doc);
    const pathParams = new Map<string, OpenApiParameter>(params.filter((p) => p.in === 'path').map((p) => [p.name, p]));
    const filledPath = path.replace(/\{([^}]+)\}/g, (whole, name: string) => {
      const example = pathParams.get(name)?.example;
      return example !== undefined && example !== null ? String(example) : whole;
    });
    request.url = (firstServerUrl(doc) ?? EXAMPLE_BASE_URL) + filledPath;

    const rows = parameterRows(params, doc);
    request.headers = rows.headers;
    request.params = rows.query;
    const contentType = applyRequestBody(request, operation.requestBody, doc);
    if (contentType && !request.headers.some((h) => h.key.toLowerCase() === 'content-type')) {
      request.headers.push({ key: 'Content-Type', value: contentType, enabled: true });
    }
    request.auth = securityAuth(doc, operation);
    return request;
  } catch (err) {
    if (err instanceof Error) throw err;
    throw new Error(OPENAPI_ERRORS.unknown);
  }
}

