// The rows of the collection tree: the open part of the tree as one flat list (collection headers,
// folders and requests with their depth, the empty state of an open empty collection), so that the
// sidebar draws only the rows in view however many items the collections hold.

import { isFolder, type Collection, type CollectionItem, type RequestItem } from '../../store/records';
import type { ShownCollection } from './treeRules';

interface RowBase {
  /** Unique in the list, stable across edits of the row's item. */
  key: string;
  collectionId: string;
  /** The row closes its collection's card. */
  last: boolean;
}

export interface HeaderRow extends RowBase {
  kind: 'collection';
  collection: Collection;
  expanded: boolean;
}

export interface ItemRow extends RowBase {
  kind: 'item';
  item: CollectionItem;
  /** 0 for the collection's own items, one more per folder above. */
  depth: number;
  folder: boolean;
  /** A folder whose items are listed below it. */
  expanded: boolean;
}

export interface EmptyRow extends RowBase {
  kind: 'empty';
}

export type TreeRow = HeaderRow | ItemRow | EmptyRow;

export const headerKey = (collectionId: string) => `c:${collectionId}`;
export const itemKey = (collectionId: string, itemId: string) => `i:${collectionId}:${itemId}`;

/** The method a request row shows, upper-cased ("GET" when the record has none). */
export function rowMethod(item: CollectionItem): string {
  return String((item as RequestItem).request?.method ?? 'GET').toUpperCase();
}

/** A collection's own item rows (its folders closed), as last flattened or prepared. */
interface LevelRows {
  collectionId: string;
  keyId: string;
  rows: ItemRow[];
  /** The ids of the folders among the items: the rows hold while none of them is open. */
  folderIds: string[];
}

// Kept by the identity of the item list (the store's lists are immutable): the rows of a large
// collection are made once, not again at each change elsewhere in the tree.
const levelRows = new WeakMap<readonly CollectionItem[], LevelRows>();

/** The key part of a collection id: in item keys, the first colon after "i:" ends it. */
function keyPart(collectionId: string): string {
  return /[:%]/.test(collectionId) ? collectionId.replace(/%/g, '%25').replace(/:/g, '%3A') : collectionId;
}

/** `id`, or with "#n" added where `used` holds it already; the one returned is added to `used`. */
function distinct(used: Set<string>, id: string): string {
  if (!used.has(id)) {
    used.add(id);
    return id;
  }
  let n = 1;
  while (used.has(`${id}#${n}`)) n++;
  used.add(`${id}#${n}`);
  return `${id}#${n}`;
}

function levelRowsFor(entry: LevelRows | undefined, collectionId: string, keyId: string, expandedFolders: ReadonlySet<string>): ItemRow[] | null {
  if (!entry || entry.collectionId !== collectionId || entry.keyId !== keyId) return null;
  for (const id of entry.folderIds) if (expandedFolders.has(id)) return null;
  return entry.rows;
}

/**
 * Makes the rows of a collection about to be added (its folders closed), a slice of time at a
 * time, so that the tree's first drawing of it finds them made: 50,000 requests flattened at once
 * held the window for a long block. Each key is also looked up once as a property name, which the
 * engine remembers for the text: the windowed list looks every key up in its table of heights.
 */
export async function prepareCollectionRows(
  collectionId: string,
  items: readonly CollectionItem[],
  pause: () => Promise<void>,
  sliceMs: number,
): Promise<void> {
  const keyId = keyPart(collectionId);
  const rows: ItemRow[] = [];
  const folderIds: string[] = [];
  const used = new Set<string>();
  const lookedUp: Record<string, unknown> = Object.create(null);
  let start = performance.now();
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (!item) continue;
    const folder = isFolder(item);
    if (folder) folderIds.push(item.id);
    const key = itemKey(keyId, distinct(used, item.id));
    void lookedUp[key];
    rows.push({ kind: 'item', key, collectionId, item, depth: 0, folder, expanded: false, last: false });
    if ((i & 255) === 255 && performance.now() - start >= sliceMs) {
      await pause();
      start = performance.now();
    }
  }
  levelRows.set(items, { collectionId, keyId, rows, folderIds });
}

/**
 * The rows of the shown collections: each collection's header, and below an expanded one its items,
 * descending into expanded folders that have items. An expanded collection without items to show
 * gets the empty-state row unless a search is on (a search that matched only the collection's
 * name shows it without items).
 */
export function flattenTree(
  shown: readonly ShownCollection[],
  expandedCollections: ReadonlySet<string>,
  expandedFolders: ReadonlySet<string>,
  searching: boolean,
): TreeRow[] {
  const rows: TreeRow[] = [];
  // Records from outside (imports, hand-edited files) may repeat an id; a row key must not repeat.
  // Ids are told apart as they are, per collection, and the key is made from the one kept: the
  // ids are the store's own texts, whose hashes the engine keeps, while a key built for each row
  // would be hashed anew at every flattening (50,000 open requests: most of its time).
  const collectionIds = new Set<string>();

  const addItems = (items: readonly CollectionItem[], depth: number, collectionId: string, keyId: string, used: Set<string>) => {
    for (const item of items) {
      if (!item) continue;
      const folder = isFolder(item);
      const open = folder && expandedFolders.has(item.id);
      rows.push({ kind: 'item', key: itemKey(keyId, distinct(used, item.id)), collectionId, item, depth, folder, expanded: open, last: false });
      if (open && item.items.length > 0) addItems(item.items, depth + 1, collectionId, keyId, used);
    }
  };

  // A collection's items with their folders closed are the rows kept for its list, or made and kept.
  const addCollectionItems = (items: readonly CollectionItem[], collectionId: string, keyId: string) => {
    const kept = levelRowsFor(levelRows.get(items), collectionId, keyId, expandedFolders);
    if (kept) {
      for (let i = 0; i < kept.length; i++) rows.push(kept[i]);
      return;
    }
    const from = rows.length;
    addItems(items, 0, collectionId, keyId, new Set());
    const made = rows.slice(from) as ItemRow[];
    if (made.some((r) => r.depth > 0 || r.expanded)) return;
    levelRows.set(items, { collectionId, keyId, rows: made, folderIds: made.filter((r) => r.folder).map((r) => r.item.id) });
  };

  for (const { collection, items } of shown) {
    const expanded = expandedCollections.has(collection.id);
    // A repeated collection id gives its rows keys of their own ("c:x#1", "i:x#1:…"); in item
    // keys, the first colon after "i:" ends the collection's part.
    const keyId = distinct(collectionIds, keyPart(collection.id));
    const header: HeaderRow = { kind: 'collection', key: headerKey(keyId), collectionId: collection.id, collection, expanded, last: false };
    rows.push(header);
    if (expanded) {
      if (items.length > 0) addCollectionItems(items, collection.id, keyId);
      else if (!searching) rows.push({ kind: 'empty', key: `e:${keyId}`, collectionId: collection.id, last: false });
    }
    // A copy: the rows of a collection's items may be shared with earlier flattenings.
    rows[rows.length - 1] = { ...rows[rows.length - 1], last: true };
  }
  return rows;
}

/** What the rows are flattened from; equal inputs give the same rows. */
export interface RowInputs {
  shown: readonly ShownCollection[];
  expandedCollections: ReadonlySet<string>;
  expandedFolders: ReadonlySet<string>;
  searching: boolean;
}

function sameMembers(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const x of a) if (!b.has(x)) return false;
  return true;
}

/**
 * Whether two inputs give the same rows: the same collections and item lists (by identity, as the
 * store keeps unchanged records) and the same open collections and folders. Costs a look at each
 * collection and each open id, not at the items.
 */
export function sameRowInputs(a: RowInputs, b: RowInputs): boolean {
  if (a.searching !== b.searching || a.shown.length !== b.shown.length) return false;
  for (let i = 0; i < a.shown.length; i++) {
    if (a.shown[i].collection !== b.shown[i].collection || a.shown[i].items !== b.shown[i].items) return false;
  }
  return sameMembers(a.expandedCollections, b.expandedCollections) && sameMembers(a.expandedFolders, b.expandedFolders);
}

/** Where the row of an item (or, without one, of a collection's header) is, or -1. */
export function rowIndexOf(rows: readonly TreeRow[], collectionId: string | null, itemId: string | null): number {
  if (itemId) {
    const index = rows.findIndex((r) => r.kind === 'item' && r.item.id === itemId && (!collectionId || r.collectionId === collectionId));
    if (index >= 0 || !collectionId) return index;
    // The item may sit in another collection than the active one.
    return rows.findIndex((r) => r.kind === 'item' && r.item.id === itemId);
  }
  if (!collectionId) return -1;
  return rows.findIndex((r) => r.kind === 'collection' && r.collectionId === collectionId);
}
