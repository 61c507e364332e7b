// Change marks of the workspace folder: which collections and environments changed or were deleted
// since the folder last saw them. Pure functions over the marks record kept in the workspaceSync
// slice; the dirty-tracking middleware records them, saves and folder reads clear them.

import { createWorkspaceChangeMarks, type WorkspaceChangeMarks } from './records';

export interface WorkspaceChangeSet {
  collections?: string[];
  environments?: string[];
  deletedCollections?: string[];
  deletedEnvironments?: string[];
  deletedItems?: string[];
}

type MarkList = 'collections' | 'environments' | 'deletedCollections' | 'deletedEnvironments';

const STAMP_PREFIX: Record<MarkList, string> = {
  collections: 'c:',
  environments: 'e:',
  deletedCollections: 'dc:',
  deletedEnvironments: 'de:',
};

/** The deleted list paired with each changed list: a record is either changed or deleted. */
const OPPOSITE: Record<MarkList, MarkList> = {
  collections: 'deletedCollections',
  deletedCollections: 'collections',
  environments: 'deletedEnvironments',
  deletedEnvironments: 'environments',
};

const LISTS: MarkList[] = ['collections', 'environments', 'deletedCollections', 'deletedEnvironments'];

const NO_MARKS: WorkspaceChangeMarks = Object.freeze(createWorkspaceChangeMarks()) as WorkspaceChangeMarks;

function isWellFormed(value: WorkspaceChangeMarks): boolean {
  const strings = (v: unknown) => Array.isArray(v) && v.every((x) => typeof x === 'string');
  return (
    strings(value.collections) &&
    strings(value.environments) &&
    strings(value.deletedCollections) &&
    strings(value.deletedEnvironments) &&
    (value.deletedItems === undefined || strings(value.deletedItems)) &&
    !!value.stamps &&
    typeof value.stamps === 'object' &&
    typeof value.revision === 'number'
  );
}

/** The marks of a stored state, which may predate them or be damaged; the same object when it is sound. */
export function marksOf(value: WorkspaceChangeMarks | undefined | null): WorkspaceChangeMarks {
  if (!value || typeof value !== 'object') return NO_MARKS;
  if (isWellFormed(value)) return value;
  const list = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
  return {
    collections: list(value.collections),
    environments: list(value.environments),
    deletedCollections: list(value.deletedCollections),
    deletedEnvironments: list(value.deletedEnvironments),
    deletedItems: list(value.deletedItems),
    stamps: value.stamps && typeof value.stamps === 'object' ? value.stamps : {},
    revision: typeof value.revision === 'number' ? value.revision : 0,
  };
}

export function isChangeSetEmpty(set: WorkspaceChangeSet): boolean {
  return LISTS.every((l) => !set[l]?.length);
}

/** Adds one action's marks under a new revision. */
export function addMarks(current: WorkspaceChangeMarks, set: WorkspaceChangeSet): WorkspaceChangeMarks {
  if (isChangeSetEmpty(set)) return current;
  const next = marksOf(current);
  const revision = next.revision + 1;
  const stamps = { ...next.stamps };
  const lists: Record<MarkList, string[]> = {
    collections: [...next.collections],
    environments: [...next.environments],
    deletedCollections: [...next.deletedCollections],
    deletedEnvironments: [...next.deletedEnvironments],
  };
  for (const name of LISTS) {
    for (const id of set[name] ?? []) {
      const other = OPPOSITE[name];
      lists[other] = lists[other].filter((x) => x !== id);
      delete stamps[STAMP_PREFIX[other] + id];
      if (!lists[name].includes(id)) lists[name].push(id);
      stamps[STAMP_PREFIX[name] + id] = revision;
    }
  }
  const deletedItems = [...(next.deletedItems ?? [])];
  for (const id of set.deletedItems ?? []) {
    if (!deletedItems.includes(id)) deletedItems.push(id);
    stamps[`di:${id}`] = revision;
  }
  return { ...lists, deletedItems, stamps, revision };
}

/**
 * Clears the marks a save took at `revision`: marks recorded after it (a record edited again
 * while the save ran) stay for the next save.
 */
export function clearMarksUpTo(current: WorkspaceChangeMarks, revision: number): WorkspaceChangeMarks {
  const marks = marksOf(current);
  const stamps = { ...marks.stamps };
  const keep = (name: MarkList) =>
    marks[name].filter((id) => {
      const key = STAMP_PREFIX[name] + id;
      if ((stamps[key] ?? 0) > revision) return true;
      delete stamps[key];
      return false;
    });
  const deletedItems = (marks.deletedItems ?? []).filter((id) => {
    const key = `di:${id}`;
    if ((stamps[key] ?? 0) > revision) return true;
    delete stamps[key];
    return false;
  });
  return {
    collections: keep('collections'),
    environments: keep('environments'),
    deletedCollections: keep('deletedCollections'),
    deletedEnvironments: keep('deletedEnvironments'),
    deletedItems,
    stamps,
    revision: marks.revision,
  };
}

/**
 * After the folder's records were applied: the changes of the records it held are replaced by the
 * folder's version and the deletions are settled; records the folder does not hold keep their marks.
 */
export function clearMarksForSnapshot(
  current: WorkspaceChangeMarks,
  kind: 'collection' | 'environment',
  appliedIds: string[],
): WorkspaceChangeMarks {
  const marks = marksOf(current);
  const applied = new Set(appliedIds);
  const changed: MarkList = kind === 'collection' ? 'collections' : 'environments';
  const deleted = OPPOSITE[changed];
  const stamps = { ...marks.stamps };
  const kept = marks[changed].filter((id) => {
    if (!applied.has(id)) return true;
    delete stamps[STAMP_PREFIX[changed] + id];
    return false;
  });
  for (const id of marks[deleted]) delete stamps[STAMP_PREFIX[deleted] + id];
  return { ...marks, [changed]: kept, [deleted]: [], stamps };
}

export function hasMarks(marks: WorkspaceChangeMarks | undefined | null): boolean {
  const m = marksOf(marks);
  return LISTS.some((l) => m[l].length > 0);
}
