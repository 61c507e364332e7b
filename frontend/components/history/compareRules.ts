// Pure rules of the response comparison: what counts as equal, how history entries become
// comparable responses, the header table and the texts the views show. Loads in plain Node.
//
// JSON bodies are read with the response viewer's lossless reader, so numbers are compared and
// shown as written (two integers that differ in their 20th digit are different).

import type { HistoryEntry } from '../../store/records';
import { isLosslessNumber, parseJsonLossless, stringifyJson } from '../panels/jsonText';
import { looksLikeJson } from '../panels/responseView';
import { answeredStatus } from './historyRules';

export { looksLikeJson };

/** Bodies longer than this many characters are never parsed or re-indented. */
export const LARGE_BODY_LIMIT = 500_000;

/** Above this many characters on either side the Raw tab does not try a line diff. */
export const RAW_DIFF_LIMIT = 2 * 1024 * 1024;

export const CURRENT_RESPONSE = 'current';

type HeaderValue = string | string[] | undefined | null;

export interface ComparableResponse {
  body: string;
  metadata: { status: number | null; headers?: Record<string, HeaderValue>; [extra: string]: unknown };
  /** The entry had a body, but the cache no longer holds it. */
  bodyEvicted?: boolean;
}

export interface HeaderDifferences {
  added: string[];
  removed: string[];
  changed: string[];
  unchanged: string[];
}

export interface ResponseComparison {
  identical: boolean;
  differences: {
    statusCode: boolean;
    headers: HeaderDifferences;
    body: boolean;
    /** A side's body was evicted from the cache: nothing can be said about the bodies. */
    bodyUnavailable?: boolean;
  };
}

function headerText(value: HeaderValue): string {
  if (value === undefined || value === null) return '';
  return Array.isArray(value) ? value.join(', ') : String(value);
}

/** Header names lower-cased, each with the value of its first occurrence. */
function lowerHeaders(headers: Record<string, HeaderValue> | undefined): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(headers ?? {})) {
    const lower = name.toLowerCase();
    if (!out.has(lower)) out.set(lower, headerText(value));
  }
  return out;
}

function isContainer(value: unknown): value is Record<string, unknown> | unknown[] {
  return value !== null && typeof value === 'object' && (Array.isArray(value) || value.constructor === Object);
}

/**
 * Whether two parsed values would print as the same compact JSON: the same members in the same
 * order, numbers as written. Walks with an explicit stack, so deep nesting cannot overflow.
 */
export function sameJsonValue(a: unknown, b: unknown): boolean {
  const stack: [unknown, unknown][] = [[a, b]];
  while (stack.length > 0) {
    const [x, y] = stack.pop()!;
    if (isLosslessNumber(x) || isLosslessNumber(y)) {
      if (!isLosslessNumber(x) || !isLosslessNumber(y) || x.value !== y.value) return false;
    } else if (Array.isArray(x)) {
      if (!Array.isArray(y) || x.length !== y.length) return false;
      for (let i = 0; i < x.length; i++) stack.push([x[i], y[i]]);
    } else if (isContainer(x)) {
      if (!isContainer(y) || Array.isArray(y)) return false;
      const ox = x as Record<string, unknown>;
      const kx = Object.keys(ox);
      const ky = Object.keys(y);
      if (kx.length !== ky.length) return false;
      for (let i = 0; i < kx.length; i++) {
        if (kx[i] !== ky[i]) return false;
        stack.push([ox[kx[i]], y[ky[i]]]);
      }
    } else if (x !== y) {
      return false;
    }
  }
  return true;
}

function parsedContainer(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    const value = parseJsonLossless(text);
    return isContainer(value) ? { ok: true, value } : { ok: false };
  } catch {
    return { ok: false };
  }
}

/** Whitespace between JSON tokens does not matter, member order does; scalars compare as text. */
export function bodiesEqual(a: string, b: string): boolean {
  if (!a && !b) return true;
  if (!a || !b) return false;
  if (a === b) return true;
  if (a.length > LARGE_BODY_LIMIT || b.length > LARGE_BODY_LIMIT) return false;
  const pa = parsedContainer(a);
  if (!pa.ok) return false;
  const pb = parsedContainer(b);
  return pb.ok && sameJsonValue(pa.value, pb.value);
}

export function compareHeaders(baseline: Record<string, HeaderValue> | undefined, compareTo: Record<string, HeaderValue> | undefined): HeaderDifferences {
  const a = lowerHeaders(baseline);
  const b = lowerHeaders(compareTo);
  const out: HeaderDifferences = { added: [], removed: [], changed: [], unchanged: [] };
  for (const [name, value] of a) {
    if (!b.has(name)) out.removed.push(name);
    else if (b.get(name) !== value) out.changed.push(name);
    else out.unchanged.push(name);
  }
  for (const name of b.keys()) if (!a.has(name)) out.added.push(name);
  return out;
}

export function compareResponses(baseline: ComparableResponse, compareTo: ComparableResponse): ResponseComparison {
  const statusCode = (baseline.metadata?.status ?? null) !== (compareTo.metadata?.status ?? null);
  const headers = compareHeaders(baseline.metadata?.headers, compareTo.metadata?.headers);
  const bodyUnavailable = Boolean(baseline.bodyEvicted || compareTo.bodyEvicted);
  const body = bodyUnavailable ? true : !bodiesEqual(baseline.body ?? '', compareTo.body ?? '');
  const identical = !statusCode && headers.added.length === 0 && headers.removed.length === 0 && headers.changed.length === 0 && !body;
  return { identical, differences: { statusCode, headers, body, ...(bodyUnavailable ? { bodyUnavailable } : {}) } };
}

export type SummaryVerdict = { kind: 'identical' | 'different' | 'unknown'; title: string };

/**
 * The summary's title. When a body is no longer cached nothing can be said about the bodies, so a
 * comparison whose status and headers match is neither identical nor different.
 */
export function summaryVerdict(result: ResponseComparison): SummaryVerdict {
  if (result.identical) return { kind: 'identical', title: 'Responses are identical' };
  const d = result.differences;
  const headersDiffer = d.headers.added.length + d.headers.removed.length + d.headers.changed.length > 0;
  if (d.bodyUnavailable && !d.statusCode && !headersDiffer) {
    return { kind: 'unknown', title: 'Status and headers are identical; the body is no longer cached and cannot be compared' };
  }
  return { kind: 'different', title: 'Responses have differences' };
}

/** JSON of at most the large-body limit re-indented by 2 spaces; anything else unchanged. */
export function prettyBody(text: string): string {
  if (!text || text.length > LARGE_BODY_LIMIT) return text;
  try {
    return stringifyJson(parseJsonLossless(text), 2);
  } catch {
    return text;
  }
}

/** The body as the Raw diff shows it: re-indented when it looks like JSON. */
export function rawDiffText(text: string): string {
  return looksLikeJson(text) ? prettyBody(text) : text;
}

export type JsonTabState =
  | { kind: 'no-bodies' }
  | { kind: 'not-json' }
  | { kind: 'too-large' }
  | { kind: 'trees'; baseline: unknown; compareTo: unknown; baselineError: boolean; compareToError: boolean };

export function jsonTabState(baseline: string, compareTo: string): JsonTabState {
  if (!baseline || !compareTo) return { kind: 'no-bodies' };
  if (!looksLikeJson(baseline) || !looksLikeJson(compareTo)) return { kind: 'not-json' };
  if (baseline.length > LARGE_BODY_LIMIT || compareTo.length > LARGE_BODY_LIMIT) return { kind: 'too-large' };
  const parse = (text: string): { value: unknown; error: boolean } => {
    try {
      return { value: parseJsonLossless(text), error: false };
    } catch {
      return { value: undefined, error: true };
    }
  };
  const a = parse(baseline);
  const b = parse(compareTo);
  return { kind: 'trees', baseline: a.value, compareTo: b.value, baselineError: a.error, compareToError: b.error };
}

/** Whether the Raw tab tries a line diff at all. */
export function rawDiffWithinLimit(baseline: string, compareTo: string): boolean {
  return baseline.length <= RAW_DIFF_LIMIT && compareTo.length <= RAW_DIFF_LIMIT;
}

export type HeaderRowStatus = 'Added' | 'Removed' | 'Changed' | null;

export interface HeaderRow {
  name: string;
  baseline: string;
  compareTo: string;
  status: HeaderRowStatus;
}

/** One row per lower-case header name: the baseline's names first, then the others. */
export function headerComparisonRows(baseline: Record<string, HeaderValue> | undefined, compareTo: Record<string, HeaderValue> | undefined): HeaderRow[] {
  const a = lowerHeaders(baseline);
  const b = lowerHeaders(compareTo);
  const names = [...a.keys(), ...[...b.keys()].filter((n) => !a.has(n))];
  return names.map((name) => {
    const left = a.get(name) ?? '';
    const right = b.get(name) ?? '';
    let status: HeaderRowStatus = null;
    if (!left) status = 'Added';
    else if (!right) status = 'Removed';
    else if (left !== right) status = 'Changed';
    return { name, baseline: left, compareTo: right, status };
  });
}

/** Tag colour of a status in the selectors and the summary; a failure (0 or none) is "default". */
export function statusClassColor(status: number | null | undefined): 'success' | 'processing' | 'warning' | 'error' | 'default' {
  const s = answeredStatus(status);
  if (s === null) return 'default';
  if (s >= 200 && s <= 299) return 'success';
  if (s >= 300 && s <= 399) return 'processing';
  if (s >= 400 && s <= 499) return 'warning';
  return 'error';
}

type BodyCache = Record<string, string>;

function cached(cache: BodyCache, id: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(cache, id) ? cache[id] : undefined;
}

/** A history entry's response with its cached body; null for an entry without a response. */
export function historyComparable(entry: HistoryEntry | undefined, cache: BodyCache): ComparableResponse | null {
  if (!entry || !entry.response) return null;
  const body = cached(cache, entry.id);
  const metadata = entry.response.metadata ?? { status: entry.status ?? null };
  return {
    ...entry.response,
    metadata: { ...metadata, status: metadata.status ?? null } as ComparableResponse['metadata'],
    body: body ?? '',
    ...(body === undefined && (entry.bodySize ?? 0) > 0 ? { bodyEvicted: true } : {}),
  };
}

export interface HistoryOption {
  id: string;
  status: number | null;
  url: string;
  environmentName: string | null;
  timestamp: number;
  expired: boolean;
  /** The texts the baseline search matches against. */
  searchText: string;
}

/** One option per entry with a response, in history order; an entry whose body is gone is expired. */
export function historyOptions(entries: readonly HistoryEntry[], cache: BodyCache, formatTime: (ms: number) => string): HistoryOption[] {
  return entries
    .filter((e) => e.response)
    .map((e) => {
      const status = answeredStatus(e.response?.metadata?.status ?? e.status);
      const environmentName = e.environment?.name ?? null;
      const time = formatTime(e.timestamp);
      return {
        id: e.id,
        status,
        url: e.request?.url ?? '',
        environmentName,
        timestamp: e.timestamp,
        expired: cached(cache, e.id) === undefined,
        searchText: [status === null ? '' : String(status), e.request?.url ?? '', environmentName ?? '', time].join(' '),
      };
    });
}

/** Which sides the dialog starts with. */
export function initialSelection(
  entries: readonly HistoryEntry[],
  selectedEntryId: string | undefined,
  hasCurrentResponse: boolean,
): { baselineId: string | null; compareToId: string | null } {
  if (selectedEntryId) return { baselineId: selectedEntryId, compareToId: null };
  if (hasCurrentResponse) {
    const newest = entries[0];
    return { baselineId: newest && newest.response ? newest.id : null, compareToId: CURRENT_RESPONSE };
  }
  return { baselineId: null, compareToId: null };
}
