// @vitest-environment node
import {
  convertCollection,
  convertEnvironment,
  detectCollectionFormat,
  detectEnvironmentFormat,
  freeEnvironmentName,
  previewEnvironment,
  validateEnvironment,
} from '../../formats/collectionImport';
import { collectIds, freshenTakenIds, freshenTakenIdsInSlices } from '../../formats/importText';
import { createCollection, createFolder, createRequest, createRequestItem, isFolder, type Collection, type CollectionItem } from '../../store/records';

const postman = { info: { name: 'P', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' }, item: [] };

describe('detectCollectionFormat', () => {
  it.each([
    ['a cURL command', '  curl https://h.test', 'curl'],
    ['a request envelope', { type: 'tolvan_request', request: {} }, 'tolvan_request'],
    ['a collection envelope', { type: 'pelmora_collection' }, 'pelmora'],
    ['a bare own collection', { id: 'x', name: 'n', items: [] }, 'pelmora'],
    ['a Postman collection', postman, 'postman'],
    ['a Postman collection with BOM and control characters', `\uFEFF\u0001${JSON.stringify(postman)}`, 'postman'],
    ['a Postman collection by shape', { info: { name: 'n' }, item: [] }, 'postman'],
    ['an OpenAPI document in YAML', 'openapi: 3.0.0\npaths: {}\n', 'openapi'],
    ['Swagger 2.0', { swagger: '2.0', paths: {} }, 'openapi'],
    // Own envelopes are checked before the Postman and OpenAPI shapes.
    ['an own collection that also looks like OpenAPI', { type: 'pelmora_collection', openapi: '3', paths: {} }, 'pelmora'],
    ['a list', [1, 2], 'unknown'],
    ['plain text', 'hello: [', 'unknown'],
    ['an empty object', {}, 'unknown'],
  ])('%s', (_name, input, expected) => {
    expect(detectCollectionFormat(input)).toBe(expected);
  });
});

function stripIds(value: unknown): unknown {
  return JSON.parse(JSON.stringify(value), (key, v) => (key === 'id' ? undefined : v));
}

describe('own collection files', () => {
  const request = createRequest({ method: 'POST', url: '{{base}}/orders', headers: [{ key: 'A', value: '1', enabled: false }], bodyType: 'json' });
  const original: Collection = createCollection('Shop', 'desc', [
    createFolder('Orders', 'folder', [createRequestItem('Create', request)]),
    createRequestItem('Ping', createRequest({ url: 'https://h.test/ping', auth: { type: 'bearer', bearerToken: 't' } })),
  ]);
  const envelope = JSON.stringify({ version: '1.0', type: 'pelmora_collection', ...original, metadata: { exported: '2026-01-01T00:00:00.000Z' } }, null, 2);

  it('an exported collection imports back identical apart from ids', () => {
    const back = convertCollection(envelope) as Collection;
    expect(stripIds(back)).toEqual(stripIds(original));
    expect(back.id).not.toBe(original.id);
    expect((back.items[0] as { items: CollectionItem[] }).items[0].id).not.toBe((original.items[0] as { items: CollectionItem[] }).items[0].id);
  });

  it('a request envelope keeps its ids until they clash with the store', () => {
    const text = JSON.stringify({ version: '1.0', type: 'tolvan_request', id: 'item-1', name: 'Ping', request: { ...request, id: 'req-1' } });
    const c = convertCollection(text) as Collection;
    expect(c).toMatchObject({ name: 'Ping Collection', description: 'Imported from Tolvan request export', items: [{ id: 'item-1', name: 'Ping', request: { id: 'req-1' } }] });

    const taken = collectIds([c]);
    const again = convertCollection(text) as Collection;
    freshenTakenIds(again.items, taken);
    const item = again.items[0] as { id: string; request: { id: string } };
    expect([item.id === 'item-1', item.request.id === 'req-1']).toEqual([false, false]);
  });

  it('freshening in slices gives the ids freshening at once gives, and lets the page in between', async () => {
    // Folders within folders, ids repeated inside the tree and ids the store holds.
    const tree = (): CollectionItem[] => [
      { id: 'f1', name: 'F1', items: [{ id: 'a', name: 'a', request: { ...request, id: 'ra' } }, { id: 'f2', name: 'F2', items: [{ id: 'a', name: 'a2', request: { ...request, id: 'ra' } }] }] },
      ...Array.from({ length: 600 }, (_, i) => ({ id: i % 2 ? 'taken' : `r${i}`, name: `r${i}`, request: { ...request, id: i % 3 ? `q${i}` : 'q-taken' } })),
    ] as CollectionItem[];
    const ids = (items: CollectionItem[]): string[] =>
      items.flatMap((i) => ('items' in i ? [i.id, ...ids(i.items)] : [i.id, (i as { request: { id: string } }).request.id]));
    const kept = (list: string[], fresh: Set<string>) => list.map((id) => (fresh.has(id) ? id : '*'));

    const atOnce = tree();
    const takenAtOnce = new Set(['taken', 'q-taken']);
    freshenTakenIds(atOnce, takenAtOnce);
    const sliced = tree();
    const takenSliced = new Set(['taken', 'q-taken']);
    let pauses = 0;
    await freshenTakenIdsInSlices(sliced, takenSliced, 0, async () => void pauses++);

    const original = ids(tree());
    // The same ids kept (fresh ones differ by nature), every id now unique, and all recorded as taken.
    expect(kept(ids(sliced), new Set(original))).toEqual(kept(ids(atOnce), new Set(original)));
    expect(new Set(ids(sliced)).size).toBe(original.length);
    for (const id of ids(sliced)) expect(takenSliced.has(id)).toBe(true);
    expect(pauses).toBeGreaterThan(0);
  });

  it('keeps only a method the app sends (any case) and makes any other text GET, in both envelopes', () => {
    const methods = ['GET;touch x;#', 'GET$(touch x)', 'GET`touch x`', '-oFILE', 'post', 'Delete', 42, null];
    const expected = ['GET', 'GET', 'GET', 'GET', 'POST', 'DELETE', 'GET', 'GET'];
    const items = methods.map((method, i) => ({ id: `i${i}`, name: `r${i}`, request: { ...createRequest({ url: 'https://h.test' }), method } }));
    const c = convertCollection({ type: 'pelmora_collection', name: 'M', items }) as Collection;
    expect(c.items.map((i) => (i as { request: { method: string } }).request.method)).toEqual(expected);
    const single = methods.map((method) => {
      const r = convertCollection({ type: 'tolvan_request', id: 'x', name: 'x', request: { ...request, method } }) as Collection;
      return (r.items[0] as { request: { method: string } }).request.method;
    });
    expect(single).toEqual(expected);
  });

  it('gives nothing for unreadable text and an unknown format', () => {
    expect(convertCollection('{{{', 'postman')).toBeUndefined();
    expect(convertCollection('{"a": 1}')).toBeUndefined();
  });

  it('makes sibling names unique at every level', () => {
    const dup = { type: 'pelmora_collection', name: 'D', items: [createRequestItem('A'), createRequestItem('a'), createFolder('F', undefined, [createRequestItem('x'), createRequestItem('X')])] };
    const c = convertCollection(dup) as Collection;
    expect(c.items.map((i) => i.name)).toEqual(['A', 'a (1)', 'F']);
    expect((c.items[2] as { items: CollectionItem[] }).items.map((i) => i.name)).toEqual(['x', 'X (1)']);
    expect(isFolder(c.items[2])).toBe(true);
  });
});

describe('environments', () => {
  it.each([
    ['{"_postman_variable_scope": "environment"}', 'postman'],
    ['{"values": []}', 'postman'],
    ['{"name": "x", "variables": {}}', 'tolvan'],
    ['{"variables": []}', 'unknown'],
    ['name: x', 'unknown'],
  ])('detects %s as %s', (text, expected) => {
    expect(detectEnvironmentFormat(text)).toBe(expected);
  });

  it('reads the own environment file and validates it', () => {
    const env = convertEnvironment('{"id": "e1", "name": "Dev", "variables": {"a": "1"}}');
    expect(env).toEqual({ id: 'e1', name: 'Dev', variables: { a: '1' } });
    expect(validateEnvironment(env)).toEqual({ valid: true });
    expect(validateEnvironment(convertEnvironment('{"name": " ", "variables": {}}'))).toEqual({ valid: false, error: 'Environment must have a name' });
    expect(validateEnvironment({ id: 'x', name: 'n', variables: 'no' as unknown as Record<string, string> })).toEqual({ valid: false, error: 'Environment must have a variables object' });
    expect(validateEnvironment(convertEnvironment('not json'))).toEqual({ valid: false, error: 'Failed to parse environment' });
  });

  it('previews long values and finds a free name', () => {
    const preview = previewEnvironment({ id: 'e', name: 'n', variables: { long: 'x'.repeat(60), short: 'y' } });
    expect(preview).toEqual({ name: 'n', variableCount: 2, variables: [{ key: 'long', preview: `${'x'.repeat(50)}...` }, { key: 'short', preview: 'y' }] });
    expect(freeEnvironmentName('dev', ['Dev', 'Dev (1)'])).toBe('dev (2)');
    expect(freeEnvironmentName('QA', ['Dev'])).toBe('QA');
  });
});
