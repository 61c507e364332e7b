import { createRequest, type Auth, type Request } from '../../store/records';
import { base64Utf8, buildWireRequest, transportHeaders, wireUrl, withActiveApiKey } from '../../services/wireRequest';

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });
const req = (overrides: Partial<Request>) => createRequest({ url: 'https://api.test/x', ...overrides });

describe('headers', () => {
  it.each([
    ['later row of the same exact name wins', [row('X-A', '1'), row('X-A', '2')], { 'X-A': '2' }],
    ['names differing in case are two headers', [row('X-A', '1'), row('x-a', '2')], { 'X-A': '1', 'x-a': '2' }],
    ['disabled rows are not sent', [row('X-A', '1', false), row('X-B', '2')], { 'X-B': '2' }],
    ['a row without a name is not sent', [row('', 'v'), row('X-B', '2')], { 'X-B': '2' }],
  ])('%s', (_name, headers, expected) => {
    expect(buildWireRequest(req({ headers })).options.headers).toEqual(expected);
  });
});

describe('authentication', () => {
  const cases: [string, Auth, Record<string, string>][] = [
    ['none', { type: 'none' }, {}],
    ['basic credentials, UTF-8', { type: 'basic', basicAuth: { username: 'jödy', password: 'pw' } }, { Authorization: 'Basic asO2ZHk6cHc=' }],
    ['basic credentials, empty password', { type: 'basic', basicAuth: { username: 'u', password: '' } }, {}],
    ['basic encoded mode', { type: 'basic', basicAuthMode: 'encoded', basicAuthToken: 'dTpw', basicAuth: { username: 'x', password: 'y' } }, { Authorization: 'Basic dTpw' }],
    ['basic encoded mode without token', { type: 'basic', basicAuthMode: 'encoded', basicAuth: { username: 'x', password: 'y' } }, {}],
    ['bearer', { type: 'bearer', bearerToken: 't0k' }, { Authorization: 'Bearer t0k' }],
    ['bearer without token', { type: 'bearer', bearerToken: '' }, {}],
    ['oauth2 MAC', { type: 'oauth2', oauth2: { accessToken: 'a', tokenType: 'MAC' } }, { Authorization: 'MAC a' }],
    ['oauth2 default type', { type: 'oauth2', oauth2: { accessToken: 'a', tokenType: '' as 'Bearer' } }, { Authorization: 'Bearer a' }],
    ['API key header beside bearer', { type: 'bearer', bearerToken: 't', apiKeyEnabled: true, apiKey: { key: 'X-Key', value: 'k', in: 'header' } }, { Authorization: 'Bearer t', 'X-Key': 'k' }],
    ['API key switched off', { type: 'none', apiKeyEnabled: false, apiKey: { key: 'X-Key', value: 'k', in: 'header' } }, {}],
    ['API key with empty value', { type: 'none', apiKeyEnabled: true, apiKey: { key: 'X-Key', value: '', in: 'header' } }, {}],
    ['imported "apikey" type counts as enabled', { type: 'apikey', apiKey: { key: 'X-Key', value: 'k', in: 'header' } }, { 'X-Key': 'k' }],
    ['imported "apikey" type switched off explicitly', { type: 'apikey', apiKeyEnabled: false, apiKey: { key: 'X-Key', value: 'k', in: 'header' } }, {}],
  ];
  it.each(cases)('%s', (_name, auth, expected) => {
    expect(buildWireRequest(req({ auth })).options.headers).toEqual(expected);
  });

  it('replaces a header row of the exact name and keeps other spellings', () => {
    const wire = buildWireRequest(
      req({ headers: [row('Authorization', 'old'), row('authorization', 'other')], auth: { type: 'bearer', bearerToken: 'new' } }),
    );
    expect(wire.options.headers).toEqual({ Authorization: 'Bearer new', authorization: 'other' });
    expect(wire.authHeaders).toEqual(['Authorization']);
  });

  it('puts a query API key after the parameter rows', () => {
    const wire = buildWireRequest(
      req({
        params: [row('a', '1'), row('off', 'x', false), row('', 'nokey')],
        auth: { type: 'none', apiKeyEnabled: true, apiKey: { key: 'api_key', value: 's3', in: 'query' } },
      }),
    );
    expect(wire.params).toEqual([{ key: 'a', value: '1' }, { key: 'api_key', value: 's3' }]);
    expect(wire.options.headers).toEqual({});
  });

  it('encodes basic credentials from UTF-8 bytes', () => {
    expect(base64Utf8('jödy:pw')).toBe('asO2ZHk6cHc=');
    expect(base64Utf8('€:😀')).toBe(Buffer.from('€:😀', 'utf8').toString('base64'));
  });

  it('switches an imported key on for the variable engine, and leaves others alone', () => {
    const imported = req({ auth: { type: 'apikey', apiKey: { key: 'k', value: '{{v}}', in: 'header' } } });
    expect(withActiveApiKey(imported).auth.apiKeyEnabled).toBe(true);
    const plain = req({ auth: { type: 'bearer', bearerToken: 't' } });
    expect(withActiveApiKey(plain)).toBe(plain);
  });
});

describe('body', () => {
  const body = {
    json: '{"a": 1}',
    raw: 'line1\nline2',
    urlencoded: [row('a b', 'x&y'), row('off', '1', false), row('', 'nokey'), row('c', '')],
    formData: [
      { key: 't', value: 'v', type: 'text' as const, enabled: true },
      { key: 'f', value: '/tmp/a.bin', type: 'file' as const, enabled: true, fileName: 'a.bin' },
      { key: 'g', value: '/tmp/b.bin', type: 'file' as const, enabled: true },
      { key: 'off', value: 'x', type: 'text' as const, enabled: false },
      { key: '', value: 'nokey', type: 'text' as const, enabled: true },
    ],
    binaryPath: '/tmp/x.bin',
  };

  it.each([
    ['json on POST', 'POST', 'json', { body: '{"a": 1}', ct: 'application/json' }],
    ['json on PUT', 'PUT', 'json', { body: '{"a": 1}', ct: 'application/json' }],
    ['raw on PATCH keeps new lines, no type', 'PATCH', 'raw', { body: 'line1\nline2' }],
    ['url-encoded', 'POST', 'x-www-form-urlencoded', { body: 'a+b=x%26y&c=', ct: 'application/x-www-form-urlencoded' }],
    ['json on GET is not sent', 'GET', 'json', {}],
    ['json on DELETE is not sent', 'DELETE', 'json', {}],
    ['raw on OPTIONS is not sent', 'OPTIONS', 'raw', {}],
    ['binary sends nothing', 'POST', 'binary', {}],
    ['none sends nothing', 'POST', 'none', {}],
  ] as const)('%s', (_name, method, bodyType, expected) => {
    const wire = buildWireRequest(req({ method, bodyType, body: { ...body } }));
    expect(wire.options.body).toBe('body' in expected ? expected.body : undefined);
    expect(wire.historyBody).toBe('body' in expected ? expected.body : undefined);
    expect(wire.options.headers['Content-Type']).toBe('ct' in expected ? expected.ct : undefined);
    expect(wire.options.formData).toBeUndefined();
  });

  it('keeps a Content-Type row of any case and adds none', () => {
    const wire = buildWireRequest(req({ method: 'POST', bodyType: 'json', body: { ...body }, headers: [row('content-type', 'text/plain')] }));
    expect(wire.options.headers).toEqual({ 'content-type': 'text/plain' });
    expect(wire.defaultContentType).toBeUndefined();
  });

  it('sends keyed, enabled form-data rows and records a summary', () => {
    const wire = buildWireRequest(req({ method: 'POST', bodyType: 'form-data', body: { ...body } }));
    expect(wire.options.formData?.map((r) => r.key)).toEqual(['t', 'f', 'g']);
    expect(wire.options.body).toBeUndefined();
    expect(wire.historyBody).toBe('t=v&f=[file: a.bin]&g=[file: unknown]');
    expect(wire.options.headers).toEqual({});
  });
});

describe('settings', () => {
  const global = { timeout_ms: 5000, followRedirects: true, maxRedirects: 3, autoEncodeUrl: true, validateSsl: false };
  it.each([
    ['no global record: defaults', undefined, undefined, { timeout_ms: 0, followRedirects: false, maxRedirects: 10, autoEncodeUrl: false, validateSsl: true }],
    ['global record', global, undefined, global],
    ['request overrides one field', global, { timeout_ms: 50 }, { ...global, timeout_ms: 50 }],
    ['null override counts as absent', global, { timeout_ms: null, validateSsl: true }, { ...global, validateSsl: true }],
    ['false override beats a true global', global, { followRedirects: false, autoEncodeUrl: false }, { ...global, followRedirects: false, autoEncodeUrl: false }],
  ])('%s', (_name, g, settings, expected) => {
    const { options } = buildWireRequest(req({ settings }), g);
    expect({
      timeout_ms: options.timeout_ms,
      followRedirects: options.followRedirects,
      maxRedirects: options.maxRedirects,
      autoEncodeUrl: options.autoEncodeUrl,
      validateSsl: options.validateSsl,
    }).toEqual(expected);
  });
});

describe('query string', () => {
  // Rows hold decoded text (pasting q=a%26b gives the value a&b); what arrives must be what was pasted.
  const params = [row('q', 'a&b'), row('h', 'x#y'), row('p', '1+1=2'), row('s', 'a b'), row('k=1', 'v'), row('u', 'é/?:')];
  it.each([
    [false, 'https://api.test/x?z=0&q=a%26b&h=x%23y&p=1%2B1%3D2&s=a%20b&k%3D1=v&u=%C3%A9/?:'],
    [true, 'https://api.test/x?z=0&q=a%26b&h=x%23y&p=1%2B1%3D2&s=a+b&k%3D1=v&u=%C3%A9%2F%3F%3A'],
  ])('autoEncodeUrl %s', (autoEncodeUrl, expected) => {
    const wire = buildWireRequest(req({ url: 'https://api.test/x?z=0', params, settings: { autoEncodeUrl } }));
    const url = new URL(wireUrl(wire.options));
    expect(url.href).toBe(expected);
    expect([...url.searchParams]).toEqual([['z', '0'], ...params.map((p) => [p.key, p.value])]);
    // The history keeps the rows as the user sees them.
    expect(wire.params).toEqual(params.map(({ key, value }) => ({ key, value })));
  });

  it('leaves a URL without rows untouched', () => {
    expect(wireUrl({ url: 'https://API.test', params: [], autoEncodeUrl: false })).toBe('https://api.test/');
    expect(wireUrl({ url: '{{base}}/x', params: [], autoEncodeUrl: false })).toBe('{{base}}/x');
  });

  it('shows the parameters of a URL that does not parse yet', () => {
    const params = [{ key: 'a', value: 'x%26y' }, { key: 'b', value: 'c d' }];
    expect(wireUrl({ url: '{{base}}/x?z=1', params, autoEncodeUrl: false })).toBe('{{base}}/x?z=1&a=x%26y&b=c d');
    expect(wireUrl({ url: '{{base}}/x', params, autoEncodeUrl: true })).toBe('{{base}}/x?a=x%2526y&b=c+d');
  });
});

describe('transport header view', () => {
  it('drops what the transport drops and strips a pasted name prefix', () => {
    expect(
      transportHeaders({ Referer: 'r', 'sec-ch-ua-platform': 'x', 'X-Empty': '', 'X-Token': 'X-Token: abc', Accept: 'a' }),
    ).toEqual([
      ['X-Token', 'abc'],
      ['Accept', 'a'],
    ]);
  });
});
