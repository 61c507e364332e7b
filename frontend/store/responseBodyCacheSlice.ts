// Bodies of recent responses, in memory only, under the history entry's id. Bounded by count and
// by UTF-8 bytes; the most recently cached body is never evicted.

import { createSlice, isDraft, original, type PayloadAction } from '@reduxjs/toolkit';
import { utf8Size } from './byteLength';
import { createResponseBodyCacheState, type AppState, type ResponseBodyCacheState } from './records';

// The reducers work on plain copies of the stored state rather than through the draft: the draft
// made each cached body cost far more than the copy of a few small maps, and a collection run
// caches thousands in a row.

function stored(state: ResponseBodyCacheState): ResponseBodyCacheState {
  return isDraft(state) ? original(state)! : state;
}

/** A copy whose maps and order may be changed; the bodies themselves are shared. */
function editable(state: ResponseBodyCacheState): ResponseBodyCacheState {
  return { ...state, cache: { ...state.cache }, cacheOrder: [...state.cacheOrder], cacheSizes: { ...state.cacheSizes } };
}

const has = (map: object, id: string) => Object.prototype.hasOwnProperty.call(map, id);

// Defined rather than assigned, so that an id such as "__proto__" stays an ordinary own key.
function put<T>(map: Record<string, T>, id: string, value: T): void {
  Object.defineProperty(map, id, { value, writable: true, enumerable: true, configurable: true });
}

function drop(state: ResponseBodyCacheState, id: string): void {
  const index = state.cacheOrder.indexOf(id);
  if (index >= 0) {
    state.cacheOrder.splice(index, 1);
    state.currentCacheBytes -= state.cacheSizes[id] ?? 0;
  }
  if (has(state.cache, id)) delete state.cache[id];
  if (has(state.cacheSizes, id)) delete state.cacheSizes[id];
}

function evict(state: ResponseBodyCacheState): void {
  while (
    state.cacheOrder.length > 1 &&
    (state.cacheOrder.length > state.maxCachedBodies || state.currentCacheBytes > state.maxCacheBytes)
  ) {
    drop(state, state.cacheOrder[state.cacheOrder.length - 1]);
  }
}

export interface CachedBody {
  entryId: string;
  body: string;
}

function cache(state: ResponseBodyCacheState, { entryId, body }: CachedBody): void {
  drop(state, entryId);
  const size = utf8Size(body);
  state.cacheOrder.unshift(entryId);
  put(state.cache, entryId, body);
  put(state.cacheSizes, entryId, size);
  state.currentCacheBytes += size;
  evict(state);
}

function clear(state: ResponseBodyCacheState): ResponseBodyCacheState {
  return { ...state, cache: {}, cacheOrder: [], cacheSizes: {}, currentCacheBytes: 0 };
}

/** The state after `change` on an editable copy. */
function changed(state: ResponseBodyCacheState, change: (next: ResponseBodyCacheState) => void): ResponseBodyCacheState {
  const next = editable(stored(state));
  change(next);
  return next;
}

const responseBodyCacheSlice = createSlice({
  name: 'responseBodyCache',
  initialState: createResponseBodyCacheState(),
  reducers: {
    cacheBody(state, action: PayloadAction<CachedBody>) {
      if (!state.enabled) return;
      return changed(state, (next) => cache(next, action.payload));
    },
    /** Caches each body as `cacheBody` does, in order (a collection run's bodies at once). */
    cacheBodies(state, action: PayloadAction<CachedBody[]>) {
      if (!state.enabled || action.payload.length === 0) return;
      return changed(state, (next) => {
        for (const one of action.payload) cache(next, one);
      });
    },
    removeBody(state, action: PayloadAction<string>) {
      return changed(state, (next) => drop(next, action.payload));
    },
    removeBodies(state, action: PayloadAction<string[]>) {
      return changed(state, (next) => {
        for (const id of action.payload) drop(next, id);
      });
    },
    clearCache(state) {
      return clear(stored(state));
    },
    setMaxCachedBodies(state, action: PayloadAction<number>) {
      return changed(state, (next) => {
        next.maxCachedBodies = action.payload;
        evict(next);
      });
    },
    setMaxCacheBytes(state, action: PayloadAction<number>) {
      return changed(state, (next) => {
        next.maxCacheBytes = action.payload;
        evict(next);
      });
    },
    setEnabled(state, action: PayloadAction<boolean>) {
      const next = { ...stored(state), enabled: action.payload };
      return action.payload ? next : clear(next);
    },
  },
});

export const { cacheBody, cacheBodies, removeBody, removeBodies, clearCache, setMaxCachedBodies, setMaxCacheBytes, setEnabled } =
  responseBodyCacheSlice.actions;

export const responseBodyCacheReducer = responseBodyCacheSlice.reducer;
export default responseBodyCacheSlice;

// Selectors
type WithCache = Pick<AppState, 'responseBodyCache'>;
/** The cached body of a history entry, or null when it is not (or no longer) cached. */
export const selectCachedBody = (state: WithCache, entryId: string): string | null =>
  Object.prototype.hasOwnProperty.call(state.responseBodyCache.cache, entryId) ? state.responseBodyCache.cache[entryId] : null;
export const selectResponseBodyCache = (state: WithCache): ResponseBodyCacheState => state.responseBodyCache;
export const selectCachedBodies = (state: WithCache): ResponseBodyCacheState['cache'] => state.responseBodyCache.cache;
export const selectBodyCacheEnabled = (state: WithCache): boolean => state.responseBodyCache.enabled;
