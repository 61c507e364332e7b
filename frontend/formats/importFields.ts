// Readers of single fields of an imported record: plain checks with no YAML or JSON reader behind
// them, so that code reading stored records (the workspace folder at start-up) does not load the
// import parsers.

import { HTTP_METHODS, type HttpMethod } from '../store/records';

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A text member, or `fallback` when the value is not a text (numbers are written as text). */
export function textOf(value: unknown, fallback = ''): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return fallback;
}

/** The method upper-cased when it is one the app sends, else null. */
export function knownMethod(value: unknown): HttpMethod | null {
  const upper = textOf(value).trim().toUpperCase();
  return (HTTP_METHODS as readonly string[]).includes(upper) ? (upper as HttpMethod) : null;
}

/**
 * The method of an imported request record: one the app sends (any letter case), else "GET". A
 * file may hold any text there, and it must never reach a command line or the wire as written.
 */
export function importedMethod(value: unknown): HttpMethod {
  return knownMethod(value) ?? 'GET';
}

/**
 * Deepest folder nesting read from a file or a workspace folder. Far past any real collection, and
 * well short of the depth at which the stored record can no longer be written (its encoding runs
 * out of stack, and every later change to the collections would be lost with it).
 */
export const MAX_FOLDER_DEPTH = 100;
