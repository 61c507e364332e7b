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

function templatePreview(url: string, rows: KeyValue[]): string {
  const q = url.indexOf('?');
  const base = q >= 0 ? url.slice(0, q) : url;
  const keyed = rows.filter((r) => r.key);
  if (keyed.length === 0) return base;
  return `${base}?${keyed.map((r) => `${encodeURIComponent(r.key)}=${encodeURIComponent(r.value ?? '')}`).join('&')}`;
}

/** The URL the enabled parameter rows make, as the Params tab shows it. */
export function paramsPreview(url: string, params: KeyValue[]): string {
  const rows = params.filter((p) => p.enabled);
  if (rows.length === 0) return url;
  if (url.includes('{{') && url.includes('}}')) return templatePreview(url, rows);
  try {
    const absolute = url.startsWith('http');
    const parsed = new URL(absolute ? url : `${DUMMY_ORIGIN}${url.startsWith('/') ? '' : '/'}${url}`);
    // Built apart and set once: WebKit writes a URL's whole query again at each append to its own
    // searchParams, which made thousands of rows cost seconds.
    const query = new URLSearchParams();
    for (const r of rows) if (r.key) query.append(r.key, r.value ?? '');
    parsed.search = query.toString();
    return absolute ? parsed.href : parsed.pathname + parsed.search;
  } catch {
    return templatePreview(url, rows);
  }
}
