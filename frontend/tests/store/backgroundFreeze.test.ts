import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Storage } from 'redux-persist';
import { createBackgroundFreezer } from '../../store/backgroundFreeze';
import { createAppStore } from '../../store/createAppStore';
import { addRequest } from '../../store/collectionSlice';
import { createInitialAppState } from '../../store/records';

afterEach(() => vi.restoreAllMocks());

/** Every object below `value`, itself included. */
function objectsIn(value: unknown, out: object[] = []): object[] {
  if (typeof value !== 'object' || value === null) return out;
  out.push(value);
  for (const child of Object.values(value)) objectsIn(child, out);
  return out;
}

/** A frozen object never has an unfrozen object below it (what the reducers rely on to skip it). */
function frozenAreWhole(value: unknown): boolean {
  return objectsIn(value).every((o) => !Object.isFrozen(o) || objectsIn(o).every((c) => Object.isFrozen(c)));
}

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

describe('background freezer', () => {
  it('freezes deeply a slice at a time, keeping every frozen object whole, and leaves frozen and non-plain values alone', () => {
    const steps: (() => void)[] = [];
    const freezer = createBackgroundFreezer({ sliceMs: 0, schedule: (next) => steps.push(next) });
    const kept = Object.freeze({ inner: { open: true } });
    const date = new Date(0);
    const tree = { list: Array.from({ length: 2000 }, (_, i) => ({ i, deep: { tags: ['x', { y: i }] } })), kept, date };
    freezer.add(tree);
    freezer.add(tree);
    expect(steps).toHaveLength(1);
    let slices = 0;
    while (steps.length) {
      steps.shift()!();
      slices++;
      expect(frozenAreWhole(tree.list)).toBe(true);
    }
    expect(slices).toBeGreaterThan(1);
    expect(freezer.pending()).toBe(false);
    expect(objectsIn(tree.list).every((o) => Object.isFrozen(o))).toBe(true);
    expect(Object.isFrozen(tree)).toBe(true);
    // Frozen by someone else: not walked into. Not a plain object: not frozen.
    expect(Object.isFrozen(kept.inner)).toBe(false);
    expect(Object.isFrozen(date)).toBe(false);
  });

  it('ignores what is not an object or is frozen already', () => {
    const steps: (() => void)[] = [];
    const freezer = createBackgroundFreezer({ schedule: (next) => steps.push(next) });
    for (const v of [null, undefined, 3, 'text', Object.freeze({ a: 1 })]) freezer.add(v);
    expect(steps).toHaveLength(0);
    expect(freezer.pending()).toBe(false);
  });
});

describe('a store started from a stored record', () => {
  it('freezes the record while idle, so that the first edit freezes only what it changed', async () => {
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
    await vi.waitFor(() => expect(Object.isFrozen(store.getState().collection), 'the stored record frozen while idle').toBe(true), { timeout: 10000 });
    expect(Object.isFrozen(lastRequest.headers[0])).toBe(true);

    const freeze = vi.spyOn(Object, 'freeze');
    store.dispatch(addRequest({ collectionId: 'col-a', name: 'New Request', request: { id: 'new', method: 'GET', url: '' } as never }));
    const calls = freeze.mock.calls.length;
    freeze.mockRestore();
    expect(store.getState().collection.collections[0].items).toHaveLength(21);
    // The new item, its request and the copies on its path: not the 2,000 stored requests.
    expect(calls).toBeLessThan(30);
  });
});
