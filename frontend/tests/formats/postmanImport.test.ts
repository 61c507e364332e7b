// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parsePostman, substituteCollectionVariables } from '../../formats/requestImport';
import { convertCollection, convertEnvironment, detectEnvironmentFormat } from '../../formats/collectionImport';
import { isFolder, isRequestItem, type Collection, type CollectionItem, type Request } from '../../store/records';

const fixture = (name: string) => readFileSync(join(__dirname, 'fixtures', name), 'utf8');
const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });

/** The request items of a tree by path of names ("Orders/List orders"). */
function requestsByPath(items: CollectionItem[], prefix = ''): Record<string, Request> {
  const out: Record<string, Request> = {};
  for (const item of items) {
    const path = prefix + item.name;
    if (isFolder(item)) Object.assign(out, requestsByPath(item.items, `${path}/`));
    else if (isRequestItem(item)) out[path] = item.request;
  }
  return out;
}

it('an API key without a key name: empty in a collection (nothing is sent), "X-API-Key" when pasted', () => {
  const auth = { type: 'apikey', apikey: [{ key: 'value', value: 'k-1' }] };
  const request = { method: 'GET', url: 'https://h.test', auth };
  const schema = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';
  const collection = convertCollection({ info: { name: 'K', schema }, item: [{ name: 'r', request }] }) as Collection;
  expect((collection.items[0] as { request: Request }).request.auth.apiKey).toEqual({ key: '', value: 'k-1', in: 'header' });
  expect(parsePostman(JSON.stringify({ request })).auth.apiKey).toEqual({ key: 'X-API-Key', value: 'k-1', in: 'header' });
});

describe('Postman collection import', () => {
  const collection = convertCollection(fixture('postman-v21.json')) as Collection;
  const r = requestsByPath(collection.items);

  it('keeps the tree, with unique sibling names and object descriptions read', () => {
    expect(collection).toMatchObject({ name: 'Shop', description: 'Shop API' });
    expect(Object.keys(r)).toEqual(['Orders/List orders', 'Orders/Nested/Create order', 'List orders', 'Login', 'login (1)', 'Upload', 'Query']);
    expect(r['login (1)'].url).toBe('https://shop.test/login2');
    expect(collection.items[0]).toMatchObject({ description: 'Order endpoints' });
  });

  it('substitutes collection variables and reads every URL form once', () => {
    expect(r['Orders/List orders']).toMatchObject({
      method: 'GET',
      url: 'https://shop.test/orders',
      params: [row('limit', '10'), row('page', '1', false)],
      headers: [row('Accept', 'application/json'), row('X-Off', '1', false)],
    });
    expect(r['Orders/Nested/Create order']).toMatchObject({
      url: 'https://shop.test:8443/orders/new',
      headers: [row('Content-Type', 'application/json'), row('X-Trace', 't-123')],
      bodyType: 'json',
      // A disabled variable is not substituted.
      body: { json: '{"sku": "{{off}}"}' },
    });
    expect(r['List orders'].url).toBe('https://shop.test/orders');
    expect(r['Upload'].url).toBe('shop.test/up');
  });

  it('inherits authentication from the folder and the collection', () => {
    expect(r['Orders/List orders'].auth).toEqual({ type: 'apikey', apiKeyEnabled: true, apiKey: { key: 'X-Key', value: 'k-1', in: 'query' } });
    expect(r['Orders/Nested/Create order'].auth.type).toBe('apikey');
    expect(r['List orders'].auth).toEqual({ type: 'bearer', bearerToken: 't-123' });
    expect(r['Login'].auth).toEqual({ type: 'basic', basicAuthMode: 'credentials', basicAuth: { username: 'ann', password: 'pw' } });
    expect(r['Upload'].auth).toEqual({ type: 'none' });
  });

  it('reads each body mode', () => {
    expect(r['Login']).toMatchObject({ bodyType: 'x-www-form-urlencoded', body: { urlencoded: [row('a', '1'), row('b', '2', false)] } });
    expect(r['Upload']).toMatchObject({
      bodyType: 'form-data',
      body: { formData: [{ key: 'f', value: '/tmp/a.png', type: 'file', enabled: true }, { key: 't', value: 'x', type: 'text', enabled: true }] },
    });
    expect(r['Query'].bodyType).toBe('json');
    expect(JSON.parse(r['Query'].body.json)).toEqual({ query: '{ me { id } }', variables: { a: 1 } });
  });

  it('reads v2.0 auth objects', () => {
    const legacy = requestsByPath((convertCollection(fixture('postman-v20.json')) as Collection).items);
    expect(legacy['Who am I'].auth).toEqual({ type: 'bearer', bearerToken: 'old-token' });
    expect(legacy['Sign in']).toMatchObject({ auth: { basicAuth: { username: 'bob', password: 'pw2' } }, bodyType: 'raw', body: { raw: 'plain text' } });
  });

  it('gives fresh ids on every import', () => {
    const again = convertCollection(fixture('postman-v21.json')) as Collection;
    const ids = (c: Collection) => JSON.stringify(c.items).match(/"id":"[^"]+"/g);
    expect(ids(again)).not.toEqual(ids(collection));
  });

  it('refuses a collection without a name', () => {
    expect(() => convertCollection({ info: { schema: 'https://schema.getpostman.com/x' }, item: [] }, 'postman')).toThrow('Invalid Postman collection format');
  });
});

describe('parsePostman (single request)', () => {
  it('takes the first request depth-first, with variables and without disabled rows', () => {
    const req = parsePostman(fixture('postman-v21.json'));
    expect(req).toMatchObject({ method: 'GET', url: 'https://shop.test/orders', params: [row('limit', '10')], headers: [row('Accept', 'application/json')] });
    // A single request does not inherit the folder's auth.
    expect(req.auth).toEqual({ type: 'none' });
  });

  it.each([
    ['a request object', { method: 'put', url: 'https://h.test/x', body: { mode: 'raw', raw: '{"a":1}' } }, { method: 'PUT', bodyType: 'json', body: expect.objectContaining({ json: '{"a":1}' }) }],
    ['an item with a request', { name: 'n', request: { method: 'GET', url: { host: ['h', 'test'], path: ['a'] } } }, { url: 'https://h.test/a' }],
    ['a host variable holding a whole base URL', { variable: [{ key: 'baseUrl', value: 'http://api.test' }], request: { url: { host: ['{{baseUrl}}'], path: ['x'] } } }, { url: 'http://api.test/x' }],
    ['invalid JSON marked as json stays json', { request: { method: 'POST', url: 'u', body: { mode: 'raw', raw: '{oops', options: { raw: { language: 'json' } } } } }, { bodyType: 'json' }],
  ])('reads %s', (_name, value, expected) => {
    expect(parsePostman(JSON.stringify(value))).toMatchObject(expected);
  });

  it.each([
    ['{not json', 'Invalid JSON format. Please paste valid Postman collection JSON.'],
    [JSON.stringify({ info: { schema: 'collection' }, item: [{ name: 'empty folder', item: [] }] }), 'No requests found in the Postman collection'],
    [JSON.stringify({ hello: 1 }), 'Invalid Postman format. Expected a collection or request object.'],
    [JSON.stringify({ request: { method: 'POST', body: { mode: 'graphql', graphql: { query: 'q', variables: '{bad' } } } }), 'Invalid JSON format. Please paste valid Postman collection JSON.'],
  ])('refuses %s', (text, message) => {
    expect(() => parsePostman(text)).toThrow(message);
  });

  it('substitutes in list order and leaves unknown placeholders', () => {
    expect(substituteCollectionVariables('{{a}}/{{b}}/{{c}}', [{ key: 'a', value: '{{b}}' }, { key: 'b', value: '2' }])).toBe('2/2/{{c}}');
  });
});

describe('Postman environment import', () => {
  it('keeps enabled keyed values and the file id', () => {
    const text = fixture('postman-env.json');
    expect(detectEnvironmentFormat(text)).toBe('postman');
    expect(convertEnvironment(text)).toEqual({
      id: '5a0c0000-0000-4000-8000-000000000001',
      name: 'Staging',
      variables: { base: 'https://staging.test', plain: 'x' },
    });
  });
});
