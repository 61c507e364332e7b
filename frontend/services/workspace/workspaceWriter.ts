// Writes collections and environments into a workspace folder. Each level is written in full
// before anything is removed, and only what we own is removed afterwards (records whose ids we
// wrote or last read, our own ".tmp" leftovers, the `.env` files our manifest listed), so a
// failure part-way never leaves a record without its file and never touches a user's own files.
// Folders are entered only when a listing says they are real folders, never through a link.

import {
  COLLECTION_DESCRIPTOR,
  COLLECTIONS_DIR,
  DEFAULT_WORKSPACE_NAME,
  ENVIRONMENTS_DIR,
  FOLDER_DESCRIPTOR,
  GITIGNORE_FILE,
  MANIFEST_FILE,
  TMP_SUFFIX,
  WORKSPACE_FILE,
  WORKSPACE_GITIGNORE,
  WORKSPACE_TYPE,
  assignNames,
  collectionDescriptor,
  collectionTreeIds,
  emptyWorkspaceStats,
  environmentManifest,
  folderDescriptor,
  joinPath,
  nameKey,
  parseWorkspaceJson,
  requestFile,
  safeSlug,
  workspaceDescriptor,
  workspaceEnvText,
  workspaceJsonText,
  workspaceNameOfPath,
  type ManifestEntry,
  type WorkspaceStats,
} from '../../formats/workspaceLayout';
import { isFolder, type Collection, type CollectionItem, type Environment, type Folder } from '../../store/records';
import { open as openDialog } from '../shellDialog';
import { isKnownWorkspaceId, rememberWorkspaceIds } from './workspaceOwnership';
import { fingerprint, forgetBaseline, noteFileGone, noteFileText, recordBeforeWrite, seenFingerprint } from './workspaceBaseline';
import { bridgeWorkspaceFs, CHANGED_ON_DISK, fsErrorText, type WorkspaceFileEntry, type WorkspaceFs } from './workspaceFs';

export type { WorkspaceStats } from '../../formats/workspaceLayout';

export interface WorkspaceExportOptions {
  workspaceName?: string;
  includeEnvironmentValues?: boolean;
  /** The user confirmed replacing the workspace that already lies at the target. */
  overwriteExisting?: boolean;
}

/**
 * Why a write was refused before anything was written:
 * FOLDER_NOT_FOUND: the linked folder (or its workspace.json) is gone and is not re-created;
 * TARGET_NOT_WORKSPACE: an export target exists, holds something, and is not one of our workspaces;
 * TARGET_IS_WORKSPACE: an export target is one of our workspaces; ask, then pass `overwriteExisting`.
 */
export type WorkspaceWriteErrorCode = 'FOLDER_NOT_FOUND' | 'TARGET_NOT_WORKSPACE' | 'TARGET_IS_WORKSPACE' | 'FOLDER_CHANGED';

/** How a write treats files that changed on disk since this app last read or wrote them. */
export interface WorkspaceWriteGuard {
  /** Write over them (the user confirmed). */
  overwrite?: boolean;
  /**
   * Nothing is known of the folder (a stored state from before the app kept what it saw) but it
   * is unchanged since our last read: a file of our own record with the same id counts as seen.
   */
  trustUnknown?: boolean;
}

/** A file changed, appeared or vanished on disk since we last saw it, where we were about to write. */
export class WorkspaceConflictError extends Error {
  constructor(readonly path: string) {
    super(`"${path}" changed on disk since it was last read`);
    this.name = 'WorkspaceConflictError';
  }
}

function isConflict(err: unknown): boolean {
  return err instanceof WorkspaceConflictError;
}

export interface WorkspaceExportResult {
  success: boolean;
  path: string;
  stats: WorkspaceStats;
  error?: string;
  errorCode?: WorkspaceWriteErrorCode;
  /** Things left out of the folder, such as variable names no `.env` line can hold. */
  warnings: string[];
}

export interface WorkspaceSaveResult {
  success: boolean;
  error?: string;
  errorCode?: WorkspaceWriteErrorCode;
  warnings: string[];
}

export interface CollectionSaveError {
  id: string;
  name: string;
  error: string;
}

export interface CollectionsSaveResult {
  success: boolean;
  /** One entry per collection that could not be written. */
  errors: CollectionSaveError[];
  /** Set when the save was refused as a whole (for instance the folder is gone). */
  error?: string;
  errorCode?: WorkspaceWriteErrorCode;
  warnings: string[];
}

export const LINKED_FOLDER_MISSING = 'The linked workspace folder no longer exists. It may have been moved or deleted.';

export function exportTargetNotWorkspaceText(path: string): string {
  return `The folder "${path}" already exists and is not a Korvanex workspace. Choose another folder or workspace name.`;
}

export function exportTargetIsWorkspaceText(path: string): string {
  return `A workspace already exists at "${path}". Replace its collections and environments with the current ones?`;
}

/** The folder picker for an export; null when cancelled or when the picker fails. */
export async function selectExportFolder(): Promise<string | null> {
  try {
    const picked = await openDialog({ directory: true, multiple: false, title: 'Select Export Folder' });
    return typeof picked === 'string' ? picked : null;
  } catch {
    return null;
  }
}

export type ExportTargetState = 'missing' | 'empty' | 'workspace' | 'other';

export interface ExportTarget {
  path: string;
  state: ExportTargetState;
}

// ---------------------------------------------------------------------------------------------
// One write run

/**
 * Host calls in flight at once. The host runs its commands one at a time in the order they were
 * sent, so sending the next before the last answered keeps the order and saves the round trip.
 */
const PIPELINE_DEPTH = 16;

class Pipeline {
  private readonly inFlight = new Set<Promise<void>>();
  private error: unknown = undefined;
  private failed = false;
  /** Runs waiting for something other than the host (see `aside`); they hold no place in the pipe. */
  private waitingAside = 0;
  private readonly wakers = new Set<() => void>();

  /** Starts `run` now; waits only while the pipe is full. Throws the first failure seen so far. */
  async add(run: () => Promise<unknown>): Promise<void> {
    this.check();
    const p: Promise<void> = run().then(
      () => undefined,
      (err) => {
        if (!this.failed) {
          this.failed = true;
          this.error = err;
        }
      },
    );
    const tracked = p.finally(() => this.inFlight.delete(tracked));
    this.inFlight.add(tracked);
    while (this.inFlight.size - this.waitingAside >= PIPELINE_DEPTH) {
      let wake!: () => void;
      await new Promise<void>((resolve) => {
        wake = resolve;
        this.wakers.add(wake);
        void Promise.race(this.inFlight).then(resolve);
      });
      this.wakers.delete(wake);
    }
    this.check();
  }

  /**
   * Waits for `wait` inside a run without holding its place, so that the runs behind it go on
   * reading meanwhile and the next wait of this kind covers all of them at once.
   */
  async aside<T>(wait: Promise<T>): Promise<T> {
    this.waitingAside++;
    for (const wake of this.wakers) wake();
    try {
      return await wait;
    } finally {
      this.waitingAside--;
    }
  }

  /** Waits for everything sent; throws the first failure. */
  async drain(): Promise<void> {
    while (this.inFlight.size > 0) await Promise.all([...this.inFlight]);
    this.check();
  }

  /** Waits for everything sent, whatever it answers (so a failed run ends only when the host is done). */
  async settle(): Promise<void> {
    while (this.inFlight.size > 0) await Promise.allSettled([...this.inFlight]);
  }

  private check(): void {
    if (this.failed) throw this.error;
  }
}

interface Session {
  fs: WorkspaceFs;
  root: string;
  time: string;
  stats: WorkspaceStats;
  warnings: string[];
  /** Removals, run only after every write of the run succeeded. */
  prunes: Array<() => Promise<void>>;
  /** Ids written in this run. */
  written: Set<string>;
  /** Every record in our format counts as ours (a confirmed export over an existing workspace). */
  claimAll: boolean;
  /** The caller gave every current id, so a known id outside them is a deleted record. */
  current: Set<string> | null;
  pipe: Pipeline;
  guard: WorkspaceWriteGuard;
  /** The first file of ours that someone else changed where we meant to remove it. */
  conflict: string | null;
  /** Files below each folder removed whole. */
  removedFiles: Map<string, string[]>;
  /** Ids held by files and folders at the levels written that we never saw (key: path key). */
  unseen: Map<string, string | null>;
}

function newSession(fs: WorkspaceFs, root: string, claimAll = false, guard: WorkspaceWriteGuard = {}): Session {
  return {
    fs,
    root,
    time: new Date().toISOString(),
    stats: emptyWorkspaceStats(),
    warnings: [],
    prunes: [],
    written: new Set(),
    claimAll,
    current: null,
    pipe: new Pipeline(),
    guard: claimAll ? { ...guard, overwrite: true } : guard,
    unseen: new Map(),
    removedFiles: new Map(),
    conflict: null,
  };
}

function owned(s: Session, id: string): boolean {
  if (s.claimAll || s.written.has(id)) return true;
  return s.current !== null && !s.current.has(id) && isKnownWorkspaceId(s.root, id);
}

function collectIds(collections: readonly Collection[]): Set<string> {
  return new Set(collectionTreeIds(collections));
}

async function makeDir(s: Session, path: string): Promise<void> {
  try {
    await s.fs.createDir(path);
  } catch {
    await s.fs.createDir(path);
  }
}

/** Ensures a folder the way the layout asks: ask first, create when missing, one retry. */
async function ensureFolder(s: Session, path: string): Promise<void> {
  let exists = false;
  try {
    exists = await s.fs.pathExists(path);
  } catch {
    exists = false;
  }
  if (!exists) await makeDir(s, path);
}

/** The text of a file, null when there is none, undefined when something is there that cannot be read. */
async function currentText(s: Session, path: string): Promise<string | null | undefined> {
  try {
    return await s.fs.readFile(path);
  } catch {
    return (await s.fs.pathExists(path)) ? undefined : null;
  }
}

/** Texts that differ only in the times a write stamps into them. */
function sameButTimes(a: string, b: string): boolean {
  const env = (t: string) => t.replace(/^# Generated: .*$/m, '');
  if (env(a) === env(b)) return true;
  try {
    const strip = (t: string) => {
      const v = parseWorkspaceJson(t) as Record<string, unknown>;
      if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
      const { created: _c, modified: _m, exported: _e, ...rest } = v;
      return JSON.stringify(rest);
    };
    const x = strip(a);
    return x !== null && x === strip(b);
  } catch {
    return false;
  }
}

/** A file we never saw that holds our record `id` (or a descriptor of the layout). */
function isOwnRecordText(text: string, id: string | null): boolean {
  try {
    const v = parseWorkspaceJson(text) as Record<string, unknown>;
    if (v === null || typeof v !== 'object' || Array.isArray(v)) return false;
    return id === null ? true : v.id === id;
  } catch {
    return false;
  }
}

/**
 * Whether `path` may take `text`: it already holds it, or it holds what we last read or wrote
 * there, or (being new) there was never a file of ours there. A file changed, added or deleted by
 * someone else since, or one that does not parse, is the user's to settle.
 */
function mayWrite(s: Session, path: string, current: string | null | undefined, text: string, own: (current: string) => boolean): boolean {
  if (current === text) return true;
  if (s.guard.overwrite) return true;
  const seen = seenFingerprint(s.root, path);
  if (current === null) return seen === undefined;
  if (current === undefined) return false;
  if (seen !== undefined) return seen === fingerprint(current) || sameButTimes(current, text);
  // Never seen: our own half-finished write (same text but its times), or a record of ours in a
  // folder that has not changed since our last read.
  if (sameButTimes(current, text)) return true;
  return s.guard.trustUnknown === true && own(current);
}

/** Writes `text` to `path` unless someone else changed the file since we last saw it. */
async function guardedWrite(s: Session, path: string, text: string, own: (current: string) => boolean): Promise<void> {
  await s.pipe.add(async () => {
    const current = await currentText(s, path);
    if (!mayWrite(s, path, current, text, own)) throw new WorkspaceConflictError(path);
    // Reading costs far less than writing, which the host flushes to the disk. The write holds
    // only while the file still holds what was just checked: another instance saving at the
    // same moment makes one of the two writes fail rather than both land.
    if (current !== text) {
      await s.pipe.aside(recordBeforeWrite(s.root, [[path, fingerprint(text)]]));
      await conditional(path, () => s.fs.writeFile(path, text, s.guard.overwrite || current === undefined ? undefined : current));
    }
    noteFileText(s.root, path, text);
  });
}

/** Runs a conditional write or removal; a file that changed meanwhile is a conflict. */
async function conditional(path: string, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } catch (err) {
    if (fsErrorText(err) === CHANGED_ON_DISK) throw new WorkspaceConflictError(path);
    throw err;
  }
}

async function writeJson(s: Session, path: string, value: unknown, id: string | null = null): Promise<void> {
  await guardedWrite(s, path, workspaceJsonText(value), (current) => isOwnRecordText(current, id));
}

/** Creates a folder in order with the writes around it. */
async function queueMakeDir(s: Session, path: string): Promise<void> {
  await s.pipe.add(async () => {
    try {
      await s.fs.createDir(path);
    } catch {
      await s.fs.createDir(path);
    }
  });
}

function entryMap(entries: readonly WorkspaceFileEntry[]): Map<string, WorkspaceFileEntry> {
  const map = new Map<string, WorkspaceFileEntry>();
  for (const e of entries) if (!map.has(nameKey(e.name))) map.set(nameKey(e.name), e);
  return map;
}

function sameName(entry: WorkspaceFileEntry, name: string): boolean {
  return entry.name.normalize('NFC') === name;
}

/**
 * A name held on disk by something we must not write through or over: a folder where a file
 * belongs (or the reverse), or a file or folder of someone else's (one we never saw that does not
 * hold the record `ids[index]`).
 */
function blockedBy(
  s: Session,
  dir: string,
  map: Map<string, WorkspaceFileEntry>,
  ids: readonly (string | null)[] = [],
): (real: string, isFile: boolean, index: number) => boolean {
  return (real, isFile, index) => {
    const e = map.get(nameKey(real));
    if (e && (!sameName(e, real) || e.is_dir === isFile)) return true;
    if (isFile) {
      const tmp = map.get(nameKey(real + TMP_SUFFIX));
      if (tmp?.is_dir) return true;
    }
    if (e && !s.guard.overwrite) {
      const key = joinPath(dir, e.name);
      if (s.unseen.has(key)) {
        const held = s.unseen.get(key);
        const want = ids[index] ?? null;
        if (held === null || held === undefined || (held !== '' && want !== null && held !== want)) return true;
      }
    }
    return false;
  };
}

/**
 * Notes which entries of a level we never saw, and which record id each holds (a file's `id`, a
 * folder's descriptor id), so that names are only taken from what is ours.
 */
async function noteUnseen(s: Session, dir: string, entries: readonly WorkspaceFileEntry[], descriptor: string): Promise<void> {
  if (s.guard.overwrite) return;
  const tasks: Array<Promise<void>> = [];
  for (const e of entries) {
    const path = joinPath(dir, e.name);
    const probe = e.is_dir ? joinPath(path, descriptor) : path;
    if (e.name.endsWith(TMP_SUFFIX) || (!e.is_dir && e.name.startsWith('_'))) continue;
    if (seenFingerprint(s.root, probe) !== undefined) continue;
    tasks.push(
      (async () => {
        let id: string | null = null;
        try {
          const v = parseWorkspaceJson(await s.fs.readFile(probe)) as Record<string, unknown> | null;
          if (v && typeof v === 'object' && typeof v.id === 'string' && v.id !== '' && (e.is_dir || (v.request !== null && typeof v.request === 'object'))) id = v.id;
        } catch {
          id = null;
        }
        if (id === null && e.is_dir) {
          // A folder holding nothing but what we wrote (and our leftovers) is a first write of
          // ours cut short before its descriptor landed.
          try {
            const inside = await s.fs.readDir(path);
            const ours = (x: WorkspaceFileEntry) =>
              x.is_dir
                ? seenFingerprint(s.root, joinPath(path, x.name, FOLDER_DESCRIPTOR)) !== undefined
                : x.name.endsWith(TMP_SUFFIX) || seenFingerprint(s.root, joinPath(path, x.name)) !== undefined;
            if (inside.every(ours)) id = '';
          } catch {
            id = null;
          }
        }
        s.unseen.set(path, id);
      })(),
    );
  }
  await Promise.all(tasks);
}

function isRealFolder(map: Map<string, WorkspaceFileEntry>, name: string): boolean {
  const e = map.get(nameKey(name));
  return e !== undefined && e.is_dir && sameName(e, name);
}

/** The entry of a sub-level in `parent`'s listing: a real folder to enter, or missing; anything else fails. */
async function subLevel(s: Session, parentEntries: readonly WorkspaceFileEntry[], parent: string, name: string): Promise<WorkspaceFileEntry[]> {
  const path = joinPath(parent, name);
  const e = entryMap(parentEntries).get(nameKey(name));
  if (e && e.is_dir && sameName(e, name)) return s.fs.readDir(path);
  if (e) throw new Error(`"${path}" is not a folder`);
  await makeDir(s, path);
  return [];
}

// ---------------------------------------------------------------------------------------------
// Removing what we own

function assertUnderRoot(s: Session, path: string): void {
  const root = s.root.length > 1 ? s.root.replace(/\/+$/, '') : s.root;
  const prefix = root.endsWith('/') ? root : root + '/';
  const rest = path.startsWith(prefix) ? path.slice(prefix.length) : null;
  if (rest === null || rest === '' || rest.split('/').some((p) => p === '' || p === '.' || p === '..')) {
    throw new Error(`Refusing to remove "${path}": it is not inside the workspace folder`);
  }
}

/** A file is ours to remove while it holds what we last read or wrote there (or is our leftover). */
function mayRemove(s: Session, path: string, text: string | null | undefined): boolean {
  if (path.endsWith(TMP_SUFFIX) || s.guard.overwrite) return true;
  if (text === null || text === undefined) return false;
  const seen = seenFingerprint(s.root, path);
  if (seen !== undefined) return seen === fingerprint(text);
  return s.guard.trustUnknown === true;
}

/**
 * Removes a file of ours. One that changed since we saw it stays (someone else's edit of a record
 * we are removing or moving), and the save reports the conflict for the user to settle.
 */
async function removeFile(s: Session, path: string, text?: string | null): Promise<void> {
  assertUnderRoot(s, path);
  const current = text === undefined ? await currentText(s, path) : text;
  if (!mayRemove(s, path, current)) {
    console.warn('[Workspace Export] Kept a file that changed on disk:', path);
    if (current !== null && current !== undefined && seenFingerprint(s.root, path) !== undefined) s.conflict ??= path;
    return;
  }
  if (seenFingerprint(s.root, path) !== undefined) await recordBeforeWrite(s.root, [[path, null]]);
  await conditional(path, () => s.fs.removeFile(path, s.guard.overwrite || path.endsWith(TMP_SUFFIX) || current === undefined ? undefined : current));
  noteFileGone(s.root, path);
}

async function removeDir(s: Session, path: string): Promise<void> {
  assertUnderRoot(s, path);
  const seen = (s.removedFiles.get(path) ?? []).filter((p) => seenFingerprint(s.root, p) !== undefined);
  if (seen.length > 0) await recordBeforeWrite(s.root, seen.map((p) => [p, null] as const));
  await s.fs.removeDir(path);
  forgetBelow(s, path);
}

function forgetBelow(s: Session, dir: string): void {
  for (const p of s.removedFiles.get(dir) ?? []) noteFileGone(s.root, p);
}

/** The `id` of a JSON record file, or null when it cannot be read or is not one of ours. */
async function recordId(s: Session, path: string, needsRequest: boolean): Promise<string | null> {
  try {
    return idOfText(await s.fs.readFile(path), needsRequest);
  } catch {
    return null;
  }
}

function isRequestFileName(name: string): boolean {
  return name.endsWith('.json') && !name.startsWith('_');
}

/** A temporary file that a write of ours left behind at a collection level. */
function isItemLeftover(name: string): boolean {
  return name.endsWith('.json' + TMP_SUFFIX);
}

interface OwnedTree {
  path: string;
  whole: boolean;
  files: string[];
  descriptors: string[];
  subtrees: OwnedTree[];
  /** Every file below, for forgetting them once the folder is removed whole. */
  all: string[];
}

/** What below a stale folder of ours is ours and unchanged since we saw it; removed whole only when all of it is. */
async function classifyTree(s: Session, path: string): Promise<OwnedTree> {
  const tree: OwnedTree = { path, whole: true, files: [], descriptors: [], subtrees: [], all: [] };
  for (const e of await s.fs.readDir(path)) {
    const p = joinPath(path, e.name);
    if (e.is_dir) {
      const id = await recordId(s, joinPath(p, FOLDER_DESCRIPTOR), false);
      if (id !== null && owned(s, id)) {
        const sub = await classifyTree(s, p);
        tree.subtrees.push(sub);
        tree.all.push(...sub.all);
        if (!sub.whole) tree.whole = false;
      } else {
        tree.whole = false;
      }
      continue;
    }
    tree.all.push(p);
    if (isItemLeftover(e.name)) {
      tree.files.push(p);
      continue;
    }
    const text = await currentText(s, p);
    if (!mayRemove(s, p, text)) {
      tree.whole = false;
      // A record of ours changed by someone else since we saw it: theirs to keep, the user's to settle.
      if (text !== null && text !== undefined && seenFingerprint(s.root, p) !== undefined) s.conflict ??= p;
    } else if (e.name === FOLDER_DESCRIPTOR || e.name === COLLECTION_DESCRIPTOR) {
      tree.descriptors.push(p);
    } else if (isRequestFileName(e.name)) {
      const id = text ? idOfText(text, true) : null;
      if (id !== null && owned(s, id)) tree.files.push(p);
      else tree.whole = false;
    } else {
      tree.whole = false;
    }
  }
  return tree;
}

function idOfText(text: string, needsRequest: boolean): string | null {
  try {
    const value = parseWorkspaceJson(text) as Record<string, unknown> | null;
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    if (typeof value.id !== 'string' || value.id === '') return null;
    if (needsRequest && (value.request === null || typeof value.request !== 'object')) return null;
    return value.id;
  } catch {
    return null;
  }
}

/**
 * Removes a stale folder of ours, or, when it also holds things that are not ours, only our part.
 * A collection's folder then loses its descriptors too, so that exactly one folder holds the
 * collection's id; a folder item keeps them (its level's order tells the reader which copy counts).
 */
async function removeOwnedTree(s: Session, tree: OwnedTree, dropDescriptors: boolean): Promise<void> {
  if (tree.whole) {
    s.removedFiles.set(tree.path, tree.all);
    await removeDir(s, tree.path);
    return;
  }
  for (const f of tree.files) await removeFile(s, f);
  for (const sub of tree.subtrees) await removeOwnedTree(s, sub, false);
  if (dropDescriptors) for (const d of tree.descriptors) await removeFile(s, d);
}

type LevelKind = 'root' | 'collections' | 'items' | 'environments';

const PRUNE_LOG: Record<LevelKind, string> = {
  root: '[Workspace Export] Error cleaning up stale items:',
  collections: '[Workspace Export] Error cleaning up stale collections:',
  items: '[Workspace Export] Error cleaning up stale items:',
  environments: '[Workspace Export] Error cleaning up stale environments:',
};

function schedulePrune(s: Session, kind: LevelKind, dir: string, entries: readonly WorkspaceFileEntry[], keep: readonly string[], extra?: (e: WorkspaceFileEntry) => boolean) {
  const keepKeys = new Set(keep.map(nameKey));
  s.prunes.push(async () => {
    try {
      for (const e of entries) {
        if (keepKeys.has(nameKey(e.name))) continue;
        const path = joinPath(dir, e.name);
        if (e.is_dir) {
          if (kind !== 'collections' && kind !== 'items') continue;
          const descriptor = kind === 'collections' ? COLLECTION_DESCRIPTOR : FOLDER_DESCRIPTOR;
          const id = await recordId(s, joinPath(path, descriptor), false);
          if (id !== null && owned(s, id)) await removeOwnedTree(s, await classifyTree(s, path), kind === 'collections');
        } else if (kind === 'items') {
          if (isItemLeftover(e.name)) {
            await removeFile(s, path);
          } else if (isRequestFileName(e.name)) {
            const id = await recordId(s, path, true);
            if (id !== null && owned(s, id)) await removeFile(s, path);
          }
        } else if (extra?.(e)) {
          await removeFile(s, path);
        }
      }
    } catch (err) {
      console.error(PRUNE_LOG[kind], err);
    }
  });
}

async function runPrunes(s: Session): Promise<void> {
  await s.pipe.drain();
  const prunes = s.prunes.splice(0);
  for (const prune of prunes) await prune();
  if (s.conflict !== null) throw new WorkspaceConflictError(s.conflict);
}

// ---------------------------------------------------------------------------------------------
// Writing

/** Writes one level's descriptors and items (folders recursively); schedules its clean-up. */
async function writeLevel(
  s: Session,
  dir: string,
  items: readonly CollectionItem[],
  entries: readonly WorkspaceFileEntry[],
  descriptors: (order: string[]) => Array<[string, unknown]>,
): Promise<void> {
  const map = entryMap(entries);
  await noteUnseen(s, dir, entries, FOLDER_DESCRIPTOR);
  const names = assignNames(
    items.map((item) => ({ base: safeSlug(item.name), ext: isFolder(item) ? '' : '.json' })),
    [FOLDER_DESCRIPTOR, COLLECTION_DESCRIPTOR],
    blockedBy(s, dir, map, items.map((item) => item.id)),
  );
  const order = items.map((item, i) => (isFolder(item) ? names[i] + '/' : names[i]));
  for (const [file, value] of descriptors(order)) {
    await writeJson(s, joinPath(dir, file), value, (value as { id?: string }).id ?? null);
  }
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    const path = joinPath(dir, names[i]);
    if (isFolder(item)) {
      let sub: WorkspaceFileEntry[] = [];
      if (isRealFolder(map, names[i])) sub = await s.fs.readDir(path);
      else await queueMakeDir(s, path);
      const folder: Folder = item;
      await writeLevel(s, path, folder.items ?? [], sub, (o) => [[FOLDER_DESCRIPTOR, folderDescriptor(folder, o)]]);
      s.written.add(item.id);
      s.stats.folders++;
    } else {
      await writeJson(s, path, requestFile(item), item.id);
      s.written.add(item.id);
      s.stats.requests++;
    }
  }
  schedulePrune(s, 'items', dir, entries, [...names, FOLDER_DESCRIPTOR, COLLECTION_DESCRIPTOR]);
}

/**
 * The files a write of the collection's folder will most likely change (what it would write where
 * no name is taken on disk, where that differs from what we last saw), asked to be recorded at
 * once without waiting: the first write of the collection then waits for one record covering all
 * of them instead of one record per handful of files.
 */
function announceCollection(s: Session, dir: string, collection: Collection): void {
  const entries: Array<[string, string]> = [];
  const note = (path: string, value: unknown) => {
    const fp = fingerprint(workspaceJsonText(value));
    if (seenFingerprint(s.root, path) !== fp) entries.push([path, fp]);
  };
  const level = (at: string, items: readonly CollectionItem[], descriptors: (order: string[]) => Array<[string, unknown]>) => {
    const names = assignNames(
      items.map((item) => ({ base: safeSlug(item.name), ext: isFolder(item) ? '' : '.json' })),
      [FOLDER_DESCRIPTOR, COLLECTION_DESCRIPTOR],
    );
    for (const [file, value] of descriptors(items.map((item, i) => (isFolder(item) ? names[i] + '/' : names[i])))) note(joinPath(at, file), value);
    items.forEach((item, i) => {
      if (isFolder(item)) level(joinPath(at, names[i]), item.items ?? [], (o) => [[FOLDER_DESCRIPTOR, folderDescriptor(item, o)]]);
      else note(joinPath(at, names[i]), requestFile(item));
    });
  };
  level(dir, collection.items ?? [], (order) => [
    [COLLECTION_DESCRIPTOR, collectionDescriptor(collection, s.time)],
    [FOLDER_DESCRIPTOR, folderDescriptor(collection, order)],
  ]);
  if (entries.length > 0) void recordBeforeWrite(s.root, entries);
}

async function writeCollectionFolder(s: Session, dir: string, collection: Collection, exists: boolean): Promise<void> {
  announceCollection(s, dir, collection);
  let entries: WorkspaceFileEntry[] = [];
  if (exists) entries = await s.fs.readDir(dir);
  else await queueMakeDir(s, dir);
  await writeLevel(s, dir, collection.items ?? [], entries, (order) => [
    [COLLECTION_DESCRIPTOR, collectionDescriptor(collection, s.time)],
    // The collection's own top-level order; readers honour a `_folder.json` at this level.
    [FOLDER_DESCRIPTOR, folderDescriptor(collection, order)],
  ]);
  s.written.add(collection.id);
}

/**
 * Which collection each existing folder of `collections/` holds: its id, "" for a folder holding
 * nothing but our leftovers (a first write cut short), null for anything else.
 */
async function folderHolders(s: Session, colDir: string, entries: readonly WorkspaceFileEntry[]): Promise<Map<string, string | null>> {
  const holder = new Map<string, string | null>();
  const dirs = entries.filter((e) => e.is_dir);
  const ids = await Promise.all(dirs.map((e) => recordId(s, joinPath(colDir, e.name, COLLECTION_DESCRIPTOR), false)));
  for (let i = 0; i < dirs.length; i++) {
    let id = ids[i];
    // A first write cut short before its `_collection.json` landed: the order file written beside
    // it names the same collection.
    if (id === null) id = await recordId(s, joinPath(colDir, dirs[i].name, FOLDER_DESCRIPTOR), false);
    if (id === null) {
      try {
        const inside = await s.fs.readDir(joinPath(colDir, dirs[i].name));
        if (inside.every((e) => !e.is_dir && isItemLeftover(e.name))) id = '';
      } catch {
        id = null;
      }
    }
    holder.set(nameKey(dirs[i].name), id);
  }
  return holder;
}

/**
 * Folder names for the collections, in order. A folder that holds something we do not own (a
 * collection someone else added, or a folder of the user's) is never taken over; a folder of a
 * current collection or of one we wrote or read before may be.
 */
function collectionNames(s: Session, colDir: string, collections: readonly Collection[], entries: readonly WorkspaceFileEntry[], holder: Map<string, string | null>): string[] {
  const blocked = blockedBy(s, colDir, entryMap(entries));
  return assignNames(
    collections.map((c) => ({ base: safeSlug(c.name), ext: '' })),
    [],
    (real, isFile, index) => {
      if (blocked(real, isFile, index)) return true;
      if (!holder.has(nameKey(real)) || s.claimAll) return false;
      const id = holder.get(nameKey(real));
      if (id === collections[index].id || id === '') return false;
      if (id === null || id === undefined) return true;
      return s.current === null || !(s.current.has(id) || isKnownWorkspaceId(s.root, id));
    },
  );
}

async function readManifestEntries(s: Session, envDir: string, entries: readonly WorkspaceFileEntry[]): Promise<Array<{ id: string; file: string }>> {
  const e = entryMap(entries).get(nameKey(MANIFEST_FILE));
  if (!e || e.is_dir) return [];
  try {
    const manifest = parseWorkspaceJson(await s.fs.readFile(joinPath(envDir, e.name))) as { environments?: unknown };
    if (!Array.isArray(manifest?.environments)) return [];
    const out: Array<{ id: string; file: string }> = [];
    for (const entry of manifest.environments as Array<Record<string, unknown>>) {
      const file = entry?.file;
      if (typeof file !== 'string' || file === '' || file === '.' || file === '..' || /[\\/]/.test(file)) continue;
      out.push({ id: typeof entry.id === 'string' ? entry.id : '', file });
    }
    return out;
  } catch {
    // A manifest we cannot read names nothing we may remove.
    return [];
  }
}

/**
 * Writes the manifest and `.env` files. With `only`, writes the `.env` of those ids plus any
 * environment whose file name moved or whose file is missing, so manifest and files agree.
 */
async function writeEnvironments(
  s: Session,
  envDir: string,
  entries: readonly WorkspaceFileEntry[],
  environments: readonly Environment[],
  includeValues: boolean,
  only: Set<string> | null,
): Promise<void> {
  const old = await readManifestEntries(s, envDir, entries);
  const map = entryMap(entries);
  await noteUnseen(s, envDir, entries, '');
  // A `.env` that the manifest on disk gives to one of our ids holds that environment.
  for (const o of old) {
    const e = map.get(nameKey(o.file));
    if (e && !e.is_dir && s.unseen.has(joinPath(envDir, e.name))) s.unseen.set(joinPath(envDir, e.name), o.id);
  }
  const names = assignNames(
    environments.map((env) => ({ base: safeSlug(env.name), ext: '.env' })),
    [MANIFEST_FILE],
    blockedBy(s, envDir, map, environments.map((env) => env.id)),
  );
  const manifest: ManifestEntry[] = environments.map((env, i) => ({ id: env.id, name: env.name, file: names[i], description: '' }));
  await writeJson(s, joinPath(envDir, MANIFEST_FILE), environmentManifest(manifest));
  const listedAs = new Map(old.map((o) => [nameKey(o.file), o.id]));
  s.stats.environments = environments.length;
  if (includeValues) {
    const oldFile = new Map(old.map((o) => [o.id, nameKey(o.file)]));
    for (let i = 0; i < environments.length; i++) {
      const env = environments[i];
      const unchanged = oldFile.get(env.id) === nameKey(names[i]) && map.has(nameKey(names[i]));
      if (only !== null && !only.has(env.id) && unchanged) continue;
      const { text, skipped } = workspaceEnvText(env, s.time);
      const path = joinPath(envDir, names[i]);
      await guardedWrite(s, path, text, () => listedAs.get(nameKey(names[i])) === env.id);
      if (skipped.length > 0) {
        const warning = `Skipped ${skipped.length} variables whose names cannot be written to a .env file (environment "${env.name}")`;
        console.warn('[Workspace Export]', warning, skipped);
        s.warnings.push(warning);
      }
    }
  }
  const currentIds = new Set(environments.map((env) => env.id));
  // Old `.env` files of current environments stay when values are not written, so no value is lost.
  const removable = new Set(old.filter((o) => includeValues || !currentIds.has(o.id)).map((o) => nameKey(o.file)));
  schedulePrune(
    s,
    'environments',
    envDir,
    entries,
    [...names, MANIFEST_FILE],
    (e) => removable.has(nameKey(e.name)) || e.name.endsWith('.env' + TMP_SUFFIX) || e.name === MANIFEST_FILE + TMP_SUFFIX,
  );
}

const ROOT_LEFTOVERS = new Set([WORKSPACE_FILE + TMP_SUFFIX, GITIGNORE_FILE + TMP_SUFFIX]);

async function writeWholeWorkspace(
  s: Session,
  collections: readonly Collection[],
  environments: readonly Environment[],
  workspaceName: string,
  includeValues: boolean,
): Promise<void> {
  s.current = collectIds(collections);
  const rootEntries = await s.fs.readDir(s.root);
  await writeJson(s, joinPath(s.root, WORKSPACE_FILE), workspaceDescriptor(workspaceName, s.time));
  // A user's own .gitignore is theirs to keep.
  if (!entryMap(rootEntries).has(nameKey(GITIGNORE_FILE))) await s.pipe.add(() => s.fs.writeFile(joinPath(s.root, GITIGNORE_FILE), WORKSPACE_GITIGNORE));

  const colDir = joinPath(s.root, COLLECTIONS_DIR);
  const colEntries = await subLevel(s, rootEntries, s.root, COLLECTIONS_DIR);
  const names = collectionNames(s, colDir, collections, colEntries, await folderHolders(s, colDir, colEntries));
  const colMap = entryMap(colEntries);
  for (let i = 0; i < collections.length; i++) {
    await writeCollectionFolder(s, joinPath(colDir, names[i]), collections[i], isRealFolder(colMap, names[i]));
    s.stats.collections++;
  }
  schedulePrune(s, 'collections', colDir, colEntries, names);

  const envDir = joinPath(s.root, ENVIRONMENTS_DIR);
  const envEntries = await subLevel(s, rootEntries, s.root, ENVIRONMENTS_DIR);
  await writeEnvironments(s, envDir, envEntries, environments, includeValues, null);

  schedulePrune(s, 'root', s.root, rootEntries, [], (e) => ROOT_LEFTOVERS.has(e.name));
  await runPrunes(s);
}

async function finish(s: Session): Promise<void> {
  await s.pipe.settle();
  rememberWorkspaceIds(s.root, s.written);
}

async function isOurWorkspace(fs: WorkspaceFs, folder: string): Promise<boolean> {
  try {
    const d = parseWorkspaceJson(await fs.readFile(joinPath(folder, WORKSPACE_FILE))) as { type?: unknown } | null;
    return d !== null && typeof d === 'object' && d.type === WORKSPACE_TYPE;
  } catch {
    return false;
  }
}

/** What lies where an export would write: nothing, an empty folder, one of our workspaces, or something else. */
export async function inspectExportTarget(parentFolder: string, workspaceName: string = DEFAULT_WORKSPACE_NAME, fs: WorkspaceFs = bridgeWorkspaceFs): Promise<ExportTarget> {
  const path = joinPath(parentFolder, safeSlug(workspaceName));
  if (!(await fs.pathExists(path))) return { path, state: 'missing' };
  let entries: WorkspaceFileEntry[];
  try {
    entries = await fs.readDir(path);
  } catch {
    return { path, state: 'other' };
  }
  if (await isOurWorkspace(fs, path)) return { path, state: 'workspace' };
  // Hidden entries alone (a fresh repository's .git, a .gitkeep) do not make a folder someone else's.
  return { path, state: entries.every((e) => e.name.startsWith('.')) ? 'empty' : 'other' };
}

async function linkedFolderPresent(fs: WorkspaceFs, folder: string): Promise<boolean> {
  try {
    return await fs.pathExists(joinPath(folder, WORKSPACE_FILE));
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Entry points

/**
 * Writes the whole workspace into "<parent>/<slug of the name>". An existing folder there that is
 * not one of our workspaces is refused; one of ours needs `overwriteExisting` (ask the user first).
 * The answer's `path` is the folder written (link that one).
 */
export async function exportWorkspace(
  collections: readonly Collection[],
  environments: readonly Environment[],
  parentFolder: string,
  options: WorkspaceExportOptions = {},
  fs: WorkspaceFs = bridgeWorkspaceFs,
): Promise<WorkspaceExportResult> {
  const workspaceName = options.workspaceName ?? DEFAULT_WORKSPACE_NAME;
  const path = joinPath(parentFolder, safeSlug(workspaceName));
  const s = newSession(fs, path, options.overwriteExisting === true);
  try {
    const target = await inspectExportTarget(parentFolder, workspaceName, fs);
    if (target.state === 'other') {
      return { success: false, path, stats: s.stats, error: exportTargetNotWorkspaceText(path), errorCode: 'TARGET_NOT_WORKSPACE', warnings: [] };
    }
    if (target.state === 'workspace' && options.overwriteExisting !== true) {
      return { success: false, path, stats: s.stats, error: exportTargetIsWorkspaceText(path), errorCode: 'TARGET_IS_WORKSPACE', warnings: [] };
    }
    // Nothing of ours lies there: whatever was known of an earlier folder at that path is void.
    if (target.state !== 'workspace') forgetBaseline(path);
    await ensureFolder(s, path);
    await writeWholeWorkspace(s, collections, environments, workspaceName, options.includeEnvironmentValues !== false);
    return { success: true, path, stats: s.stats, warnings: s.warnings };
  } catch (err) {
    console.error('[Workspace Export] Error:', err);
    return { success: false, path, stats: s.stats, error: fsErrorText(err), warnings: s.warnings };
  } finally {
    await finish(s);
  }
}

/** Writes the whole workspace into the linked folder itself, values included. Never re-creates a vanished folder. */
export async function writeWorkspaceInPlace(
  collections: readonly Collection[],
  environments: readonly Environment[],
  linkedFolder: string,
  fs: WorkspaceFs = bridgeWorkspaceFs,
  guard: WorkspaceWriteGuard = {},
): Promise<WorkspaceExportResult> {
  const s = newSession(fs, linkedFolder, false, guard);
  try {
    if (!(await linkedFolderPresent(fs, linkedFolder))) {
      return { success: false, path: linkedFolder, stats: s.stats, error: LINKED_FOLDER_MISSING, errorCode: 'FOLDER_NOT_FOUND', warnings: [] };
    }
    await writeWholeWorkspace(s, collections, environments, workspaceNameOfPath(linkedFolder), true);
    return { success: true, path: linkedFolder, stats: s.stats, warnings: s.warnings };
  } catch (err) {
    console.error('[Workspace Export] Error:', err);
    if (isConflict(err)) {
      await s.pipe.settle();
      return { success: false, path: linkedFolder, stats: s.stats, error: fsErrorText(err), errorCode: 'FOLDER_CHANGED', warnings: s.warnings };
    }
    return { success: false, path: linkedFolder, stats: s.stats, error: fsErrorText(err), warnings: s.warnings };
  } finally {
    await finish(s);
  }
}

/**
 * Writes the given collections' folders. Names are assigned over `allCollections` (the store's
 * list, in order) as a full write would, and a collection whose folder moved because of that is
 * written too. Nothing is removed unless every write succeeded, so an item moved between two
 * collections always keeps a file.
 */
export async function saveCollectionsToWorkspace(
  collections: readonly Collection[],
  allCollections: readonly Collection[] | null,
  workspaceFolder: string,
  fs: WorkspaceFs = bridgeWorkspaceFs,
  guard: WorkspaceWriteGuard = {},
): Promise<CollectionsSaveResult> {
  const s = newSession(fs, workspaceFolder, false, guard);
  let conflict = false;
  const errors: CollectionSaveError[] = [];
  try {
    if (!(await linkedFolderPresent(fs, workspaceFolder))) {
      return { success: false, errors, error: LINKED_FOLDER_MISSING, errorCode: 'FOLDER_NOT_FOUND', warnings: [] };
    }
    const batchIds = new Set(collections.map((c) => c.id));
    const all = allCollections ? [...allCollections] : [...collections];
    for (const c of collections) if (!all.some((a) => a.id === c.id)) all.push(c);
    if (allCollections) s.current = collectIds(all);

    const rootEntries = await s.fs.readDir(workspaceFolder);
    const colDir = joinPath(workspaceFolder, COLLECTIONS_DIR);
    const colEntries = await subLevel(s, rootEntries, workspaceFolder, COLLECTIONS_DIR);
    const colMap = entryMap(colEntries);
    const holder = await folderHolders(s, colDir, colEntries);
    const names = collectionNames(s, colDir, all, colEntries, holder);
    for (let i = 0; i < all.length; i++) {
      const c = all[i];
      const inBatch = batchIds.has(c.id);
      const inPlace = isRealFolder(colMap, names[i]) && holder.get(nameKey(names[i])) === c.id;
      if (!inBatch && inPlace) continue;
      try {
        await writeCollectionFolder(s, joinPath(colDir, names[i]), c, isRealFolder(colMap, names[i]));
        await s.pipe.drain();
        s.stats.collections++;
      } catch (err) {
        await s.pipe.settle();
        s.pipe = new Pipeline();
        console.error('[Workspace Export] Error:', err);
        if (isConflict(err)) conflict = true;
        errors.push({ id: c.id, name: c.name, error: fsErrorText(err) });
      }
    }
    if (errors.length === 0) {
      schedulePrune(s, 'collections', colDir, colEntries, names);
      await runPrunes(s);
    }
    return { success: errors.length === 0, errors, warnings: s.warnings, ...(conflict ? { errorCode: 'FOLDER_CHANGED' as const } : {}) };
  } catch (err) {
    console.error('[Workspace Export] Error:', err);
    if (isConflict(err)) return { success: false, errors, error: fsErrorText(err), errorCode: 'FOLDER_CHANGED', warnings: s.warnings };
    return { success: false, errors, error: fsErrorText(err), warnings: s.warnings };
  } finally {
    await finish(s);
  }
}

/** Writes one collection's folder; pass the store's collections so its folder name matches a full write. */
export async function saveCollectionToWorkspace(
  collection: Collection,
  workspaceFolder: string,
  fs: WorkspaceFs = bridgeWorkspaceFs,
  allCollections: readonly Collection[] | null = null,
  guard: WorkspaceWriteGuard = {},
): Promise<WorkspaceSaveResult> {
  const r = await saveCollectionsToWorkspace([collection], allCollections, workspaceFolder, fs, guard);
  if (r.success) return { success: true, warnings: r.warnings };
  return { success: false, error: r.error ?? r.errors[0]?.error ?? 'Unknown error', errorCode: r.errorCode, warnings: r.warnings };
}

/** Rewrites the manifest from all environments and writes this environment's `.env` (values included). */
export async function saveEnvironmentToWorkspace(
  environment: Environment,
  allEnvironments: readonly Environment[],
  workspaceFolder: string,
  fs: WorkspaceFs = bridgeWorkspaceFs,
  guard: WorkspaceWriteGuard = {},
): Promise<WorkspaceSaveResult> {
  const s = newSession(fs, workspaceFolder, false, guard);
  try {
    if (!(await linkedFolderPresent(fs, workspaceFolder))) {
      return { success: false, error: LINKED_FOLDER_MISSING, errorCode: 'FOLDER_NOT_FOUND', warnings: [] };
    }
    const all = allEnvironments.some((e) => e.id === environment.id) ? [...allEnvironments] : [...allEnvironments, environment];
    const rootEntries = await s.fs.readDir(workspaceFolder);
    const envDir = joinPath(workspaceFolder, ENVIRONMENTS_DIR);
    const envEntries = await subLevel(s, rootEntries, workspaceFolder, ENVIRONMENTS_DIR);
    await writeEnvironments(s, envDir, envEntries, all, true, new Set([environment.id]));
    await runPrunes(s);
    return { success: true, warnings: s.warnings };
  } catch (err) {
    console.error('[Workspace Export] Error:', err);
    await s.pipe.settle();
    if (isConflict(err)) return { success: false, error: fsErrorText(err), errorCode: 'FOLDER_CHANGED', warnings: s.warnings };
    return { success: false, error: fsErrorText(err), warnings: s.warnings };
  } finally {
    await s.pipe.settle();
  }
}
