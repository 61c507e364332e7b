// The collection tree's operations on the store. Each acts on the collection or item it was started
// from (never on whichever collection is active) and answers the toast to show. After a rename, move
// or delete the editor's link to its stored request follows the change, so that the URL bar's Save
// writes to the item where it is now, or offers "save as" once the item is gone.

import type { UnknownAction } from '@reduxjs/toolkit';
import {
  addFolder,
  addRequest,
  copyItemToCollection,
  deleteCollection,
  deleteItem,
  duplicateRequest,
  findItem,
  moveItemToCollection,
  namesClash,
  updateCollection,
  updateFolder,
  updateRequest,
} from '../../store/collectionSlice';
import { setRequest } from '../../store/requestSlice';
import type { AppState, Collection, RequestItem } from '../../store/records';
import { isFolder } from '../../store/records';
import { BLANK_TREE_REQUEST, followSourceInfo, nextNewName, siblingsOf, type TreeItemKind } from './treeRules';
import { shownText } from '../app/shownText';

export interface TreeStore {
  getState: () => Pick<AppState, 'collection' | 'request'>;
  dispatch: (action: UnknownAction) => unknown;
}

export type ToastLevel = 'success' | 'error' | 'warning' | 'info';

export interface OpResult {
  ok: boolean;
  level: ToastLevel;
  text: string;
}

const done = (text: string): OpResult => ({ ok: true, level: 'success', text });
const failed = (text: string): OpResult => ({ ok: false, level: 'error', text });
/** A lookup that failed without a message of its own: nothing changes and nothing is shown. */
const stopped: OpResult = { ok: false, level: 'error', text: '' };

function collectionOf(store: TreeStore, id: string): Collection | undefined {
  return store.getState().collection.collections.find((c) => c.id === id);
}

/** Points the editor's link at where its stored request is now, or removes it. */
export function followEditorLink(store: TreeStore): void {
  const { request, collection } = store.getState();
  const source = request.sourceInfo;
  if (!source) return;
  const next = followSourceInfo(collection.collections, source);
  if (
    next &&
    next.collectionId === source.collectionId &&
    next.requestId === source.requestId &&
    next.requestName === source.requestName
  )
    return;
  store.dispatch(setRequest({ sourceInfo: next ?? undefined }));
}

export interface AddResult extends OpResult {
  name?: string;
}

/** A new folder or request at the collection's root or inside one of its folders. */
export function addTreeItem(
  store: TreeStore,
  kind: 'folder' | 'request',
  collectionId: string,
  parentFolderId?: string | null,
): AddResult {
  const collection = collectionOf(store, collectionId);
  if (!collection) return failed('Collection not found');
  let siblings = collection.items;
  if (parentFolderId) {
    const found = findItem(collection.items, parentFolderId);
    if (!found || !isFolder(found.item)) return failed('Parent folder not found');
    siblings = found.item.items;
  }
  const name = nextNewName(kind === 'folder' ? 'New Folder' : 'New Request', siblings);
  if (kind === 'folder') {
    store.dispatch(addFolder({ collectionId, parentFolderId: parentFolderId ?? null, name, description: '' }));
    return { ...done(`Folder "${shownText(name)}" created successfully`), name };
  }
  const request = JSON.parse(JSON.stringify(BLANK_TREE_REQUEST));
  store.dispatch(addRequest({ collectionId, parentFolderId: parentFolderId ?? null, name, request }));
  return { ...done(`Request "${shownText(name)}" created successfully`), name };
}

export interface RenameInput {
  kind: TreeItemKind;
  collectionId: string;
  /** The folder or request item; absent for a collection. */
  itemId?: string;
  name: string;
  description?: string;
}

export function renameTreeItem(store: TreeStore, input: RenameInput): OpResult {
  const { kind, collectionId, itemId, name, description } = input;
  if (!name || !name.trim()) return failed('Name cannot be empty');
  const collections = store.getState().collection.collections;
  const collection = collections.find((c) => c.id === collectionId);
  if (kind === 'collection') {
    if (!collection) return stopped;
    if (collections.some((c) => c.id !== collectionId && namesClash(c.name, name)))
      return failed(`A collection with the name "${shownText(name)}" already exists`);
    store.dispatch(updateCollection({ id: collectionId, name, description }));
    return done(`Collection "${shownText(name)}" updated successfully`);
  }
  const found = collection && itemId ? findItem(collection.items, itemId) : null;
  const siblings = collection && itemId ? siblingsOf(collection, itemId) ?? [] : [];
  const clashes = siblings.some((s) => s.id !== itemId && namesClash(s.name, name));
  if (kind === 'folder') {
    if (!found || !isFolder(found.item)) return stopped;
    if (clashes) return failed(`A folder with the name "${shownText(name)}" already exists at this level`);
    store.dispatch(updateFolder({ collectionId, folderId: itemId!, name, description }));
    return done(`Folder "${shownText(name)}" updated successfully`);
  }
  if (!found || isFolder(found.item)) return failed('Request not found');
  if (clashes) return failed(`A request with the name "${shownText(name)}" already exists at this level`);
  store.dispatch(updateRequest({ collectionId, requestId: itemId!, name, request: (found.item as RequestItem).request }));
  followEditorLink(store);
  return done(`Request "${shownText(name)}" renamed successfully`);
}

export function duplicateTreeRequest(store: TreeStore, collectionId: string, requestId: string): OpResult {
  const collection = collectionOf(store, collectionId);
  const found = collection ? findItem(collection.items, requestId) : null;
  if (!found || isFolder(found.item)) return failed('Request not found');
  store.dispatch(duplicateRequest({ collectionId, requestId }));
  return done('Request duplicated successfully');
}

export function deleteTreeItem(store: TreeStore, collectionId: string, itemId: string): OpResult {
  const collection = collectionOf(store, collectionId);
  const found = collection ? findItem(collection.items, itemId) : null;
  if (!found) return failed('Cannot find item to delete');
  const kind = isFolder(found.item) ? 'folder' : 'request';
  try {
    store.dispatch(deleteItem({ collectionId, itemId }));
    followEditorLink(store);
  } catch {
    return failed(`Failed to delete ${kind}`);
  }
  return done(`${kind} "${shownText(found.item.name)}" deleted successfully`);
}

export function deleteTreeCollection(store: TreeStore, collectionId: string): OpResult {
  const collection = collectionOf(store, collectionId);
  if (!collection) return failed('Failed to delete collection');
  try {
    store.dispatch(deleteCollection(collectionId));
    followEditorLink(store);
  } catch {
    return failed('Failed to delete collection');
  }
  return done(`Collection "${shownText(collection.name)}" deleted successfully`);
}

export interface TransferInput {
  operation: 'move' | 'copy';
  sourceCollectionId: string;
  itemId: string;
  itemName: string;
  targetCollectionId: string | null | undefined;
  /** A folder id, or the root marker / nothing for the collection's top level. */
  targetFolderId: string | null | undefined;
}

export function transferTreeItem(store: TreeStore, input: TransferInput, rootMarker = '__root__'): OpResult {
  const { operation, sourceCollectionId, itemId, itemName, targetCollectionId } = input;
  if (!targetCollectionId) return failed('Please select a target collection');
  const targetFolderId = !input.targetFolderId || input.targetFolderId === rootMarker ? null : input.targetFolderId;
  const payload = { sourceCollectionId, itemId, targetCollectionId, targetFolderId };
  try {
    const before = store.getState().collection;
    store.dispatch(operation === 'move' ? moveItemToCollection(payload) : copyItemToCollection(payload));
    // The store refuses what cannot be done (a folder into itself, a target that is gone).
    if (store.getState().collection === before) throw new Error('the item could not be placed there');
    followEditorLink(store);
  } catch (err) {
    console.error('Error during move/copy:', err);
    return failed(`Failed to ${operation} item. Please try again.`);
  }
  return done(`"${shownText(itemName)}" ${operation === 'move' ? 'moved' : 'copied'} successfully`);
}
