import { createRequest, type Request } from '../../store/records';
import { defaultCurlShell, generateCurl, generateCurlCommand, minifyJsonForCurl } from '../../formats/curlGenerator';

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });
const req = (overrides: Partial<Request>) => createRequest({ url: 'https://h.test/items', ...overrides });

describe('generateCurl', () => {
  it('writes the multi-line unix form', () => {
    const cmd = generateCurl(
      req({ method: 'POST', headers: [row('Accept', 'application/json')], bodyType: 'json', body: { ...createRequest().body, json: '{"a": 1}' } }),
      { multiLine: true, shell: 'unix' },
    );
    expect(cmd.split('\n')).toEqual([
      'curl -X POST \\',
      "  'https://h.test/items' \\",
      "  -H 'Accept: application/json' \\",
      `  -d '{"a":1}' \\`,
      "  -H 'Content-Type: application/json' \\",
      '  --compressed',
    ]);
  });

  it.each([
    ['unix', "curl -X GET 'https://h.test/items' -H 'X: it'\\''s' --compressed"],
    ['cmd', 'curl.exe -X GET "https://h.test/items" -H "X: it\'s" --compressed'],
    ['powershell', 'curl.exe -X GET "https://h.test/items" -H "X: it\'s" --compressed'],
  ] as const)('quotes for %s', (shell, expected) => {
    expect(generateCurl(req({ headers: [row('X', "it's")] }), { shell })).toBe(expected);
  });

  it.each([
    ['cmd', 'a%20b "q" \\"', '"a%%20b ""q"" \\\\"""'],
    ['cmd', 'C:\\dir\\', '"C:\\dir\\\\"'],
    ['cmd', 'x ^ & y', '"x ^ & y"'],
    ['cmd', 'two\r\nlines', '"two\\nlines"'],
    ['powershell', 'cost $5 `tick` "q" \u201Cq\u201D', '"cost `$5 ``tick`` `"q`" `\u201Cq`\u201D"'],
    ['powershell', 'two\nlines', '"two\nlines"'],
    ['unix', "a'b\nc", "'a'\\''b\nc'"],
  ] as const)('%s argument for %j', (shell, body, quoted) => {
    const cmd = generateCurl(req({ method: 'POST', bodyType: 'raw', body: { ...createRequest().body, raw: body } }), { shell });
    expect(cmd).toContain(` -d ${quoted} `);
  });

  it('appends enabled rows to the URL with the same encoding the app sends, API key last', () => {
    const cmd = generateCurl(
      req({
        url: 'https://h.test/a?x=1',
        params: [row('b', 'a b&c'), row('off', '1', false), row(' ', 'blank')],
        auth: { type: 'none', apiKeyEnabled: true, apiKey: { key: 'key', value: 'v$1', in: 'query' } },
      }),
      { shell: 'powershell' },
    );
    expect(cmd).toBe('curl.exe -X GET "https://h.test/a?x=1&b=a%20b%26c&%20=blank&key=v`$1" --compressed');
  });

  it('keeps the parameters of a URL whose placeholders are not resolved', () => {
    expect(generateCurl(req({ url: '{{base}}/a', params: [row('q', 'a b')] }), { shell: 'unix' })).toBe(
      "curl -X GET '{{base}}/a?q=a%20b' --compressed",
    );
  });

  it('follows the settings the app follows for parameter encoding', () => {
    const r = req({ params: [row('q', 'a b')] });
    expect(generateCurl(r, { shell: 'unix' })).toContain("'https://h.test/items?q=a%20b'");
    expect(generateCurl(r, { shell: 'unix', settings: { autoEncodeUrl: true } })).toContain("'https://h.test/items?q=a+b'");
  });

  it.each([
    ['GET with a JSON body writes no body and no type', 'GET', 'json', "curl -X GET 'https://h.test/items' --compressed"],
    ['DELETE sends no body, so none is written', 'DELETE', 'raw', "curl -X DELETE 'https://h.test/items' --compressed"],
    ['HEAD uses curl\'s head mode', 'HEAD', 'none', "curl --head 'https://h.test/items' --compressed"],
    ['url-encoded body', 'POST', 'x-www-form-urlencoded',
      "curl -X POST 'https://h.test/items' -d 'a=1+2' -H 'Content-Type: application/x-www-form-urlencoded' --compressed"],
    ['raw body starting with @ is data, not a file', 'PUT', 'raw', "curl -X PUT 'https://h.test/items' --data-raw '@/etc/passwd' --compressed"],
    ['form data: text values never read files', 'POST', 'form-data',
      `curl -X POST 'https://h.test/items' --form-string 't=@/etc/passwd' -F 'f=@"/tmp/my;file.bin";filename=a.bin' -F 'g=@/tmp/b.bin;filename=file' --compressed`],
  ] as const)('%s', (_name, method, bodyType, expected) => {
    const body = {
      ...createRequest().body,
      json: '{"a":1}',
      raw: '@/etc/passwd',
      urlencoded: [row('a', '1 2')],
      formData: [
        { key: 't', value: '@/etc/passwd', type: 'text' as const, enabled: true },
        { key: 'f', value: '/tmp/my;file.bin', type: 'file' as const, enabled: true, fileName: 'a.bin' },
        { key: 'g', value: '/tmp/b.bin', type: 'file' as const, enabled: true },
        { key: 'h', value: '', type: 'file' as const, enabled: true },
      ],
    };
    // The multipart type is the one curl makes; a JSON type row must not replace it.
    const headers = bodyType === 'form-data' ? [row('Content-Type', 'application/json')] : [];
    const cmd = generateCurl(req({ method, bodyType, body, headers }), { shell: 'unix' });
    expect(cmd).toBe(expected);
  });

  it.each([
    ['credentials', { type: 'basic', basicAuth: { username: 'jödy', password: 'p:w' } }, "-u 'jödy:p:w'"],
    ['credentials with empty password send nothing', { type: 'basic', basicAuth: { username: 'u', password: '' } }, null],
    ['encoded token', { type: 'basic', basicAuthMode: 'encoded', basicAuthToken: 'dTpw' }, "-H 'Authorization: Basic dTpw'"],
    ['encoded mode without token sends nothing', { type: 'basic', basicAuthMode: 'encoded', basicAuth: { username: '', password: '' } }, null],
    ['bearer', { type: 'bearer', bearerToken: 't' }, "-H 'Authorization: Bearer t'"],
    ['oauth2', { type: 'oauth2', oauth2: { accessToken: 'a', tokenType: 'MAC' } }, "-H 'Authorization: MAC a'"],
    ['imported API key type', { type: 'apikey', apiKey: { key: 'X-Key', value: 'k', in: 'header' } }, "-H 'X-Key: k'"],
  ] as const)('auth: %s', (_name, auth, part) => {
    const cmd = generateCurl(req({ auth: auth as Request['auth'] }), { shell: 'unix' });
    expect(cmd).toBe(`curl -X GET 'https://h.test/items'${part ? ` ${part}` : ''} --compressed`);
  });

  it('writes a header value as typed, only shell-quoted', () => {
    expect(generateCurl(req({ headers: [row('X-Q', 'a b%20c')] }), false)).toContain("-H 'X-Q: a b%20c'");
  });

  it('refuses an empty or blank URL', () => {
    for (const url of ['', '   ']) {
      expect(() => generateCurlCommand(req({ url }))).toThrow('URL is required for generating cURL command');
    }
  });

  it('picks PowerShell on Windows and the POSIX shell elsewhere', () => {
    const platform = vi.spyOn(navigator, 'platform', 'get');
    platform.mockReturnValue('Win32');
    expect(defaultCurlShell()).toBe('powershell');
    platform.mockReturnValue('Linux x86_64');
    expect(defaultCurlShell()).toBe('unix');
    platform.mockRestore();
  });
});

describe('minifyJsonForCurl', () => {
  it.each([
    ['{ "a" : [1, 2.50, {"b": null}] }', '{"a":[1,2.50,{"b":null}]}'],
    // A string holding the escape \n stays a valid JSON string with its escape.
    ['{"s": "a\\nb"}', '{"s":"a\\nb"}'],
    // Numbers beyond double precision keep every digit.
    ['{"id": 12345678901234567890}', '{"id":12345678901234567890}'],
    // Text that is not JSON is sent as it is, so it is written as it is.
    ['{"a": {{value}}\n}', '{"a": {{value}}\n}'],
    ['{"a": 1, "a": 2}', '{"a": 1, "a": 2}'],
  ])('%j', (text, expected) => {
    expect(minifyJsonForCurl(text)).toBe(expected);
  });
});
