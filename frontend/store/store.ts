// The application's one store and its persistor, created when this module is first loaded.
// This module is where the store meets the host: it alone imports the storage adapter.

import { createStorageAdapter } from '../services/storage';
import { createAppStore } from './createAppStore';
import { STORAGE_QUOTA_ERROR_EVENT, createGuardedStorage } from './persistence';
import type { RootState as RootStateRecord } from './records';

/** A store persisted through the host's key/value store (via the storage adapter). */
export function createHostBackedStore() {
  let guarded: ReturnType<typeof createGuardedStorage> | null = null;
  const adapter = createStorageAdapter({ onReadError: (key, error) => guarded?.noteReadError(key, error) });
  guarded = createGuardedStorage(adapter);
  return { ...createAppStore(guarded), storage: guarded };
}

const created = createHostBackedStore();

export const store = created.store;
export const persistor = created.persistor;
export { STORAGE_QUOTA_ERROR_EVENT };

export type RootState = RootStateRecord;
export type AppDispatch = typeof store.dispatch;

const storeModule = { store, persistor, STORAGE_QUOTA_ERROR_EVENT };
export default storeModule;
