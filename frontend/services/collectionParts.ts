// A converted collection or request handed from an import worker to the page in parts. One JSON
// text (or one cloned tree) of a large collection costs the page one long parse; in parts, each
// message is parsed in its own turn of the page's event loop, so the window keeps answering
// between them.
//
// A collection's outline is the collection with each request item replaced by its number; the
// parts are JSON arrays of request items in that order, each of about `partChars` characters at
// most (a single larger item makes a part of its own). A single request's long row lists (a
// pasted command of 100,000 headers) travel the same way, as parts of rows.

import { nextTask } from '../store/partedStorage';
import { isFolder, type Collection, type CollectionItem, type Request } from '../store/records';

/**
 * Time the page's thread spends at once on each step of taking in a large import (parsing its
 * parts, checking its ids, freezing it), about. Short, since under load each slice takes twice as
 * long or more; the turns between slices are posted messages, which the browser does not hold back
 * as it does timers.
 */
export const IMPORT_SLICE_MS = 12;

/** Characters of JSON text in one part, about. */
export const PART_CHARS = 512 * 1024;

/**
 * Characters of JSON text in one part of a request's rows, about: rows are small records, whose
 * text the page parses several times slower than a collection's (a part of 512 KB of query rows
 * held the page some 60 ms).
 */
export const ROW_PART_CHARS = 128 * 1024;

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
  const parts = new PartWriter(send, partChars);
  let count = 0;
  const outlineOf = (items: CollectionItem[]): OutlineItem[] =>
    // A member that is not a list is passed on as it is.
    !Array.isArray(items) ? (items as OutlineItem[]) : items.map((item) => {
      if (isFolder(item)) return { ...item, items: outlineOf(item.items) };
      parts.push(JSON.stringify(item) ?? 'null');
      return count++;
    });
  const outline = JSON.stringify({ ...collection, items: outlineOf(collection.items) });
  parts.flush();
  return { outline, count };
}

/**
 * Gathers JSON texts of elements into parts (JSON array texts) of at most `partChars` characters;
 * an element longer than that makes a part of its own.
 */
class PartWriter {
  private pending: string[] = [];
  /** The length of the part that `pending` makes: brackets, texts and commas. */
  private partLength = 2;

  constructor(
    private readonly send: (part: string) => void,
    private readonly partChars: number,
  ) {}

  push(text: string): void {
    if (this.pending.length > 0 && this.partLength + 1 + text.length > this.partChars) this.flush();
    this.partLength += (this.pending.length > 0 ? 1 : 0) + text.length;
    this.pending.push(text);
  }

  flush(): void {
    if (this.pending.length === 0) return;
    this.send(`[${this.pending.join(',')}]`);
    this.pending = [];
    this.partLength = 2;
  }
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

/** The row lists of a request that may be long enough to travel in parts. */
const REQUEST_LISTS = [['headers'], ['params'], ['body', 'formData'], ['body', 'urlencoded']] as const;

type ListPath = (typeof REQUEST_LISTS)[number];

export interface RequestOutline {
  /** The request with each list that travels in parts left empty. */
  request: Request;
  /** Those lists in the order their rows were sent, with how many rows each holds. */
  lists: { path: ListPath; count: number }[];
}

function listAt(request: Request, path: ListPath): unknown[] | undefined {
  const list = path.length === 1 ? request[path[0]] : (request.body as unknown as Record<string, unknown> | undefined)?.[path[1]];
  return Array.isArray(list) ? list : undefined;
}

function withList(request: Request, path: ListPath, list: unknown[]): Request {
  if (path.length === 1) return { ...request, [path[0]]: list };
  return { ...request, body: { ...request.body, [path[1]]: list } };
}

/**
 * Splits a request into its outline and parts: each row list whose JSON text is longer than a part
 * goes out as parts of rows (`send` takes each in order); the rest stays in the outline.
 */
export function splitRequest(request: Request, send: (part: string) => void, partChars = ROW_PART_CHARS): RequestOutline {
  const parts = new PartWriter(send, partChars);
  const lists: RequestOutline['lists'] = [];
  let outline = request;
  for (const path of REQUEST_LISTS) {
    const list = listAt(request, path);
    if (!list) continue;
    const texts = list.map((row) => JSON.stringify(row) ?? 'null');
    if (texts.reduce((n, t) => n + t.length + 1, 0) <= partChars) continue;
    for (const text of texts) parts.push(text);
    lists.push({ path, count: texts.length });
    outline = withList(outline, path, []);
  }
  parts.flush();
  return { request: outline, lists };
}

/** Takes the parts of `splitRequest` in the order they were sent, then puts the rows back in their lists. */
export class RequestAssembler {
  private readonly rows: unknown[] = [];

  add(part: string): void {
    for (const row of JSON.parse(part) as unknown[]) this.rows.push(row);
  }

  finish({ request, lists }: RequestOutline): Request {
    const total = lists.reduce((n, l) => n + l.count, 0);
    if (this.rows.length !== total) throw new Error(`Import ended with ${this.rows.length} of ${total} rows`);
    let at = 0;
    let whole = request;
    for (const { path, count } of lists) {
      // One list of all the rows (a query of a million pairs) is taken as it is, not copied.
      whole = withList(whole, path, at === 0 && count === this.rows.length ? this.rows : this.rows.slice(at, at + count));
      at += count;
    }
    return whole;
  }
}

/**
 * Freezes a tree deeply in slices of about `sliceMs`, giving the page a turn in between. The
 * store freezes what it takes in and skips what is frozen already, so a large imported
 * collection or request frozen here beforehand costs the store nothing when it is added.
 *
 * Lists longer than `openListLength` are walked but left open: the page's engine freezes such a
 * list, and later tells whether it is frozen, by a pass over every element at once (a list of
 * 180,000 rows: ~235 ms, then ~100 ms per check), so only the records around it are frozen. For
 * the same reason a list is walked by index, and asked whether it is frozen only once it cannot
 * grow (`Object.values` of a list of 50,000 requests walks it by its keys' names), and a step of
 * its elements at a time (a million rows put on the walk's stack at once held the page for over
 * 100 ms). The pauses are posted messages, which the browser does not hold back as it does timers.
 */
export async function freezeDeepInSlices(value: unknown, sliceMs = IMPORT_SLICE_MS, openListLength = Infinity): Promise<void> {
  const stack: unknown[] = [value];
  let start = performance.now();
  let n = 0;
  while (stack.length > 0) {
    const node = stack.pop();
    if (node instanceof ListRest) {
      n += pushElements(stack, node.list, node.from);
    } else {
      if (node === null || typeof node !== 'object') continue;
      const open = Array.isArray(node) && node.length > openListLength;
      if (!open && !Object.isExtensible(node) && Object.isFrozen(node)) continue;
      if (Array.isArray(node)) {
        n += pushElements(stack, node, 0);
      } else {
        for (const child of Object.values(node)) if (child !== null && typeof child === 'object') stack.push(child);
      }
      if (!open) Object.freeze(node);
      n++;
    }
    if (n >= 256) {
      n = 0;
      if (performance.now() - start >= sliceMs) {
        await nextTask();
        start = performance.now();
      }
    }
  }
}

/**
 * Elements of one list put on the walk's stack at a time: the rest of a longer list waits on the
 * stack as a `ListRest`, so that a list of a million rows is taken a slice at a time as well.
 */
export const LIST_STEP = 2048;

class ListRest {
  constructor(
    readonly list: readonly unknown[],
    readonly from: number,
  ) {}
}

/** Puts up to `LIST_STEP` elements of `list` from `from` on the stack (and the rest of it, when longer); answers how many it read. */
function pushElements(stack: unknown[], list: readonly unknown[], from: number): number {
  const end = Math.min(list.length, from + LIST_STEP);
  if (end < list.length) stack.push(new ListRest(list, end));
  for (let i = from; i < end; i++) {
    const child: unknown = list[i];
    if (child !== null && typeof child === 'object') stack.push(child);
  }
  return end - from;
}
