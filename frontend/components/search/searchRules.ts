// The search palette's rules: flattening collection trees, matching, grouping, keyboard order, what
// a recent item names and how a history entry becomes an editable request. Pure: loads in plain Node.

import {
  isFolder,
  isRequestItem,
  type Collection,
  type CollectionItem,
  type Environment,
  type Folder,
  type HistoryEntry,
  type RecentItem,
  type RequestItem,
} from '../../store/records';
import { findItem } from '../../store/collectionSlice';

export type SearchResultType = 'collection' | 'request' | 'folder' | 'history' | 'environment';

export interface SearchResult {
  id: string;
  type: SearchResultType;
  name: string;
  subtitle?: string;
  /** Requests and folders: the collection that holds the item. */
  parentId?: string;
  /** Requests and folders: where the item lies, shown after "in ". */
  parentName?: string;
  /** The record found; absent on rows made from recent items that no longer name anything. */
  data?: Collection | RequestItem | Folder | HistoryEntry | Environment;
}

export const METHOD_COLORS: Readonly<Record<string, string>> = Object.freeze({
  GET: '#52c41a',
  POST: '#1890ff',
  PUT: '#fa8c16',
  PATCH: '#722ed1',
  DELETE: '#f5222d',
  HEAD: '#8c8c8c',
  OPTIONS: '#13c2c2',
});

export function methodColor(method: string | undefined): string {
  return (method && METHOD_COLORS[method]) || '#8c8c8c';
}

export const MAX_RESULTS = 50;
export const MAX_HISTORY_SEARCHED = 50;
export const SEARCH_DEBOUNCE_MS = 150;

export const GROUP_ORDER: readonly SearchResultType[] = ['collection', 'request', 'folder', 'history', 'environment'];
export const GROUP_TITLES: Readonly<Record<SearchResultType, string>> = Object.freeze({
  collection: 'Collections',
  request: 'Requests',
  folder: 'Folders',
  history: 'History',
  environment: 'Environments',
});

/** The rows of one collection's tree, depth first in tree order. */
export function flattenCollection(collection: Collection): SearchResult[] {
  const rows: SearchResult[] = [];
  const walk = (items: readonly CollectionItem[], folderPath: string) => {
    for (const item of items ?? []) {
      if (isFolder(item)) {
        rows.push({
          id: item.id,
          type: 'folder',
          name: item.name,
          subtitle: `${item.items.length} items`,
          parentId: collection.id,
          parentName: collection.name,
          data: item,
        });
        walk(item.items, folderPath ? `${folderPath} / ${item.name}` : item.name);
      } else if (isRequestItem(item)) {
        rows.push({
          id: item.id,
          type: 'request',
          name: item.name,
          subtitle: `${item.request?.method ?? ''} ${item.request?.url ?? ''}`,
          parentId: collection.id,
          parentName: folderPath ? `${collection.name} / ${folderPath}` : collection.name,
          data: item,
        });
      }
    }
  };
  walk(collection.items, '');
  return rows;
}

function contains(text: string | undefined | null, query: string): boolean {
  return text != null && String(text).toLowerCase().includes(query);
}

// Store records are immutable, so a collection's rows stay valid as long as the record itself:
// each keystroke then only matches, without walking and building the tree's rows again.
const flattenCache = new WeakMap<Collection, SearchResult[]>();

function flattenedRows(collection: Collection): SearchResult[] {
  let rows = flattenCache.get(collection);
  if (!rows) {
    rows = flattenCollection(collection);
    flattenCache.set(collection, rows);
  }
  return rows;
}

/** The query the list follows: trimmed and lower-cased; empty means "show the recent items". */
export function normalizeQuery(text: string): string {
  return text.trim().toLowerCase();
}

export interface SearchSources {
  collections: readonly Collection[];
  /** Newest first. */
  history: readonly HistoryEntry[];
  environments: readonly Environment[];
}

export function historySubtitle(entry: HistoryEntry, formatTime: (ms: number) => string = localDateTime): string {
  const status = entry.status ? String(entry.status) : 'Pending';
  return `${entry.request.method} - ${status} - ${formatTime(entry.timestamp)}`;
}

function localDateTime(ms: number): string {
  return new Date(ms).toLocaleString();
}

/**
 * The found rows in found order (collections with their trees, then history, then environments),
 * at most `MAX_RESULTS` (the walk stops once the list is full).
 */
export function searchAll(
  text: string,
  sources: SearchSources,
  formatTime: (ms: number) => string = localDateTime,
): SearchResult[] {
  const query = normalizeQuery(text);
  if (!query) return [];
  const rows: SearchResult[] = [];
  const full = () => rows.length >= MAX_RESULTS;

  for (const collection of sources.collections) {
    if (contains(collection.name, query)) {
      rows.push({
        id: collection.id,
        type: 'collection',
        name: collection.name,
        subtitle: collection.description || `${collection.items?.length ?? 0} items`,
        data: collection,
      });
      if (full()) return rows;
    }
    for (const row of flattenedRows(collection)) {
      if (contains(row.name, query) || contains(row.subtitle, query)) {
        rows.push(row);
        if (full()) return rows;
      }
    }
  }

  for (const entry of sources.history.slice(0, MAX_HISTORY_SEARCHED)) {
    const method = entry.request?.method;
    const url = entry.request?.url;
    if (!method || !url) continue;
    if (contains(url, query) || contains(method, query)) {
      rows.push({ id: entry.id, type: 'history', name: url, subtitle: historySubtitle(entry, formatTime), data: entry });
      if (full()) return rows;
    }
  }

  for (const env of sources.environments) {
    if (!env.name) continue;
    const names = Object.keys(env.variables ?? {});
    if (contains(env.name, query) || names.some((n) => contains(n, query))) {
      rows.push({ id: env.id, type: 'environment', name: env.name, subtitle: `${names.length} variables`, data: env });
      if (full()) return rows;
    }
  }
  return rows;
}

export interface ResultGroup {
  type: SearchResultType;
  title: string;
  rows: SearchResult[];
}

/** Found rows grouped by type in display order; empty groups left out, found order kept within a group. */
export function groupResults(rows: readonly SearchResult[]): ResultGroup[] {
  return GROUP_ORDER.map((type) => ({ type, title: GROUP_TITLES[type], rows: rows.filter((r) => r.type === type) })).filter(
    (g) => g.rows.length > 0,
  );
}

/** The rows in the order they are shown, which is the order the arrow keys walk. */
export function displayOrder(rows: readonly SearchResult[]): SearchResult[] {
  return groupResults(rows).flatMap((g) => g.rows);
}

/** The highlight after an arrow key: one step, kept within the list (0 for an empty list). */
export function moveHighlight(index: number, delta: 1 | -1, count: number): number {
  if (count <= 0) return 0;
  return Math.min(count - 1, Math.max(0, index + delta));
}

/** The row that Enter chooses, or null when there is none (an empty list). */
export function rowAt(rows: readonly SearchResult[], index: number): SearchResult | null {
  if (rows.length === 0) return null;
  return rows[Math.min(rows.length - 1, Math.max(0, index))] ?? null;
}

/** The type a chosen row is recorded under among the recent items (folders count as collections). */
export function recentTypeOf(type: SearchResultType): RecentItem['type'] {
  return type === 'folder' ? 'collection' : type;
}

/**
 * A recent item as a row that opens what it names, as its live row would: a recent "collection" may
 * be a collection or a folder, a recent request carries its item, a recent history entry its entry.
 * Ids that no longer exist give a row without a record.
 */
export function resolveRecent(item: RecentItem, sources: SearchSources): SearchResult {
  const base: SearchResult = { id: item.id, type: item.type, name: item.name, subtitle: item.subtitle };
  switch (item.type) {
    case 'collection': {
      const collection = sources.collections.find((c) => c.id === item.id);
      if (collection) return { ...base, data: collection };
      const found = findInCollections(sources.collections, item.id);
      if (found && isFolder(found.item)) return { ...base, type: 'folder', parentId: found.collection.id, data: found.item };
      return base;
    }
    case 'request': {
      const found = findInCollections(sources.collections, item.id);
      if (found && isRequestItem(found.item)) return { ...base, parentId: found.collection.id, data: found.item };
      return base;
    }
    case 'history': {
      const entry = sources.history.find((e) => e.id === item.id);
      return entry ? { ...base, data: entry } : base;
    }
    case 'environment': {
      const env = sources.environments.find((e) => e.id === item.id);
      return env ? { ...base, data: env } : base;
    }
    default:
      return base;
  }
}

function findInCollections(collections: readonly Collection[], id: string): { collection: Collection; item: CollectionItem } | null {
  for (const collection of collections) {
    const found = findItem(collection.items ?? [], id);
    if (found) return { collection, item: found.item };
  }
  return null;
}

/** The text split into plain and matching parts (case-insensitive, the query taken literally). */
export function highlightParts(text: string, query: string): { text: string; match: boolean }[] {
  if (!query.trim() || !text) return [{ text, match: false }];
  // Lower-casing can change a character's length ("İ" becomes two), so positions in the
  // lower-cased text are mapped back to the characters they came from.
  let lower = '';
  const from: number[] = [];
  for (let i = 0; i < text.length; ) {
    const ch = String.fromCodePoint(text.codePointAt(i)!);
    const l = ch.toLowerCase();
    for (let k = 0; k < l.length; k++) from.push(i);
    lower += l;
    i += ch.length;
  }
  from.push(text.length);
  const needle = query.toLowerCase();
  const parts: { text: string; match: boolean }[] = [];
  let at = 0;
  let low = 0;
  for (;;) {
    const hit = lower.indexOf(needle, low);
    if (hit < 0 || needle.length === 0) break;
    // A match ending inside a character's lower-cased form takes the whole character.
    let end = hit + needle.length;
    while (end < lower.length && from[end] === from[end - 1]) end++;
    const start = from[hit];
    if (start > at) parts.push({ text: text.slice(at, start), match: false });
    parts.push({ text: text.slice(start, from[end]), match: true });
    at = from[end];
    low = end;
  }
  if (at < text.length) parts.push({ text: text.slice(at), match: false });
  return parts.length ? parts : [{ text, match: false }];
}

/**
 * The typed text and the text the list follows. The list follows `delayMs` after the last change;
 * `flush` makes it follow at once (Enter before the wait is over) and answers the settled text.
 */
export interface DebouncedQuery {
  set(text: string): void;
  flush(): string;
  cancel(): void;
  readonly typed: string;
  readonly settled: string;
}

export function createDebouncedQuery(
  delayMs: number,
  onSettle: (text: string) => void,
  // Wrapped: the web view refuses the window's timer functions called as methods of another object.
  timers: { set: (fn: () => void, ms: number) => unknown; clear: (t: unknown) => void } = {
    set: (fn, ms) => setTimeout(fn, ms),
    clear: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
  },
): DebouncedQuery {
  let typed = '';
  let settled = '';
  let timer: unknown = null;
  const settle = () => {
    timer = null;
    if (settled !== typed) {
      settled = typed;
      onSettle(settled);
    }
  };
  return {
    set(text: string) {
      typed = text;
      if (timer !== null) timers.clear(timer);
      timer = timers.set(settle, delayMs);
    },
    flush() {
      if (timer !== null) timers.clear(timer);
      settle();
      return settled;
    },
    cancel() {
      if (timer !== null) timers.clear(timer);
      timer = null;
    },
    get typed() {
      return typed;
    },
    get settled() {
      return settled;
    },
  };
}
