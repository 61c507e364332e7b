import { describe, expect, it } from 'vitest';
import { createCollection, createRequest, createRequestItem, createFolder, type SavedRequest } from '../../../store/records';
import {
  addTag,
  filterSavedRequests,
  planSave,
  proposeRequestName,
  requestToSave,
  savedRequestTags,
  tagChoices,
  type SaveForm,
} from '../../../components/history/savedRequestRules';

describe('proposed request name', () => {
  it.each([
    ['GET', 'https://example.test/api/users?x=1', 'GET /api/users'],
    ['GET', '{{base}}/items?x=1', 'GET /items'],
    ['POST', 'https://{{host}}/v1/orders', 'POST /v1/orders'],
    ['GET', '{{base}}', 'GET /'],
    ['GET', 'host/orders', 'GET /orders'],
    ['GET', 'https://example.test', 'GET /'],
    ['GET', '', 'GET /'],
    ['GET', 'http://[bad/x?y', 'GET http://[bad/x'],
    ['GET', 'HTTPS://A.TEST/Path', 'GET /Path'],
    ['GET', 'httpbin.test/get?x=1', 'GET /get'],
    ['GET', 'HTTP://{{host}}/v1', 'GET /v1'],
  ])('%s %s proposes "%s"', (method, url, expected) => {
    expect(proposeRequestName(createRequest({ method: method as 'GET', url }))).toBe(expected);
  });
});

function saved(name: string, patch: Partial<SavedRequest> = {}): SavedRequest {
  return { id: name, name, description: '', isFavorite: false, lastUsed: 0, createdAt: 0, tags: [], request: createRequest({ url: `https://x.test/${name}` }), ...patch };
}

describe('saved-request list', () => {
  const list = [
    saved('gamma', { lastUsed: 3, createdAt: 1, tags: ['b'] }),
    saved('alpha', { lastUsed: 1, createdAt: 3, isFavorite: true, description: 'Finds Users' }),
    saved('Beta', { lastUsed: 2, createdAt: 2, tags: ['a', 'b'] }),
  ];
  const names = (f: Parameters<typeof filterSavedRequests>[1]) => filterSavedRequests(list, f).map((s) => s.name);

  it.each<[string, Parameters<typeof filterSavedRequests>[1], string[]]>([
    ['last used first by default', {}, ['gamma', 'Beta', 'alpha']],
    ['by name in the locale order, not by character code', { sortBy: 'name' }, ['alpha', 'Beta', 'gamma']],
    ['newest first', { sortBy: 'createdAt' }, ['alpha', 'Beta', 'gamma']],
    ['search in the description, any case', { searchText: 'users' }, ['alpha']],
    ['search in the URL', { searchText: 'x.test/gam' }, ['gamma']],
    ['one tag', { tag: 'a' }, ['Beta']],
    ['favourites only', { favoritesOnly: true }, ['alpha']],
  ])('%s', (_n, filters, expected) => {
    expect(names(filters)).toEqual(expected);
  });

  it('lists tags once, sorted; adds a tag once', () => {
    expect(savedRequestTags(list)).toEqual(['a', 'b']);
    expect(addTag(['a'], 'a')).toEqual(['a']);
    expect(addTag(['a'], '')).toEqual(['a']);
    expect(addTag(['a'], 'b')).toEqual(['a', 'b']);
    expect(tagChoices(['Prod', 'dev'], 'pro')).toEqual({ options: ['Prod'], canCreate: true });
    expect(tagChoices(['Prod', 'dev'], 'dev')).toEqual({ options: ['dev'], canCreate: false });
  });
});

describe('save dialog rules', () => {
  const demo = createCollection('Demo', undefined, [createRequestItem('GET /items'), createFolder('Nested', undefined, [createRequestItem('Deep')])]);
  const collections = [demo];
  const form = (patch: Partial<SaveForm>): SaveForm => ({
    name: 'GET /items',
    description: '',
    isFavorite: false,
    tags: [],
    newCollection: false,
    newCollectionName: '',
    collectionId: demo.id,
    ...patch,
  });

  it.each<[string, Partial<SaveForm>, string]>([
    ['blank name', { name: '   ' }, 'Please enter a name for the request'],
    ['blank new collection name', { name: 'x', newCollection: true, newCollectionName: ' ' }, 'Please enter a collection name'],
    ['no collection chosen', { name: 'x', collectionId: null }, 'Please select a collection'],
    ['a collection id that is gone', { name: 'x', collectionId: 'gone' }, 'Please select a collection'],
    ['new collection whose name exists in another case', { newCollection: true, newCollectionName: ' demo ' }, 'A collection with the name "demo" already exists'],
    ['request name taken at the top level in another case', { name: 'get /ITEMS ' }, 'A request with the name "get /ITEMS" already exists at this level'],
  ])('refuses: %s', (_n, patch, error) => {
    expect(planSave(form(patch), collections)).toEqual({ ok: false, error });
  });

  it('accepts a name used only deeper in the tree, and trims what it stores', () => {
    expect(planSave(form({ name: ' Deep ', description: ' d ' }), collections)).toEqual({
      ok: true,
      createCollection: null,
      collectionId: demo.id,
      collectionName: 'Demo',
      name: 'Deep',
      description: 'd',
    });
    expect(planSave(form({ newCollection: true, newCollectionName: ' Other ' }), collections)).toMatchObject({ ok: true, createCollection: 'Other', collectionName: 'Other' });
  });

  it('stores the request without the editor link; a frozen record stays frozen, its rows not copied', () => {
    const link = { collectionId: 'c', requestId: 'r', requestName: 'n' };
    const params = Array.from({ length: 20_000 }, (_, i) => Object.freeze({ key: `k${i}`, value: 'v', enabled: true }));
    for (const frozen of [false, true]) {
      const request = createRequest({ url: 'u', params, sourceInfo: link });
      if (frozen) Object.freeze(request);
      const saved = requestToSave(request);
      expect(saved).not.toHaveProperty('sourceInfo');
      expect(saved).toEqual({ ...request, sourceInfo: undefined });
      expect(saved.params).toBe(params);
      expect(Object.isFrozen(saved)).toBe(frozen);
      expect(request.sourceInfo).toBe(link);
    }
  });
});
