// Pure rules behind the URL bar and the parameter editor: placeholder highlighting, paste
// extraction and the parameter preview.

import type { Environment, KeyValue } from '../../store/records';
import { substituteVariables } from '../../services/variables';

export interface UrlPiece {
  text: string;
  /** Present for a placeholder piece. */
  variable?: { name: string; known: boolean; value?: string };
}

const PLACEHOLDER = /\{\{([^}]+)\}\}/g;

/**
 * How much of the typed text the field's overlay draws: it shows one line that ends in an
 * ellipsis, so this many characters fill it at any width. A URL of many thousand characters is
 * otherwise laid out whole, far past the field's end, whenever the overlay is drawn.
 */
export const OVERLAY_CHARS = 2000;

/**
 * The URL after an edit in a field that holds only the first `held` characters of `whole` (the web
 * view's text field keeps at most 524,288): the edit can reach only the part the field holds, so
 * the rest follows the field's text unchanged.
 */
export function editedUrl(whole: string, held: number, fieldText: string): string {
  return held < whole.length ? fieldText + whole.slice(held) : fieldText;
}

/**
 * The typed text cut into plain and placeholder pieces, up to `limit` characters (a placeholder
 * that begins before the limit is kept whole).
 */
export function highlightPieces(text: string, env: Environment | null | undefined, limit = Infinity): UrlPiece[] {
  if (!text) return [];
  const pieces: UrlPiece[] = [];
  let at = 0;
  for (const m of text.matchAll(PLACEHOLDER)) {
    const index = m.index ?? 0;
    if (index >= limit) break;
    if (index > at) pieces.push({ text: text.slice(at, index) });
    const name = m[1].trim();
    const value = env && Object.prototype.hasOwnProperty.call(env.variables ?? {}, name) ? env.variables[name] : undefined;
    const known = typeof value === 'string' && value !== '';
    pieces.push({ text: m[0], variable: known ? { name, known, value } : { name, known } });
    at = index + m[0].length;
  }
  const end = Math.min(text.length, Math.max(at, limit));
  if (at < end) pieces.push({ text: text.slice(at, end) });
  return pieces;
}

export function hasPlaceholder(text: string): boolean {
  return /\{\{[^}]+\}\}/.test(text);
}

/** The URL as it would be sent: placeholders the environment knows substituted. */
export function substitutedUrl(text: string, env: Environment | null | undefined): string {
  if (!text) return '';
  return env && hasPlaceholder(text) ? substituteVariables(text, env) : text;
}

/** Whether a paste is taken over by the bar: a query and no placeholder. */
export function interceptsPaste(pasted: string): boolean {
  return pasted.includes('?') && !pasted.includes('{{');
}

/** The field's text with the selection replaced by the pasted text. */
export function textAfterPaste(current: string, start: number, end: number, pasted: string): string {
  return current.slice(0, start) + pasted + current.slice(end);
}

/** Non-empty query pieces after the first "?". */
export function queryPieceCount(text: string): number {
  const q = text.indexOf('?');
  if (q < 0) return 0;
  return text
    .slice(q + 1)
    .split('&')
    .filter((p) => p !== '').length;
}

export function extractedMessage(count: number): string {
  return `Extracted ${count} query param${count > 1 ? 's' : ''} to Params tab`;
}

const DUMMY_ORIGIN = 'http://preview.invalid';

/** Rows walked between two pauses of `paramsPreviewSteps`. */
export const PREVIEW_ROWS_PER_STEP = 8192;

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const hexEscape = (c: string) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`;

/**
 * A text as a form-encoded query writes it (what `URLSearchParams` gives): every character but
 * letters, digits and "*-._" escaped, a space as "+". Written by hand because in the web view a
 * query of a quarter of a million pairs built with `URLSearchParams` and set on a URL took some
 * 200 ms at once, where this can be done a part at a time.
 */
function formEncode(text: string): string {
  let encoded: string;
  try {
    encoded = encodeURIComponent(text);
  } catch {
    // A lone surrogate: the query takes it as the replacement character.
    encoded = encodeURIComponent(text.replace(LONE_SURROGATE, '\uFFFD'));
  }
  return encoded.replace(/%20/g, '+').replace(/[!'()~]/g, hexEscape);
}

type QueryKind = 'form' | 'uri';

/** One part of a list (`rowsPerStep` rows) written for a query: whether a row is enabled, and its pairs. */
interface PartQuery {
  enabled: boolean;
  text: string;
}

/** What a list of rows gives to a query with one encoding, part by part. */
interface RowsQuery {
  enabled: boolean;
  query: string;
  parts: PartQuery[];
  rowsPerStep: number;
}

/**
 * The query each list of rows made, per encoding (form-encoded after a URL, as URI components
 * after a template), kept with the list: a list is never changed in place (an edit makes a new
 * one), so an edit of the URL alone builds only the part before the query, whatever the number of
 * rows. A quarter of a million rows were written again after every URL edit: some 0.4 s of work in
 * slices, and the collection of the texts it left behind fell into whatever the page did next (a
 * dialog opening) and held it.
 */
const rowQueries = new WeakMap<readonly KeyValue[], { length: number; form?: RowsQuery; uri?: RowsQuery }>();
// The list written last. An edit of a row of a long list makes a copy with that row replaced (or
// added, or taken out): the parts of the copy that hold the same rows as this list are not written
// again.
let lastWritten: { list: WeakRef<readonly KeyValue[]>; kind: QueryKind } | null = null;

function sameRows(a: readonly KeyValue[], b: readonly KeyValue[], start: number, end: number): boolean {
  for (let i = start; i < end; i++) if (a[i] !== b[i]) return false;
  return true;
}

function* rowsQuery(
  params: readonly KeyValue[],
  encode: (text: string) => string,
  rowsPerStep: number,
  before?: { list: readonly KeyValue[]; made: RowsQuery },
): Generator<void, RowsQuery, void> {
  const earlier = before && before.made.rowsPerStep === rowsPerStep ? before : undefined;
  const parts: PartQuery[] = [];
  // A part's pairs joined at once: one join of all of them at the end held the page too.
  for (let start = 0; start < params.length; start += rowsPerStep) {
    const end = Math.min(params.length, start + rowsPerStep);
    const index = parts.length;
    let part =
      earlier && Math.min(earlier.list.length, start + rowsPerStep) === end && sameRows(params, earlier.list, start, end) ? earlier.made.parts[index] : undefined;
    if (!part) {
      const pairs: string[] = [];
      let enabled = false;
      for (let i = start; i < end; i++) {
        const row = params[i];
        if (!row.enabled) continue;
        enabled = true;
        if (row.key) pairs.push(`${encode(row.key)}=${encode(row.value ?? '')}`);
      }
      part = { enabled, text: pairs.join('&') };
    }
    parts.push(part);
    if (end - start === rowsPerStep) yield;
  }
  const texts: string[] = [];
  for (const part of parts) if (part.text !== '') texts.push(part.text);
  return { enabled: parts.some((p) => p.enabled), query: texts.join('&'), parts, rowsPerStep };
}

/**
 * The URL the enabled parameter rows make, as the Params tab shows it, in steps: the generator
 * pauses (yields) after each `rowsPerStep` rows it walks, and returns the preview. `paramsPreview`
 * runs it through; a long list is run a step at a time with the page getting turns in between.
 * Rows already written for the same list are not walked again, nor the parts of an edited copy of
 * the list written last that hold the same rows.
 */
export function* paramsPreviewSteps(url: string, params: readonly KeyValue[], rowsPerStep = PREVIEW_ROWS_PER_STEP): Generator<void, string, void> {
  let parsed: URL | null = null;
  const absolute = url.startsWith('http');
  if (!(url.includes('{{') && url.includes('}}'))) {
    try {
      parsed = new URL(absolute ? url : `${DUMMY_ORIGIN}${url.startsWith('/') ? '' : '/'}${url}`);
    } catch {
      parsed = null;
    }
  }
  // A template, or a text that is no URL: the part before "?" and the keyed rows, each part
  // escaped as a URI component. A URL: its own query replaced by the rows, form-encoded.
  const kind: QueryKind = parsed ? 'form' : 'uri';
  let known = rowQueries.get(params);
  if (!known || known.length !== params.length) {
    known = { length: params.length };
    rowQueries.set(params, known);
  }
  let made = known[kind];
  if (!made) {
    const last = lastWritten?.kind === kind ? lastWritten.list.deref() : undefined;
    const lastMade = last && last !== params ? rowQueries.get(last) : undefined;
    const before = last && lastMade?.length === last.length ? lastMade[kind] : undefined;
    made = yield* rowsQuery(params, parsed ? formEncode : encodeURIComponent, rowsPerStep, before && last ? { list: last, made: before } : undefined);
    known[kind] = made;
    lastWritten = { list: new WeakRef(params), kind };
  }
  const { enabled, query } = made;
  if (!enabled) return url;
  if (!parsed) {
    const q = url.indexOf('?');
    const base = q >= 0 ? url.slice(0, q) : url;
    return query === '' ? base : `${base}?${query}`;
  }
  if (query === '') {
    parsed.search = '';
    return absolute ? parsed.href : parsed.pathname;
  }
  if (!absolute) return `${parsed.pathname}?${query}`;
  // The query goes where the URL writes one: after the path, before the fragment. Nothing before
  // the query holds a bare "?", so the first one is the marker's.
  parsed.search = 'q';
  const href = parsed.href;
  const at = href.indexOf('?q');
  return `${href.slice(0, at)}?${query}${href.slice(at + 2)}`;
}

/** The URL the enabled parameter rows make, as the Params tab shows it. */
export function paramsPreview(url: string, params: readonly KeyValue[]): string {
  const steps = paramsPreviewSteps(url, params, Infinity);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}
