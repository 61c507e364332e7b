// Reading a file or pasted text that is to be imported: cleaning, JSON-or-YAML parsing, the shared
// request shape every converter starts from, and the store's sibling-name rule applied to a tree.
// The field readers live in importFields.ts (no YAML reader there), re-exported here.

import { parse as parseYaml } from 'yaml';
import {
  createRequest,
  isFolder,
  newId,
  type CollectionItem,
  type Request,
} from '../store/records';

// Control characters that editors and some exporters leave behind; tab, LF and CR stay.
const STRAY_CONTROLS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/g;

/** The text without a leading byte-order mark and stray control characters, trimmed. */
export function cleanImportText(text: string): string {
  return String(text).replace(/^\uFEFF/, '').replace(STRAY_CONTROLS, '').trim();
}

export type ParsedText = { ok: true; value: unknown } | { ok: false };

// Aliases a YAML document may expand (counting the nodes each brings in): a few hundred bytes of
// nested aliases otherwise expand to gigabytes.
export const MAX_YAML_ALIAS_COUNT = 100;

/** One YAML document, with alias expansion bounded; the reader's errors are thrown as they are. */
export function readYaml(text: string): unknown {
  return parseYaml(text, { maxAliasCount: MAX_YAML_ALIAS_COUNT });
}

/** Cleans and parses as JSON, else as one YAML document; neither gives `{ ok: false }`. */
export function parseJsonOrYaml(text: string): ParsedText {
  const cleaned = cleanImportText(text);
  try {
    return { ok: true, value: JSON.parse(cleaned) };
  } catch {
    // not JSON: try YAML below
  }
  try {
    return { ok: true, value: readYaml(cleaned) };
  } catch {
    return { ok: false };
  }
}

/** Whether the text parses as JSON. */
export function isJsonText(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

export { importedMethod, isPlainObject, knownMethod, textOf } from './importFields';

/** The request every importer starts from: a fresh id, GET, no URL, empty rows, no body, no auth. */
export function blankImportRequest(): Request {
  return createRequest();
}

/**
 * Makes sibling names unique with the store's rule (" (1)", " (2)" …), at every level of the
 * tree, in place; the first of equal names keeps its name. Linear in the number of items, so a
 * level of tens of thousands of requests (all named alike, even) is quick.
 */
export function uniqueSiblingNames<T extends CollectionItem>(items: T[]): T[] {
  const taken = new Set<string>();
  // Per name: the first number not yet known to be taken (names are only ever added).
  const next = new Map<string, number>();
  for (const item of items) {
    let name = String(item.name);
    const key = name.toLowerCase();
    if (taken.has(key)) {
      let n = next.get(key) ?? 1;
      while (taken.has(`${key} (${n})`)) n++;
      next.set(key, n + 1);
      name = `${name} (${n})`;
    }
    taken.add(name.toLowerCase());
    item.name = name;
    if (isFolder(item)) uniqueSiblingNames(item.items);
  }
  return items;
}

/**
 * Gives a fresh id to every item and request of the tree whose id is in `taken` (or repeats an
 * id met earlier in the same tree), in place, so imported records never share ids with the store.
 */
export function freshenTakenIds(items: CollectionItem[], taken: Set<string>): void {
  for (const item of items) {
    if (taken.has(item.id)) item.id = newId();
    taken.add(item.id);
    if (isFolder(item)) freshenTakenIds(item.items, taken);
    else if (item.request && typeof item.request === 'object') {
      if (taken.has(item.request.id)) item.request.id = newId();
      taken.add(item.request.id);
    }
  }
}

/**
 * `freshenTakenIds` for a large tree: the same ids in the same order, walked in slices of about
 * `sliceMs` with a turn of the page in between (`pause`), so that 50,000 imported requests do not
 * hold the window while their ids are checked.
 */
export async function freshenTakenIdsInSlices(
  items: CollectionItem[],
  taken: Set<string>,
  sliceMs = 30,
  pause: () => Promise<void> = () => new Promise((resolve) => setTimeout(resolve, 0)),
): Promise<void> {
  const stack: { list: CollectionItem[]; at: number }[] = [{ list: items, at: 0 }];
  let start = performance.now();
  let n = 0;
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    if (top.at >= top.list.length) {
      stack.pop();
      continue;
    }
    const item = top.list[top.at++];
    if (taken.has(item.id)) item.id = newId();
    taken.add(item.id);
    if (isFolder(item)) stack.push({ list: item.items, at: 0 });
    else if (item.request && typeof item.request === 'object') {
      if (taken.has(item.request.id)) item.request.id = newId();
      taken.add(item.request.id);
    }
    if (++n % 256 === 0 && performance.now() - start >= sliceMs) {
      await pause();
      start = performance.now();
    }
  }
}

/** Every item and request id of a list of collections (collections' own ids included). */
export function collectIds(collections: readonly { id: string; items: CollectionItem[] }[]): Set<string> {
  const ids = new Set<string>();
  const walk = (items: CollectionItem[]) => {
    for (const item of items) {
      ids.add(item.id);
      if (isFolder(item)) walk(item.items);
      else if (item.request) ids.add(item.request.id);
    }
  };
  for (const c of collections) {
    ids.add(c.id);
    walk(c.items ?? []);
  }
  return ids;
}
