// What each file of a linked workspace folder held when this app last read or wrote it. A file is
// written over or removed only while it still holds that (or already holds what we would write):
// anything else means a teammate, git or another instance changed it since, and the user decides.
// Kept per folder in memory and, through the workspace state, with the stored state, so that it
// outlives a restart or a kill in the middle of a save.

import { nameKey } from '../../formats/workspaceLayout';

/** Relative path key -> fingerprint of the text last read or written. */
export type BaselineFiles = Record<string, string>;

const baselines = new Map<string, Map<string, string>>();

function rootKey(root: string): string {
  return root.length > 1 ? root.replace(/\/+$/, '') : root;
}

/** A short fingerprint of a text (53-bit hash and length); equal texts, equal fingerprints. */
export function fingerprint(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  const hash = 4294967296 * (2097151 & h2) + (h1 >>> 0);
  return `${text.length.toString(36)}.${hash.toString(36)}`;
}

/** The key of a path below the root, as the baseline stores it. */
export function baselineKey(root: string, path: string): string | null {
  const rest = below(root, path);
  return rest === null ? null : nameKey(rest);
}

/** What follows the root in `path`, as written, or null when the path is not below the root. */
function below(root: string, path: string): string | null {
  const r = rootKey(root);
  const prefix = r.endsWith('/') ? r : r + '/';
  return path.startsWith(prefix) ? path.slice(prefix.length) : null;
}

/** Whether this run knows what the folder held (it read or wrote it, or loaded a stored baseline). */
export function hasBaseline(root: string): boolean {
  return baselines.has(rootKey(root));
}

function filesOf(root: string): Map<string, string> {
  const key = rootKey(root);
  let files = baselines.get(key);
  if (!files) {
    files = new Map();
    baselines.set(key, files);
  }
  return files;
}

/** The fingerprint last seen at a path, or undefined when we never saw a file there. */
export function seenFingerprint(root: string, path: string): string | undefined {
  const key = baselineKey(root, path);
  return key === null ? undefined : baselines.get(rootKey(root))?.get(key);
}

export function noteFileText(root: string, path: string, text: string): void {
  const key = baselineKey(root, path);
  if (key !== null) filesOf(root).set(key, fingerprint(text));
}

/** Notes a fingerprint known to be at a path (a write of ours found to have landed). */
export function noteFingerprint(root: string, path: string, fp: string): void {
  const key = baselineKey(root, path);
  if (key !== null) filesOf(root).set(key, fp);
}

export function noteFileGone(root: string, path: string): void {
  const key = baselineKey(root, path);
  if (key !== null) baselines.get(rootKey(root))?.delete(key);
}

/** Replaces what is known of a folder (after a read of the whole folder, or a stored copy). */
export function loadBaseline(root: string, files: BaselineFiles): void {
  baselines.set(rootKey(root), new Map(Object.entries(files)));
}

/** A copy to store, or null when nothing is known of the folder. */
export function baselineSnapshot(root: string): BaselineFiles | null {
  const files = baselines.get(rootKey(root));
  return files ? Object.fromEntries(files) : null;
}

export function forgetBaseline(root?: string): void {
  if (root === undefined) baselines.clear();
  else baselines.delete(rootKey(root));
}

// ---------------------------------------------------------------------------------------------
// Write-ahead: what a save is about to write reaches the stored state before the write starts,
// so that an app killed after the write but before its stored state caught up still knows the
// file holds its own save, not someone else's change.

/** Where the records go: the stored state, through the store. */
export interface WriteAheadStore {
  /** Stores the fingerprints files are about to hold (null: about to be removed), by relative path; settles once on disk. */
  record(root: string, files: Record<string, string | null>): Promise<void>;
  /** Whether the stored state holds this entry already (recorded by an earlier record since its baseline). */
  holds(root: string, rel: string, fingerprint: string | null): boolean;
}

/** The name of the timeline measure of each record. */
export const WRITE_AHEAD_MEASURE = 'workspace:write-ahead';

interface Batch {
  files: Map<string, Record<string, string | null>>;
  promise: Promise<void>;
  resolve: () => void;
}

let target: WriteAheadStore | null = null;
/** Entries waiting for the next record, and the record being written. */
let next: Batch | null = null;
let running: Batch | null = null;

/** Set where the store is made; without one, writes do not wait. */
export function setWriteAheadStore(store: WriteAheadStore | null): void {
  target = store;
}

/** The path below the root as written (not case-folded), or null when it is not below it. */
export function relativePath(root: string, path: string): string | null {
  const rest = below(root, path);
  return rest ? rest : null;
}

function newBatch(): Batch {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { files: new Map(), promise, resolve };
}

/**
 * Records that each path is about to hold its fingerprint (null: to be removed), and settles once
 * that is stored. Entries the stored state already holds cost nothing; every entry asked for while
 * a record is being written goes into the next one, so the writes of a save wait for one record
 * per round, not one each. A failure to store is reported and the write goes on: a restart then
 * asks the user rather than losing anything.
 */
export function recordBeforeWrite(root: string, entries: ReadonlyArray<readonly [string, string | null]>): Promise<void> {
  if (!target) return Promise.resolve();
  const waits = new Set<Promise<void>>();
  for (const [path, fp] of entries) {
    const rel = relativePath(root, path);
    if (rel === null) continue;
    const inRunning = running?.files.get(root);
    if (inRunning && Object.hasOwn(inRunning, rel) && inRunning[rel] === fp) {
      waits.add(running!.promise);
      continue;
    }
    const inNext = next?.files.get(root);
    if (inNext && Object.hasOwn(inNext, rel) && inNext[rel] === fp) {
      waits.add(next!.promise);
      continue;
    }
    if (target.holds(root, rel, fp)) continue;
    next ??= newBatch();
    let files = next.files.get(root);
    if (!files) {
      files = {};
      next.files.set(root, files);
    }
    files[rel] = fp;
    waits.add(next.promise);
  }
  if (waits.size === 0) return Promise.resolve();
  if (!running) void pumpRecords();
  return Promise.all(waits).then(() => undefined);
}

async function pumpRecords(): Promise<void> {
  while (next && !running) {
    running = next;
    next = null;
    const started = performance.now();
    let entries = 0;
    for (const [root, files] of running.files) {
      entries += Object.keys(files).length;
      try {
        await target?.record(root, files);
      } catch (err) {
        console.error('[Workspace Export] Could not record the files about to be written:', err);
      }
    }
    // Each record on the page's timeline, with how many files it covered, for anyone measuring.
    try {
      performance.measure(WRITE_AHEAD_MEASURE, { start: started, end: performance.now(), detail: { entries } });
    } catch {
      /* a timeline without measures */
    }
    const done = running;
    running = null;
    done.resolve();
  }
}
