// The user's collections with their trees, the active collection and item, and favourite item ids.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import {
  createCollectionState,
  isFolder,
  newId,
  type AppState,
  type ApplyMode,
  type Collection,
  type CollectionItem,
  type CollectionState,
  type Folder,
  type Request,
  type RequestItem,
} from './records';

// ---------------------------------------------------------------------------------------------
// Tree helpers (pure; exported for the panels that walk the same trees)

/** Two names clash when equal after lower-casing both; no trimming. */
export function namesClash(a: string, b: string): boolean {
  return String(a).toLowerCase() === String(b).toLowerCase();
}

/** The name itself when free, else the first free of "name (1)", "name (2)", … */
export function uniqueName(name: string, taken: readonly { name: string }[]): string {
  const clashes = (candidate: string) => taken.some((t) => namesClash(t.name, candidate));
  if (!clashes(name)) return name;
  for (let n = 1; ; n++) {
    const candidate = `${name} (${n})`;
    if (!clashes(candidate)) return candidate;
  }
}

export interface FoundItem {
  item: CollectionItem;
  /** Indexes from the collection's top level down to the item. */
  path: number[];
}

/** Depth-first, children before later siblings; the first match wins. */
export function findItem(items: readonly CollectionItem[], id: string): FoundItem | null {
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (item.id === id) return { item, path: [i] };
    if (isFolder(item)) {
      const inner = findItem(item.items, id);
      if (inner) return { item: inner.item, path: [i, ...inner.path] };
    }
  }
  return null;
}

/** The list that holds the item at `path` (the collection's items for a path of length one). */
function containerAt(collection: { items: CollectionItem[] }, path: number[]): CollectionItem[] {
  let list = collection.items;
  for (let i = 0; i < path.length - 1; i++) list = (list[path[i]] as Folder).items;
  return list;
}

/** A fresh copy of a subtree: new ids everywhere, requests copied with new ids; other members dropped. */
export function freshCopy(item: CollectionItem): CollectionItem {
  if (isFolder(item)) {
    return { id: newId(), name: item.name, description: item.description, items: item.items.map(freshCopy) };
  }
  return { id: newId(), name: item.name, request: { ...structuredCopy(item.request), id: newId() } };
}

function structuredCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** The target list: the collection's top level, or a folder of it; null when missing or not a folder. */
function targetContainer(collection: Collection, folderId: string | null | undefined): CollectionItem[] | null {
  if (folderId == null || folderId === '') return collection.items;
  const found = findItem(collection.items, folderId);
  if (!found || !isFolder(found.item)) return null;
  return found.item.items;
}

/** Whether `list` is the items of `item` or of any folder below it (by identity, since ids may repeat). */
function ownsList(item: CollectionItem, list: CollectionItem[]): boolean {
  return isFolder(item) && (item.items === list || item.items.some((child) => ownsList(child, list)));
}

/**
 * The stored copy of a collection handed in frozen (a large import is frozen in slices before it is
 * added) is frozen too. The store then takes it as it is: an unfrozen copy would have it walk the
 * copy's item list to freeze it, and in WebKit even asking whether a long frozen list is frozen
 * walks every element (tens of milliseconds for 50,000 requests, twice per add).
 */
function keptFrozen(given: Collection, copy: Collection): Collection {
  return Object.isFrozen(given) ? Object.freeze(copy) : copy;
}

// ---------------------------------------------------------------------------------------------

export interface AddFolderPayload {
  collectionId: string;
  parentFolderId?: string | null;
  name: string;
  description?: string;
}

export interface AddRequestPayload {
  collectionId: string;
  parentFolderId?: string | null;
  request: Request;
  name: string;
}

export interface TransferPayload {
  sourceCollectionId: string;
  itemId: string;
  targetCollectionId: string;
  targetFolderId?: string | null;
}

/**
 * Where a copy or move goes: the source collection, the item found in it and the list it goes into;
 * null when any of them does not exist.
 */
function locateTransfer(state: CollectionState, { sourceCollectionId, itemId, targetCollectionId, targetFolderId }: TransferPayload) {
  const source = state.collections.find((c) => c.id === sourceCollectionId);
  const target = state.collections.find((c) => c.id === targetCollectionId);
  if (!source || !target) return null;
  const found = findItem(source.items, itemId);
  if (!found) return null;
  const container = targetContainer(target as Collection, targetFolderId);
  if (!container) return null;
  return { source, found, container };
}

const collectionSlice = createSlice({
  name: 'collection',
  initialState: createCollectionState(),
  reducers: {
    addCollection(state, action: PayloadAction<{ name: string; description?: string }>) {
      const { name, description } = action.payload;
      if (state.collections.some((c) => namesClash(c.name, name))) return;
      const id = newId();
      state.collections.push({ id, name, description, items: [] });
      state.activeCollectionId = id;
    },
    updateCollection(state, action: PayloadAction<{ id: string; name: string; description?: string }>) {
      const { id, name, description } = action.payload;
      const col = state.collections.find((c) => c.id === id);
      if (!col) return;
      if (namesClash(col.name, name)) {
        col.description = description;
        return;
      }
      if (state.collections.some((c) => c !== col && namesClash(c.name, name))) return;
      col.name = name;
      col.description = description;
    },
    deleteCollection(state, action: PayloadAction<string>) {
      const index = state.collections.findIndex((c) => c.id === action.payload);
      if (index < 0) return;
      state.collections.splice(index, 1);
      if (state.activeCollectionId === action.payload) {
        state.activeCollectionId = state.collections[0]?.id ?? null;
        state.activeItemId = null;
      }
    },
    setActiveCollection(state, action: PayloadAction<string>) {
      if (!state.collections.some((c) => c.id === action.payload)) return;
      state.activeCollectionId = action.payload;
      state.activeItemId = null;
    },
    addFolder(state, action: PayloadAction<AddFolderPayload>) {
      const { collectionId, parentFolderId, name, description } = action.payload;
      const col = state.collections.find((c) => c.id === collectionId);
      if (!col) return;
      const container = targetContainer(col as Collection, parentFolderId);
      if (!container || container.some((i) => namesClash(i.name, name))) return;
      container.push({ id: newId(), name, description, items: [] });
    },
    addRequest(state, action: PayloadAction<AddRequestPayload>) {
      const { collectionId, parentFolderId, request, name } = action.payload;
      const col = state.collections.find((c) => c.id === collectionId);
      if (!col) return;
      const container = targetContainer(col as Collection, parentFolderId);
      if (!container || container.some((i) => namesClash(i.name, name))) return;
      container.push({ id: newId(), name, request });
    },
    updateFolder(state, action: PayloadAction<{ collectionId: string; folderId: string; name: string; description?: string }>) {
      const { collectionId, folderId, name, description } = action.payload;
      const col = state.collections.find((c) => c.id === collectionId);
      if (!col) return;
      const found = findItem(col.items, folderId);
      if (!found || !isFolder(found.item)) return;
      const folder = found.item;
      if (namesClash(folder.name, name)) {
        folder.description = description;
        return;
      }
      const container = containerAt(col, found.path);
      if (container.some((i) => i !== folder && namesClash(i.name, name))) return;
      folder.name = name;
      folder.description = description;
    },
    updateRequest(state, action: PayloadAction<{ collectionId: string; requestId: string; name: string; request: Request }>) {
      const { collectionId, requestId, name, request } = action.payload;
      const col = state.collections.find((c) => c.id === collectionId);
      if (!col) return;
      const found = findItem(col.items, requestId);
      if (!found || isFolder(found.item)) return;
      const item = found.item as RequestItem;
      item.name = name;
      item.request = request;
    },
    deleteItem(state, action: PayloadAction<{ collectionId: string; itemId: string }>) {
      const { collectionId, itemId } = action.payload;
      const col = state.collections.find((c) => c.id === collectionId);
      if (!col || itemId === col.id) return;
      const found = findItem(col.items, itemId);
      if (!found) return;
      containerAt(col, found.path).splice(found.path[found.path.length - 1], 1);
      if (state.activeItemId === action.payload.itemId) state.activeItemId = null;
    },
    setActiveItem(state, action: PayloadAction<string | null>) {
      state.activeItemId = action.payload;
    },
    importCollection: {
      reducer(state, action: PayloadAction<Collection, string, { id?: string }>) {
        const incoming = action.payload;
        // The id the importer chose beforehand (it prepared the tree's rows under it), unless taken.
        const chosen = action.meta?.id;
        const id = chosen && !state.collections.some((c) => c.id === chosen) ? chosen : newId();
        state.collections.push(keptFrozen(incoming, { ...incoming, id, name: uniqueName(incoming.name, state.collections) }));
      },
      prepare(collection: Collection, id?: string) {
        return { payload: collection, meta: id ? { id } : {} };
      },
    },
    replaceCollection(state, action: PayloadAction<{ existingName: string; newCollection: Collection }>) {
      const { existingName, newCollection } = action.payload;
      const index = state.collections.findIndex((c) => namesClash(c.name, existingName));
      if (index < 0) return;
      state.collections[index] = keptFrozen(newCollection, { ...newCollection, id: newId() });
    },
    duplicateRequest(state, action: PayloadAction<{ collectionId: string; requestId: string; newName?: string }>) {
      const { collectionId, requestId, newName } = action.payload;
      const col = state.collections.find((c) => c.id === collectionId);
      if (!col) return;
      const found = findItem(col.items, requestId);
      if (!found || isFolder(found.item)) return;
      const item = found.item as RequestItem;
      const container = containerAt(col, found.path);
      // Siblings stay unique: a second copy of "X" becomes "X (Copy) (1)" rather than a twin.
      const name = uniqueName(newName || `${item.name} (Copy)`, container);
      container.push({ id: newId(), name, request: structuredCopy(item.request) });
    },
    toggleFavorite(state, action: PayloadAction<string>) {
      const index = state.favorites.indexOf(action.payload);
      if (index >= 0) state.favorites.splice(index, 1);
      else state.favorites.push(action.payload);
    },
    copyItemToCollection(state, action: PayloadAction<TransferPayload>) {
      const located = locateTransfer(state, action.payload);
      if (!located) return;
      const { found, container } = located;
      const copy = freshCopy(found.item);
      copy.name = uniqueName(copy.name, container);
      container.push(copy);
    },
    moveItemToCollection(state, action: PayloadAction<TransferPayload>) {
      const located = locateTransfer(state, action.payload);
      if (!located) return;
      const { source, found, container } = located;
      const item = found.item;
      // A folder cannot go into itself or anything below it.
      if (ownsList(item, container)) return;
      const name = uniqueName(
        item.name,
        container.filter((i) => i !== item),
      );
      containerAt(source, found.path).splice(found.path[found.path.length - 1], 1);
      item.name = name;
      container.push(item);
      if (state.activeItemId === action.payload.itemId) state.activeItemId = null;
    },
    applyCollectionsSnapshot(state, action: PayloadAction<{ collections: Collection[]; mode: ApplyMode }>) {
      const { collections, mode } = action.payload;
      if (mode === 'replace') {
        state.collections = collections;
        if (!collections.some((c) => c.id === state.activeCollectionId)) {
          state.activeCollectionId = collections[0]?.id ?? null;
          state.activeItemId = null;
        }
        return;
      }
      for (const given of collections) {
        const existing = state.collections.find((c) => c.id === given.id);
        if (existing) {
          existing.name = given.name;
          existing.description = given.description;
          existing.items = given.items;
        } else {
          state.collections.push(given);
        }
      }
    },
  },
});

export const {
  addCollection,
  updateCollection,
  deleteCollection,
  setActiveCollection,
  addFolder,
  addRequest,
  updateFolder,
  updateRequest,
  deleteItem,
  setActiveItem,
  importCollection,
  replaceCollection,
  duplicateRequest,
  toggleFavorite,
  copyItemToCollection,
  moveItemToCollection,
  applyCollectionsSnapshot,
} = collectionSlice.actions;

export const collectionReducer = collectionSlice.reducer;
export default collectionSlice;

// Selectors
type WithCollection = Pick<AppState, 'collection'>;
export const selectCollections = (state: WithCollection): Collection[] => state.collection.collections;
export const selectCollectionCount = (state: WithCollection): number => state.collection.collections.length;
export const selectActiveCollectionId = (state: WithCollection): string | null => state.collection.activeCollectionId;
export const selectActiveItemId = (state: WithCollection): string | null => state.collection.activeItemId;
export const selectCollectionFavorites = (state: WithCollection): string[] => state.collection.favorites;
export const selectActiveCollection = (state: WithCollection): Collection | null =>
  state.collection.collections.find((c) => c.id === state.collection.activeCollectionId) ?? null;
export const selectCollectionState = (state: WithCollection): CollectionState => state.collection;
