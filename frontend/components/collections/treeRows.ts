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
  const used = new Set<string>();
  const unique = (key: string) => {
    if (!used.has(key)) {
      used.add(key);
      return key;
    }
    let n = 1;
    while (used.has(`${key}#${n}`)) n++;
    used.add(`${key}#${n}`);
    return `${key}#${n}`;
  };

  const addItems = (items: readonly CollectionItem[], depth: number, collectionId: string) => {
    for (const item of items) {
      if (!item) continue;
      const folder = isFolder(item);
      const open = folder && expandedFolders.has(item.id);
      rows.push({ kind: 'item', key: unique(itemKey(collectionId, item.id)), collectionId, item, depth, folder, expanded: open, last: false });
      if (open && item.items.length > 0) addItems(item.items, depth + 1, collectionId);
    }
  };

  for (const { collection, items } of shown) {
    const expanded = expandedCollections.has(collection.id);
    const header: HeaderRow = { kind: 'collection', key: unique(headerKey(collection.id)), collectionId: collection.id, collection, expanded, last: false };
    rows.push(header);
    if (expanded) {
      if (items.length > 0) addItems(items, 0, collection.id);
      else if (!searching) rows.push({ kind: 'empty', key: unique(`e:${collection.id}`), collectionId: collection.id, last: false });
    }
    rows[rows.length - 1].last = true;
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
