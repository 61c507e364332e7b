// The settings dialog's rules: reading its number fields, the positions of its controls, the cache
// figures and the data counts. Pure: loads in plain Node.

import { isFolder, type Collection, type CollectionItem } from '../../store/records';

export const DEFAULT_TIMEOUT_MS = 30000;
export const DEFAULT_MAX_REDIRECTS = 10;
/** A negative limit would mean "unlimited" to the HTTP client, and it refuses negative values. */
export const MAX_REDIRECTS_RANGE = Object.freeze({ min: 1, max: 50 });
export const WORKSPACE_NAME = 'korvanex-workspace';
export const MB = 1048576;

export const CACHED_BODY_CHOICES = [5, 10, 20, 50] as const;
export const CACHE_SIZE_CHOICES_MB = [5, 10, 25, 50] as const;
export const FONT_SIZES = Object.freeze({ small: 12, medium: 14, large: 16 });
export type FontSizeChoice = keyof typeof FONT_SIZES;

function wholeNumber(text: string | number | null | undefined): number {
  if (typeof text === 'number') return Number.isFinite(text) ? Math.trunc(text) : NaN;
  if (text == null) return NaN;
  return parseInt(String(text), 10);
}

/**
 * "Request Timeout": 0 means no timeout; an empty or non-numeric text means 30000; else as read
 * (a negative number too: the transport applies a timeout only above 0).
 */
export function parseTimeout(text: string | number | null | undefined): number {
  const n = wholeNumber(text);
  if (Number.isNaN(n)) return DEFAULT_TIMEOUT_MS;
  return n;
}

/** "Max Redirects": empty, zero or non-numeric means 10; anything else is kept within 1..50. */
export function parseMaxRedirects(text: string | number | null | undefined): number {
  const n = wholeNumber(text);
  if (Number.isNaN(n) || n === 0) return DEFAULT_MAX_REDIRECTS;
  return Math.min(MAX_REDIRECTS_RANGE.max, Math.max(MAX_REDIRECTS_RANGE.min, n));
}

export function timeoutSeconds(ms: number): string {
  return (ms / 1000).toFixed(1);
}

export function fontSizeChoice(size: number): FontSizeChoice {
  if (size <= 12) return 'small';
  if (size >= 16) return 'large';
  return 'medium';
}

export const SLIDER_RANGE = Object.freeze({ min: 20, max: 40 });

/** The slider shows a tenth of the width, within its range (a 600 px sidebar sits at the right end). */
export function sliderPosition(width: number): number {
  return Math.min(SLIDER_RANGE.max, Math.max(SLIDER_RANGE.min, Math.round(width / 10)));
}

export interface CacheFigures {
  sizeMb: number;
  limitMb: number;
  /** Percent, at most 100. */
  use: number;
  almostFull: boolean;
  full: boolean;
}

export function cacheFigures(currentBytes: number, maxBytes: number): CacheFigures {
  const sizeMb = currentBytes / MB;
  const limitMb = maxBytes / MB;
  const use = limitMb > 0 ? Math.min((sizeMb / limitMb) * 100, 100) : 100;
  return { sizeMb, limitMb, use, almostFull: sizeMb >= 0.8 * limitMb, full: sizeMb >= limitMb };
}

export function cacheAlert(f: CacheFigures): { type: 'warning' | 'info'; title: string; text: string } | null {
  if (!f.almostFull) return null;
  return {
    type: f.full ? 'warning' : 'info',
    title: f.full ? 'Response cache is full' : 'Response cache is almost full',
    text: `Cache size: ${f.sizeMb.toFixed(2)} MB of ${f.limitMb.toFixed(0)} MB. ${
      f.full ? 'Oldest responses will be evicted automatically.' : 'Consider clearing old responses to free up space.'
    }`,
  };
}

export function cachedLine(count: number, max: number): string {
  return `${count} response${count === 1 ? '' : 's'} cached (max ${max})`;
}

/** Requests at any depth; a node with an `items` list is a folder and counts its children instead. */
export function countRequests(collections: readonly Collection[]): number {
  const count = (items: readonly CollectionItem[]): number =>
    (items ?? []).reduce((n, item) => n + (isFolder(item) ? count(item.items) : 1), 0);
  return collections.reduce((n, c) => n + count(c.items), 0);
}

/** A byte count for people: "0 B", "12.3 KB", "4.56 MB". */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(2)} MB`;
}
