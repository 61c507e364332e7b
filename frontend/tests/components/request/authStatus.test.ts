import type { Auth } from '../../../store/records';
import {
  AUTH_MESSAGES,
  apiKeyOn,
  apiKeyProblem,
  authPalette,
  authTypeProblem,
  paletteIsDark,
  summaryTags,
  withApiKeyEnabled,
  withApiKeyField,
  withAuthType,
  withBasicField,
  withOAuth2Field,
} from '../../../components/request/authStatus';

describe('completeness and summary tags', () => {
  it.each<[string, Auth, string | null, string[]]>([
    ['no auth', { type: 'none' }, null, ['default:No Authorization Header']],
    ['basic, user name only', { type: 'basic', basicAuth: { username: 'u', password: '' } }, AUTH_MESSAGES.basicCredentials, ['warning:Basic (incomplete)']],
    ['basic complete', { type: 'basic', basicAuthMode: 'credentials', basicAuth: { username: 'u', password: 'p' } }, null, ['success:Authorization: Basic ***']],
    ['basic encoded without token', { type: 'basic', basicAuthMode: 'encoded', basicAuth: { username: 'u', password: 'p' } }, AUTH_MESSAGES.basicEncoded, ['warning:Basic (incomplete)']],
    ['bearer empty', { type: 'bearer', bearerToken: '' }, AUTH_MESSAGES.bearer, ['warning:Bearer (incomplete)']],
    ['oauth2 empty', { type: 'oauth2' }, AUTH_MESSAGES.oauth2, ['warning:Oauth2 (incomplete)']],
    ['oauth2 MAC', { type: 'oauth2', oauth2: { accessToken: 't', tokenType: 'MAC' } }, null, ['success:Authorization: MAC ***']],
    [
      'bearer with key in query',
      { type: 'bearer', bearerToken: 't', apiKeyEnabled: true, apiKey: { key: 'api_key', value: 'v', in: 'query' } },
      null,
      ['success:Authorization: Bearer ***', 'success:api_key: *** (Query)'],
    ],
    [
      'key without value',
      { type: 'none', apiKeyEnabled: true, apiKey: { key: 'X-API-Key', value: '', in: 'header' } },
      null,
      ['default:No Authorization Header', 'error:API Key (empty value)'],
    ],
    [
      'imported key type counts as on',
      { type: 'apikey', apiKey: { key: 'K', value: 'v', in: 'header' } },
      null,
      ['default:No Authorization Header', 'success:K: *** (Header)'],
    ],
    ['key switched off', { type: 'none', apiKeyEnabled: false, apiKey: { key: 'K', value: '', in: 'header' } }, null, ['default:No Authorization Header']],
  ])('%s', (_name, auth, problem, tags) => {
    expect(authTypeProblem(auth)).toBe(problem);
    expect(summaryTags(auth).map((t) => `${t.color}:${t.text}`)).toEqual(tags);
  });

  it('warns about an API key without a value only while it is on', () => {
    expect(apiKeyProblem({ type: 'none', apiKeyEnabled: true, apiKey: { key: 'K', value: '', in: 'header' } })).toBe(AUTH_MESSAGES.apiKey);
    expect(apiKeyProblem({ type: 'none', apiKeyEnabled: false, apiKey: { key: 'K', value: '', in: 'header' } })).toBeNull();
    expect(apiKeyProblem(undefined)).toBeNull();
  });
});

describe('edits', () => {
  it('switching Basic -> Bearer -> Basic keeps the typed credentials', () => {
    let auth = withAuthType(undefined, 'basic');
    expect(auth).toMatchObject({ type: 'basic', basicAuthMode: 'credentials', basicAuth: { username: '', password: '' }, basicAuthToken: '' });
    auth = withBasicField(auth, 'username', 'jody');
    auth = withBasicField(auth, 'password', 'mantle');
    auth = withAuthType(auth, 'bearer');
    expect(auth).toMatchObject({ type: 'bearer', bearerToken: '' });
    auth = withAuthType(auth, 'basic');
    expect(auth.basicAuth).toEqual({ username: 'jody', password: 'mantle' });
  });

  it('choosing OAuth 2.0 fills its token with the type Bearer', () => {
    expect(withAuthType({ type: 'none' }, 'oauth2').oauth2).toEqual({ accessToken: '', tokenType: 'Bearer' });
    expect(withOAuth2Field({ type: 'oauth2' }, 'accessToken', 'x').oauth2).toEqual({ accessToken: 'x', tokenType: 'Bearer' });
  });

  it('turning the key on the first time stores the defaults; off keeps it', () => {
    const on = withApiKeyEnabled({ type: 'none' }, true);
    expect(on).toEqual({ type: 'none', apiKeyEnabled: true, apiKey: { key: 'X-API-Key', value: '', in: 'header' } });
    const edited = withApiKeyField(on, 'value', 'secret');
    const off = withApiKeyEnabled(edited, false);
    expect(off.apiKeyEnabled).toBe(false);
    expect(off.apiKey).toEqual({ key: 'X-API-Key', value: 'secret', in: 'header' });
    expect(apiKeyOn(off)).toBe(false);
    expect(withApiKeyEnabled(off, true).apiKey?.value).toBe('secret');
  });

  it('switching an imported key off turns it off', () => {
    const imported: Auth = { type: 'apikey', apiKey: { key: 'K', value: 'v', in: 'header' } };
    expect(apiKeyOn(imported)).toBe(true);
    expect(apiKeyOn(withApiKeyEnabled(imported, false))).toBe(false);
  });
});

describe('palette', () => {
  it.each([
    ['dark', null, true],
    ['light', 'dark', false],
    ['system', 'dark', true],
    ['system', null, false],
  ])('%s with document theme %s', (theme, doc, dark) => {
    expect(paletteIsDark(theme, doc)).toBe(dark);
    expect(authPalette(dark).summary).toBe(dark ? '#262626' : '#fafafa');
  });
});
