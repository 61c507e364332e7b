import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Storage } from 'redux-persist';
import { createAppStore } from '../../store/createAppStore';
import { addRequest } from '../../store/collectionSlice';
import { createInitialAppState } from '../../store/records';

afterEach(() => vi.restoreAllMocks());

function storedCollections(folders: number, perFolder: number) {
  let n = 0;
  return ['a', 'b'].map((c) => ({
    id: `col-${c}`,
    name: `Team ${c}`,
    description: '',
    items: Array.from({ length: folders }, (_, f) => ({
      id: `folder-${c}-${f}`,
      name: `Folder ${f}`,
      description: '',
      items: Array.from({ length: perFolder }, () => {
        n++;
        return {
          id: `item-${n}`,
          name: `Request ${n}`,
          request: { id: `req-${n}`, method: 'GET', url: `https://api.example.com/${n}`, headers: [{ key: 'Accept', value: 'application/json', enabled: true }], params: [] },
        };
      }),
    })),
  }));
}

describe('a store started from a stored record', () => {
  // A frozen object or list costs the page's engine about as much memory again as the open one:
  // the stored state is kept open, and an edit neither walks nor freezes what it did not change.
  it('keeps the stored record open, and the first edit freezes only what it made', async () => {
    const collections = storedCollections(20, 50);
    const record = { ...createInitialAppState(), collection: { collections, activeCollectionId: 'col-a', activeItemId: null, favorites: [] } };
    const storage: Storage = {
      getItem: async () => ({ collection: record.collection, _persist: { version: -1, rehydrated: true } }),
      setItem: async () => {},
      removeItem: async () => {},
    };
    const { store } = createAppStore(storage);
    await vi.waitFor(() => expect(store.getState()._persist.rehydrated).toBe(true), { timeout: 5000 });
    expect(store.getState().collection.collections).toBe(collections);
    const lastRequest = collections[1].items[19].items[49].request;

    const freeze = vi.spyOn(Object, 'freeze');
    store.dispatch(addRequest({ collectionId: 'col-a', name: 'New Request', request: { id: 'new', method: 'GET', url: '' } as never }));
    const calls = freeze.mock.calls.length;
    freeze.mockRestore();
    const state = store.getState().collection;
    expect(state.collections[0].items).toHaveLength(21);
    expect(state.collections[1]).toBe(collections[1]);
    expect(calls).toBeLessThan(30);
    expect([Object.isFrozen(state), Object.isFrozen(state.collections), Object.isFrozen(lastRequest), Object.isFrozen(lastRequest.headers[0])]).toEqual([false, false, false, false]);
  });
});
