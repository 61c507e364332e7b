import {
  extractVariables,
  findUnresolvedVariables,
  resolveRequest,
  substituteVariables,
} from '../../services/variables';
import { createRequest, type Environment, type Request } from '../../store/records';

function env(variables: Record<string, string>, name = 'Dev'): Environment {
  return { id: 'env-1', name, variables };
}

function deepFreeze<T>(v: T): T {
  if (v && typeof v === 'object') {
    Object.freeze(v);
    Object.values(v).forEach(deepFreeze);
  }
  return v;
}

describe('extractVariables', () => {
  it.each([
    ['empty text', '', []],
    ['absent text', undefined, []],
    ['names in order, repeats kept', 'a {{x}} b {{y}} {{x}}', ['x', 'y', 'x']],
    ['blanks around the name are trimmed', '{{ base_url }}/{{\tid\n}}', ['base_url', 'id']],
    ['four braces with nothing between', '{{}}', []],
    ['a brace inside the name', '{{a{b}}', []],
    ['extra outer braces', '{{{x}}}', ['x']],
    ['adjacent placeholders', '{{a}}{{b}}', ['a', 'b']],
  ])('%s', (_name, text, expected) => {
    expect(extractVariables(text)).toEqual(expected);
  });
});

describe('substituteVariables', () => {
  const vars = env({
    host: 'api.test',
    empty: '',
    nested: '{{host}}',
    dollar: "$& $1 $$ $` $'",
  });

  it.each([
    ['a defined name with blanks', 'https://{{ host }}/x', 'https://api.test/x'],
    ['an undefined name keeps its blanks', '{{ missing }}/{{host}}', '{{ missing }}/api.test'],
    ['an empty value counts as defined', 'a{{empty}}b', 'ab'],
    ['one pass: a value holding a placeholder is not expanded', '{{nested}}', '{{host}}'],
    ['replacement patterns in values are literal', '[{{dollar}}]', "[$& $1 $$ $` $']"],
    ['names match case-sensitively', '{{HOST}}', '{{HOST}}'],
    ['object-property names are not defined by default', '{{constructor}}{{toString}}{{__proto__}}{{hasOwnProperty}}', '{{constructor}}{{toString}}{{__proto__}}{{hasOwnProperty}}'],
  ])('%s', (_name, text, expected) => {
    expect(substituteVariables(text, vars)).toBe(expected);
  });

  it('object-property names defined by the environment are ordinary variables', () => {
    // Parsed, as from a stored or imported file: "__proto__" is then an own member.
    const variables = JSON.parse('{"__proto__":"p","constructor":"c","toString":"t"}') as Record<string, string>;
    expect(substituteVariables('{{__proto__}}-{{constructor}}-{{toString}}', env(variables))).toBe('p-c-t');
  });

  it('leaves the text unchanged without an environment', () => {
    expect(substituteVariables('{{host}}', null)).toBe('{{host}}');
  });
});

function fullRequest(): Request {
  return createRequest({
    method: 'POST',
    url: '{{base}}/users/{{id}}',
    headers: [
      { key: 'X-Off', value: '{{disabledVar}}', enabled: false },
      { key: '{{hdrName}}', value: 'Bearer {{base}}', enabled: true },
      { key: '', value: '{{keyless}}', enabled: true },
    ],
    params: [{ key: '{{pk}}', value: '{{pv}}', enabled: true }],
    bodyType: 'json',
    body: {
      json: '{"{{memberName}}":"{{jv}}"}',
      raw: '{{rawOnly}}',
      formData: [{ key: '{{fk}}', value: '{{fv}}', type: 'text', enabled: true }],
      urlencoded: [{ key: '{{uk}}', value: '{{uv}}', enabled: true }],
      binaryPath: '/tmp/{{bin}}',
    },
    auth: {
      type: 'bearer',
      bearerToken: '{{token}}',
      basicAuthToken: '{{encoded}}',
      basicAuth: { username: '{{user}}', password: '{{pass}}' },
      apiKeyEnabled: true,
      apiKey: { key: '{{akName}}', value: '{{akValue}}', in: 'query' },
    },
  });
}

describe('findUnresolvedVariables', () => {
  it('lists every open placeholder in order with its label, counting disabled and keyless rows', () => {
    const result = findUnresolvedVariables(fullRequest(), env({ id: '7', hdrName: 'Authorization' }));
    expect(result).toEqual([
      { variable: 'base', location: 'URL' },
      { variable: 'disabledVar', location: 'Header #1 value' },
      { variable: 'base', location: 'Header #2 value' },
      { variable: 'keyless', location: 'Header #3 value' },
      { variable: 'pk', location: 'Query Param #1 key' },
      { variable: 'pv', location: 'Query Param #1 value' },
      { variable: 'memberName', location: 'JSON Body' },
      { variable: 'jv', location: 'JSON Body' },
      { variable: 'token', location: 'Bearer Token' },
      { variable: 'akName', location: 'API Key Name' },
      { variable: 'akValue', location: 'API Key Value' },
    ]);
  });

  it('without an environment every placeholder is open', () => {
    const req = createRequest({ url: '{{a}}/{{a}}', headers: [{ key: 'k', value: '{{b}}', enabled: true }] });
    expect(findUnresolvedVariables(req, null).map((u) => u.variable)).toEqual(['a', 'a', 'b']);
  });

  it.each([
    ['raw body only when the body type is raw', { bodyType: 'raw' as const }, [{ variable: 'rawOnly', location: 'Raw Body' }]],
    ['no body text for form data', { bodyType: 'form-data' as const }, []],
    [
      'basic credentials',
      { bodyType: 'none' as const, auth: { type: 'basic' as const, basicAuth: { username: '{{u}}', password: '{{p}}' }, basicAuthToken: '{{t}}' } },
      [
        { variable: 'u', location: 'Basic Auth Username' },
        { variable: 'p', location: 'Basic Auth Password' },
      ],
    ],
    [
      'oauth2 token',
      { bodyType: 'none' as const, auth: { type: 'oauth2' as const, oauth2: { accessToken: '{{at}}', tokenType: 'Bearer' as const }, bearerToken: '{{bt}}' } },
      [{ variable: 'at', location: 'OAuth2 Access Token' }],
    ],
    [
      'a disabled API key is not examined',
      { bodyType: 'none' as const, auth: { type: 'none' as const, apiKeyEnabled: false, apiKey: { key: '{{k}}', value: '{{v}}', in: 'header' as const } } },
      [],
    ],
  ])('%s', (_name, overrides, expected) => {
    const base = fullRequest();
    const req: Request = { ...base, url: '', headers: [], params: [], ...overrides };
    if (!('auth' in overrides)) req.auth = { type: 'none' };
    expect(findUnresolvedVariables(req, env({}))).toEqual(expected);
  });
});

describe('resolveRequest', () => {
  it('substitutes every examined part and leaves the rest alone', () => {
    const req = deepFreeze(fullRequest());
    const vars = deepFreeze(
      env({
        base: 'https://h', id: '7', hdrName: 'Authorization', disabledVar: 'D', keyless: 'K', pk: 'q', pv: 'v',
        memberName: 'M', jv: 'J', fk: 'FK', fv: 'FV', uk: 'UK', uv: 'UV', token: 'T', user: 'U', pass: 'P',
        akName: 'AK', akValue: 'AV', rawOnly: 'R', bin: 'B', encoded: 'E',
      }),
    );
    const out = resolveRequest(req, vars);

    expect(out).not.toBe(req);
    expect(out.id).toBe(req.id);
    expect(out.url).toBe('https://h/users/7');
    expect(out.headers).toEqual([
      { key: 'X-Off', value: 'D', enabled: false },
      { key: 'Authorization', value: 'Bearer https://h', enabled: true },
      { key: '', value: 'K', enabled: true },
    ]);
    expect(out.params).toEqual([{ key: 'q', value: 'v', enabled: true }]);
    expect(out.body.json).toBe('{\n  "{{memberName}}": "J"\n}');
    // Only the selected body text is substituted; rows are, whatever the body type.
    expect(out.body.raw).toBe('{{rawOnly}}');
    expect(out.body.formData).toEqual([{ key: 'FK', value: 'FV', type: 'text', enabled: true }]);
    expect(out.body.urlencoded).toEqual([{ key: 'UK', value: 'UV', enabled: true }]);
    expect(out.body.binaryPath).toBe('/tmp/{{bin}}');
    expect(out.auth.bearerToken).toBe('T');
    // Basic credentials are only filled in for the basic type; the encoded token never is.
    expect(out.auth.basicAuth).toEqual({ username: '{{user}}', password: '{{pass}}' });
    expect(out.auth.basicAuthToken).toBe('{{encoded}}');
    expect(out.auth.apiKey).toEqual({ key: 'AK', value: 'AV', in: 'query' });
  });

  it('fills basic credentials into a new record with only username and password', () => {
    const req = createRequest({
      auth: { type: 'basic', basicAuth: { username: '{{u}}', password: '{{p}}', extra: 'x' } as never },
    });
    expect(resolveRequest(req, env({ u: 'alice', p: 's3cret' })).auth.basicAuth).toEqual({ username: 'alice', password: 's3cret' });
  });

  it('keeps the path of a file row and the token type of oauth2', () => {
    const req = createRequest({
      bodyType: 'form-data',
      body: { json: '{}', raw: '', binaryPath: '', urlencoded: [], formData: [{ key: '{{k}}', value: '/tmp/{{k}}.bin', type: 'file', enabled: true, fileName: 'a.bin' }] },
      auth: { type: 'oauth2', oauth2: { accessToken: '{{k}}', tokenType: 'MAC' } },
    });
    const out = resolveRequest(req, env({ k: 'v' }));
    expect(out.body.formData[0]).toEqual({ key: 'v', value: '/tmp/{{k}}.bin', type: 'file', enabled: true, fileName: 'a.bin' });
    expect(out.auth.oauth2).toEqual({ accessToken: 'v', tokenType: 'MAC' });
  });

  it('answers the request itself when there is no environment', () => {
    const req = fullRequest();
    expect(resolveRequest(req, null)).toBe(req);
  });

  describe('JSON bodies', () => {
    const jsonReq = (json: string) => createRequest({ method: 'POST', bodyType: 'json', body: { json, raw: '', formData: [], urlencoded: [], binaryPath: '' } });
    const vars = env({ k: 'key', name: 'He said "hi"\n', n: '42', nested: '{{k}}' });

    it.each([
      ['a compact body is pretty-printed even without placeholders', '{"a":1,"b":[true,null]}', '{\n  "a": 1,\n  "b": [\n    true,\n    null\n  ]\n}'],
      ['member names stay, values are substituted', '{"{{k}}":"{{k}}"}', '{\n  "{{k}}": "key"\n}'],
      ['quotes and newlines in a value are escaped', '{"msg":"{{name}}"}', '{\n  "msg": "He said \\"hi\\"\\n"\n}'],
      ['values at any depth, in arrays and objects', '{"a":[{"b":"x{{k}}"},["{{n}}"]]}', '{\n  "a": [\n    {\n      "b": "xkey"\n    },\n    [\n      "42"\n    ]\n  ]\n}'],
      ['a top-level text value', '"{{k}}"', '"key"'],
      ['large integers and number spelling survive', '{"id":12345678901234567890,"f":1.50,"e":1E+3}', '{\n  "id": 12345678901234567890,\n  "f": 1.50,\n  "e": 1E+3\n}'],
      ['one pass inside JSON too', '{"v":"{{nested}}"}', '{\n  "v": "{{k}}"\n}'],
      ['a placeholder where a number belongs: substituted as text', '{"n": {{n}} }', '{"n": 42 }'],
      ['a body that is no JSON at all', 'id={{k}}', 'id=key'],
    ])('%s', (_name, json, expected) => {
      const out = resolveRequest(jsonReq(json), vars).body.json;
      expect(out).toBe(expected);
    });

    it('a quoted value yields valid JSON that reads back as the variable', () => {
      const out = resolveRequest(jsonReq('{"msg":"{{name}}"}'), vars).body.json;
      expect(JSON.parse(out)).toEqual({ msg: 'He said "hi"\n' });
    });

    it('a member named "__proto__" stays an ordinary member', () => {
      const out = resolveRequest(jsonReq('{"__proto__":{"x":"{{k}}"},"y":"{{k}}"}'), vars).body.json;
      expect(out).toBe('{\n  "__proto__": {\n    "x": "key"\n  },\n  "y": "key"\n}');
      expect(({} as Record<string, unknown>).x).toBeUndefined();
    });

    it('an empty JSON body stays empty', () => {
      expect(resolveRequest(jsonReq(''), vars).body.json).toBe('');
    });
  });

  describe('strict mode', () => {
    const req = createRequest({ url: '{{host}}/a', auth: { type: 'bearer', bearerToken: '{{token}}' } });

    it.each([
      ['no environment', null, 'Unresolved environment variables: {{host}} in URL, {{token}} in Bearer Token. No environment selected.'],
      ['an environment lacking both', env({}, 'Staging'), 'Unresolved environment variables: {{host}} in URL, {{token}} in Bearer Token. "Staging".'],
      ['an environment lacking one', env({ host: 'h' }, 'Staging'), 'Unresolved environment variables: {{token}} in Bearer Token. "Staging".'],
    ])('fails with %s', (_name, e, message) => {
      expect(() => resolveRequest(req, e, true)).toThrow(new Error(message));
    });

    it('resolves when everything is defined', () => {
      const out = resolveRequest(req, env({ host: 'http://h', token: 't' }), true);
      expect(out.url).toBe('http://h/a');
      expect(out.auth.bearerToken).toBe('t');
    });

    it('outside strict mode open placeholders stay as written', () => {
      expect(resolveRequest(req, env({ token: 't' })).url).toBe('{{host}}/a');
    });
  });
});
