// The stored record in parts. A record of tens of megabytes (thousands of requests, large history
// entries) cannot be re-serialised and sent to the host whole at each change without freezing the
// page, so it is stored as a tree of parts of bounded size: each object or array whose JSON text
// passes PART_MIN_CHARS is a part of its own, large arrays are cut into runs of elements, and the
// root record (the manifest) refers to the parts by key. A change re-encodes only the objects on
// its path and writes only the parts whose text changed; everything else comes from a cache held
// by object identity (the store's state is immutable, so an unchanged object keeps its identity).
//
// Text formats (JSON):
//   part      {"v": <value with null in place of each referred part>, "r": [<ref>...]}
//   ref       {"at": [<path from v>], "part": <key>}         the value is that part's value
//             {"at": [<path from v>], "runs": [<key>...]}    the value is the concatenated arrays
//   manifest  {"kvxLayout": 1, "generation": <n>, "retired": [<key>...], "v": ..., "r": [...]}
// Pure module: no store, no bridge.

export const LAYOUT_VERSION = 1;
/** An object or array whose text passes this many characters is stored as a part of its own. */
export const PART_MIN_CHARS = 16 * 1024;
/**
 * Runs of a large array: a run ends at a content-defined point past the minimum, always at the
 * maximum. Each part is a write the host flushes to disk, so runs are about RUN_TARGET_CHARS
 * whatever the size of the elements (a fresh list of tens of thousands of small requests is a few
 * hundred parts, not thousands), while a change to one element still rewrites only its run.
 */
export const RUN_MIN_CHARS = 16 * 1024;
export const RUN_TARGET_CHARS = 32 * 1024;
export const RUN_MAX_CHARS = 128 * 1024;

/**
 * Whether a run may end after this element: the chance grows with the element's size, so that
 * past the minimum a run takes about RUN_TARGET_CHARS more; only the element itself decides, so
 * an insertion or a removal moves no cut but those in its own run.
 */
function endsRun(e: Encoded): boolean {
  return endsRunAt(e.text.length, e.hash!);
}

/** `endsRun` for an element of `length` characters whose hash is `hash`. */
function endsRunAt(length: number, hash: number): boolean {
  // The hash's bits mixed, as ids differing in their last digits differ in few of them.
  let h = hash;
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  h = (h ^ (h >>> 16)) >>> 16;
  return h < ((length + 1) * 0x10000) / RUN_TARGET_CHARS;
}

/**
 * A flat element of a long list (a row: an object whose members are texts, numbers, flags or
 * null) whose text is surely short: characters in its members, else -1; a hash of its members
 * is left in `flatHashOfLast`, for run boundaries. Such elements are written a run at a time, with
 * one JSON text made for the whole run (see `encodeLongArray`).
 */
export const FLAT_ELEMENT_MAX_CHARS = 2048;

/** The hash `flatSize` made of the last element it measured. */
let flatHashOfLast = 0;

function flatSize(value: object): number {
  if (Array.isArray(value) || typeof (value as { toJSON?: unknown }).toJSON === 'function') return -1;
  const id = (value as { id?: unknown }).id;
  let h = 0x811c9dc5;
  let size = 2;
  for (const name of Object.keys(value)) {
    const v = (value as Record<string, unknown>)[name];
    if (typeof v === 'string') {
      size += name.length + v.length + 6;
      if (size > FLAT_ELEMENT_MAX_CHARS) return -1;
      for (let i = 0; i < v.length; i++) {
        h ^= v.charCodeAt(i);
        h = Math.imul(h, 0x01000193);
      }
      h ^= v.length;
    } else if (v === null || v === undefined || typeof v === 'boolean' || typeof v === 'number') {
      size += name.length + 12;
      h ^= v === true ? 1 : v === false ? 2 : typeof v === 'number' ? v | 0 : 3;
    } else return -1;
    h = Math.imul(h, 0x01000193);
  }
  // An id names the element, as for other elements of a list.
  flatHashOfLast = typeof id === 'string' ? textHash(id) : h >>> 0;
  return size;
}
/** Members of the root record (the stored slices) longer than this are parts, so that the manifest stays small. */
export const ROOT_MEMBER_MAX_CHARS = 2 * 1024;

export type PathStep = string | number;
export type Ref = { at: PathStep[]; part: string } | { at: PathStep[]; runs: string[] };

/** A value's text as stored inside its parent, with the parts it refers to directly. */
export interface Encoded {
  text: string;
  refs: Ref[];
  /** Content hash of a run element, for run boundaries. */
  hash?: number;
}

export interface NewPart {
  key: string;
  text: string;
}

const NO_REFS: Ref[] = [];

function refKeys(ref: Ref): string[] {
  return 'part' in ref ? [ref.part] : ref.runs;
}

function prefixed(refs: Ref[], step: PathStep): Ref[] {
  return refs.map((r) => ('part' in r ? { at: [step, ...r.at], part: r.part } : { at: [step, ...r.at], runs: r.runs }));
}

/** 32-bit FNV-1a of a text, sampled past 4096 characters (only run boundaries depend on it). */
export function textHash(text: string): number {
  let h = 0x811c9dc5;
  const step = text.length > 4096 ? Math.ceil(text.length / 4096) : 1;
  for (let i = 0; i < text.length; i += step) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  h ^= text.length;
  return h >>> 0;
}

function partText(enc: Encoded): string {
  return `{"v":${enc.text},"r":${JSON.stringify(enc.refs)}}`;
}

function isRecordLike(v: unknown): v is object {
  return typeof v === 'object' && v !== null;
}

interface RunEntry {
  elems: unknown[];
  key: string;
  /** Whether the run ended because its list did (and not at a cut of its own). */
  last?: boolean;
}

/**
 * Lists longer than this keep no encoding of each small element (a row of a million-row query,
 * say), only their runs: a remembered text per element cost as much memory again as the list,
 * and every full collection of the page's memory walked it (half a second more per collection,
 * with the page held). Their encoding takes, by identity, every run whose elements are those of
 * a run written before, and encodes only the elements of the others.
 */
export const MANY_ELEMENTS = 10_000;

/** How far the encoding of a long list has got (see MANY_ELEMENTS). */
interface LongArrayProgress {
  keys: string[];
  /** The next element to look at; the current run begins at `start`. */
  next: number;
  start: number;
  runSize: number;
  /** The current run's elements: each one's encoding, or null for a flat one (written with its run). */
  run: (Encoded | null)[];
}

/** How far the encoding of a list has got: its elements so far, then its runs so far. */
interface ArrayProgress {
  elems: Encoded[];
  keys: string[];
  start: number;
  runSize: number;
  next: number;
  /** The list's text length once every element is encoded; -1 before. */
  size: number;
}

/** Thrown out of an encoding whose slice of time is up; everything it finished stays remembered. */
const OUT_OF_TIME = Symbol('out of time');

export interface SliceOptions {
  /** Time one slice of the encoding may take, about; asked again for each slice. */
  sliceMs: number | (() => number);
  /** Hands the thread back to the page between slices. */
  pause: () => Promise<void>;
  /** A newer record to encode instead, asked after each pause; null keeps the current one. */
  newer?: () => Record<string, unknown> | null;
}

export interface EncodedRecord {
  /** The record that was encoded (the newest offered while the encoding ran). */
  record: Record<string, unknown>;
  /** The manifest's text from "v" on. */
  body: string;
  parts: NewPart[];
  refs: Ref[];
}

/**
 * Encodes records into parts, remembering what it wrote. `isLive(key)` tells whether a part is
 * still stored; a remembered encoding that refers to a part that is not is encoded again.
 */
export class PartEncoder {
  private cache = new WeakMap<object, Encoded>();
  private runs = new WeakMap<object, RunEntry>();
  /** Direct child parts of every part this encoder knows of (written or read). */
  readonly children = new Map<string, string[]>();
  private counter = 0;
  private generation = 0;
  private created: NewPart[] = [];
  private createdKeys = new Set<string>();
  /** While encoding in slices: when the current slice ends; Infinity otherwise. */
  private deadline = Infinity;
  private ticks = 0;
  /** Whether the current slice has remembered anything new, so that a slice never ends empty-handed. */
  private progressed = false;
  private slicing = false;
  /** Lists whose encoding a slice left unfinished, in the encoding under way. */
  private partial = new WeakMap<unknown[], ArrayProgress>();
  private partialLong = new WeakMap<unknown[], LongArrayProgress>();

  constructor(
    private readonly base: string,
    private readonly isLive: (key: string) => boolean,
  ) {}

  private usable(enc: Encoded): boolean {
    for (const r of enc.refs) for (const k of refKeys(r)) if (!this.isLive(k) && !this.createdKeys.has(k)) return false;
    return true;
  }

  private newPart(enc: Encoded): string {
    const key = `${this.base}.${this.generation}.${this.counter++}`;
    this.created.push({ key, text: partText(enc) });
    this.createdKeys.add(key);
    this.children.set(key, enc.refs.flatMap(refKeys));
    this.progressed = true;
    return key;
  }

  /** Ends the current slice once its time is up (looked at every few values, the clock costs too). */
  private tick(): void {
    if (this.deadline === Infinity || (++this.ticks & 15) !== 0) return;
    if (this.progressed && performance.now() > this.deadline) throw OUT_OF_TIME;
  }

  private begin(generation: number): void {
    this.generation = generation;
    this.counter = 0;
    this.created = [];
    this.createdKeys = new Set();
    this.partial = new WeakMap();
    this.partialLong = new WeakMap();
  }

  private takeParts(): NewPart[] {
    const parts = this.created;
    this.created = [];
    return parts;
  }

  /** Encodes `record` for a manifest of generation `generation`: the manifest's text from "v" on, and the new parts. */
  encodeRecord(record: Record<string, unknown>, generation: number): { body: string; parts: NewPart[]; refs: Ref[] } {
    this.begin(generation);
    const { body, refs } = this.encodeMembers(record);
    return { body, parts: this.takeParts(), refs };
  }

  /**
   * Encodes as `encodeRecord` does, a slice of time at a time, pausing between slices, so that a
   * record of tens of thousands of new requests never holds the page's thread for long. A slice
   * that runs out of time is dropped, but what it finished is remembered (by identity, as
   * always), so the next slice walks quickly past it; after each pause the newest record offered
   * is taken, and what it shares with the previous one is not encoded again.
   */
  async encodeRecordInSlices(record: Record<string, unknown>, generation: number, options: SliceOptions): Promise<EncodedRecord> {
    this.begin(generation);
    this.slicing = true;
    try {
      for (;;) {
        this.deadline = performance.now() + (typeof options.sliceMs === 'function' ? options.sliceMs() : options.sliceMs);
        this.progressed = false;
        try {
          const { body, refs } = this.encodeMembers(record);
          return { record, body, parts: this.takeParts(), refs };
        } catch (error) {
          if (error !== OUT_OF_TIME) throw error;
        } finally {
          this.deadline = Infinity;
        }
        await options.pause();
        record = options.newer?.() ?? record;
      }
    } finally {
      this.slicing = false;
    }
  }

  private encodeMembers(record: Record<string, unknown>): { body: string; refs: Ref[] } {
    const members: string[] = [];
    let refs: Ref[] = [];
    for (const [name, value] of Object.entries(record)) {
      let enc = this.encode(value);
      if (enc === null) continue;
      if (enc.text.length > ROOT_MEMBER_MAX_CHARS && isRecordLike(value)) {
        enc = { text: 'null', refs: [{ at: [], part: this.newPart(enc) }] };
        this.cache.set(value, enc);
      }
      members.push(`${JSON.stringify(name)}:${enc.text}`);
      if (enc.refs.length) refs = refs.concat(prefixed(enc.refs, name));
    }
    const body = `"v":{${members.join(',')}},"r":${JSON.stringify(refs)}}`;
    return { body, refs };
  }

  /** The value's text inside its parent; null for what JSON leaves out of objects. */
  encode(value: unknown): Encoded | null {
    if (value === undefined || typeof value === 'function' || typeof value === 'symbol') return null;
    if (!isRecordLike(value) || typeof (value as { toJSON?: unknown }).toJSON === 'function') {
      const text = JSON.stringify(value);
      return text === undefined ? null : { text, refs: NO_REFS };
    }
    const cached = this.cache.get(value);
    if (cached && this.usable(cached)) return cached;
    const enc = Array.isArray(value) ? this.encodeArray(value) : this.encodeObject(value as Record<string, unknown>);
    // A long text (a large body held inside a part) is not kept: it costs memory as large as the
    // state, and writing it again costs little more than copying it.
    if (enc.text.length <= RUN_MAX_CHARS) {
      this.cache.set(value, enc);
      this.progressed = true;
    }
    return enc;
  }

  private encodeObject(obj: Record<string, unknown>): Encoded {
    this.tick();
    const members: string[] = [];
    let refs: Ref[] = NO_REFS;
    for (const name of Object.keys(obj)) {
      const enc = this.encode(obj[name]);
      if (enc === null) continue;
      members.push(`${JSON.stringify(name)}:${enc.text}`);
      if (enc.refs.length) refs = refs.concat(prefixed(enc.refs, name));
    }
    const inline: Encoded = { text: `{${members.join(',')}}`, refs };
    if (inline.text.length <= PART_MIN_CHARS) return inline;
    return { text: 'null', refs: [{ at: [], part: this.newPart(inline) }] };
  }

  /**
   * An element of a list (a request, typically) as the engine's own JSON text, when that text is
   * short enough to hold no part: the same text the walk below would build, at a fraction of its
   * cost. Only elements new to this encoder whose text is surely short are taken this way (a
   * bounded look through them); a folder read back from its parts, or one of many requests, is
   * walked, so that no long text is built only to be thrown away.
   */
  private quickElement(value: object, keep = true): Encoded | null {
    this.tick();
    let room = PART_MIN_CHARS;
    const stack: unknown[] = [value];
    while (stack.length) {
      const v = stack.pop();
      if (typeof v === 'string') room -= v.length + 2;
      else if (isRecordLike(v)) {
        if ((v !== value && this.cache.has(v)) || typeof (v as { toJSON?: unknown }).toJSON === 'function') return null;
        // Counted before anything is stacked: a collection of 50,000 requests, looked at again
        // at each slice of its encoding, gives up at once.
        if (Array.isArray(v)) {
          room -= v.length + 2;
          if (room < 0) return null;
          for (const x of v) stack.push(x);
        } else {
          const keys = Object.keys(v);
          room -= keys.length * 4;
          if (room < 0) return null;
          for (const k of keys) {
            room -= k.length;
            stack.push((v as Record<string, unknown>)[k]);
          }
        }
      } else room -= 8;
      if (room < 0) return null;
    }
    const text = JSON.stringify(value);
    if (text === undefined || text.length > PART_MIN_CHARS) return null;
    const enc: Encoded = { text, refs: NO_REFS };
    if (keep) this.cache.set(value, enc);
    this.progressed = true;
    return enc;
  }

  /** An element's encoding with its hash; `keep` false remembers no short text of its own. */
  private element(value: unknown, keep = true): Encoded {
    const cached = isRecordLike(value) ? this.cache.get(value) : undefined;
    const quick = isRecordLike(value) && !(cached && this.usable(cached)) && typeof (value as { toJSON?: unknown }).toJSON !== 'function' ? this.quickElement(value, keep) : null;
    const enc = quick ?? this.encode(value) ?? { text: 'null', refs: NO_REFS };
    if (enc.hash === undefined) {
      const id = isRecordLike(value) ? (value as { id?: unknown }).id : undefined;
      enc.hash = textHash(typeof id === 'string' ? id : enc.refs.length && enc.text === 'null' ? JSON.stringify(enc.refs) : enc.text);
    }
    return enc;
  }

  /**
   * A long list (see MANY_ELEMENTS) as runs, cut where `encodeArray` cuts them: a run that begins
   * here with the elements of a run written before is that run, else its elements are encoded
   * (without remembering short ones) until the run ends.
   */
  private encodeLongArray(arr: unknown[]): Encoded {
    this.tick();
    let at = this.partialLong.get(arr);
    if (!at) {
      at = { keys: [], next: 0, start: 0, runSize: 2, run: [] };
      if (this.slicing) this.partialLong.set(arr, at);
    }
    while (at.next < arr.length) {
      if (at.next === at.start) {
        const reused = this.writtenRun(arr, at.start);
        if (reused) {
          at.keys.push(reused.key);
          at.next = at.start = at.start + reused.elems.length;
          this.progressed = true;
          this.tick();
          continue;
        }
      }
      // A flat element is neither encoded nor remembered on its own: a run of them is one JSON
      // text made at once, the same text as its elements' texts joined. A million rows each
      // walked and written on their own took seconds of the page's time, and left a text and a
      // record per row for the collector.
      const value = arr[at.next];
      const flat = isRecordLike(value) ? flatSize(value) : -1;
      let size: number;
      let ends: boolean;
      if (flat >= 0) {
        at.run.push(null);
        size = flat;
        ends = at.runSize + size + 1 >= RUN_MIN_CHARS && endsRunAt(size, flatHashOfLast);
      } else {
        const enc = this.element(value, false);
        at.run.push(enc);
        size = enc.text.length;
        ends = at.runSize + size + 1 >= RUN_MIN_CHARS && endsRun(enc);
      }
      at.runSize += size + 1;
      at.next++;
      this.progressed = true;
      const last = at.next === arr.length;
      if (last || at.runSize >= RUN_MAX_CHARS || ends) {
        const key = this.newPart(this.runText(arr, at.start, at.run));
        if (isRecordLike(arr[at.start])) this.runs.set(arr[at.start] as object, { elems: arr.slice(at.start, at.next), key, last });
        at.keys.push(key);
        at.start = at.next;
        at.runSize = 2;
        at.run = [];
      }
      this.tick();
    }
    this.partialLong.delete(arr);
    return { text: 'null', refs: [{ at: [], runs: at.keys }] };
  }

  /** The run of a long list that begins at `from`, its flat elements written together. */
  private runText(arr: unknown[], from: number, run: (Encoded | null)[]): Encoded {
    if (run.every((e) => e === null)) return { text: JSON.stringify(arr.slice(from, from + run.length)), refs: NO_REFS };
    return this.inlineArray(run.map((e, i) => e ?? { text: JSON.stringify(arr[from + i]), refs: NO_REFS }));
  }

  /** The run written before that begins at `from` with the same elements, and ends where this list would cut it. */
  private writtenRun(arr: unknown[], from: number): RunEntry | null {
    const first = arr[from];
    if (!isRecordLike(first)) return null;
    const entry = this.runs.get(first);
    if (!entry) return null;
    const end = from + entry.elems.length;
    // A run cut by the end of its list is the same run only at the end of this one.
    if (end > arr.length || (entry.last === true && end !== arr.length)) return null;
    for (let i = 1; i < entry.elems.length; i++) if (entry.elems[i] !== arr[from + i]) return null;
    if (!(this.isLive(entry.key) || this.createdKeys.has(entry.key))) return null;
    return entry;
  }

  private encodeArray(arr: unknown[]): Encoded {
    if (arr.length > MANY_ELEMENTS) return this.encodeLongArray(arr);
    this.tick();
    // A long list cut short by the end of a slice goes on where it stopped.
    let at = this.partial.get(arr);
    if (!at) {
      at = { elems: [], keys: [], start: 0, runSize: 2, next: 0, size: -1 };
      if (this.slicing) this.partial.set(arr, at);
    }
    const elems = at.elems;
    while (elems.length < arr.length) elems.push(this.element(arr[elems.length]));
    if (at.size < 0) {
      at.size = 2;
      for (const e of elems) at.size += e.text.length + 1;
    }
    const size = at.size;
    if (size <= RUN_MAX_CHARS) {
      this.partial.delete(arr);
      if (size <= PART_MIN_CHARS) return this.inlineArray(elems);
      return { text: 'null', refs: [{ at: [], part: this.newPart(this.inlineArray(elems)) }] };
    }
    // Runs end where an element's hash says so (past the minimum), so that an insertion or a
    // removal changes the run it falls in and not every run after it.
    while (at.next < elems.length) {
      const i = at.next++;
      at.runSize += elems[i].text.length + 1;
      const last = i === elems.length - 1;
      if (last || at.runSize >= RUN_MAX_CHARS || (at.runSize >= RUN_MIN_CHARS && endsRun(elems[i]))) {
        at.keys.push(this.runKey(arr, elems, at.start, i + 1));
        at.start = i + 1;
        at.runSize = 2;
        this.tick();
      }
    }
    this.partial.delete(arr);
    return { text: 'null', refs: [{ at: [], runs: at.keys }] };
  }

  private runKey(arr: unknown[], elems: Encoded[], from: number, to: number): string {
    const first = arr[from];
    if (isRecordLike(first)) {
      const entry = this.runs.get(first);
      if (
        entry &&
        entry.elems.length === to - from &&
        entry.elems.every((e, i) => e === arr[from + i]) &&
        (this.isLive(entry.key) || this.createdKeys.has(entry.key))
      ) {
        return entry.key;
      }
    }
    const key = this.newPart(this.inlineArray(elems.slice(from, to)));
    if (isRecordLike(first)) this.runs.set(first, { elems: arr.slice(from, to), key, last: to === arr.length });
    return key;
  }

  private inlineArray(elems: Encoded[]): Encoded {
    let refs: Ref[] = NO_REFS;
    elems.forEach((e, i) => {
      if (e.refs.length) refs = refs.concat(prefixed(e.refs, i));
    });
    return { text: `[${elems.map((e) => e.text).join(',')}]`, refs };
  }

  /** Remembers a value read from the part `key`, so that storing it unchanged writes nothing. */
  rememberPart(value: unknown, key: string, childKeys: string[]): void {
    this.children.set(key, childKeys);
    if (isRecordLike(value)) this.cache.set(value, { text: 'null', refs: [{ at: [], part: key }] });
  }

  /** Remembers an array read from runs, and each run's elements. */
  rememberRuns(value: unknown[], runs: { key: string; elems: unknown[] }[]): void {
    this.cache.set(value, { text: 'null', refs: [{ at: [], runs: runs.map((r) => r.key) }] });
    // A long list is encoded run by run: its elements need no encoding of their own beforehand.
    const long = value.length > MANY_ELEMENTS;
    runs.forEach((r, i) => {
      if (r.elems.length && isRecordLike(r.elems[0])) this.runs.set(r.elems[0], { elems: r.elems, key: r.key, last: i === runs.length - 1 });
      if (!long) this.unwarmed.push(r.elems);
    });
  }

  private unwarmed: unknown[][] = [];

  /**
   * Encodes the elements of runs read from the store, a slice of time at a time, so that the first
   * change to a long list after a start does not encode the whole list at once. True while
   * elements are left.
   */
  warmUp(budgetMs: number): boolean {
    // An encoding in slices is under way: it remembers what it encodes itself.
    if (this.slicing) return this.unwarmed.length > 0;
    const until = performance.now() + budgetMs;
    while (this.unwarmed.length && performance.now() < until) {
      for (const e of this.unwarmed.pop()!) this.element(e);
    }
    return this.unwarmed.length > 0;
  }

  /** Forgets every remembered encoding (another writer changed the stored record). */
  forget(): void {
    this.cache = new WeakMap();
    this.runs = new WeakMap();
    this.unwarmed = [];
  }
}

/** Every part reachable from `refs`, following `children`. */
export function reachableParts(refs: Ref[], children: Map<string, string[]>): Set<string> {
  const seen = new Set<string>();
  const stack = refs.flatMap(refKeys);
  while (stack.length) {
    const k = stack.pop()!;
    if (seen.has(k)) continue;
    seen.add(k);
    for (const c of children.get(k) ?? []) stack.push(c);
  }
  return seen;
}

export interface Manifest {
  generation: number;
  /** Parts the previous manifest used and this one does not: removed once this one is written. */
  retired: string[];
  v: unknown;
  r: Ref[];
}

/** The manifest in a stored text, or null when the text is not one (a record of the older layout). */
export function parseManifest(text: string): Manifest | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecordLike(parsed) || (parsed as { kvxLayout?: unknown }).kvxLayout === undefined) return null;
  const m = parsed as { kvxLayout: unknown; generation: unknown; v: unknown; r: unknown; retired?: unknown };
  if (m.kvxLayout !== LAYOUT_VERSION || typeof m.generation !== 'number' || !Array.isArray(m.r)) {
    throw new Error(`stored record of an unknown layout (${String(m.kvxLayout)})`);
  }
  const retired = Array.isArray(m.retired) ? m.retired.filter((k): k is string => typeof k === 'string') : [];
  return { generation: m.generation, retired, v: m.v, r: m.r as Ref[] };
}

function setAt(root: unknown, at: PathStep[], value: unknown): unknown {
  if (at.length === 0) return value;
  let node = root as Record<PathStep, unknown>;
  for (let i = 0; i < at.length - 1; i++) node = node[at[i]] as Record<PathStep, unknown>;
  if (!isRecordLike(node)) throw new Error('stored part refers to a missing place');
  node[at[at.length - 1]] = value;
  return root;
}

export interface ReadPart {
  (key: string): Promise<string | null>;
}

/**
 * Reads the value a manifest or part describes, reading its parts through `read` (level by level,
 * each level at once). A missing or unreadable part fails the whole read. `encoder`, when given,
 * remembers what was read.
 */
export async function assemble(top: { v: unknown; r: Ref[] }, read: ReadPart, encoder?: PartEncoder): Promise<unknown> {
  const texts = new Map<string, { v: unknown; r: Ref[] }>();
  let wanted = top.r.flatMap(refKeys);
  while (wanted.length) {
    const fresh = [...new Set(wanted)].filter((k) => !texts.has(k));
    const got = await Promise.all(fresh.map((k) => read(k)));
    wanted = [];
    fresh.forEach((k, i) => {
      const text = got[i];
      if (text === null || text === undefined) throw new Error(`a stored part is missing (${k})`);
      const parsed = JSON.parse(text) as { v: unknown; r: Ref[] };
      if (!isRecordLike(parsed) || !Array.isArray(parsed.r)) throw new Error(`a stored part is not readable (${k})`);
      texts.set(k, parsed);
      wanted.push(...parsed.r.flatMap(refKeys));
    });
  }
  const build = (node: { v: unknown; r: Ref[] }): unknown => {
    let root = node.v;
    for (const ref of node.r) root = setAt(root, ref.at, resolve(ref));
    return root;
  };
  const resolve = (ref: Ref): unknown => {
    if ('part' in ref) {
      const p = texts.get(ref.part)!;
      const value = build(p);
      encoder?.rememberPart(value, ref.part, p.r.flatMap(refKeys));
      return value;
    }
    const runs = ref.runs.map((key) => {
      const p = texts.get(key)!;
      const elems = build(p);
      if (!Array.isArray(elems)) throw new Error(`a stored run is not a list (${key})`);
      encoder?.children.set(key, p.r.flatMap(refKeys));
      return { key, elems };
    });
    const value = runs.flatMap((r) => r.elems);
    encoder?.rememberRuns(value, runs);
    return value;
  };
  return build(top);
}

/** The manifest's text around a body of `encodeRecord`. */
export function manifestText(generation: number, retired: string[], body: string): string {
  return `{"kvxLayout":${LAYOUT_VERSION},"generation":${generation},"retired":${JSON.stringify(retired)},${body}`;
}

/** The body of a stored manifest text (from "v" on), to tell whether a new one would differ. */
export function manifestBody(text: string): string {
  return text.slice(text.indexOf('"v":'));
}
