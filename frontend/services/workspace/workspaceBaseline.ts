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
  const r = rootKey(root);
  const prefix = r.endsWith('/') ? r : r + '/';
  if (!path.startsWith(prefix)) return null;
  return nameKey(path.slice(prefix.length));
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

/** Stores the fingerprints files are about to hold (null: about to be removed), by relative path; settles once they are on disk. */
export type WriteAheadRecorder = (root: string, files: Record<string, string | null>) => Promise<void>;

let recorder: WriteAheadRecorder | null = null;
/** Entries waiting for the next record, by folder, and the promise that settles once it is written. */
let queued = new Map<string, Record<string, string | null>>();
let nextRecord: { promise: Promise<void>; resolve: () => void } | null = null;
let recording = false;

/** Set where the store is made; without one, writes do not wait. */
export function setWriteAheadRecorder(r: WriteAheadRecorder | null): void {
  recorder = r;
}

/** The path below the root as written (not case-folded), or null when it is not below it. */
export function relativePath(root: string, path: string): string | null {
  const r = rootKey(root);
  const prefix = r.endsWith('/') ? r : r + '/';
  return path.startsWith(prefix) && path.length > prefix.length ? path.slice(prefix.length) : null;
}

/**
 * Records that `paths` are about to hold `fingerprint` (null: to be removed), and settles once
 * that is stored. Every call made while a record is being written shares the next one, so the
 * writes of a save wait for one stored record per round, not one each. A failure to store is
 * reported and the write goes on: a restart then asks the user rather than losing anything.
 */
export function recordBeforeWrite(root: string, paths: readonly string[], fingerprint: string | null): Promise<void> {
  if (!recorder) return Promise.resolve();
  let entries = queued.get(root);
  for (const path of paths) {
    const rel = relativePath(root, path);
    if (rel === null) continue;
    if (!entries) {
      entries = {};
      queued.set(root, entries);
    }
    entries[rel] = fingerprint;
  }
  if (!entries) return Promise.resolve();
  if (!nextRecord) {
    let resolve!: () => void;
    const promise = new Promise<void>((r) => (resolve = r));
    nextRecord = { promise, resolve };
  }
  const waiting = nextRecord.promise;
  if (!recording) void pumpRecords();
  return waiting;
}

async function pumpRecords(): Promise<void> {
  recording = true;
  try {
    while (queued.size > 0 && nextRecord) {
      const batch = queued;
      const done = nextRecord;
      queued = new Map();
      nextRecord = null;
      for (const [root, files] of batch) {
        try {
          await recorder?.(root, files);
        } catch (err) {
          console.error('[Workspace Export] Could not record the files about to be written:', err);
        }
      }
      done.resolve();
    }
  } finally {
    recording = false;
  }
}
