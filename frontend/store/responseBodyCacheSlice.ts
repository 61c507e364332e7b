// Bodies of recent responses, in memory only, under the history entry's id. Bounded by count and
// by UTF-8 bytes; the most recently cached body is never evicted.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { utf8Size } from './byteLength';
import { createResponseBodyCacheState, type AppState, type ResponseBodyCacheState } from './records';

function drop(state: ResponseBodyCacheState, id: string): void {
  const index = state.cacheOrder.indexOf(id);
  if (index >= 0) {
    state.cacheOrder.splice(index, 1);
    state.currentCacheBytes -= state.cacheSizes[id] ?? 0;
  }
  if (Object.prototype.hasOwnProperty.call(state.cache, id)) state.cache = without(state.cache, id);
  if (Object.prototype.hasOwnProperty.call(state.cacheSizes, id)) state.cacheSizes = without(state.cacheSizes, id);
}

// Maps are rebuilt from entries so that an id such as "__proto__" stays an ordinary own key.
function without<T>(map: Record<string, T>, id: string): Record<string, T> {
  return Object.fromEntries(Object.entries(map).filter(([k]) => k !== id));
}

function withEntry<T>(map: Record<string, T>, id: string, value: T): Record<string, T> {
  return Object.fromEntries([...Object.entries(map), [id, value]]);
}

function evict(state: ResponseBodyCacheState): void {
  while (
    state.cacheOrder.length > 1 &&
    (state.cacheOrder.length > state.maxCachedBodies || state.currentCacheBytes > state.maxCacheBytes)
  ) {
    drop(state, state.cacheOrder[state.cacheOrder.length - 1]);
  }
}

function clear(state: ResponseBodyCacheState): void {
  state.cache = {};
  state.cacheOrder = [];
  state.cacheSizes = {};
  state.currentCacheBytes = 0;
}

const responseBodyCacheSlice = createSlice({
  name: 'responseBodyCache',
  initialState: createResponseBodyCacheState(),
  reducers: {
    cacheBody(state, action: PayloadAction<{ entryId: string; body: string }>) {
      if (!state.enabled) return;
      const { entryId, body } = action.payload;
      drop(state, entryId);
      const size = utf8Size(body);
      state.cacheOrder.unshift(entryId);
      state.cache = withEntry(state.cache, entryId, body);
      state.cacheSizes = withEntry(state.cacheSizes, entryId, size);
      state.currentCacheBytes += size;
      evict(state);
    },
    removeBody(state, action: PayloadAction<string>) {
      drop(state, action.payload);
    },
    removeBodies(state, action: PayloadAction<string[]>) {
      for (const id of action.payload) drop(state, id);
    },
    clearCache(state) {
      clear(state);
    },
    setMaxCachedBodies(state, action: PayloadAction<number>) {
      state.maxCachedBodies = action.payload;
      evict(state);
    },
    setMaxCacheBytes(state, action: PayloadAction<number>) {
      state.maxCacheBytes = action.payload;
      evict(state);
    },
    setEnabled(state, action: PayloadAction<boolean>) {
      state.enabled = action.payload;
      if (!action.payload) clear(state);
    },
  },
});

export const { cacheBody, removeBody, removeBodies, clearCache, setMaxCachedBodies, setMaxCacheBytes, setEnabled } =
  responseBodyCacheSlice.actions;

export const responseBodyCacheReducer = responseBodyCacheSlice.reducer;
export default responseBodyCacheSlice;

// Selectors
type WithCache = Pick<AppState, 'responseBodyCache'>;
/** The cached body of a history entry, or null when it is not (or no longer) cached. */
export const selectCachedBody = (state: WithCache, entryId: string): string | null =>
  Object.prototype.hasOwnProperty.call(state.responseBodyCache.cache, entryId) ? state.responseBodyCache.cache[entryId] : null;
export const selectResponseBodyCache = (state: WithCache): ResponseBodyCacheState => state.responseBodyCache;
