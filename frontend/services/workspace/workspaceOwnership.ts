// Ids of records that this app wrote to, or last read from, each workspace folder. Only files and
// folders holding such ids (and our own leftovers) are ever removed from a folder; what someone
// else put there, or what came in since our last read, stays.

import { forgetBaseline } from './workspaceBaseline';

const known = new Map<string, Set<string>>();

function rootKey(root: string): string {
  return root.length > 1 ? root.replace(/\/+$/, '') : root;
}

export function rememberWorkspaceIds(root: string, ids: Iterable<string>): void {
  const key = rootKey(root);
  let set = known.get(key);
  if (!set) {
    set = new Set();
    known.set(key, set);
  }
  for (const id of ids) set.add(id);
}

export function isKnownWorkspaceId(root: string, id: string): boolean {
  return known.get(rootKey(root))?.has(id) === true;
}

/** The ids known for a folder, for callers that keep them across restarts. */
export function getKnownWorkspaceIds(root: string): string[] {
  return [...(known.get(rootKey(root)) ?? [])];
}

/** Forgets what this run knows of a folder (or of all): its ids and what its files held. */
export function forgetWorkspaceIds(root?: string): void {
  if (root === undefined) known.clear();
  else known.delete(rootKey(root));
  forgetBaseline(root);
}
