// Rules of the collection tree: search, names of new items, rename checks, texts of the
// confirmations, the move/copy target list and the editor's link to a stored request.

import type { Collection, CollectionItem, Folder, Request, RequestItem, RequestSourceInfo } from '../../store/records';
import { isFolder } from '../../store/records';
import { findItem, namesClash } from '../../store/collectionSlice';
import { shownText } from '../app/shownText';

export type TreeItemKind = 'collection' | 'folder' | 'request';

/** The request of every new request item. */
export const BLANK_TREE_REQUEST: Readonly<Request> = Object.freeze({
  id: '',
  method: 'GET',
  url: '',
  headers: [],
  params: [],
  bodyType: 'none',
  body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' },
  auth: { type: 'none' },
}) as Readonly<Request>;

const METHOD_COLORS: Record<string, string> = {
  GET: '#52c41a',
  POST: '#1890ff',
  PUT: '#faad14',
  DELETE: '#f5222d',
  PATCH: '#722ed1',
};

export function methodColor(method: string | undefined | null): string {
  return METHOD_COLORS[String(method ?? '').toUpperCase()] ?? '#8c8c8c';
}

// ---------------------------------------------------------------------------------------------
// Search

export interface ShownCollection {
  collection: Collection;
  /** The items to show: all of them without a search, else only the matching ones. */
  items: CollectionItem[];
}

function contains(text: unknown, term: string): boolean {
  return typeof text === 'string' && text.toLowerCase().includes(term);
}

function filterItems(items: readonly CollectionItem[], term: string): CollectionItem[] {
  const out: CollectionItem[] = [];
  for (const item of items) {
    if (!item) continue;
    if (isFolder(item)) {
      const inner = filterItems(item.items ?? [], term);
      if (inner.length > 0 || contains(item.name, term) || contains(item.description, term)) {
        // A folder that matches by its own name or description keeps only its matching items.
        out.push(inner.length === item.items.length ? item : { ...item, items: inner });
      }
    } else if (contains(item.name, term) || contains(item.request?.url, term)) {
      out.push(item);
    }
  }
  return out;
}

/** The collections and items a search shows; an empty term shows everything. */
export function filterCollections(collections: readonly Collection[], searchTerm: string): ShownCollection[] {
  const term = String(searchTerm ?? '').toLowerCase();
  if (!term) return collections.map((collection) => ({ collection, items: collection.items }));
  const out: ShownCollection[] = [];
  for (const collection of collections) {
    const items = filterItems(collection.items ?? [], term);
    if (items.length > 0 || contains(collection.name, term) || contains(collection.description, term)) {
      out.push({ collection, items });
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Names and texts

/** "New Folder", else "New Folder 1", "New Folder 2", … (case-insensitive against the siblings). */
export function nextNewName(base: string, siblings: readonly { name: string }[]): string {
  let candidate = base;
  for (let n = 1; siblings.some((s) => namesClash(s.name, candidate)); n++) candidate = `${base} ${n}`;
  return candidate;
}

export function countRequestItems(items: readonly CollectionItem[] | undefined | null): number {
  let n = 0;
  for (const item of items ?? []) {
    if (!item) continue;
    n += isFolder(item) ? countRequestItems(item.items) : 1;
  }
  return n;
}

/** The list that holds an item (the collection's top level or a folder's items). */
export function siblingsOf(collection: Collection, itemId: string): CollectionItem[] | null {
  const found = findItem(collection.items, itemId);
  if (!found) return null;
  let list = collection.items;
  for (let i = 0; i < found.path.length - 1; i++) list = (list[found.path[i]] as Folder).items;
  return list;
}

export function deleteItemConfirmText(kind: 'folder' | 'request', name: string): string {
  const extra = kind === 'folder' ? 'All requests and folders within it will also be deleted.' : '';
  return `Are you sure you want to delete this ${kind} "${name}"? ${extra} This action cannot be undone.`;
}

export function deleteCollectionConfirmText(name: string): string {
  return `Are you sure you want to delete the collection "${name}"? All requests and folders within it will be permanently deleted. This action cannot be undone.`;
}

// ---------------------------------------------------------------------------------------------
// Move / copy targets

export const ROOT_TARGET = '__root__';

export interface FolderTargetNode {
  title: string;
  value: string;
  disabled?: boolean;
  isFolder: boolean;
  children: FolderTargetNode[];
}

/**
 * The target-location tree of a collection: one root node holding its folders (folders only),
 * nested as stored. When a folder is moved within its own collection, that folder and every
 * folder inside it cannot be chosen.
 */
export function folderTargetTree(collection: Collection, movingFolderId?: string | null): FolderTargetNode[] {
  const build = (items: readonly CollectionItem[], blocked: boolean): FolderTargetNode[] =>
    items.filter(isFolder).map((f) => {
      const inside = blocked || f.id === movingFolderId;
      return { title: f.name, value: f.id, isFolder: true, disabled: inside || undefined, children: build(f.items ?? [], inside) };
    });
  return [{ title: `${shownText(collection.name)} (Root)`, value: ROOT_TARGET, isFolder: false, children: build(collection.items ?? [], false) }];
}

// ---------------------------------------------------------------------------------------------
// The editor's link to the stored request it was loaded from

/**
 * Where the editor's stored request is now: its collection and name after a rename or a move
 * (a moved item keeps its id), or null when it is gone.
 */
export function followSourceInfo(collections: readonly Collection[], source: RequestSourceInfo): RequestSourceInfo | null {
  const own = collections.find((c) => c.id === source.collectionId);
  const ordered = own ? [own, ...collections.filter((c) => c !== own)] : collections;
  for (const collection of ordered) {
    const found = findItem(collection.items, source.requestId);
    if (found && !isFolder(found.item)) {
      return { collectionId: collection.id, requestId: source.requestId, requestName: (found.item as RequestItem).name };
    }
  }
  return null;
}
