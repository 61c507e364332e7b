// Pure rules of the saved-request list and the save dialog: filtering, order, the proposed name
// and the checks a save must pass before anything is written. Loads in plain Node.

import type { Collection, Request, SavedRequest } from '../../store/records';

export type SavedRequestSort = 'name' | 'lastUsed' | 'createdAt';

export const SAVED_METHOD_COLORS: Readonly<Record<string, string>> = {
  GET: '#1890ff',
  POST: '#52c41a',
  PUT: '#faad14',
  DELETE: '#f5222d',
  PATCH: '#722ed1',
  OPTIONS: '#13c2c2',
  HEAD: '#eb2f96',
};

export function savedMethodColor(method: string): string {
  return SAVED_METHOD_COLORS[method] ?? '#888';
}

/** Every tag of every saved request, once, sorted. */
export function savedRequestTags(saved: readonly SavedRequest[]): string[] {
  return [...new Set(saved.flatMap((s) => s.tags ?? []))].sort();
}

export interface SavedRequestFilters {
  searchText?: string;
  tag?: string | null;
  favoritesOnly?: boolean;
  sortBy?: SavedRequestSort;
}

export function filterSavedRequests(saved: readonly SavedRequest[], filters: SavedRequestFilters): SavedRequest[] {
  const text = (filters.searchText ?? '').toLowerCase();
  const shown = saved.filter((s) => {
    if (text) {
      const hit = [s.name, s.description ?? '', s.request?.url ?? ''].some((f) => f.toLowerCase().includes(text));
      if (!hit) return false;
    }
    if (filters.tag && !(s.tags ?? []).includes(filters.tag)) return false;
    if (filters.favoritesOnly && !s.isFavorite) return false;
    return true;
  });
  const sortBy = filters.sortBy ?? 'lastUsed';
  if (sortBy === 'name') return shown.sort((a, b) => a.name.localeCompare(b.name));
  if (sortBy === 'createdAt') return shown.sort((a, b) => b.createdAt - a.createdAt);
  return shown.sort((a, b) => b.lastUsed - a.lastUsed);
}

export function hasSavedRequestFilter(filters: SavedRequestFilters): boolean {
  return Boolean(filters.searchText) || Boolean(filters.tag) || Boolean(filters.favoritesOnly);
}

/** The path part of a URL for the proposed name; "/" when there is none. */
export function urlPath(url: string): string {
  if (!url) return '/';
  if (url.includes('{{')) {
    const bare = url.replace(/^https?:\/\//i, '');
    const slash = bare.indexOf('/');
    if (slash < 0) return '/';
    const rest = bare.slice(slash);
    const q = rest.indexOf('?');
    return q < 0 ? rest : rest.slice(0, q);
  }
  try {
    // Only a scheme counts as one: "httpbin.test/x" is a host name, "HTTPS://" a scheme.
    const parsed = new URL(/^https?:\/\//i.test(url) ? url : `http://${url}`);
    return parsed.pathname || '/';
  } catch {
    const q = url.indexOf('?');
    const before = q < 0 ? url : url.slice(0, q);
    return before || '/';
  }
}

/** "GET /api/users" for a GET to …/api/users?x=1. */
export function proposeRequestName(request: Pick<Request, 'method' | 'url'>): string {
  return `${request.method} ${urlPath(request.url ?? '')}`;
}

/** Adding a tag ignores a blank text and a tag already chosen. */
export function addTag(tags: readonly string[], text: string): string[] {
  if (!text || tags.includes(text)) return [...tags];
  return [...tags, text];
}

/** The tag choices for the typed text: existing tags containing it (any case). */
export function tagChoices(allTags: readonly string[], typed: string): { options: string[]; canCreate: boolean } {
  const lower = typed.toLowerCase();
  const options = allTags.filter((t) => t.toLowerCase().includes(lower));
  return { options, canCreate: typed !== '' && !allTags.includes(typed) };
}

export interface SaveForm {
  name: string;
  description: string;
  isFavorite: boolean;
  tags: string[];
  newCollection: boolean;
  newCollectionName: string;
  collectionId: string | null;
}

export type SavePlan =
  | { ok: false; error: string }
  | {
      ok: true;
      /** Trimmed; when set, the collection to create first. */
      createCollection: string | null;
      /** The existing collection to add to (null when one is created). */
      collectionId: string | null;
      collectionName: string;
      name: string;
      description: string;
    };

function namesClash(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

/**
 * What a save does, or why it cannot happen. Every refusal is decided here, before anything is
 * written, so that a refused save leaves both the saved requests and the collections untouched.
 */
export function planSave(form: SaveForm, collections: readonly Collection[]): SavePlan {
  const name = form.name.trim();
  if (!name) return { ok: false, error: 'Please enter a name for the request' };
  const description = form.description.trim();
  if (form.newCollection) {
    const collectionName = form.newCollectionName.trim();
    if (!collectionName) return { ok: false, error: 'Please enter a collection name' };
    if (collections.some((c) => namesClash(c.name, collectionName))) {
      return { ok: false, error: `A collection with the name "${collectionName}" already exists` };
    }
    return { ok: true, createCollection: collectionName, collectionId: null, collectionName, name, description };
  }
  const collection = collections.find((c) => c.id === form.collectionId);
  if (!collection) return { ok: false, error: 'Please select a collection' };
  if (collection.items.some((item) => namesClash(item.name, name))) {
    return { ok: false, error: `A request with the name "${name}" already exists at this level` };
  }
  return { ok: true, createCollection: null, collectionId: collection.id, collectionName: collection.name, name, description };
}

/**
 * The request as stored in a saved request and a collection item: without the editor's link to an
 * item. Its rows are not copied (a record in the store is never changed in place), and a frozen
 * record gives a frozen one, which the store takes as it is: a copy of a million query rows, made
 * through its JSON text, then walked again by the store to freeze it, held the window for seconds.
 */
export function requestToSave(request: Request): Request {
  const { sourceInfo: _link, ...plain } = request;
  void _link;
  return Object.isFrozen(request) ? Object.freeze(plain) : plain;
}

/** The collection the dialog starts with: the active one, else the first, else none. */
export function initialCollectionId(collections: readonly Collection[], activeId: string | null | undefined): string | null {
  if (activeId && collections.some((c) => c.id === activeId)) return activeId;
  return collections[0]?.id ?? null;
}
