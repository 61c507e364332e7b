import { createRequest, type Environment, type Request } from '../../../store/records';
import { CURL_FAILED, NO_CURL_URL, maskSecret, previewRequest, previewValue } from '../../../components/request/requestPreview';

const env: Environment = { id: 'e1', name: 'Local', variables: { base: 'http://127.0.0.1:8080', tok: 'abcdefghijklmnop' } };
const req = (patch: Partial<Request>) => createRequest({ url: 'https://api.test/items', ...patch });
const headerMap = (r: Request, e: Environment | null = null) =>
  Object.fromEntries(previewRequest(r, e, null, 'unix').headers.map((h) => [h.name, h.value]));

describe('masking', () => {
  it.each([
    ['X-Api-Key', 'k'.repeat(32), 'kkkkkkkk***'],
    ['X-Api-Key', 'abcdef', '***'],
    ['client_secret', 'abcdefghijk', 'abcdefgh***'],
    ['Password', '1234567890', '***'],
    ['Accept', 'application/json', 'application/json'],
  ])('%s=%s shows %s', (name, value, shown) => expect(previewValue(name, value)).toBe(shown));
});

describe('preview of a request', () => {
  it('lists open placeholders without an environment and shows the URL unsubstituted', () => {
    const r = req({ url: '{{host}}/x', params: [{ key: 'q', value: 'a b', enabled: true }] });
    const p = previewRequest(r, null, null, 'unix');
    expect(p.unresolved).toEqual([{ variable: 'host', location: 'URL' }]);
    expect(p.fullUrl).toBe('{{host}}/x?q=a%20b');
  });

  it('resolves with the active environment, in the URL, headers and auth', () => {
    const r = req({
      url: '{{base}}/echo',
      headers: [{ key: 'X-Env', value: '{{base}}', enabled: true }],
      auth: { type: 'bearer', bearerToken: '{{tok}}' },
    });
    const p = previewRequest(r, env, null, 'unix');
    expect(p.unresolved).toEqual([]);
    expect(p.fullUrl).toBe('http://127.0.0.1:8080/echo');
    expect(headerMap(r, env)).toEqual({ 'X-Env': 'http://127.0.0.1:8080', Authorization: 'Bearer a***' });
    expect(p.auth.bearerToken).toBe('abcdefghijklmnop');
    expect(p.curl).toContain("'Authorization: Bearer abcdefghijklmnop'");
  });

  it('shows the headers that go out: dropped ones left out, a later row of the same name winning', () => {
    const r = req({
      headers: [
        { key: 'X-A', value: '1', enabled: true },
        { key: 'X-A', value: '2', enabled: true },
        { key: 'x-a', value: '3', enabled: true },
        { key: 'Origin', value: 'https://evil.test', enabled: true },
        { key: 'X-Empty', value: '', enabled: true },
        { key: '', value: 'nameless', enabled: true },
        { key: 'X-Off', value: 'x', enabled: false },
      ],
    });
    expect(previewRequest(r, null, null).headers).toEqual([
      { name: 'X-A', value: '2' },
      { name: 'x-a', value: '3' },
    ]);
  });

  it.each<[string, Partial<Request>, Record<string, string>, string | null]>([
    ['JSON on POST', { method: 'POST', bodyType: 'json', body: { json: '{"a":1}', formData: [], urlencoded: [], raw: '', binaryPath: '' } }, { 'Content-Type': 'application/json' }, '{"a":1}'],
    ['JSON on DELETE is not sent', { method: 'DELETE', bodyType: 'json', body: { json: '{"a":1}', formData: [], urlencoded: [], raw: '', binaryPath: '' } }, {}, null],
    [
      'URL-encoded with a typed content-type keeps it',
      {
        method: 'POST',
        bodyType: 'x-www-form-urlencoded',
        headers: [{ key: 'content-type', value: 'text/plain', enabled: true }],
        body: { json: '{}', formData: [], urlencoded: [{ key: 'a b', value: '1&2', enabled: true }], raw: '', binaryPath: '' },
      },
      { 'content-type': 'text/plain' },
      'a+b=1%262',
    ],
    [
      'URL-encoded',
      { method: 'PUT', bodyType: 'x-www-form-urlencoded', body: { json: '{}', formData: [], urlencoded: [{ key: 'a', value: '1', enabled: true }], raw: '', binaryPath: '' } },
      { 'Content-Type': 'application/x-www-form-urlencoded' },
      'a=1',
    ],
    [
      'form data replaces a typed type with the multipart one',
      {
        method: 'POST',
        bodyType: 'form-data',
        headers: [{ key: 'Content-Type', value: 'multipart/form-data; boundary=x', enabled: true }],
        body: {
          json: '{}',
          formData: [
            { key: 'name', value: 'v', type: 'text', enabled: true },
            { key: 'doc', value: '/tmp/a.txt', type: 'file', enabled: true, fileName: 'a.txt' },
            { key: 'off', value: 'x', type: 'text', enabled: false },
          ],
          urlencoded: [],
          raw: '',
          binaryPath: '',
        },
      },
      { 'Content-Type': 'multipart/form-data' },
      'name: v\ndoc: [File]',
    ],
    ['binary with a file', { method: 'POST', bodyType: 'binary', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '/tmp/b.bin' } }, {}, '[File] /tmp/b.bin'],
    ['binary without a file', { method: 'POST', bodyType: 'binary' }, {}, null],
    ['raw on GET', { method: 'GET', bodyType: 'raw', body: { json: '{}', formData: [], urlencoded: [], raw: 'x', binaryPath: '' } }, {}, null],
  ])('%s', (_name, patch, headers, body) => {
    const r = req(patch);
    expect(headerMap(r)).toEqual(headers);
    expect(previewRequest(r, null, null).body).toBe(body);
  });

  it('writes a binary body into the cURL command', () => {
    const r = req({ method: 'POST', bodyType: 'binary', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '/tmp/b.bin' } });
    expect(previewRequest(r, null, null, 'unix').curl).toContain("--data-binary '@/tmp/b.bin'");
  });

  it('lists the API key with the parameters, masked whatever its name, and keeps it out of the URL', () => {
    const r = req({
      url: 'https://api.test/items?x=1',
      params: [{ key: 'q', value: 'v', enabled: true }],
      auth: { type: 'none', apiKeyEnabled: true, apiKey: { key: 'key', value: 'supersecretvalue', in: 'query' } },
    });
    const p = previewRequest(r, null, null, 'unix');
    expect(p.fullUrl).toBe('https://api.test/items?x=1&q=v');
    expect(p.params).toEqual([
      { name: 'q', value: 'v' },
      { name: 'key', value: 'supersec***' },
    ]);
    expect(p.curl).toContain("'https://api.test/items?x=1&q=v&key=supersecretvalue'");
  });

  it('masks an API key header named like anything', () => {
    const r = req({ auth: { type: 'none', apiKeyEnabled: true, apiKey: { key: 'X-Client', value: 'abc', in: 'header' } } });
    expect(headerMap(r)).toEqual({ 'X-Client': '***' });
  });

  it('shows an imported key as on, as it is sent', () => {
    const r = req({ auth: { type: 'apikey', apiKey: { key: 'X-Key', value: 'v', in: 'header' } } });
    const p = previewRequest(r, null, null);
    expect(p.apiKeyOn).toBe(true);
    expect(headerMap(r)).toEqual({ 'X-Key': '***' });
  });

  it('follows the URL encoding setting the request goes out with', () => {
    const r = req({ params: [{ key: 'q', value: 'a b&c', enabled: true }] });
    expect(previewRequest(r, null, { autoEncodeUrl: false }).fullUrl).toBe('https://api.test/items?q=a%20b%26c');
    expect(previewRequest({ ...r, settings: { autoEncodeUrl: true } }, null, null).fullUrl).toBe('https://api.test/items?q=a+b%26c');
  });

  it.each([
    ['', 'unix', NO_CURL_URL],
    ['   ', 'unix', CURL_FAILED],
  ] as const)('cURL text for URL %j', (url, shell, text) => expect(previewRequest(req({ url }), null, null, shell).curl).toBe(text));

  it('writes the cURL command for the shell asked for', () => {
    expect(previewRequest(req({ method: 'POST' }), null, null, 'powershell').curl.startsWith('curl.exe -X POST')).toBe(true);
    expect(previewRequest(req({}), null, null, 'unix').curl.split('\n')).toHaveLength(3);
  });

  it('masks tokens by length', () => {
    expect(maskSecret('abcdef')).toBe('***');
    expect(maskSecret('abcdefghijk')).toBe('abcdefgh***');
  });
});
