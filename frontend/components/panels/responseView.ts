// Pure rules of the response viewer: content detection and tab choice, meta formatting, the text
// that "Copy Response" copies, the Info tab's figures and the proposed variable names.
import { isLosslessNumber, parseJsonLossless, scalarJson, stringifyJson, type JsonScalar } from './jsonText';

/** Bodies longer than this many characters are never parsed. */
export const MAX_PARSE_CHARS = 1_000_000;

/** What the viewer needs of a response (structurally the transport's `SendResult`). */
export interface ViewedResponse {
  body: string;
  metadata: {
    status: number;
    time_ms: number;
    headers: Record<string, string | string[] | undefined>;
    size_bytes: number;
  };
}

export type ResponseTab = 'pretty' | 'raw' | 'headers' | 'info';

export interface DetectedContent {
  isJson: boolean;
  /** The parsed value (numbers as `LosslessNumber`); undefined unless `isJson`. */
  parsed: unknown;
  tab: ResponseTab;
}

/** A header's value as one text (a repeated header joined by ", "); empty when absent. */
export function headerText(headers: ViewedResponse['metadata']['headers'] | undefined, name: string): string {
  const value = headers?.[name];
  if (value === undefined || value === null) return '';
  return Array.isArray(value) ? value.join(', ') : String(value);
}

function firstNonSpace(text: string): number {
  let i = 0;
  while (i < text.length && /\s/.test(text[i])) i++;
  return i;
}

function lastNonSpace(text: string): number {
  let i = text.length - 1;
  while (i >= 0 && /\s/.test(text[i])) i--;
  return i;
}

/** The body starts with "{" and ends with "}", or starts with "[" and ends with "]", ignoring whitespace. */
export function looksLikeJson(body: string): boolean {
  const first = firstNonSpace(body);
  const last = lastNonSpace(body);
  if (first >= last) return false;
  const open = body[first];
  const close = body[last];
  return (open === '{' && close === '}') || (open === '[' && close === ']');
}

/** Decides how a response is shown and which tab opens. */
export function detectContent(response: ViewedResponse): DetectedContent {
  const body = response.body ?? '';
  const contentType = headerText(response.metadata?.headers, 'content-type');
  if (contentType.includes('application/json') || looksLikeJson(body)) {
    if (body.length > MAX_PARSE_CHARS) return { isJson: false, parsed: undefined, tab: 'raw' };
    try {
      return { isJson: true, parsed: parseJsonLossless(body), tab: 'pretty' };
    } catch {
      return { isJson: false, parsed: undefined, tab: 'raw' };
    }
  }
  return { isJson: false, parsed: undefined, tab: 'raw' };
}

/**
 * Whether a parsed value counts as "no data": absent, false, zero or an empty text. Such values
 * are shown in the code editor rather than in the tree.
 */
export function isEmptyJsonData(data: unknown): boolean {
  if (data === undefined || data === null || data === false || data === '' || data === 0) return true;
  if (typeof data === 'number' && Number.isNaN(data)) return true;
  if (isLosslessNumber(data)) return /^-?[0.]*(?:[eE].*)?$/.test(data.value);
  return false;
}

export type TagColor = 'success' | 'processing' | 'warning' | 'error' | 'default';

export function statusTagColor(status: number): TagColor {
  if (status >= 200 && status <= 299) return 'success';
  if (status >= 300 && status <= 399) return 'processing';
  if (status >= 400 && status <= 499) return 'warning';
  if (status >= 500) return 'error';
  return 'default';
}

export function timeTagColor(ms: number): TagColor {
  if (ms > 3000) return 'error';
  if (ms > 1000) return 'warning';
  return 'success';
}

export function formatTime(ms: number): string {
  return `${ms} ms`;
}

export interface SizeParts {
  value: string;
  unit: 'B' | 'KB' | 'MB';
}

export function sizeParts(bytes: number): SizeParts {
  if (bytes > 1048576) return { value: (bytes / 1048576).toFixed(2), unit: 'MB' };
  if (bytes > 1024) return { value: (bytes / 1024).toFixed(2), unit: 'KB' };
  return { value: String(bytes), unit: 'B' };
}

/** The meta bar's size: "1024 B", "1.00 KB", "1.00 MB". */
export function formatSize(bytes: number): string {
  const { value, unit } = sizeParts(bytes);
  return `${value} ${unit}`;
}

// ---- Info tab

export const INFO_GREEN = '#52c41a';
export const INFO_RED = '#ff4d4f';
export const INFO_AMBER = '#faad14';

export type StatusIcon = 'check' | 'cross' | 'exclamation';

export function infoStatus(status: number): { color: string; icon: StatusIcon } {
  if (status >= 200 && status <= 299) return { color: INFO_GREEN, icon: 'check' };
  if (status >= 400) return { color: INFO_RED, icon: 'cross' };
  return { color: INFO_AMBER, icon: 'exclamation' };
}

const REASONS: Record<number, string> = {
  200: 'OK',
  201: 'Created',
  204: 'No Content',
  400: 'Bad Request',
  401: 'Unauthorized',
  403: 'Forbidden',
  404: 'Not Found',
  500: 'Server Error',
};

export function reasonText(status: number): string {
  return REASONS[status] ?? '';
}

export function infoTimeColor(ms: number): string {
  if (ms < 500) return INFO_GREEN;
  if (ms < 1500) return INFO_AMBER;
  return INFO_RED;
}

export function timeProgress(ms: number): number {
  return Math.min((ms / 3000) * 100, 100);
}

export function contentTypeLabel(headers: ViewedResponse['metadata']['headers']): string {
  const value = headerText(headers, 'content-type');
  return value ? value.split(';')[0] : 'Not specified';
}

export function cacheStatus(headers: ViewedResponse['metadata']['headers']): { text: string; hit: boolean } {
  const xCache = headerText(headers, 'x-cache');
  if (xCache) return { text: xCache, hit: xCache === 'HIT' };
  const cacheControl = headerText(headers, 'cache-control');
  return { text: cacheControl || 'No cache info', hit: false };
}

// ---- Copy Response

function hasMember(value: unknown, name: string): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !isLosslessNumber(value) && Object.prototype.hasOwnProperty.call(value, name);
}

/**
 * The text "Copy Response" copies: large or non-JSON bodies unchanged; for JSON the "json"
 * member (an object, array or null), else the JSON inside a non-blank "data" text, else the whole
 * value, each indented by 2 spaces with numbers as written.
 */
export function copyResponseText(body: string, isJson: boolean, parsed: unknown): string {
  if (body.length > MAX_PARSE_CHARS || !isJson) return body;
  if (hasMember(parsed, 'json')) {
    const member = parsed.json;
    if (member === null || (typeof member === 'object' && !isLosslessNumber(member))) return stringifyJson(member, 2);
  }
  if (hasMember(parsed, 'data') && typeof parsed.data === 'string' && parsed.data.trim() !== '') {
    try {
      return stringifyJson(parseJsonLossless(parsed.data), 2);
    } catch {
      return parsed.data;
    }
  }
  return stringifyJson(parsed, 2);
}

// ---- Save as Variable

/** A scalar as the text saved: texts unchanged, numbers as written, "null" for null. */
export function scalarText(value: JsonScalar): string {
  if (typeof value === 'string') return value;
  return scalarJson(value);
}

/** The key upper-cased, every character outside A-Z and 0-9 replaced by "_". */
export function proposeVariableName(key: string): string {
  return key.toUpperCase().replace(/[^A-Z0-9]/g, '_');
}

/** The active environment, else the first, else none. */
export function proposedEnvironmentId(environments: { id: string }[], activeId: string | null): string | undefined {
  if (activeId && environments.some((e) => e.id === activeId)) return activeId;
  return environments[0]?.id;
}

// ---- Theme

/** Dark for "dark", and for "system" while the document root says data-theme="dark". */
export function isDarkTheme(theme: string | undefined, rootDataTheme: string | null): boolean {
  if (theme === 'dark') return true;
  if (theme === 'system') return rootDataTheme === 'dark';
  return false;
}
