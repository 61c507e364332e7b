import { afterEach, describe, expect, it, vi } from 'vitest';
import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../../store/createAppStore';
import { isFolder, isRequestItem, type Collection, type CollectionItem, type RequestItem } from '../../../store/records';
import { addCollection } from '../../../store/collectionSlice';
import {
  EXAMPLE_COLLECTION,
  EXAMPLE_ENVIRONMENTS,
  EXAMPLE_ENVIRONMENT_ID,
} from '../../../components/onboarding/exampleData';
import {
  LOAD_EXAMPLES_ERROR,
  ONBOARDING_KEYS,
  TOUR_STEPS,
  WELCOME_OPTIONS,
  flagsToSync,
  isFirstRun,
  loadExamples,
  readStoredFlags,
  removeFlags,
  writeFlag,
  type FlagStorage,
} from '../../../components/onboarding/onboardingRules';
import { findUnresolvedVariables, substituteVariables } from '../../../services/variables';

function memoryStorage(initial: Record<string, string> = {}, failWrites = false): FlagStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => (k in data ? data[k] : null),
    setItem: (k, v) => {
      if (failWrites) throw new Error('QuotaExceededError');
      data[k] = String(v);
    },
    removeItem: (k) => void delete data[k],
  };
}

describe('onboarding flags in page-local storage', () => {
  it.each([
    [{}, { hasSeenWelcome: false, hasSeenTour: false, hasLoadedExamples: false }],
    [{ [ONBOARDING_KEYS.HAS_SEEN_WELCOME]: 'true', [ONBOARDING_KEYS.HAS_SEEN_TOUR]: 'TRUE', [ONBOARDING_KEYS.HAS_LOADED_EXAMPLES]: '1' }, { hasSeenWelcome: true, hasSeenTour: false, hasLoadedExamples: false }],
  ])('only the exact text "true" sets a flag: %j', (stored, flags) => {
    expect(readStoredFlags(memoryStorage(stored))).toEqual(flags);
  });

  it('the stored keys win over the mirror in both directions', () => {
    const stored = { hasSeenWelcome: true, hasSeenTour: false, hasLoadedExamples: false };
    const mirror = { hasSeenWelcome: false, hasSeenTour: true, hasLoadedExamples: false };
    expect(flagsToSync(stored, mirror)).toEqual([
      ['hasSeenWelcome', true],
      ['hasSeenTour', false],
    ]);
  });

  it('the real page-local storage round-trips the flags and a reset removes them', () => {
    localStorage.clear();
    expect(writeFlag(localStorage, ONBOARDING_KEYS.HAS_SEEN_TOUR)).toBe(true);
    expect(localStorage.getItem('korvanex_has_seen_tour')).toBe('true');
    expect(readStoredFlags(localStorage).hasSeenTour).toBe(true);
    removeFlags(localStorage);
    expect(readStoredFlags(localStorage)).toEqual({ hasSeenWelcome: false, hasSeenTour: false, hasLoadedExamples: false });
  });

  it('a refused write is reported, not thrown, so the welcome can still close', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(writeFlag(memoryStorage({}, true), ONBOARDING_KEYS.HAS_SEEN_WELCOME)).toBe(false);
    expect(() => removeFlags({ ...memoryStorage(), removeItem: () => { throw new Error('denied'); } })).not.toThrow();
    warn.mockRestore();
  });

  it.each([
    [false, 0, true],
    [false, 1, false],
    [true, 0, false],
  ])('seen welcome %s with %i collections: first run %s', (seen, count, first) => {
    expect(isFirstRun({ hasSeenWelcome: seen, hasSeenTour: false, hasLoadedExamples: false }, count)).toBe(first);
  });
});

function allIds(items: readonly CollectionItem[]): string[] {
  return items.flatMap((i) => (isFolder(i) ? [i.id, ...allIds(i.items)] : [i.id, (i as RequestItem).request.id]));
}

describe('loadExamples on a real store', () => {
  afterEach(() => vi.useRealTimers());

  const setup = () => {
    const store = configureStore({ reducer: rootReducer, middleware: (g) => g({ serializableCheck: false }) });
    const events: string[] = [];
    const deps = {
      markExamplesLoaded: () => events.push('marked'),
      notifyError: (t: string) => events.push(`error:${t}`),
      autoSend: () => events.push('auto-send'),
    };
    return { store, events, deps };
  };

  it('adds the collection and environment, opens the first request and sends it half a second later', () => {
    vi.useFakeTimers();
    const { store, events, deps } = setup();
    store.dispatch(addCollection({ name: 'Mine' }));
    expect(loadExamples(store, deps)).toBe(true);
    const s = store.getState();
    const added = s.collection.collections[1];
    expect(added.name).toBe('Example Collection');
    expect(s.collection.activeCollectionId).toBe(added.id);
    expect(s.environment.activeEnvironmentId).toBe(EXAMPLE_ENVIRONMENT_ID);
    const first = (added.items[0] as { items: RequestItem[] }).items[0];
    expect(s.collection.activeItemId).toBe(first.id);
    expect(s.request).toMatchObject({ method: 'GET', url: '{{jsonplaceholder_url}}/posts' });
    expect(s.request.sourceInfo).toEqual({ collectionId: added.id, requestId: first.id, requestName: 'Get All Posts' });
    expect(events).toEqual(['marked']);
    vi.advanceTimersByTime(499);
    expect(events).toEqual(['marked']);
    vi.advanceTimersByTime(1);
    expect(events).toEqual(['marked', 'auto-send']);
  });

  it('a second load gets fresh ids everywhere and a numbered name, with one example environment', () => {
    const { store, deps } = setup();
    loadExamples(store, { ...deps, schedule: () => 0 });
    loadExamples(store, { ...deps, schedule: () => 0 });
    const [a, b] = store.getState().collection.collections as Collection[];
    expect([a.name, b.name]).toEqual(['Example Collection', 'Example Collection (1)']);
    const idsA = allIds(a.items);
    const idsB = allIds(b.items);
    expect(idsA).toHaveLength(2 + 12 * 2);
    expect(new Set([...idsA, ...idsB]).size).toBe(idsA.length + idsB.length);
    expect(idsA).not.toContain('req-jp-get-posts');
    expect(store.getState().environment.environments.filter((e) => e.id === EXAMPLE_ENVIRONMENT_ID)).toHaveLength(1);
    expect(store.getState().collection.activeCollectionId).toBe(b.id);
    // The shared constant is left as it was.
    expect(allIds(EXAMPLE_COLLECTION.items)).toContain('req-jp-get-posts');
  });

  it('a failure is logged and reported once, and nothing is sent', () => {
    const { events, deps } = setup();
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = { dispatch: () => { throw new Error('boom'); }, getState: () => ({ collection: { collections: [] } }) };
    expect(loadExamples(broken, { ...deps, schedule: (fn) => fn() })).toBe(false);
    expect(events).toEqual([`error:${LOAD_EXAMPLES_ERROR}`]);
    expect(err).toHaveBeenCalledWith('Failed to load examples:', expect.any(Error));
    err.mockRestore();
  });
});

describe('example data', () => {
  const requests = (EXAMPLE_COLLECTION.items as { items: RequestItem[] }[]).flatMap((f) => f.items);

  it('holds twelve requests in two folders, with ids derived from their items', () => {
    expect(EXAMPLE_COLLECTION.items.map((f) => f.name)).toEqual(['JSONPlaceholder', 'HTTPBin']);
    expect(requests).toHaveLength(12);
    expect(requests.every((r) => isRequestItem(r) && r.request.id === `${r.id}-inner`)).toBe(true);
  });

  it.each([
    ['Create Post', '{\n  "title": "My New Post",\n  "body": "This is the content of my post.",\n  "userId": 1\n}'],
    ['Update Post', '{\n  "id": 1,\n  "title": "Updated Post Title",\n  "body": "Updated content.",\n  "userId": 1\n}'],
    ['Test POST', '{\n  "message": "Hello from Korvanex!",\n  "sentFrom": "Korvanex example collection"\n}'],
  ])('%s carries its JSON body as written', (name, json) => {
    const r = requests.find((x) => x.name === name)!.request;
    expect([r.bodyType, r.body.json]).toEqual(['json', json]);
  });

  it('every example request resolves with the example environment, so a first run sends them all', () => {
    for (const r of requests) expect([r.name, findUnresolvedVariables(r.request, EXAMPLE_ENVIRONMENTS[0])]).toEqual([r.name, []]);
  });

  it('the environment holds base URLs without a path or trailing slash, so the request paths resolve', () => {
    const vars = EXAMPLE_ENVIRONMENTS[0].variables;
    for (const value of Object.values(vars)) expect(value).toMatch(/^https:\/\/[^/]+$/);
    expect(substituteVariables('{{jsonplaceholder_url}}/posts', EXAMPLE_ENVIRONMENTS[0])).toBe(`${vars.jsonplaceholder_url}/posts`);
  });

  it('the tour has five pages and the welcome four choices, naming no menu the application lacks', () => {
    expect(TOUR_STEPS.map((s) => s.id)).toEqual(['send-request', 'environments', 'collections', 'export-git', 'import-git']);
    expect(WELCOME_OPTIONS.map((o) => o.key)).toEqual(['examples', 'postman', 'git', 'scratch']);
    expect(JSON.stringify(TOUR_STEPS)).not.toMatch(/File menu|File >|right-click|drag and drop/i);
  });
});
