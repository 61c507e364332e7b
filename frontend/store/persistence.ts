// Persistence of eight slices as one record ("persist:root") in the host's key/value store.
//
// The storage wrapper below also guards the stored record: a record that exists but could not be
// read in this run (a failed or timed-out read) is never overwritten with the initial state, and
// a record whose text cannot be loaded is copied to another key before anything is written over it.

import { createTransform, type PersistConfig, type Storage } from 'redux-persist';
import autoMergeLevel1 from 'redux-persist/es/stateReconciler/autoMergeLevel1';
import { PERSISTED_SLICE_NAMES, type AppState, type WorkspaceSyncState } from './records';

export const STORAGE_QUOTA_ERROR_EVENT = 'storage-quota-exceeded';
export const STORAGE_ERROR_MESSAGE = 'Storage error occurred. Some data may not be saved.';
export const PERSIST_KEY = 'root';
export const PERSIST_STORAGE_KEY = `persist:${PERSIST_KEY}`;
export const REHYDRATION_TIMEOUT_MS = 5000;

/** The operations the wrapper needs of the adapter (`createStorageAdapter`). */
export interface StorageBackend {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface GuardedStorage extends Storage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
  /** To be called by the adapter when a read failed although it answered null. */
  noteReadError(key: string, error: unknown): void;
}

/** The key under which an unloadable record's text is kept. */
export function backupKeyFor(key: string, now: number = Date.now()): string {
  return `${key}.unreadable-${now}`;
}

/** Whether the persistence library can load the text: a JSON object whose members are JSON texts. */
export function isLoadableRecord(text: string): boolean {
  try {
    const outer: unknown = JSON.parse(text);
    if (outer === null || typeof outer !== 'object') return false;
    for (const member of Object.values(outer as Record<string, unknown>)) JSON.parse(member as string);
    return true;
  } catch {
    return false;
  }
}

function raiseStorageError(error: unknown): void {
  if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
  window.dispatchEvent(new CustomEvent(STORAGE_QUOTA_ERROR_EVENT, { detail: { error, message: STORAGE_ERROR_MESSAGE } }));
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
  pendingValue: string | null;
  pendingWrite: Promise<void> | null;
}

/**
 * The storage handed to the persistence library: the adapter's operations with console reports,
 * the "storage-quota-exceeded" event for failed writes, and the guard described above.
 */
export function createGuardedStorage(adapter: StorageBackend, now: () => number = Date.now): GuardedStorage {
  const guards = new Map<string, KeyGuard>();
  const guardOf = (key: string): KeyGuard => {
    let g = guards.get(key);
    if (!g) {
      g = { read: null, outcome: null, missedRead: false, backup: null, failedRead: false, blocked: null, pendingValue: null, pendingWrite: null };
      guards.set(key, g);
    }
    return g;
  };

  const block = (key: string, g: KeyGuard, reason: string): void => {
    if (g.blocked) return;
    g.blocked = reason;
    console.error(`[Storage] Not writing "${key}" in this run: ${reason}.`);
    raiseStorageError(new Error(reason));
  };

  /** Whether a write to `key` may go ahead once its read (and any backup) has settled. */
  const mayWrite = async (key: string, g: KeyGuard): Promise<boolean> => {
    const outcome = await g.read!;
    if (g.blocked) return false;
    if (outcome === 'failed') {
      block(key, g, 'the stored record could not be read');
      return false;
    }
    if (g.missedRead && outcome !== 'absent') {
      block(key, g, 'the stored record arrived after start-up and was not loaded');
      return false;
    }
    if (outcome === 'unloadable' && !(await g.backup)) {
      block(key, g, 'the unreadable stored record could not be copied aside');
      return false;
    }
    return true;
  };

  const write = async (key: string, value: string): Promise<void> => {
    try {
      await adapter.setItem(key, value);
    } catch (error) {
      console.error('Error writing to storage:', error);
      raiseStorageError(error);
    }
  };

  return {
    noteReadError(key, _error) {
      guardOf(key).failedRead = true;
    },

    async getItem(key) {
      const g = guardOf(key);
      g.failedRead = false;
      let resolveRead!: (o: ReadOutcome) => void;
      g.read = new Promise<ReadOutcome>((r) => (resolveRead = r));
      g.outcome = null;
      const settle = (o: ReadOutcome) => {
        g.outcome = o;
        resolveRead(o);
      };
      try {
        const text = await adapter.getItem(key);
        if (g.failedRead) {
          settle('failed');
          return null;
        }
        if (text === null || text === undefined || text === '') {
          settle('absent');
          return text ?? null;
        }
        if (!isLoadableRecord(text)) {
          const backupKey = backupKeyFor(key, now());
          g.backup = adapter.setItem(backupKey, text).then(
            () => {
              console.error(`[Storage] The stored record "${key}" could not be read; its text is kept under "${backupKey}".`);
              return true;
            },
            (error: unknown) => {
              console.error(`[Storage] Could not keep the unreadable record "${key}":`, error);
              return false;
            },
          );
          settle('unloadable');
          return text;
        }
        settle('loaded');
        return text;
      } catch (error) {
        console.error('Error reading from storage:', error);
        settle('failed');
        return null;
      }
    },

    async setItem(key, value) {
      const g = guards.get(key);
      if (!g || !g.read) return write(key, value);
      if (g.blocked) return;
      if (g.outcome === null) {
        // The read is still out, so the store started without it. Hold only the newest record
        // until the read tells whether anything was stored.
        g.missedRead = true;
        g.pendingValue = value;
        if (!g.pendingWrite) {
          g.pendingWrite = mayWrite(key, g).then(async (ok) => {
            const latest = g.pendingValue;
            g.pendingValue = null;
            g.pendingWrite = null;
            if (ok && latest !== null) await write(key, latest);
          });
        }
        return g.pendingWrite;
      }
      if (!(await mayWrite(key, g))) return;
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

export function createPersistConfig(storage: Storage): PersistConfig<AppState> {
  return {
    key: PERSIST_KEY,
    storage,
    whitelist: [...PERSISTED_SLICE_NAMES],
    throttle: 0,
    timeout: REHYDRATION_TIMEOUT_MS,
    transforms: [resetSyncInProgress],
    stateReconciler: reconcileStored,
  };
}
