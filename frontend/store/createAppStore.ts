// Assembly of the store over a given storage, so that tests can build stores over their own host.

import { combineReducers, configureStore, type Reducer } from '@reduxjs/toolkit';
import { setAutoFreeze } from 'immer';
import { FLUSH, PAUSE, PERSIST, PURGE, REGISTER, REHYDRATE, persistReducer, persistStore, type Storage } from 'redux-persist';
import { collectionReducer } from './collectionSlice';
import { cookieJarReducer } from './cookieJarSlice';
import { environmentReducer } from './environmentSlice';
import { favoritesReducer } from './favoritesSlice';
import { historyReducer } from './historySlice';
import { autosaveMiddleware } from './middleware/autosaveMiddleware';
import { workspaceDirtyMiddleware } from './middleware/dirtyTrackingMiddleware';
import { createPersistConfig } from './persistence';
import type { RootState } from './records';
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

/**
 * The reducers' drafts do not freeze what they return. The page's engine stores the members of a
 * frozen object or list apart, and a frozen state took about as much memory again as the state
 * itself (4,000 stored requests: some 5 MB more, for as long as the page lives). The state is
 * still never changed in place: the reducers make copies, and records that makers freeze on
 * purpose (imports, the request editor's rows) stay frozen.
 */
setAutoFreeze(false);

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
  // Creating the persistor starts rehydration at once.
  const persistor = persistStore(store);
  return { store, persistor };
}

export type AppStore = ReturnType<typeof createAppStore>['store'];
