// A converted collection handed from the import worker to the page in parts. One JSON text of a
// large collection costs the page one long parse; in parts, each message is parsed in its own
// turn of the page's event loop, so the window keeps answering between them.
//
// The outline is the collection with each request item replaced by its number; the parts are
// JSON arrays of request items in that order, each of about `partChars` characters at most
// (a single larger item makes a part of its own).

import { isFolder, type Collection, type CollectionItem } from '../store/records';

/** Characters of JSON text in one part, about. */
export const PART_CHARS = 512 * 1024;

type OutlineItem = number | (Omit<CollectionItem, 'items'> & { items?: OutlineItem[] });

export interface CollectionOutline {
  /** The collection with its request items replaced by their numbers. */
  outline: string;
  /** How many request items the parts hold together. */
  count: number;
}

/**
 * Splits a collection into its outline and parts; `send` takes each part (a JSON array text) in
 * order, then the outline is returned.
 */
export function splitCollection(collection: Collection, send: (part: string) => void, partChars = PART_CHARS): CollectionOutline {
  let count = 0;
  let pending: string[] = [];
  let pendingChars = 0;
  const flush = () => {
    if (pending.length === 0) return;
    send(`[${pending.join(',')}]`);
    pending = [];
    pendingChars = 0;
  };
  const outlineOf = (items: CollectionItem[]): OutlineItem[] =>
    // A member that is not a list is passed on as it is.
    !Array.isArray(items) ? (items as OutlineItem[]) : items.map((item) => {
      if (isFolder(item)) return { ...item, items: outlineOf(item.items) };
      const text = JSON.stringify(item) ?? 'null';
      if (pendingChars > 0 && pendingChars + text.length > partChars) flush();
      pending.push(text);
      pendingChars += text.length + 1;
      return count++;
    });
  const outline = JSON.stringify({ ...collection, items: outlineOf(collection.items) });
  flush();
  return { outline, count };
}

/** Takes the parts in the order they were sent, then rebuilds the collection from the outline. */
export class CollectionAssembler {
  private readonly requests: CollectionItem[] = [];

  add(part: string): void {
    for (const item of JSON.parse(part) as CollectionItem[]) this.requests.push(item);
  }

  finish({ outline, count }: CollectionOutline): Collection {
    if (this.requests.length !== count) throw new Error(`Import ended with ${this.requests.length} of ${count} requests`);
    const requests = this.requests;
    const fill = (items: OutlineItem[]): CollectionItem[] =>
      !Array.isArray(items) ? (items as CollectionItem[]) : items.map((item) => (typeof item === 'number' ? requests[item] : ({ ...item, items: fill(item.items ?? []) } as CollectionItem)));
    const collection = JSON.parse(outline) as Collection & { items: OutlineItem[] };
    return { ...collection, items: fill(collection.items) };
  }
}
