// Marks what the linked workspace folder needs to save. Sees every action before the reducers, so
// ids are looked up in the records as they were; the marks go into the workspaceSync slice (and
// with it into the stored state) right after the action.

import type { Middleware, MiddlewareAPI } from '@reduxjs/toolkit';
import type { Collection, CollectionItem, WorkspaceChangeMarks } from '../records';
import { hasMarks, marksOf, type WorkspaceChangeSet } from '../workspaceChanges';
import { clearWorkspaceMarks, markWorkspaceChanges } from '../workspaceSyncSlice';

export const DIRTY_COLLECTION_ACTIONS = [
  'collection/addCollection',
  'collection/updateCollection',
  'collection/deleteCollection',
  'collection/addFolder',
  'collection/updateFolder',
  'collection/addRequest',
  'collection/updateRequest',
  'collection/deleteItem',
  'collection/moveItem',
  'collection/duplicateRequest',
  'collection/toggleFavorite',
  'collection/copyItemToCollection',
  'collection/moveItemToCollection',
  'collection/replaceCollection',
];

export const DIRTY_ENVIRONMENT_ACTIONS = [
  'environment/addEnvironment',
  'environment/updateEnvironment',
  'environment/deleteEnvironment',
  'environment/addVariable',
  'environment/updateVariable',
  'environment/deleteVariable',
];

export const FOLDER_APPLY_ACTIONS = ['collection/applyCollectionsSnapshot', 'environment/applyEnvironmentsSnapshot'];

/** Actions that add or remove whole records; the records they add or remove are found by comparing ids. */
const RECORD_LIST_ACTIONS = new Set([
  'collection/addCollection',
  'collection/importCollection',
  'collection/replaceCollection',
  'collection/deleteCollection',
  'environment/addEnvironment',
  'environment/importEnvironments',
  'environment/initializeDefaultEnvironment',
  'environment/deleteEnvironment',
]);

interface TrackedState {
  collection: { collections: Collection[] };
  environment: { environments: { id: string }[] };
  workspaceSync: { changes?: WorkspaceChangeMarks };
}

interface AnyAction {
  type: string;
  payload?: unknown;
}

function holdsItem(items: CollectionItem[] | undefined, id: string): boolean {
  for (const item of items ?? []) {
    if (item.id === id) return true;
    if ('items' in item && holdsItem(item.items, id)) return true;
  }
  return false;
}

/** The collection ids an action changes, looked up in the state before the action. */
export function collectionIdOfAction(action: AnyAction, collections: Collection[]): string[] {
  const p = action.payload as Record<string, unknown> | string | undefined | null;
  if (p === undefined || p === null) return [];
  if (typeof p === 'string') return [p];
  if (typeof p !== 'object') return [];
  if (typeof p.collectionId === 'string') return [p.collectionId];
  if (action.type === 'collection/updateCollection' && typeof p.id === 'string') return [p.id];
  if (action.type === 'collection/addCollection') return [];
  if (action.type === 'collection/moveItemToCollection') {
    return [p.sourceCollectionId, p.targetCollectionId].filter((x): x is string => typeof x === 'string');
  }
  if (typeof p.targetCollectionId === 'string') return [p.targetCollectionId];
  if (action.type === 'collection/deleteItem' && typeof p.itemId === 'string') {
    const owner = collections.find((c) => holdsItem(c.items, p.itemId as string));
    return owner ? [owner.id] : [];
  }
  return [];
}

export function environmentIdOfAction(action: AnyAction): string[] {
  const p = action.payload as Record<string, unknown> | string | undefined | null;
  if (p === undefined || p === null) return [];
  if (typeof p === 'string') return [p];
  if (typeof p !== 'object') return [];
  if (typeof p.environmentId === 'string') return [p.environmentId];
  if (typeof p.id === 'string') return [p.id];
  return [];
}

function itemIds(items: CollectionItem[] | undefined, into: Set<string>): Set<string> {
  for (const item of items ?? []) {
    into.add(item.id);
    if ('items' in item) itemIds(item.items, into);
  }
  return into;
}

/** Actions after which folders or requests may have left every collection. */
const ITEM_REMOVING_ACTIONS = new Set([
  'collection/deleteItem',
  'collection/deleteCollection',
  'collection/replaceCollection',
  'collection/moveItemToCollection',
]);

function idsOf(list: { id: string }[]): Set<string> {
  return new Set(list.map((r) => r.id));
}

/** Ids present after and not before (added), and before and not after (removed). */
function listDiff(before: { id: string }[], after: { id: string }[]) {
  const b = idsOf(before);
  const a = idsOf(after);
  return { added: [...a].filter((id) => !b.has(id)), removed: [...b].filter((id) => !a.has(id)) };
}

/**
 * The marks one action leaves, from the state before and after it. Besides the listed actions,
 * records that an action adds or removes as a whole (added, imported, replaced, default) are
 * marked, a replacement counting as the deletion of the old id. A favourite is no part of the
 * folder, so toggling one marks nothing.
 */
export function changesOfAction(action: AnyAction, before: TrackedState, after: TrackedState): WorkspaceChangeSet {
  const set: Required<WorkspaceChangeSet> = {
    collections: [],
    environments: [],
    deletedCollections: [],
    deletedEnvironments: [],
    deletedItems: [],
  };
  const type = action.type;
  if (type === 'collection/toggleFavorite') return set;
  if (DIRTY_COLLECTION_ACTIONS.includes(type)) {
    const ids = collectionIdOfAction(action, before.collection.collections);
    if (type === 'collection/deleteCollection') set.deletedCollections.push(...ids);
    else if (type !== 'collection/replaceCollection') set.collections.push(...ids);
  }
  if (DIRTY_ENVIRONMENT_ACTIONS.includes(type)) {
    const ids = environmentIdOfAction(action);
    if (type === 'environment/deleteEnvironment') set.deletedEnvironments.push(...ids);
    else set.environments.push(...ids);
  }
  if (RECORD_LIST_ACTIONS.has(type)) {
    const c = listDiff(before.collection.collections, after.collection.collections);
    const e = listDiff(before.environment.environments, after.environment.environments);
    set.collections.push(...c.added);
    set.deletedCollections.push(...c.removed);
    set.environments.push(...e.added);
    set.deletedEnvironments.push(...e.removed);
  }
  if (ITEM_REMOVING_ACTIONS.has(type)) {
    const beforeItems = new Set<string>();
    for (const c of before.collection.collections) itemIds(c.items, beforeItems);
    const afterItems = new Set<string>();
    for (const c of after.collection.collections) itemIds(c.items, afterItems);
    set.deletedItems = [...beforeItems].filter((id) => !afterItems.has(id));
  }
  // A mark of an id the action did not leave in the store (an update of a missing record) would
  // keep the badge on with nothing to save.
  const liveCollections = idsOf(after.collection.collections);
  const liveEnvironments = idsOf(after.environment.environments);
  set.collections = [...new Set(set.collections)].filter((id) => liveCollections.has(id));
  set.environments = [...new Set(set.environments)].filter((id) => liveEnvironments.has(id));
  // Deleting an id that does not exist deletes nothing.
  const beforeCollections = idsOf(before.collection.collections);
  const beforeEnvironments = idsOf(before.environment.environments);
  set.deletedCollections = [...new Set(set.deletedCollections)].filter(
    (id) => beforeCollections.has(id) && !liveCollections.has(id),
  );
  set.deletedEnvironments = [...new Set(set.deletedEnvironments)].filter(
    (id) => beforeEnvironments.has(id) && !liveEnvironments.has(id),
  );
  return set;
}

let boundStore: MiddlewareAPI | null = null;

function currentMarks(): WorkspaceChangeMarks {
  const state = boundStore?.getState() as TrackedState | undefined;
  return marksOf(state?.workspaceSync?.changes);
}

/** True when any record is marked as changed or deleted. */
export function hasUnsavedChanges(): boolean {
  return hasMarks(currentMarks());
}

export function getDirtyCollectionIds(): string[] {
  return [...currentMarks().collections];
}

export function getDirtyEnvironmentIds(): string[] {
  return [...currentMarks().environments];
}

/** The whole marks record (with its revision), for a save to take. */
export function getWorkspaceChangeMarks(): WorkspaceChangeMarks {
  return currentMarks();
}

/** Empties all marks, or with `upTo` only those recorded at or before that revision. */
export function clearWorkspaceChanges(upTo?: number): void {
  boundStore?.dispatch(clearWorkspaceMarks(upTo === undefined ? undefined : { upTo }));
}

export const workspaceDirtyMiddleware: Middleware = (api) => {
  boundStore = api;
  return (next) => (action) => {
    const a = action as AnyAction;
    if (typeof a?.type !== 'string' || FOLDER_APPLY_ACTIONS.includes(a.type)) return next(action);
    const tracked = DIRTY_COLLECTION_ACTIONS.includes(a.type) || DIRTY_ENVIRONMENT_ACTIONS.includes(a.type) || RECORD_LIST_ACTIONS.has(a.type);
    if (!tracked) return next(action);
    const before = api.getState() as TrackedState;
    const result = next(action);
    const set = changesOfAction(a, before, api.getState() as TrackedState);
    if (set.collections?.length || set.environments?.length || set.deletedCollections?.length || set.deletedEnvironments?.length) {
      api.dispatch(markWorkspaceChanges(set));
    }
    return result;
  };
};

export const dirtyTrackingMiddleware = workspaceDirtyMiddleware;
