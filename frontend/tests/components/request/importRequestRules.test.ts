import { convertPastedRequest, defaultSaveName, folderTree, nameTakenIn } from '../../../components/request/importRequestRules';
import { createCollection, createFolder, createRequestItem } from '../../../store/records';

describe('convertPastedRequest', () => {
  it.each([
    ['curl', 'wget https://h.test', 'Invalid cURL command. Command must start with "curl"'],
    ['curl', 'curl -X POST', 'No valid URL found in the cURL command'],
    ['postman', 'not json', 'Invalid JSON format. Please paste a valid Postman collection or request.'],
    ['postman', '{"request": {"method": "GET"}}', 'No valid URL found in the import content'],
    ['openapi', 'swagger: "2.0"\nopenapi: "2.0"\npaths: {}', 'Invalid OpenAPI specification. Must be a valid OpenAPI 3.x spec in JSON or YAML format.'],
    ['openapi', 'openapi: "3.0.0"\npaths: {}', 'OpenAPI parsing error: No operations found in the OpenAPI specification'],
    ['curl', "curl 'https://h.test -H X", `Unbalanced quotes in the cURL command: a single quote (') is never closed`],
  ] as const)('%s %j gives its error', (format, text, error) => {
    expect(convertPastedRequest(text, format)).toEqual({ ok: false, error });
  });

  it('passes on what a separator cut from a cURL command, and nothing otherwise', () => {
    const cut = convertPastedRequest('curl https://h.test/s?a=1&b=2', 'curl');
    expect(cut.ok && [cut.request.params.map((p) => p.key), cut.notice]).toEqual([['a'], expect.stringContaining('not read: &b=2')]);
    const whole = convertPastedRequest("curl 'https://h.test/s?a=1&b=2'", 'curl');
    expect(whole.ok && 'notice' in whole).toBe(false);
  });

  it('converts in the chosen format', () => {
    const r = convertPastedRequest('openapi: "3.0.0"\npaths:\n  /a:\n    post: {}\n', 'openapi');
    expect(r.ok && [r.request.method, r.request.url]).toEqual(['POST', 'https://api.example.com/a']);
  });
});

describe('save dialog rules', () => {
  it.each([
    [{ method: 'GET', url: 'https://h.test/v1/users/' }, 'GET users'],
    [{ method: 'GET', url: 'https://h.test' }, 'GET h.test'],
    [{ method: 'POST', url: '{{base}}/orders' }, 'POST orders'],
    [{ method: 'GET', url: '' }, 'New Request'],
    [{ method: 'PUT', url: 'http://[bad' }, 'PUT Request'],
    [{ method: 'GET', url: 'HTTPS://A.TEST' }, 'GET a.test'],
    [{ method: 'GET', url: 'httpbin.test/get' }, 'GET get'],
  ] as const)('%j is offered as %j', (request, name) => {
    expect(defaultSaveName(request)).toBe(name);
  });

  it('offers a very long last segment by its start', () => {
    expect(defaultSaveName({ method: 'GET', url: `{{base}}/${'a'.repeat(900_000)}` })).toBe(`GET ${'a'.repeat(300)}…`);
  });

  const inner = createFolder('Inner', undefined, [createRequestItem('Deep')]);
  const outer = createFolder('Outer', undefined, [inner, createRequestItem('Get')]);
  const collection = createCollection('Shop', undefined, [outer, createRequestItem('Ping')]);

  it('offers the root and the folders only', () => {
    expect(folderTree(collection)).toEqual([
      { title: 'Shop (Root)', value: '__root__', key: '__root__', children: [{ title: 'Outer', value: outer.id, key: outer.id, children: [{ title: 'Inner', value: inner.id, key: inner.id }] }] },
    ]);
  });

  it('finds a clashing name only among the chosen folder’s items', () => {
    expect([nameTakenIn(collection, '__root__', 'ping'), nameTakenIn(collection, outer.id, 'ping'), nameTakenIn(collection, outer.id, 'GET')]).toEqual([true, false, true]);
  });
});
