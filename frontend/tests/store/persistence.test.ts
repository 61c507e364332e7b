import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// An in-memory host behind the command facade: the stored-data commands over a map.
const host = vi.hoisted(() => {
  const state = {
    data: new Map<string, string>(),
    failGet: false,
    failSet: false,
    calls: [] as string[],
  };
  return state;
});

vi.mock('../../services/apiClient', () => ({
  apiClient: {
    async invoke(cmd: string, args: { key: string; value?: string }) {
      host.calls.push(`${cmd} ${args.key}`);
      switch (cmd) {
        case 'get_stored_data':
          if (host.failGet) throw new Error('Failed to read stored data: Permission denied (os error 13)');
          return host.data.get(args.key) ?? null;
        case 'set_stored_data':
          if (host.failSet) throw new Error('quota');
          host.data.set(args.key, args.value ?? '');
          return null;
        case 'remove_stored_data':
          host.data.delete(args.key);
          return null;
      }
      return null;
    },
  },
}));

import { createHostBackedStore } from '../../store/store';
import { addCollection } from '../../store/collectionSlice';
import { setRawBody } from '../../store/requestSlice';
import { cacheBody } from '../../store/responseBodyCacheSlice';
import { setSyncInProgress, linkWorkspace } from '../../store/workspaceSyncSlice';
import { PERSISTED_SLICE_NAMES, createInitialAppState } from '../../store/records';
import { decodeStored } from './storedRecord';
import {
  STORAGE_QUOTA_ERROR_EVENT,
  STORAGE_READ_ERROR_EVENT,
  STORAGE_READ_GAVE_UP_MESSAGE,
  STORAGE_READ_RETRYING_MESSAGE,
} from '../../store/persistence';

// A loaded machine can take more than the default second.
const WAIT = { timeout: 5000 };

type Built = ReturnType<typeof createHostBackedStore>;

async function started(): Promise<Built> {
  const built = createHostBackedStore();
  await vi.waitFor(() => expect(built.store.getState()._persist.rehydrated).toBe(true), WAIT);
  return built;
}

/** Lets the write timer run out and the writes reach the host. */
async function settle(built: Built): Promise<void> {
  await built.persistor.flush();
  await new Promise((r) => setTimeout(r, 20));
}

const KEY = 'persist:root';
const storedNow = () => decodeStored((k) => host.data.get(k));
const withoutIds = (s: object) => JSON.parse(JSON.stringify(s, (k, v) => (k === 'id' ? undefined : v)));

beforeEach(() => {
  host.data.clear();
  host.failGet = false;
  host.failSet = false;
  host.calls.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

describe('persisted record', () => {
  it('is written at a flush even when the page never gives storing a turn', async () => {
    const built = createHostBackedStore({}, { sliceMs: 0, pause: () => new Promise<void>(() => {}) });
    await vi.waitFor(() => expect(built.store.getState()._persist.rehydrated).toBe(true), WAIT);
    built.store.dispatch(addCollection({ name: 'Kept at close' }));
    await built.persistor.flush();
    expect((storedNow()!.collection as { collections: { name: string }[] }).collections.map((c) => c.name)).toContain('Kept at close');
  });

  it('starts from the initial states and writes the exact record once rehydrated', async () => {
    const built = await started();
    const state = built.store.getState();
    expect(withoutIds(state)).toEqual(withoutIds({ ...createInitialAppState(), _persist: { version: -1, rehydrated: true } }));
    await settle(built);
    const outer = storedNow()!;
    expect(Object.keys(outer)).toEqual([...PERSISTED_SLICE_NAMES, '_persist']);
    for (const name of PERSISTED_SLICE_NAMES) {
      expect(outer[name]).toEqual(JSON.parse(JSON.stringify(state[name])));
    }
    expect(outer._persist).toEqual({ version: -1, rehydrated: true });
    const text = [...host.data.values()].join('\n');
    expect(text).not.toContain('"request"');
    expect(text).not.toContain('responseBodyCache');
  });

  it('comes back in a second store, without the edited request, body cache or a running sync', async () => {
    const first = await started();
    first.store.dispatch(addCollection({ name: 'Kept', description: 'd' }));
    first.store.dispatch(setRawBody('not stored'));
    first.store.dispatch(cacheBody({ entryId: 'e', body: 'body text' }));
    first.store.dispatch(linkWorkspace({ path: '/w' }));
    first.store.dispatch(setSyncInProgress(true));
    await settle(first);
    expect((storedNow()!.workspaceSync as { syncInProgress: boolean }).syncInProgress).toBe(true);

    const second = await started();
    const s = second.store.getState();
    expect(s.collection).toEqual(first.store.getState().collection);
    expect(s.collection.collections[0].name).toBe('Kept');
    expect(s.workspaceSync.linkedWorkspace?.path).toBe('/w');
    expect(s.workspaceSync.syncInProgress).toBe(false);
    expect(s.request.body.raw).toBe('');
    expect(s.responseBodyCache.cacheOrder).toEqual([]);
  });

  it('keeps a stored ui record whole, even without newer members', async () => {
    const ui = { ...createInitialAppState().ui, theme: 'dark' } as Record<string, unknown>;
    delete ui.onboarding;
    host.data.set(KEY, JSON.stringify({ ui: JSON.stringify(ui), _persist: '{"version":-1,"rehydrated":true}' }));
    const built = await started();
    expect(built.store.getState().ui.theme).toBe('dark');
    expect(built.store.getState().ui.onboarding).toBeUndefined();
    expect(built.store.getState().collection).toEqual(createInitialAppState().collection);
  });
});

describe('records that cannot be read', () => {
  it('takes only stored slices, and only objects, from a record', async () => {
    const collection = { collections: [{ id: 'c', name: 'Kept', items: [] }], activeCollectionId: null, activeItemId: null, favorites: [] };
    host.data.set(
      KEY,
      JSON.stringify({
        request: JSON.stringify({ id: 'x', url: 'https://stored' }),
        responseBodyCache: JSON.stringify({ cache: { a: 'b' } }),
        collection: JSON.stringify(collection),
        history: 'null',
        ui: '"dark"',
        stray: '{}',
      }),
    );
    const built = await started();
    const s = built.store.getState() as unknown as Record<string, unknown>;
    const initial = createInitialAppState();
    expect(s.collection).toEqual(collection);
    expect((s.request as { url: string }).url).toBe('');
    expect(s.responseBodyCache).toEqual(initial.responseBodyCache);
    expect(s.history).toEqual(initial.history);
    expect(s.ui).toEqual(initial.ui);
    expect('stray' in s).toBe(false);
  });

  it.each([
    ['text that is not JSON', 'not json {'],
    ['a member that is not JSON', JSON.stringify({ collection: '{broken', _persist: '{}' })],
  ])('keeps %s under another key before writing', async (_t, corrupt) => {
    host.data.set(KEY, corrupt);
    const built = await started();
    expect(built.store.getState().collection.collections).toEqual([]);
    await settle(built);
    // The record is written once the backup is: wait for both rather than for a time.
    await vi.waitFor(() => expect(storedNow()?.collection).toEqual(built.store.getState().collection), WAIT);
    const backups = [...host.data.entries()].filter(([k]) => k.startsWith(`${KEY}.unreadable-`));
    expect(backups.map(([, v]) => v)).toEqual([corrupt]);
    // The backup went out before the record was replaced.
    const firstWrite = host.calls.findIndex((c) => c === `set_stored_data ${KEY}`);
    expect(host.calls.findIndex((c) => c.startsWith(`set_stored_data ${KEY}.unreadable-`))).toBeLessThan(firstWrite);
    expect(storedNow()!.collection).toEqual(built.store.getState().collection);
  });

  describe('a record whose read failed at start', () => {
    const stored = JSON.stringify({
      collection: JSON.stringify({ collections: [{ id: 'c', name: 'Old', items: [] }], activeCollectionId: null, activeItemId: null, favorites: [] }),
    });
    // Writes are held while the record is unread, so the persistor cannot be flushed meanwhile.
    const idle = () => new Promise((r) => setTimeout(r, 20));
    const storedNames = () => (storedNow()!.collection as { collections: { name: string }[] }).collections.map((c) => c.name);
    const backups = () => [...host.data.entries()].filter(([k]) => k.startsWith(`${KEY}.unreadable-`)).map(([, v]) => v);

    /** Reads go on only when the test lets them: each new read waits for one `next()`. */
    function steppedReads() {
      const waiting: (() => void)[] = [];
      return {
        pause: () => new Promise<void>((r) => waiting.push(r)),
        next: async () => {
          await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0), WAIT);
          waiting.shift()!();
        },
      };
    }

    /** A store started while the stored record cannot be read; its new reads wait for `reads$.next()`. */
    async function startUnreadable(options: { retryDelaysMs?: number[] } = {}) {
      host.data.set(KEY, stored);
      host.failGet = true;
      const reads$ = steppedReads();
      const built = createHostBackedStore({ pause: reads$.pause, ...options });
      await vi.waitFor(() => expect(built.store.getState()._persist.rehydrated).toBe(true), WAIT);
      return { built, reads$ };
    }

    let quota: CustomEvent[] = [];
    let reads: CustomEvent[] = [];
    const onQuota = (e: Event) => quota.push(e as CustomEvent);
    const onRead = (e: Event) => reads.push(e as CustomEvent);
    beforeEach(() => {
      quota = [];
      reads = [];
      window.addEventListener(STORAGE_QUOTA_ERROR_EVENT, onQuota);
      window.addEventListener(STORAGE_READ_ERROR_EVENT, onRead);
      vi.spyOn(console, 'info').mockImplementation(() => {});
    });
    afterEach(() => {
      window.removeEventListener(STORAGE_QUOTA_ERROR_EVENT, onQuota);
      window.removeEventListener(STORAGE_READ_ERROR_EVENT, onRead);
    });

    it('is read again and loaded when nothing was changed meanwhile', async () => {
      const { built, reads$ } = await startUnreadable();
      await idle();
      await reads$.next(); // still failing
      await idle();
      expect(host.data.get(KEY)).toBe(stored);
      host.failGet = false;
      await reads$.next();
      await vi.waitFor(() => expect(built.store.getState().collection.collections.map((c) => c.name)).toEqual(['Old']), WAIT);
      await settle(built);
      expect(storedNames()).toEqual(['Old']);
      expect(backups()).toEqual([]);
      expect(reads.map((e) => e.detail.message)).toEqual([STORAGE_READ_RETRYING_MESSAGE]);
      expect(quota).toEqual([]);
    });

    it('is kept under another key before the user\'s changes are saved over it', async () => {
      const { built, reads$ } = await startUnreadable();
      await idle();
      built.store.dispatch(addCollection({ name: 'New', description: '' }));
      await idle();
      expect(host.data.get(KEY)).toBe(stored);
      host.failGet = false;
      await reads$.next();
      await vi.waitFor(() => expect(storedNames()).toEqual(['New']), WAIT);
      expect(backups()).toEqual([stored]);
      // The copy went out before the record was replaced.
      const calls = host.calls.filter((c) => c.startsWith('set_stored_data'));
      expect(calls[0]).toMatch(/unreadable-/);
      expect(built.store.getState().collection.collections.map((c) => c.name)).toEqual(['New']);
      expect(quota).toEqual([]);
    });

    it('is never written over when every read fails, and the user is told why', async () => {
      const { built, reads$ } = await startUnreadable({ retryDelaysMs: [1, 1] });
      built.store.dispatch(addCollection({ name: 'New', description: '' }));
      await reads$.next();
      await reads$.next();
      await vi.waitFor(() => expect(reads).toHaveLength(2), WAIT);
      built.store.dispatch(addCollection({ name: 'Newer', description: '' }));
      await settle(built);
      expect(host.data.get(KEY)).toBe(stored);
      expect(host.calls.filter((c) => c.startsWith('set_stored_data'))).toEqual([]);
      expect(reads.map((e) => e.detail.message)).toEqual([STORAGE_READ_RETRYING_MESSAGE, STORAGE_READ_GAVE_UP_MESSAGE]);
      expect(quota).toEqual([]);
    });
  });

  it('raises one storage event per failed write and keeps the state', async () => {
    const built = await started();
    await settle(built);
    host.failSet = true;
    const events: CustomEvent[] = [];
    const listener = (e: Event) => events.push(e as CustomEvent);
    window.addEventListener(STORAGE_QUOTA_ERROR_EVENT, listener);
    try {
      built.store.dispatch(addCollection({ name: 'A', description: '' }));
      await settle(built);
      built.store.dispatch(addCollection({ name: 'B', description: '' }));
      await settle(built);
      expect(events.map((e) => e.detail)).toEqual([
        { error: new Error('quota'), message: 'Storage error occurred. Some data may not be saved.' },
        { error: new Error('quota'), message: 'Storage error occurred. Some data may not be saved.' },
      ]);
      expect(built.store.getState().collection.collections.map((c) => c.name)).toEqual(['A', 'B']);
      host.failSet = false;
      built.store.dispatch(addCollection({ name: 'C', description: '' }));
      await settle(built);
      expect((storedNow()!.collection as { collections: unknown[] }).collections).toHaveLength(3);
    } finally {
      window.removeEventListener(STORAGE_QUOTA_ERROR_EVENT, listener);
    }
  });
});
