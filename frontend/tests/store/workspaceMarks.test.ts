import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../store/createAppStore';
import {
  addCollection,
  addRequest,
  applyCollectionsSnapshot,
  deleteCollection,
  deleteItem,
  importCollection,
  moveItemToCollection,
  replaceCollection,
  toggleFavorite,
  updateCollection,
  updateRequest,
} from '../../store/collectionSlice';
import { addEnvironment, addVariable, applyEnvironmentsSnapshot, deleteEnvironment, importEnvironments } from '../../store/environmentSlice';
import { workspaceDirtyMiddleware, hasUnsavedChanges, clearWorkspaceChanges } from '../../store/middleware/dirtyTrackingMiddleware';
import {
  autosaveDelay,
  autosaveMiddleware,
  isAutosavePending,
  resetAutosaveState,
  setAutosaveEnabled,
  setAutosaveSaver,
  noteSuccessfulSave,
  type AutosaveResult,
} from '../../store/middleware/autosaveMiddleware';
import { addMarks, clearMarksUpTo } from '../../store/workspaceChanges';
import { linkWorkspace, clearWorkspaceMarks, selectWorkspaceChanges } from '../../store/workspaceSyncSlice';
import { createWorkspaceChangeMarks, type Collection, type Request } from '../../store/records';

type State = ReturnType<typeof rootReducer>;

const req = { method: 'GET', url: 'http://x' } as unknown as Request;

function seeded(): State {
  const s = rootReducer(undefined, { type: '@@init' });
  const a: Collection = {
    id: 'A',
    name: 'Alpha',
    items: [{ id: 'fa', name: 'F', items: [{ id: 'r1', name: 'One', request: req }] }],
  };
  const b: Collection = { id: 'B', name: 'Beta', items: [] };
  return {
    ...s,
    collection: { ...s.collection, collections: [a, b] },
    environment: { ...s.environment, environments: [{ id: 'E', name: 'Dev', variables: {} }] },
  };
}

function makeStore(state: State = seeded()) {
  return configureStore({
    reducer: rootReducer,
    preloadedState: state,
    middleware: (gdm) => gdm({ serializableCheck: false, immutableCheck: false }).concat(workspaceDirtyMiddleware, autosaveMiddleware),
  });
}

const marksOfStore = (store: ReturnType<typeof makeStore>) => {
  const m = selectWorkspaceChanges(store.getState());
  return { c: m.collections, e: m.environments, dc: m.deletedCollections, de: m.deletedEnvironments };
};

describe('change marks', () => {
  const newCollectionId = (s: ReturnType<typeof makeStore>) => s.getState().collection.collections.at(-1)!.id;
  const cases: { name: string; act: (s: ReturnType<typeof makeStore>) => void; expect: (s: ReturnType<typeof makeStore>) => object }[] = [
    { name: 'update of a collection', act: (s) => s.dispatch(updateCollection({ id: 'B', name: 'Beta 2' })), expect: () => ({ c: ['B'] }) },
    {
      name: 'request edit deep in a folder',
      act: (s) => s.dispatch(updateRequest({ collectionId: 'A', requestId: 'r1', name: 'One', request: req })),
      expect: () => ({ c: ['A'] }),
    },
    { name: 'deleting an item found by its id alone', act: (s) => s.dispatch({ type: 'collection/deleteItem', payload: { itemId: 'r1' } }), expect: () => ({ c: ['A'] }) },
    {
      name: 'moving between collections marks both',
      act: (s) => s.dispatch(moveItemToCollection({ sourceCollectionId: 'A', itemId: 'fa', targetCollectionId: 'B' })),
      expect: () => ({ c: ['A', 'B'] }),
    },
    { name: 'deleting a collection', act: (s) => s.dispatch(deleteCollection('A')), expect: () => ({ dc: ['A'] }) },
    { name: 'adding a collection marks the new id', act: (s) => s.dispatch(addCollection({ name: 'Gamma' })), expect: (s) => ({ c: [newCollectionId(s)] }) },
    {
      name: 'importing a collection marks the new id',
      act: (s) => s.dispatch(importCollection({ id: 'x', name: 'Imp', items: [] })),
      expect: (s) => ({ c: [newCollectionId(s)] }),
    },
    {
      name: 'replacing deletes the old id and marks the new one',
      act: (s) => s.dispatch(replaceCollection({ existingName: 'beta', newCollection: { id: 'y', name: 'Beta', items: [] } })),
      expect: (s) => ({ c: [s.getState().collection.collections[1].id], dc: ['B'] }),
    },
    { name: 'toggling a favourite marks nothing', act: (s) => s.dispatch(toggleFavorite('r1')), expect: () => ({}) },
    { name: 'an update of a missing collection marks nothing', act: (s) => s.dispatch(updateCollection({ id: 'nope', name: 'N' })), expect: () => ({}) },
    { name: 'a variable', act: (s) => s.dispatch(addVariable({ environmentId: 'E', key: 'k', value: 'v' })), expect: () => ({ e: ['E'] }) },
    {
      name: 'adding and importing environments',
      act: (s) => {
        s.dispatch(addEnvironment({ name: 'Stage' }));
        s.dispatch(importEnvironments([{ id: 'I', name: 'Imp', variables: {} }]));
      },
      expect: (s) => ({ e: [s.getState().environment.environments[1].id, 'I'] }),
    },
    { name: 'deleting an environment', act: (s) => s.dispatch(deleteEnvironment('E')), expect: () => ({ de: ['E'] }) },
  ];
  it.each(cases)('$name', ({ act, expect: want }) => {
    const store = makeStore();
    act(store);
    expect(marksOfStore(store)).toEqual({ c: [], e: [], dc: [], de: [], ...want(store) });
  });

  it('a record deleted after an edit is only deleted, and re-marked after a delete only changed', () => {
    let m = addMarks(createWorkspaceChangeMarks(), { collections: ['A'] });
    m = addMarks(m, { deletedCollections: ['A'] });
    expect([m.collections, m.deletedCollections]).toEqual([[], ['A']]);
    m = addMarks(m, { collections: ['A'] });
    expect([m.collections, m.deletedCollections]).toEqual([['A'], []]);
  });

  it('a save clears only the marks it took; a record edited again while it ran stays marked', () => {
    let m = addMarks(createWorkspaceChangeMarks(), { collections: ['A', 'B'] });
    const taken = m.revision;
    m = addMarks(m, { collections: ['A'], environments: ['E'] });
    m = clearMarksUpTo(m, taken);
    expect([m.collections, m.environments]).toEqual([['A'], ['E']]);
  });

  it('applying the folder settles the marks of the records it holds and every deletion, and keeps the rest', () => {
    const store = makeStore();
    store.dispatch(updateCollection({ id: 'A', name: 'Alpha 2' }));
    store.dispatch(updateCollection({ id: 'B', name: 'Beta 2' }));
    store.dispatch(addVariable({ environmentId: 'E', key: 'k', value: 'v' }));
    store.dispatch(deleteItem({ collectionId: 'A', itemId: 'fa' }));
    store.dispatch({ type: 'collection/deleteCollection', payload: 'B' });
    store.dispatch(applyCollectionsSnapshot({ collections: [{ id: 'A', name: 'Alpha', items: [] }], mode: 'upsert' }));
    expect(marksOfStore(store)).toEqual({ c: [], e: ['E'], dc: [], de: [] });
    store.dispatch(updateCollection({ id: 'A', name: 'Alpha 3' }));
    store.dispatch(applyEnvironmentsSnapshot({ environments: [{ id: 'E', name: 'Dev', variables: {} }], mode: 'upsert' }));
    expect(marksOfStore(store)).toEqual({ c: ['A'], e: [], dc: [], de: [] });
  });

  it('hasUnsavedChanges follows the marks of the store the middleware runs in', () => {
    const store = makeStore();
    expect(hasUnsavedChanges()).toBe(false);
    store.dispatch(addRequest({ collectionId: 'B', name: 'N', request: req }));
    expect(hasUnsavedChanges()).toBe(true);
    clearWorkspaceChanges();
    expect(hasUnsavedChanges()).toBe(false);
    store.dispatch(clearWorkspaceMarks());
  });

  it('reads marks of a stored state that predates them or holds garbage as none', () => {
    const s = seeded();
    for (const changes of [undefined, { collections: 'x' }, null]) {
      const store = makeStore({ ...s, workspaceSync: { ...s.workspaceSync, changes: changes as never } });
      expect(hasUnsavedChanges()).toBe(false);
      store.dispatch(updateCollection({ id: 'A', name: 'Z' }));
      expect(marksOfStore(store).c).toEqual(['A']);
    }
  });
});

describe('autosave timing', () => {
  let saves: { at: number; full: boolean }[];
  let answer: AutosaveResult;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-01-01T00:00:00Z'));
    resetAutosaveState();
    saves = [];
    answer = { success: true, errors: [] };
    setAutosaveSaver(async (full) => {
      saves.push({ at: Date.now(), full });
      if (answer.success) noteSuccessfulSave();
      return answer;
    });
  });
  afterEach(() => {
    setAutosaveSaver(null);
    resetAutosaveState();
    vi.useRealTimers();
  });

  function linkedStore() {
    const store = makeStore();
    store.dispatch(linkWorkspace({ path: '/w' }));
    return store;
  }

  it('waits 2000 ms after the last of several actions', async () => {
    const store = linkedStore();
    const t0 = Date.now();
    for (let i = 0; i < 3; i++) {
      store.dispatch(updateCollection({ id: 'B', name: `B${i}` }));
      await vi.advanceTimersByTimeAsync(500);
    }
    await vi.advanceTimersByTimeAsync(1499);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toEqual([{ at: t0 + 3000, full: false }]);
  });

  it('keeps 5000 ms between saves; a deletion asks for a full save', async () => {
    const store = linkedStore();
    store.dispatch(updateCollection({ id: 'B', name: 'B1' }));
    await vi.advanceTimersByTimeAsync(2000);
    const first = saves[0].at;
    await vi.advanceTimersByTimeAsync(1000);
    store.dispatch(deleteItem({ collectionId: 'A', itemId: 'fa' }));
    await vi.advanceTimersByTimeAsync(3999);
    expect(saves).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves[1]).toEqual({ at: first + 5000, full: true });
  });

  it.each([
    [60000, 2000],
    [1000, 4000],
    [3500, 2000],
    [5000, 2000],
  ])('%i ms after the last save ended, the wait is %i ms', (elapsed, want) => {
    expect(autosaveDelay(100000 + elapsed, 100000)).toBe(want);
  });

  it('schedules nothing without a link or with the switch off, and switching off cancels a pending save', async () => {
    const unlinked = makeStore();
    unlinked.dispatch(updateCollection({ id: 'B', name: 'B1' }));
    expect(isAutosavePending()).toBe(false);
    expect(hasUnsavedChanges()).toBe(true);

    const store = linkedStore();
    store.dispatch(updateCollection({ id: 'B', name: 'B2' }));
    expect(isAutosavePending()).toBe(true);
    setAutosaveEnabled(false);
    expect(isAutosavePending()).toBe(false);
    store.dispatch(updateCollection({ id: 'B', name: 'B3' }));
    await vi.advanceTimersByTimeAsync(10000);
    expect(saves).toEqual([]);
    expect(hasUnsavedChanges()).toBe(true);
  });

  it('a failed save logs its errors', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    answer = { success: false, errors: ['disk full'] };
    const store = linkedStore();
    store.dispatch(updateCollection({ id: 'B', name: 'B1' }));
    await vi.advanceTimersByTimeAsync(2000);
    expect(warn).toHaveBeenCalledWith('[Autosave] Errors:', ['disk full']);
    warn.mockRestore();
  });
});
