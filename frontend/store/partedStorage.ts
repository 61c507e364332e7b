// The storage under the persistence library: a record (an object of slices) is stored as parts
// (see partedRecord.ts), texts under other keys as they are.
//
// A change is committed in three steps, each write atomic in the host: the list of the parts about
// to be written ("<key>.pending"), the new parts, then the manifest under the record's own key.
// Only once the manifest is written are the parts it no longer refers to removed. So a crash at
// any moment leaves the previous manifest with all of its parts, or the new one with all of its
// parts; parts of an interrupted commit are removed at the next start from the pending list. A
// record of the older layout (one text holding every slice) stays as it is until the manifest
// replaces it.
//
// Commits run one at a time; a record offered while one runs waits, and only the newest waiting
// record is committed. A commit encodes and hands its parts to the host a slice of time at a
// time, so that storing a large import never holds the page's thread for long; a record offered
// while a commit is still encoding replaces the one it encodes.

import { PartEncoder, assemble, manifestBody, manifestText, parseManifest, reachableParts, type NewPart } from './partedRecord';

/** The host's key/value store; every failure is thrown (no fallback to another store). */
export interface StrictBackend {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export type StoredRecord = Record<string, unknown>;

export interface PartedStorage {
  /** null when nothing is stored; a record object; or the stored text when it cannot be loaded. */
  getItem(key: string): Promise<unknown>;
  /** A record object is committed as parts; a text is stored as it is. */
  setItem(key: string, value: unknown): Promise<void>;
  removeItem(key: string): Promise<void>;
  /**
   * Until `until` settles, commits go on without pausing between slices: the page is about to go
   * away, and storing comes before answering it.
   */
  hurry(until: Promise<unknown>): void;
  /** A count that grows as a commit goes on (a slice encoded, a part handed over or written). */
  progress(): number;
}

/**
 * The page's time spent encoding a commit, and the time until it is written, as user timing
 * entries (only the newest of each is kept), so that a profile or a benchmark can tell storing
 * from rendering.
 */
function note(name: string, started: number, end = performance.now()): void {
  if (typeof performance === 'undefined' || typeof performance.measure !== 'function') return;
  try {
    performance.clearMeasures(name);
    performance.measure(name, { start: started, end });
  } catch {
    // Timing is only informative.
  }
}

/** From the start of a commit's encoding until its end (pauses between slices included). */
export const ENCODE_MEASURE = 'korvanex:store-encode';
/** From the start of a commit until its manifest is written. */
export const WRITE_MEASURE = 'korvanex:store-write';
/** The longest the latest commit held the page's thread at once (a slice of encoding or handing over). */
export const SLICE_MEASURE = 'korvanex:store-slice';

export const pendingKeyFor = (key: string): string => `${key}.pending`;

/** Time the page's thread spends at once encoding a commit or handing parts to the host, about. */
export const SLICE_MS = 10;
/**
 * After a pause in which the page was busy for BUSY_PAUSE_MS or more, a slice may take a share of
 * the time the page just took (BUSY_SHARE of it, at most BUSY_SLICE_MAX_MS): a page drawing
 * in long frames leaves storing one slice per frame, and with short slices the record would reach
 * the disk only much later (and be lost to a close meanwhile). A page that answers at once never
 * waits that long, and storing keeps to short slices. The cap is low: such a slice follows the
 * page's own long block at once, and together they hold the window.
 */
export const BUSY_PAUSE_MS = 100;
export const BUSY_SHARE = 0.25;
export const BUSY_SLICE_MAX_MS = 25;
/**
 * The first slice of a commit may take this many times as long: a small change is then stored in
 * one piece, never waiting behind the drawing of the change itself.
 */
export const FIRST_SLICE_FACTOR = 2;

let channel: MessagePort | null = null;
const waitingForTask: (() => void)[] = [];

/**
 * Hands the thread back to the page: its input, drawing and timers run before the next slice.
 * A posted message, not a timer: timers set from timers are held back 4 ms or more each, and a
 * large record is hundreds of slices.
 */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  if (!channel) {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => waitingForTask.shift()?.();
    // Where ports keep a process alive (Node), a pause must not.
    (port1 as { unref?: () => void }).unref?.();
    channel = port2;
  }
  const port = channel;
  return new Promise((resolve) => {
    waitingForTask.push(resolve);
    port.postMessage(null);
  });
}

export interface PartedStorageOptions {
  now?: () => number;
  sliceMs?: number;
  /** Waits between slices (tests step through the slices with it). */
  pause?: () => Promise<void>;
}

interface Waiter {
  resolve(): void;
  reject(error: unknown): void;
}

interface Job {
  record: StoredRecord;
  waiters: Waiter[];
}

interface RecordState {
  encoder: PartEncoder;
  live: Set<string>;
  generation: number;
  /** The generation of the manifest last read or written by this page; null for none or the older layout. */
  committed: number | null;
  lastBody: string | null;
  pending: Job | null;
  running: boolean;
}

/** A record of the older layout: an object whose members are JSON texts; null when not loadable. */
export function parseOlderRecord(text: string): StoredRecord | null {
  try {
    const outer: unknown = JSON.parse(text);
    if (outer === null || typeof outer !== 'object' || Array.isArray(outer)) return null;
    const record: StoredRecord = {};
    for (const [name, member] of Object.entries(outer as Record<string, unknown>)) {
      record[name] = typeof member === 'string' ? JSON.parse(member) : member;
    }
    return record;
  } catch {
    return null;
  }
}

export function createPartedStorage(backend: StrictBackend, options: PartedStorageOptions | (() => number) = {}): PartedStorage {
  const { now = Date.now, sliceMs = SLICE_MS, pause = nextTask } = typeof options === 'function' ? { now: options } : options;
  const records = new Map<string, RecordState>();
  const stateOf = (key: string): RecordState => {
    let s = records.get(key);
    if (!s) {
      const live = new Set<string>();
      s = {
        encoder: new PartEncoder(key, (k) => live.has(k)),
        live,
        generation: 0,
        committed: null,
        lastBody: null,
        pending: null,
        running: false,
      };
      records.set(key, s);
    }
    return s;
  };

  let hurrying = 0;
  let progressed = 0;
  let wake: (() => void) | null = null;
  /** A pause between slices, cut short by `hurry`. */
  const rest = async (): Promise<void> => {
    if (hurrying > 0) return;
    await new Promise<void>((resolve) => {
      wake = resolve;
      pause().then(resolve, resolve);
    });
    wake = null;
  };

  const setLive = (s: RecordState, keys: Set<string>) => {
    s.live.clear();
    for (const k of keys) s.live.add(k);
  };

  /** Removes the parts of an interrupted commit (those listed as pending that the manifest does not use). */
  const removeLeftovers = async (key: string, s: RecordState): Promise<void> => {
    let listed: unknown;
    try {
      const text = await backend.getItem(pendingKeyFor(key));
      listed = text ? JSON.parse(text) : [];
    } catch (error) {
      console.error('[Storage] Could not read the list of pending parts:', error);
      return;
    }
    if (!Array.isArray(listed)) return;
    for (const k of listed) {
      if (typeof k !== 'string' || s.live.has(k) || !k.startsWith(`${key}.`)) continue;
      backend.removeItem(k).catch((error: unknown) => console.error('[Storage] Could not remove a leftover part:', error));
    }
  };

  const read = async (key: string): Promise<unknown> => {
    const s = stateOf(key);
    const text = await backend.getItem(key);
    if (text === null || text === '') {
      s.committed = null;
      await removeLeftovers(key, s);
      return text;
    }
    let manifest: ReturnType<typeof parseManifest>;
    try {
      manifest = parseManifest(text);
    } catch {
      return text;
    }
    if (manifest === null) {
      const older = parseOlderRecord(text);
      if (older === null) return text;
      s.committed = null;
      await removeLeftovers(key, s);
      return older;
    }
    const value = await assemble(manifest, (k) => backend.getItem(k), s.encoder);
    setLive(s, reachableParts(manifest.r, s.encoder.children));
    s.generation = Math.max(s.generation, manifest.generation);
    s.committed = manifest.generation;
    s.lastBody = manifestBody(text);
    // Parts the manifest replaced whose removal may not have finished.
    for (const k of manifest.retired) {
      if (!s.live.has(k) && k.startsWith(`${key}.`)) backend.removeItem(k).catch(() => {});
    }
    await removeLeftovers(key, s);
    const warm = () => {
      if (s.encoder.warmUp(8)) setTimeout(warm, 0);
    };
    setTimeout(warm, 0);
    return value;
  };

  const storedGeneration = (text: string | null): number | null => {
    try {
      return text ? (parseManifest(text)?.generation ?? null) : null;
    } catch {
      return null;
    }
  };

  /** Moves a record offered since the job started into the job: the newest one is what gets stored. */
  const takeNewer = (s: RecordState, job: Job): StoredRecord | null => {
    const newer = s.pending;
    if (!newer) return null;
    s.pending = null;
    job.record = newer.record;
    job.waiters.push(...newer.waiters);
    return job.record;
  };

  const commit = async (key: string, s: RecordState, job: Job, again = false): Promise<void> => {
    const generation = Math.max(s.generation + 1, now());
    s.generation = generation;
    const started = performance.now();
    // The slices, timed, so that a profile can tell storing's own share of a long block.
    let sliceStart = started;
    let longest = { start: started, end: started };
    let budget = sliceMs * FIRST_SLICE_FACTOR;
    const endSlice = () => {
      progressed++;
      const end = performance.now();
      if (end - sliceStart > longest.end - longest.start) longest = { start: sliceStart, end };
    };
    const pauseTimed = async () => {
      endSlice();
      const paused = performance.now();
      await rest();
      sliceStart = performance.now();
      const waited = sliceStart - paused;
      budget = waited >= BUSY_PAUSE_MS ? Math.max(2 * sliceMs, Math.min(waited * BUSY_SHARE, BUSY_SLICE_MAX_MS)) : sliceMs;
    };
    // Hurried, a commit runs in one piece: slices would only add the cost of resuming them.
    const allowed = () => (hurrying > 0 ? Infinity : budget);
    const encoded = await s.encoder.encodeRecordInSlices(job.record, generation, { sliceMs: allowed, pause: pauseTimed, newer: () => takeNewer(s, job) });
    note(ENCODE_MEASURE, started);
    const { body, refs } = encoded;
    const live = reachableParts(refs, s.encoder.children);
    // A slice that ran out of time may have made parts for values a newer record no longer holds.
    const parts: NewPart[] = [];
    for (const p of encoded.parts) {
      if (live.has(p.key)) parts.push(p);
      else s.encoder.children.delete(p.key);
    }
    if (parts.length === 0 && body === s.lastBody) return;
    const retired = [...s.live].filter((k) => !live.has(k));
    const manifest = manifestText(generation, retired, body);
    const discard = () => {
      for (const p of parts) {
        s.encoder.children.delete(p.key);
        backend.removeItem(p.key).catch(() => {});
      }
    };
    // The host runs calls one at a time, in the order they were made: the stored manifest is read
    // (to notice another writer) and the list of pending parts is written before the parts
    // themselves, without waiting for each answer in turn. Handing a part over costs the page
    // about its size (the bridge copies it), so many parts are handed over a slice at a time.
    const check = s.committed !== null ? backend.getItem(key) : Promise.resolve(null);
    const writes: Promise<void>[] = [];
    let failed = false;
    const send = (write: Promise<void>) => {
      writes.push(write);
      write.then(() => progressed++, () => (failed = true));
    };
    check.catch(() => (failed = true));
    if (parts.length) send(backend.setItem(pendingKeyFor(key), JSON.stringify(parts.map((p) => p.key))));
    let sliceEnd = performance.now() + allowed();
    for (const p of parts) {
      if (failed) break;
      send(backend.setItem(p.key, p.text));
      if (performance.now() > sliceEnd) {
        await pauseTimed();
        sliceEnd = performance.now() + allowed();
      }
    }
    endSlice();
    note(SLICE_MEASURE, longest.start, longest.end);
    let current: string | null;
    try {
      [current] = await Promise.all([check, Promise.all(writes)]);
    } catch (error) {
      discard();
      throw error;
    }
    if (s.committed !== null && storedGeneration(current) !== s.committed) {
      // Another instance of the app wrote the record since: nothing this page remembers of the
      // stored parts can be trusted, so the record is written whole and none of them is removed.
      console.error(`[Storage] The stored record "${key}" was changed by someone else; writing it whole.`);
      discard();
      s.encoder.forget();
      s.live.clear();
      s.lastBody = null;
      s.committed = null;
      if (!again) return commit(key, s, job, true);
    }
    try {
      await backend.setItem(key, manifest);
    } catch (error) {
      discard();
      throw error;
    }
    note(WRITE_MEASURE, started);
    setLive(s, live);
    s.committed = generation;
    s.lastBody = body;
    for (const k of retired) {
      s.encoder.children.delete(k);
      backend.removeItem(k).catch((error: unknown) => console.error('[Storage] Could not remove a replaced part:', error));
    }
    for (const p of parts) if (!live.has(p.key)) s.encoder.children.delete(p.key);
  };

  const pump = async (key: string, s: RecordState): Promise<void> => {
    s.running = true;
    try {
      while (s.pending) {
        const job = s.pending;
        s.pending = null;
        try {
          await commit(key, s, job);
          for (const w of job.waiters) w.resolve();
        } catch (error) {
          // One failure is reported once, to the newest record's writer.
          job.waiters.slice(0, -1).forEach((w) => w.resolve());
          job.waiters[job.waiters.length - 1].reject(error);
        }
      }
    } finally {
      s.running = false;
    }
  };

  return {
    getItem: read,

    setItem(key, value) {
      if (typeof value === 'string') return backend.setItem(key, value);
      const s = stateOf(key);
      // The library hands over the same object each time and changes it later: keep a copy.
      const record = { ...(value as StoredRecord) };
      return new Promise<void>((resolve, reject) => {
        if (s.pending) {
          s.pending.record = record;
          s.pending.waiters.push({ resolve, reject });
        } else {
          s.pending = { record, waiters: [{ resolve, reject }] };
        }
        if (!s.running) void pump(key, s);
      });
    },

    removeItem(key) {
      return backend.removeItem(key);
    },

    hurry(until) {
      hurrying++;
      wake?.();
      const done = () => {
        hurrying--;
      };
      until.then(done, done);
    },

    progress() {
      return progressed;
    },
  };
}
