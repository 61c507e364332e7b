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
