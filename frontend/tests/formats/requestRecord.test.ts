// @vitest-environment node
// Request records read from files are made whole or refused, so that opening an imported item
// never meets a field of the wrong type.
import { convertCollection, detectAndConvert } from '../../formats/collectionImport';
import { normaliseRequest } from '../../formats/requestRecord';
import { createRequest, isFolder, type Collection, type Request, type RequestItem } from '../../store/records';

const own = (items: unknown[]) => JSON.stringify({ type: 'pelmora_collection', id: 'c', name: 'Own', items });
const envelope = (request: unknown) => JSON.stringify({ type: 'tolvan_request', id: 'r1', name: 'One', request });

/** Every field of a request has the type the editor relies on. */
function expectWhole(request: Request) {
  expect(typeof request.id).toBe('string');
  expect(['GET', 'POST', 'PUT', 'DELETE', 'PATCH', 'HEAD', 'OPTIONS']).toContain(request.method);
  expect(typeof request.url).toBe('string');
  for (const list of [request.headers, request.params, request.body.urlencoded, request.body.formData]) {
    expect(Array.isArray(list)).toBe(true);
    for (const row of list) {
      expect(typeof row.key).toBe('string');
      expect(typeof row.value).toBe('string');
      expect(typeof row.enabled).toBe('boolean');
    }
  }
  expect(typeof request.body.json).toBe('string');
  expect(typeof request.body.raw).toBe('string');
  expect(typeof request.body.binaryPath).toBe('string');
  expect(typeof request.auth.type).toBe('string');
}

describe('imported request records', () => {
  it.each<[string, unknown]>([
    ['an empty record', {}],
    ['a record without its lists', { method: 'post', url: 'https://h.test', body: { json: { a: 1 } } }],
    ['rows and members of the wrong types', { url: 5, headers: [{ key: 1, value: { x: 1 } }, 'junk', null], params: 'a=1', bodyType: 'xml', body: 'text', auth: { type: 'magic', basicAuth: 'u:p' }, settings: { timeout_ms: 'soon', followRedirects: true } }],
  ])('%s is made whole, in a collection file and in a request file', async (_, request) => {
    const collection = convertCollection(own([{ id: 'i', name: 'Item', request }])) as Collection;
    const item = collection.items[0] as RequestItem;
    expectWhole(item.request);
    const single = (await detectAndConvert(envelope(request))).collection!;
    expectWhole((single.items[0] as RequestItem).request);
  });

  it('keeps a whole record as it is', () => {
    const whole = { ...createRequest({ method: 'PUT', url: 'https://h.test/x', headers: [{ key: 'A', value: 'b', enabled: false }] }), settings: { timeout_ms: 500 }, extra: 'kept' };
    expect(normaliseRequest(JSON.parse(JSON.stringify(whole)), 'x')).toEqual(whole);
  });

  it('fixes the wrong types as the defaults would', () => {
    const r = normaliseRequest({ method: 'post', url: 5, headers: [{ key: 1, value: true }, 'junk'], bodyType: 'xml', body: { json: { a: 1 }, formData: [{ key: 'f', type: 'blob' }] }, auth: { type: 'magic' }, settings: { timeout_ms: -1, validateSsl: false } }, 'x');
    expect(r).toMatchObject({
      method: 'POST',
      url: '5',
      headers: [{ key: '1', value: 'true', enabled: true }],
      bodyType: 'none',
      body: { json: '{\n  "a": 1\n}', formData: [{ key: 'f', value: '', type: 'text', enabled: true }], urlencoded: [], raw: '' },
      auth: { type: 'none' },
      settings: { validateSsl: false },
    });
  });

  it.each<[string, unknown, string]>([
    ['null', null, 'Request "One" holds no request record'],
    ['a text', 'GET https://h.test', 'Request "One" holds no request record'],
  ])('a request that is %s is refused with a message naming it', async (_, request, message) => {
    const single = await detectAndConvert(envelope(request));
    expect(single.collection).toBeUndefined();
    expect(single.error).toContain(message);
    const many = await detectAndConvert(own([{ name: 'Fine', request: {} }, { name: 'One', request }]));
    expect(many.error).toContain(message);
  });

  it('reads a method the app cannot send as GET, as every importer does', async () => {
    const single = await detectAndConvert(envelope({ method: 'GET;touch x;#', url: 'https://h.test' }));
    const item = single.collection?.items[0] as { request: { method: string } };
    expect(item.request.method).toBe('GET');
  });

  it('keeps folders and names a nameless item', () => {
    const collection = convertCollection(own([{ name: 7, items: [{ request: { url: 'https://h.test' } }] }])) as Collection;
    const folder = collection.items[0];
    expect(isFolder(folder) && folder.name).toBe('7');
    expect(isFolder(folder) && folder.items[0].name).toBe('Untitled Request');
  });
});
