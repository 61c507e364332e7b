// The application's one store and its persistor, created when this module is first loaded.
// This module is where the store meets the host: it alone imports the storage backend.

import { REHYDRATE, getStoredState } from 'redux-persist';
import { createRecordBackend } from '../services/storage';
import { createPartedStorage, type PartedStorageOptions } from './partedStorage';
import { createAppStore } from './createAppStore';
import { PERSIST_KEY, STORAGE_QUOTA_ERROR_EVENT, createGuardedStorage, createPersistConfig, type GuardOptions } from './persistence';
import type { RootState as RootStateRecord } from './records';

/** A store persisted through the host's key/value store (via the storage adapter). */
export function createHostBackedStore(guardOptions: GuardOptions = {}, partedOptions: PartedStorageOptions = {}) {
  const parted = createPartedStorage(createRecordBackend(), partedOptions);
  const guarded = createGuardedStorage(parted, guardOptions);
  const created = createAppStore(guarded);
  // A flush is asked for when the page is closing or hidden: a large record still being stored
  // then takes the thread until it is written, rather than sharing it with drawing.
  const flush = created.persistor.flush.bind(created.persistor);
  created.persistor.flush = () => {
    const done = flush();
    parted.hurry(done);
    return done;
  };
  // A record read only after the start (its first read failed) is loaded as the start would have.
  guarded.loadLateRecord = async (_key, record) => {
    const once = { getItem: async () => record, setItem: async () => {}, removeItem: async () => {} };
    const payload = await getStoredState({ ...createPersistConfig(once), storage: once });
    created.store.dispatch({ type: REHYDRATE, key: PERSIST_KEY, payload });
  };
  return { ...created, storage: guarded, storeProgress: () => parted.progress() };
}

const created = createHostBackedStore();

export const store = created.store;
export const persistor = created.persistor;
/** Grows while a commit of the stored state goes on; a close waits as long as it does. */
export const storeProgress = created.storeProgress;
export { STORAGE_QUOTA_ERROR_EVENT };

export type RootState = RootStateRecord;
export type AppDispatch = typeof store.dispatch;

const storeModule = { store, persistor, STORAGE_QUOTA_ERROR_EVENT };
export default storeModule;
