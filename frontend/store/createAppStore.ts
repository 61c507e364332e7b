// Assembly of the store over a given storage, so that tests can build stores over their own host.

import { combineReducers, configureStore, type Reducer } from '@reduxjs/toolkit';
import { FLUSH, PAUSE, PERSIST, PURGE, REGISTER, REHYDRATE, persistReducer, persistStore, type Storage } from 'redux-persist';
import { collectionReducer } from './collectionSlice';
import { cookieJarReducer } from './cookieJarSlice';
import { environmentReducer } from './environmentSlice';
import { favoritesReducer } from './favoritesSlice';
import { historyReducer } from './historySlice';
import { createBackgroundFreezer } from './backgroundFreeze';
import { autosaveMiddleware } from './middleware/autosaveMiddleware';
import { workspaceDirtyMiddleware } from './middleware/dirtyTrackingMiddleware';
import { createPersistConfig } from './persistence';
import { PERSISTED_SLICE_NAMES, type RootState } from './records';
import { recentsReducer } from './recentsSlice';
import { requestReducer } from './requestSlice';
import { responseBodyCacheReducer } from './responseBodyCacheSlice';
import { uiReducer } from './uiSlice';
import { workspaceSyncReducer } from './workspaceSyncSlice';

/** The ten slices, in their fixed order. */
export const rootReducer = combineReducers({
  request: requestReducer,
  environment: environmentReducer,
  collection: collectionReducer,
  ui: uiReducer,
  history: historyReducer,
  responseBodyCache: responseBodyCacheReducer,
  favorites: favoritesReducer,
  cookieJar: cookieJarReducer,
  recents: recentsReducer,
  workspaceSync: workspaceSyncReducer,
});

export function createAppStore(storage: Storage) {
  // The library's typings predate this Redux version's reducer type; the wrapped reducer's state is
  // the ten slices plus `_persist`.
  const reducer = persistReducer(createPersistConfig(storage), rootReducer) as unknown as Reducer<RootState>;
  const store = configureStore({
    reducer,
    middleware: (getDefaultMiddleware) =>
      getDefaultMiddleware({
        serializableCheck: { ignoredActions: [FLUSH, REHYDRATE, PAUSE, PERSIST, PURGE, REGISTER] },
      }).concat(workspaceDirtyMiddleware, autosaveMiddleware),
  });
  // Stored slices arrive unfrozen (see backgroundFreeze.ts): they are frozen while the page is idle,
  // so that the first edit after a start does not freeze them all at once.
  const freezer = createBackgroundFreezer();
  store.subscribe(() => {
    const state = store.getState();
    for (const name of PERSISTED_SLICE_NAMES) freezer.add(state[name]);
  });
  // Creating the persistor starts rehydration at once.
  const persistor = persistStore(store);
  return { store, persistor };
}

export type AppStore = ReturnType<typeof createAppStore>['store'];
