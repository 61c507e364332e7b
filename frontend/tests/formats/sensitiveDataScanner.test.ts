import { describe, expect, it } from 'vitest';
import {
  looksLikeSecret,
  scanCollectionForSensitiveData,
  scanEnvironmentForSensitiveData,
  scanRequestForSensitiveData,
} from '../../formats/sensitiveDataScanner';
import { createRequest, type Auth, type Collection, type Request } from '../../store/records';

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });
const req = (patch: Partial<Request> = {}) => createRequest({ url: 'https://api.test/x', ...patch });
const findings = (r: Request) => scanRequestForSensitiveData(r, 'R').findings.map((f) => [f.type, f.description, f.count]);

describe('looksLikeSecret', () => {
  it.each([
    ['Bearer abc', true],
    ['bEaReR\tx', true],
    ['Bearer ', false],
    ['basic dXNlcjpwYXNz', true],
    ['sk-' + 'a'.repeat(20), true],
    ['sk-' + 'a'.repeat(19), false],
    ['ghp_' + 'A1'.repeat(18), true],
    ['github_pat_' + 'a_'.repeat(11), true],
    ['xoxb-123-abc', true],
    ['xoxz-123', false],
    ['AKIA' + 'ABCDEFGH12345678', true],
    ['akia' + 'ABCDEFGH12345678', false],
    ['pk_live_x', true],
    ['sk_live_1', true],
    ['sk_test_1', false],
    ['0123456789abcdefABCDEF0123456789', true],
    ['0123456789abcdef0123456789abcde', false],
    ['eyJhbGc.eyJzdWI.sig-_', true],
    ['  Bearer abc', false],
    ['{{token}}', false],
    [' {{ token }} ', false],
    ['', false],
    ['   ', false],
    ['hello', false],
  ])('%j -> %s', (value, expected) => {
    expect(looksLikeSecret(value)).toBe(expected);
  });
});

describe('request findings', () => {
  const auth = (a: Partial<Auth>): Auth => ({ type: 'none', ...a });
  it.each<[string, Partial<Request>, unknown[]]>([
    ['bearer token', { auth: auth({ type: 'bearer', bearerToken: 't' }) }, [['auth', 'Bearer token', 1]]],
    ['placeholder token', { auth: auth({ type: 'bearer', bearerToken: '{{token}}' }) }, []],
    ['encoded basic', { auth: auth({ type: 'basic', basicAuthMode: 'encoded', basicAuthToken: 'dTpw' }) }, [['auth', 'Basic auth token', 1]]],
    ['basic user only', { auth: auth({ type: 'basic', basicAuth: { username: 'u', password: '' } }) }, [['auth', 'Basic auth credentials', 1]]],
    ['oauth2', { auth: auth({ type: 'oauth2', oauth2: { accessToken: 'a', tokenType: 'Bearer' } }) }, [['auth', 'OAuth2 access token', 1]]],
    ['apikey type', { auth: auth({ type: 'apikey', apiKey: { key: 'k', value: 'v', in: 'header' } }) }, [['auth', 'API key in auth config', 1]]],
    [
      'empty bearer and an enabled key',
      { auth: auth({ type: 'bearer', bearerToken: '', apiKeyEnabled: true, apiKey: { key: 'k', value: 'v', in: 'query' } }) },
      [['auth', 'API key', 1]],
    ],
    // Kept members of other kinds are written to the file too.
    ['bearer kept under basic', { auth: auth({ type: 'basic', bearerToken: 'old' }) }, [['auth', 'Bearer token', 1]]],
    ['encoded token kept in credentials mode', { auth: auth({ type: 'basic', basicAuthMode: 'credentials', basicAuthToken: 'dTpw' }) }, [['auth', 'Basic auth token', 1]]],
    ['disabled api key', { auth: auth({ type: 'none', apiKeyEnabled: false, apiKey: { key: 'k', value: 'v', in: 'header' } }) }, [['auth', 'API key', 1]]],
    ['nothing entered', { auth: auth({ type: 'none', apiKey: { key: 'X-API-Key', value: '', in: 'header' } }) }, []],
    ['disabled api key with another type', { auth: auth({ type: 'bearer', apiKeyEnabled: false, apiKey: { key: 'k', value: 'v', in: 'header' } }) }, [['auth', 'API key', 1]]],
    ['authorization header', { headers: [row('Authorization', 'x')] }, [['header', 'Authorization', 1]]],
    ['authorization placeholder', { headers: [row('Authorization', '{{auth}}')] }, []],
    ['custom header with hex', { headers: [row('X-Custom', 'ab'.repeat(20))] }, [['header', 'X-Custom', 1]]],
    ['disabled header row', { headers: [row('X-Api-Key', 'sk-abc', false)] }, [['header', 'X-Api-Key', 1]]],
    [
      'three headers',
      { headers: [row('Cookie', 'a=1'), row('X-Token', 'b'), row('X-Secret', 'c'), row('Accept', '*/*')] },
      [['header', 'Cookie, X-Token and 1 more', 3]],
    ],
    ['query and row of one name', { url: 'https://a.test/?api_key=123', params: [row('api_key', '123')] }, [['url_param', 'api_key', 2]]],
    ['relative url query', { url: '{{base}}/x?token=1' }, [['url_param', 'token', 1]]],
    ['scheme-less URL whose host begins with http', { url: 'httpbin.test/get?token=1' }, [['url_param', 'token', 1]]],
    ['upper-case scheme', { url: 'HTTPS://a.test/?api_key=1' }, [['url_param', 'api_key', 1]]],
    ['disabled param row', { params: [row('password', 'p', false)] }, [['url_param', 'password', 1]]],
    ['param placeholder', { params: [row('password', '{{p}}')] }, []],
  ])('%s', (_name, patch, expected) => {
    expect(findings(req(patch))).toEqual(expected);
  });

  it('finds credentials in every body part, whatever the body type, once per request', () => {
    const r = req({
      bodyType: 'none',
      body: {
        json: JSON.stringify({ user: { password: 'p', name: 'n', note: 'Bearer abc' }, list: [{ client_secret: 's' }], token: '{{t}}', key: '' }),
        raw: 'access_token=a&plain=1',
        urlencoded: [row('api_key', 'k', false), row('other', 'x')],
        formData: [{ key: 'secret', value: 's', type: 'text', enabled: true }, { key: 'secret_file', value: '/p', type: 'file', enabled: true }],
        binaryPath: '',
      },
    });
    const report = scanRequestForSensitiveData(r, 'R');
    expect(report.findings).toEqual([
      { type: 'body', description: 'password, note and 4 more', count: 6, requestName: 'R' },
    ]);
    expect(report.summary).toEqual(['Sensitive body fields detected']);
    expect(findings(req({ body: { json: '{"a": 1, "b": "text"}', raw: 'hello world', urlencoded: [], formData: [], binaryPath: '' } }))).toEqual([]);
  });

  it('summarises a request in the fixed order', () => {
    const r = req({
      url: 'https://a.test/?secret=1',
      headers: [row('Authorization', 'x')],
      auth: { type: 'bearer', bearerToken: 't' },
      body: { json: '{"password":"p"}', raw: '', urlencoded: [], formData: [], binaryPath: '' },
    });
    const report = scanRequestForSensitiveData(r, 'R');
    expect(report.summary).toEqual([
      'Auth configuration detected',
      'Sensitive headers detected',
      'Sensitive URL parameters detected',
      'Sensitive body fields detected',
    ]);
    expect(report.totalRequestsWithSecrets).toBe(1);
    expect(scanRequestForSensitiveData(req(), 'R')).toEqual({ hasSensitiveData: false, findings: [], totalRequestsWithSecrets: 0, summary: [] });
  });
});

describe('collection and environment reports', () => {
  it('counts requests per kind, depth first, and leaves placeholder-only collections clean', () => {
    const c: Collection = {
      id: 'c',
      name: 'C',
      items: [
        { id: 'a', name: 'A', request: req({ auth: { type: 'bearer', bearerToken: 't' }, headers: [row('X-Api-Key', 'k')] }) },
        { id: 'f', name: 'F', items: [{ id: 'b', name: 'B', request: req({ auth: { type: 'bearer', bearerToken: 'u' } }) }] },
        { id: 'd', name: 'D', request: req({ auth: { type: 'bearer', bearerToken: '{{token}}' }, headers: [row('Authorization', '{{auth}}')] }) },
      ],
    };
    const report = scanCollectionForSensitiveData(c);
    expect(report.totalRequestsWithSecrets).toBe(2);
    expect(report.findings.map((f) => f.requestName)).toEqual(['A', 'A', 'B']);
    expect(report.summary).toEqual(['2 requests with auth configuration', '1 request with sensitive headers']);
    expect(scanCollectionForSensitiveData({ ...c, items: [c.items[2]] }).hasSensitiveData).toBe(false);
  });

  it('reports environment variables by name or look', () => {
    const report = scanEnvironmentForSensitiveData({ id: 'e', name: 'E', variables: { monkey: 'x', base: 'http://a', jwt: 'eyJa.b.c', empty: '' } });
    expect(report.findings.map((f) => f.description)).toEqual(['monkey', 'jwt']);
    expect(report.summary).toEqual(['2 variables may contain secrets']);
    expect(report.totalRequestsWithSecrets).toBe(0);
  });
});
