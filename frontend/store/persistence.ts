// Persistence of eight slices as one record ("persist:root") in the host's key/value store, stored
// in parts (partedStorage.ts) so that a change costs what changed.
//
// The storage wrapper below also guards the stored record: a record that exists but could not be
// read in this run (a failed or timed-out read) is never overwritten with the initial state. A
// failed read is tried again a few times; once the record can be read it is loaded when the user
// has changed nothing yet, or else copied to another key before the user's state is saved. A
// record whose text cannot be loaded is copied aside the same way before anything is written.

import { createTransform, type PersistConfig, type Storage } from 'redux-persist';
import autoMergeLevel1 from 'redux-persist/es/stateReconciler/autoMergeLevel1';
import { PERSISTED_SLICE_NAMES, type AppState, type WorkspaceSyncState } from './records';

export const STORAGE_QUOTA_ERROR_EVENT = 'storage-quota-exceeded';
export const STORAGE_ERROR_MESSAGE = 'Storage error occurred. Some data may not be saved.';
/** Raised when the stored record could not be read, with the cause in its `message`. */
export const STORAGE_READ_ERROR_EVENT = 'storage-read-failed';
export const STORAGE_READ_RETRYING_MESSAGE =
  'Your saved data could not be read. Nothing is saved over it for now; trying to read it again.';
export const STORAGE_READ_GAVE_UP_MESSAGE =
  'Your saved data still could not be read. Changes made now will not be saved; restart the app to try again.';
export const PERSIST_KEY = 'root';
export const PERSIST_STORAGE_KEY = `persist:${PERSIST_KEY}`;
export const REHYDRATION_TIMEOUT_MS = 5000;
/** Pauses before each new read of a record whose read failed. */
export const READ_RETRY_DELAYS_MS: readonly number[] = [1000, 5000, 30000];

/**
 * The operations the wrapper needs of the storage below it. A read answers null (nothing stored),
 * a record object, or a text (which can be loaded only when it is a record of the older layout).
 */
export interface StorageBackend {
  getItem(key: string): Promise<unknown>;
  setItem(key: string, value: unknown): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface GuardedStorage extends Storage {
  getItem(key: string): Promise<unknown>;
  setItem(key: string, value: unknown): Promise<void>;
  removeItem(key: string): Promise<void>;
  /** To be called by the adapter when a read failed although it answered null. */
  noteReadError(key: string, error: unknown): void;
  /**
   * Loads a record that could be read only after the store had started without it; set by the
   * store's owner. Without it such a record is copied aside before the store's state is saved.
   */
  loadLateRecord: ((key: string, record: unknown) => Promise<void> | void) | null;
}

export interface GuardOptions {
  now?: () => number;
  retryDelaysMs?: readonly number[];
  /** Waits before a new read (tests step through the reads with it). */
  pause?: (ms: number) => Promise<void>;
}

/** The key under which an unloadable record's text is kept. */
export function backupKeyFor(key: string, now: number = Date.now()): string {
  return `${key}.unreadable-${now}`;
}

/** Whether the persistence library can load the value: a record object, or a JSON object text whose members are JSON texts. */
export function isLoadableRecord(text: unknown): boolean {
  if (text !== null && typeof text === 'object') return !Array.isArray(text);
  if (typeof text !== 'string') return false;
  try {
    const outer: unknown = JSON.parse(text);
    if (outer === null || typeof outer !== 'object') return false;
    for (const member of Object.values(outer as Record<string, unknown>)) JSON.parse(member as string);
    return true;
  } catch {
    return false;
  }
}

function raise(event: string, error: unknown, message: string): void {
  if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
  window.dispatchEvent(new CustomEvent(event, { detail: { error, message } }));
}

type ReadOutcome = 'absent' | 'loaded' | 'failed' | 'unloadable';

interface KeyGuard {
  read: Promise<ReadOutcome> | null;
  outcome: ReadOutcome | null;
  /** A write came while the read was still out: the store started without what it returns. */
  missedRead: boolean;
  /** Settles true once an unloadable text is safely copied away. */
  backup: Promise<boolean> | null;
  failedRead: boolean;
  blocked: string | null;
  /** While writes are held: the first and the newest record offered. */
  firstHeld: unknown;
  held: unknown;
  /** Settles once a held key may be written again (true) or never in this run (false). */
  release: Promise<boolean> | null;
  /** The new reads of a failed read; settles like `release`. */
  retry: Promise<boolean> | null;
  /** The text of a read that settled after the store had started without it. */
  lateText: unknown;
}

/** Whether two offered records hold the same slices (records are copied, slices are kept by identity). */
function sameRecord(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
}

/** A record object as one text of the older layout (each slice a JSON text), readable by every build. */
export function recordText(record: unknown): string {
  const members = Object.entries(record as Record<string, unknown>).map(([k, v]) => [k, JSON.stringify(v)]);
  return JSON.stringify(Object.fromEntries(members));
}

/** A copy of an offered record: the library hands over one object and changes it later. */
function snapshot(value: unknown): unknown {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? { ...value } : value;
}

/**
 * The storage handed to the persistence library: the adapter's operations with console reports,
 * the "storage-quota-exceeded" event for failed writes, and the guard described above.
 */
export function createGuardedStorage(adapter: StorageBackend, options: GuardOptions | (() => number) = {}): GuardedStorage {
  const {
    now = Date.now,
    retryDelaysMs = READ_RETRY_DELAYS_MS,
    pause = (ms: number) => new Promise<void>((r) => setTimeout(r, ms)),
  } = typeof options === 'function' ? { now: options } : options;
  const guards = new Map<string, KeyGuard>();
  const guardOf = (key: string): KeyGuard => {
    let g = guards.get(key);
    if (!g) {
      g = { read: null, outcome: null, missedRead: false, backup: null, failedRead: false, blocked: null, firstHeld: null, held: null, release: null, retry: null, lateText: null };
      guards.set(key, g);
    }
    return g;
  };

  const block = (key: string, g: KeyGuard, reason: string, tell: () => void): void => {
    if (g.blocked) return;
    g.blocked = reason;
    console.error(`[Storage] Not writing "${key}" in this run: ${reason}.`);
    tell();
  };

  /** Copies a stored text to its own key; true once it is safely there. */
  const keepAside = (key: string, text: unknown): Promise<boolean> => {
    const backupKey = backupKeyFor(key, now());
    return Promise.resolve()
      .then(() => adapter.setItem(backupKey, typeof text === 'string' ? text : recordText(text)))
      .then(
      () => {
        console.error(`[Storage] The stored record "${key}" was not loaded; its text is kept under "${backupKey}".`);
        return true;
      },
      (error: unknown) => {
        console.error(`[Storage] Could not keep the stored record "${key}":`, error);
        return false;
      },
    );
  };

  /** One read through the adapter: the text, or 'failed'. */
  const readOnce = async (key: string, g: KeyGuard): Promise<unknown> => {
    g.failedRead = false;
    try {
      const text = await adapter.getItem(key);
      return g.failedRead ? 'failed' : (text ?? null);
    } catch (error) {
      console.error('Error reading from storage:', error);
      return 'failed';
    }
  };

  /**
   * A record read after the store had started without it: loaded when nothing has been offered
   * for writing beyond the start's own record, else kept aside. True when writing may go on.
   */
  const adoptLateRecord = async (key: string, g: KeyGuard, text: unknown): Promise<boolean> => {
    if (text === null || text === undefined || text === '') return true;
    const userChanged = g.held !== null && !sameRecord(g.held, g.firstHeld);
    const loader = storage.loadLateRecord;
    if (!userChanged && loader && isLoadableRecord(text)) {
      try {
        g.held = null;
        await loader(key, text);
        console.info(`[Storage] The stored record "${key}" was read late and loaded.`);
        return true;
      } catch (error) {
        console.error(`[Storage] Could not load the stored record "${key}":`, error);
      }
    }
    return keepAside(key, text);
  };

  const write = async (key: string, value: unknown): Promise<void> => {
    try {
      await adapter.setItem(key, value);
    } catch (error) {
      console.error('Error writing to storage:', error);
      raise(STORAGE_QUOTA_ERROR_EVENT, error, STORAGE_ERROR_MESSAGE);
    }
  };

  /** Holds the key's writes while its failed read is tried again. */
  const retryFailedRead = (key: string, g: KeyGuard, firstError: unknown): Promise<boolean> => {
    console.error(`[Storage] The stored record "${key}" could not be read; trying again.`);
    raise(STORAGE_READ_ERROR_EVENT, firstError, STORAGE_READ_RETRYING_MESSAGE);
    return (async () => {
      for (const delay of retryDelaysMs) {
        await pause(delay);
        const text = await readOnce(key, g);
        if (text === 'failed') continue;
        g.outcome = text === null || text === '' ? 'absent' : 'loaded';
        if (await adoptLateRecord(key, g, text)) return true;
        block(key, g, 'the stored record could not be copied aside', () => raise(STORAGE_QUOTA_ERROR_EVENT, new Error('backup failed'), STORAGE_ERROR_MESSAGE));
        return false;
      }
      block(key, g, 'the stored record could not be read', () => raise(STORAGE_READ_ERROR_EVENT, firstError, STORAGE_READ_GAVE_UP_MESSAGE));
      return false;
    })();
  };

  const storage: GuardedStorage = {
    loadLateRecord: null,

    noteReadError(key, _error) {
      guardOf(key).failedRead = true;
    },

    async getItem(key) {
      const g = guardOf(key);
      let resolveRead!: (o: ReadOutcome) => void;
      g.read = new Promise<ReadOutcome>((r) => (resolveRead = r));
      g.outcome = null;
      const settle = (o: ReadOutcome) => {
        g.outcome = o;
        resolveRead(o);
      };
      const text = await readOnce(key, g);
      if (text === 'failed') {
        g.retry = retryFailedRead(key, g, new Error('the stored record could not be read'));
        g.release ??= g.retry;
        settle('failed');
        return null;
      }
      if (text === null || text === '') {
        settle('absent');
        return text;
      }
      if (!isLoadableRecord(text)) {
        g.backup = keepAside(key, text);
        settle('unloadable');
        return text;
      }
      if (g.missedRead) g.lateText = text;
      settle('loaded');
      return text;
    },

    async setItem(key, offered) {
      const value = snapshot(offered);
      const g = guards.get(key);
      if (!g || !g.read) return write(key, value);
      if (g.blocked) return;
      if (g.outcome === null) {
        // The read is still out, so the store started without it: hold the newest record until
        // the read tells what was stored.
        g.missedRead = true;
        if (!g.release) {
          g.release = g.read.then(async (outcome) => {
            if (outcome === 'failed') return g.retry!;
            if (outcome === 'unloadable') return (await g.backup) ?? false;
            const late = outcome === 'loaded' ? g.lateText : null;
            g.lateText = null;
            return adoptLateRecord(key, g, late);
          });
        }
      }
      if (g.release) {
        if (g.firstHeld === null) g.firstHeld = value;
        const flushing = g.held !== null;
        g.held = value;
        if (flushing) return;
        const released = g.release;
        const ok = await released;
        if (g.release === released) g.release = null;
        const latest = g.held;
        g.held = null;
        if (ok && !g.blocked && latest !== null) await write(key, latest);
        return;
      }
      if (g.outcome === 'unloadable' && !(await g.backup)) {
        block(key, g, 'the unreadable stored record could not be copied aside', () => raise(STORAGE_QUOTA_ERROR_EVENT, new Error('backup failed'), STORAGE_ERROR_MESSAGE));
        return;
      }
      return write(key, value);
    },

    async removeItem(key) {
      try {
        await adapter.removeItem(key);
      } catch (error) {
        console.error('Error removing from storage:', error);
      }
    },
  };
  return storage;
}

/** A synchronisation cannot be running at start, whatever the stored record says. */
export const resetSyncInProgress = createTransform<WorkspaceSyncState, WorkspaceSyncState>(
  (inbound) => inbound,
  (outbound) => (outbound && typeof outbound === 'object' ? { ...outbound, syncInProgress: false } : outbound),
  { whitelist: ['workspaceSync'] },
);

const STORED = new Set<string>(PERSISTED_SLICE_NAMES);

/**
 * Only the stored slices are taken from a record, and only as objects: a record holding other
 * members (the edited request, say) or a slice that is not an object leaves those slices at their
 * initial state. Otherwise the library's first-level merge.
 */
export function reconcileStored(inbound: AppState, original: AppState, reduced: AppState, config: PersistConfig<AppState>): AppState {
  const picked: Record<string, unknown> = {};
  if (inbound && typeof inbound === 'object') {
    for (const [key, value] of Object.entries(inbound)) {
      if (STORED.has(key) && value !== null && typeof value === 'object' && !Array.isArray(value)) picked[key] = value;
    }
  }
  return autoMergeLevel1(picked as unknown as AppState, original, reduced, config);
}

/**
 * Slices are handed to the storage as objects (it stores them in parts, see partedStorage.ts); a
 * stored text (the older layout, or a test's) is still read as the library would.
 */
export function deserializeStored(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    // Left as a text, which no slice takes (see reconcileStored): the record or slice is dropped.
    return value;
  }
}

export function createPersistConfig(storage: Storage): PersistConfig<AppState> {
  return {
    key: PERSIST_KEY,
    storage,
    serialize: false,
    // Known to the library, missing from its typings.
    ...({ deserialize: deserializeStored } as object),
    whitelist: [...PERSISTED_SLICE_NAMES],
    throttle: 0,
    timeout: REHYDRATION_TIMEOUT_MS,
    transforms: [resetSyncInProgress],
    stateReconciler: reconcileStored,
  };
}
