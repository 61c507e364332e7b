import { describe, expect, it } from 'vitest';
import { addHistoryEntries, addHistoryEntry, bulkDeleteEntries, historyReducer, toggleFavorite, updateEntryNotes } from '../../store/historySlice';
import { rootReducer } from '../../store/createAppStore';
import { addRecentItem, recentsReducer } from '../../store/recentsSlice';
import { deleteSavedRequest, favoritesReducer, markRequestUsed, saveRequest, toggleFavorite as toggleSaved } from '../../store/favoritesSlice';
import {
  cacheBodies,
  cacheBody,
  clearCache,
  removeBody,
  responseBodyCacheReducer,
  setEnabled,
  setMaxCacheBytes,
  setMaxCachedBodies,
} from '../../store/responseBodyCacheSlice';
import {
  createFavoritesState,
  createHistoryState,
  createRecentsState,
  createRequest,
  createResponseBodyCacheState,
  type HistoryEntry,
  type ResponseBodyCacheState,
} from '../../store/records';

const entry = (id: string, body: string | null): HistoryEntry => ({
  id,
  timestamp: 1,
  request: { method: 'GET', url: 'https://x', headers: {}, params: [] },
  response: body === null ? null : { body, metadata: { status: 200, time_ms: 1, headers: {}, size_bytes: 0 } },
  bodySize: 999,
  duration: 1,
  status: body === null ? null : 200,
});

describe('history', () => {
  it.each([
    ['a 2 KB ASCII body', 'a'.repeat(2048), 2048],
    ['multi-byte text', 'é€😀', 2 + 3 + 4],
    ['an empty body', '', 0],
    ['no response', null, 0],
  ])('stores %s as its size only', (_t, body, size) => {
    const s = historyReducer(createHistoryState(), addHistoryEntry(entry('e', body)));
    expect(s.entries[0].bodySize).toBe(size);
    expect(s.entries[0].response?.body ?? null).toBe(body === null ? null : '');
  });

  it('keeps the newest 50, newest first', () => {
    let s = createHistoryState();
    for (let i = 1; i <= 51; i++) s = historyReducer(s, addHistoryEntry(entry(`e${i}`, 'x')));
    expect(s.entries).toHaveLength(50);
    expect(s.entries[0].id).toBe('e51');
    expect(s.entries[49].id).toBe('e2');
  });

  it.each([
    [0, 0],
    [0, 3],
    [3, 2],
    [49, 3],
    [10, 120],
  ])('adds a batch as one addition after another (%i stored, %i added)', (stored, added) => {
    let s = createHistoryState();
    for (let i = 0; i < stored; i++) s = historyReducer(s, addHistoryEntry(entry(`old${i}`, 'x'.repeat(i))));
    const batch = Array.from({ length: added }, (_, i) => entry(`new${i}`, i % 3 ? 'é'.repeat(i) : null));
    const oneByOne = batch.reduce((h, e) => historyReducer(h, addHistoryEntry(e)), s);
    const together = historyReducer(s, addHistoryEntries(batch));
    expect(together).toEqual(oneByOne);
    expect(together.entries.length).toBe(Math.min(50, stored + added));
    if (added > 0) expect(together.entries[0].id).toBe(`new${added - 1}`);
  });

  it('flips favourites, sets notes, bulk-deletes and ignores unknown ids', () => {
    let s = createHistoryState();
    for (const id of ['a', 'b', 'c']) s = historyReducer(s, addHistoryEntry(entry(id, 'x')));
    s = historyReducer(s, toggleFavorite('b'));
    s = historyReducer(s, updateEntryNotes({ id: 'c', notes: 'n' }));
    expect(s.entries.map((e) => [e.id, e.isFavorite ?? false, e.notes])).toEqual([['c', false, 'n'], ['b', true, undefined], ['a', false, undefined]]);
    expect(historyReducer(s, toggleFavorite('zz'))).toBe(s);
    expect(historyReducer(s, bulkDeleteEntries(['a', 'c', 'zz'])).entries.map((e) => e.id)).toEqual(['b']);
  });

  // A stored entry's request may hold a million rows: no history action may go through them (the
  // store's reducer as the app builds it, the persistence wrapper left out).
  it.each([
    ['an entry added', () => addHistoryEntry(entry('new', 'x'))],
    ['a batch added', () => addHistoryEntries([entry('n1', 'x'), entry('n2', null)])],
    ['a favourite flipped', () => toggleFavorite('big')],
    ['a note set', () => updateEntryNotes({ id: 'big', notes: 'n' })],
    ['another entry deleted', () => bulkDeleteEntries(['small'])],
  ])('%s reads no row of a stored entry', (_name, action) => {
    let reads = 0;
    const rows = new Proxy(
      Array.from({ length: 1000 }, (_, i) => ({ key: `k${i}`, value: 'v' })),
      {
        get: (target, key, receiver) => {
          if (typeof key === 'string' && /^\d+$/.test(key)) reads++;
          return Reflect.get(target, key, receiver);
        },
        ownKeys: (target) => {
          reads++;
          return Reflect.ownKeys(target);
        },
      },
    );
    const big = { ...entry('big', 'x'), request: { method: 'GET', url: 'https://x', headers: {}, params: rows } };
    const state = rootReducer(undefined, { type: '@@init' });
    const before = rootReducer(state, addHistoryEntries([big, entry('small', 'y')]));
    reads = 0;
    const after = rootReducer(before, action());
    expect(reads).toBe(0);
    expect(after.history).not.toBe(before.history);
    expect(after.history.entries.find((e) => e.id === 'big')?.request.params).toBe(rows);
  });
});

describe('response body cache', () => {
  const cached = (...bodies: [string, string][]): ResponseBodyCacheState =>
    bodies.reduce((s, [entryId, body]) => responseBodyCacheReducer(s, cacheBody({ entryId, body })), createResponseBodyCacheState());
  const consistent = (s: ResponseBodyCacheState) => {
    expect(Object.keys(s.cache).sort()).toEqual([...s.cacheOrder].sort());
    expect(Object.keys(s.cacheSizes).sort()).toEqual([...s.cacheOrder].sort());
    expect(s.currentCacheBytes).toBe(s.cacheOrder.reduce((n, id) => n + s.cacheSizes[id], 0));
  };

  it('evicts the least recently cached beyond ten bodies', () => {
    const s = cached(...Array.from({ length: 11 }, (_, i) => [`e${i}`, 'x'] as [string, string]));
    expect(s.cacheOrder).toHaveLength(10);
    expect(s.cacheOrder).not.toContain('e0');
    expect(s.cacheOrder[0]).toBe('e10');
    consistent(s);
  });

  it('moves a re-cached id to the front counting only its new size', () => {
    const s = cached(['a', 'xx'], ['b', 'y'], ['a', 'é']);
    expect(s.cacheOrder).toEqual(['a', 'b']);
    expect(s.currentCacheBytes).toBe(3);
    consistent(s);
  });

  it('keeps an oversized newest body alone', () => {
    const big = 'x'.repeat(11 * 1024 * 1024);
    const s = cached(['a', 'small'], ['b', 'small'], ['big', big]);
    expect(s.cacheOrder).toEqual(['big']);
    expect(s.currentCacheBytes).toBe(big.length);
    const next = responseBodyCacheReducer(s, cacheBody({ entryId: 'c', body: 'c' }));
    expect(next.cacheOrder).toEqual(['c']);
    consistent(next);
  });

  it.each([
    ['lowering the count', setMaxCachedBodies(2), ['c', 'b']],
    ['lowering the bytes', setMaxCacheBytes(4), ['c', 'b']],
    ['removing one', removeBody('b'), ['c', 'a']],
    ['removing an unknown id', removeBody('zz'), ['c', 'b', 'a']],
    ['clearing', clearCache(), []],
    ['disabling', setEnabled(false), []],
  ])('%s', (_t, action, order) => {
    const s = responseBodyCacheReducer(cached(['a', 'aa'], ['b', 'bb'], ['c', 'cc']), action);
    expect(s.cacheOrder).toEqual(order);
    consistent(s);
  });

  it.each<[string, [string, string][], [string, string][], number, number]>([
    ['into an empty cache', [], [['a', 'x'], ['b', 'yy']], 10, 1024],
    ['past the count, evicting stored bodies', [['s1', 'a'], ['s2', 'b']], Array.from({ length: 14 }, (_, i) => [`n${i}`, 'z'.repeat(i)]), 10, 1024],
    ['past the bytes, the newest kept even when too large', [['s', 'aaaa']], [['a', 'aaa'], ['b', 'bbbbbbbbbbbbb'], ['c', 'cc']], 10, 8],
    ['an id again, and ids that are not plain keys', [['__proto__', 'p']], [['constructor', 'c'], ['__proto__', 'q'], ['x', 'éé']], 3, 1024],
  ])('caches a batch as one body after another: %s', (_t, before, batch, maxCount, maxBytes) => {
    let s = responseBodyCacheReducer(createResponseBodyCacheState(), setMaxCachedBodies(maxCount));
    s = responseBodyCacheReducer(s, setMaxCacheBytes(maxBytes));
    for (const [entryId, body] of before) s = responseBodyCacheReducer(s, cacheBody({ entryId, body }));
    const bodies = batch.map(([entryId, body]) => ({ entryId, body }));
    const oneByOne = bodies.reduce((c, b) => responseBodyCacheReducer(c, cacheBody(b)), s);
    const together = responseBodyCacheReducer(s, cacheBodies(bodies));
    expect(together).toEqual(oneByOne);
    expect(Object.entries(together.cache)).toEqual(Object.entries(oneByOne.cache));
    consistent(together);
    const off = responseBodyCacheReducer(s, setEnabled(false));
    expect(responseBodyCacheReducer(off, cacheBodies(bodies))).toBe(off);
  });

  it('ignores bodies while disabled; ids are plain keys', () => {
    const off = responseBodyCacheReducer(createResponseBodyCacheState(), setEnabled(false));
    expect(responseBodyCacheReducer(off, cacheBody({ entryId: 'a', body: 'x' }))).toBe(off);
    const s = cached(['__proto__', 'p'], ['constructor', 'c']);
    expect(Object.getPrototypeOf(s.cache)).toBe(Object.prototype);
    expect(s.cacheOrder).toEqual(['constructor', '__proto__']);
    consistent(s);
    consistent(responseBodyCacheReducer(s, removeBody('__proto__')));
  });
});

describe('saved requests', () => {
  it('updates a request saved under the same name in another case', () => {
    let s = favoritesReducer(createFavoritesState(), saveRequest({ name: 'Report', description: 'a', request: createRequest() }));
    const first = s.savedRequests[0];
    s = favoritesReducer(s, saveRequest({ name: 'report', description: 'b', request: createRequest({ url: 'u' }), isFavorite: true, tags: ['t'] }));
    expect(s.savedRequests).toHaveLength(1);
    const updated = s.savedRequests[0];
    expect([updated.id, updated.name, updated.createdAt]).toEqual([first.id, 'Report', first.createdAt]);
    expect([updated.description, updated.request.url, updated.isFavorite, updated.tags]).toEqual(['b', 'u', true, ['t']]);
    expect(s.favorites).toEqual([first.id]);
    s = favoritesReducer(s, saveRequest({ name: 'REPORT', description: 'c', request: createRequest() }));
    expect(s.favorites).toEqual([]);
  });

  it('keeps the favourite ids in the order they became favourites', () => {
    let s = createFavoritesState();
    for (const name of ['A', 'B', 'C']) s = favoritesReducer(s, saveRequest({ name, description: '', request: createRequest() }));
    const [a, b, c] = s.savedRequests.map((r) => r.id);
    for (const id of [c, a, b, b]) s = favoritesReducer(s, toggleSaved(id));
    expect(s.favorites).toEqual([c, a]);
    s = favoritesReducer(s, deleteSavedRequest(c));
    expect(s.favorites).toEqual([a]);
    expect(s.savedRequests.map((r) => r.name)).toEqual(['A', 'B']);
    expect(favoritesReducer(s, markRequestUsed('zz'))).toBe(s);
  });
});

describe('recent items', () => {
  it('replaces the same id and type, keeps other types, and holds ten', () => {
    let s = createRecentsState();
    s = recentsReducer(s, addRecentItem({ id: 'x', type: 'collection', name: 'X' }));
    s = recentsReducer(s, addRecentItem({ id: 'x', type: 'request', name: 'X req' }));
    s = recentsReducer(s, addRecentItem({ id: 'x', type: 'collection', name: 'X again' }));
    expect(s.items.map((i) => [i.type, i.name])).toEqual([['collection', 'X again'], ['request', 'X req']]);
    for (let i = 0; i < 9; i++) s = recentsReducer(s, addRecentItem({ id: `n${i}`, type: 'history', name: `${i}` }));
    expect(s.items).toHaveLength(10);
    expect(s.items[9].name).toBe('X again');
    expect(s.items[0].name).toBe('8');
  });
});
