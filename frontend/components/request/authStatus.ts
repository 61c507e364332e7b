// Pure rules of the authentication editor: the record it works on, what each edit stores,
// whether the chosen method is complete, the summary tags, and the palette by theme.

import {
  DEFAULT_API_KEY_PARAM,
  type ApiKeyParam,
  type Auth,
  type BasicAuthMode,
  type BasicCredentials,
  type OAuth2Token,
  type ThemeMode,
} from '../../store/records';
import { apiKeyActive } from '../../services/wireRequest';

export const EDITOR_AUTH_TYPES = ['none', 'basic', 'bearer', 'oauth2'] as const;
export type EditorAuthType = (typeof EDITOR_AUTH_TYPES)[number];

export const AUTH_MESSAGES = {
  basicCredentials: 'Basic auth selected but credentials are empty - no Authorization header will be sent',
  basicEncoded: 'Basic auth selected but encoded token is empty - no Authorization header will be sent',
  bearer: 'Bearer auth selected but token is empty - no Authorization header will be sent',
  oauth2: 'OAuth2 selected but access token is empty - no Authorization header will be sent',
  apiKey: 'API Key is enabled but value is empty - no API key will be sent',
} as const;

/** The stored auth, or the record the editor reads when the request has none. */
export function authOf(auth: Auth | null | undefined): Auth {
  return auth ?? { type: 'none', apiKeyEnabled: false, basicAuthMode: 'credentials' };
}

/** Whether the API key applies; an imported key (type "apikey") counts until switched off. */
export function apiKeyOn(auth: Auth | null | undefined): boolean {
  return apiKeyActive(auth) || auth?.apiKeyEnabled === true;
}

/** The auth after choosing a type: that type's fields filled from what is stored, the rest kept. */
export function withAuthType(stored: Auth | null | undefined, type: EditorAuthType): Auth {
  const auth = authOf(stored);
  switch (type) {
    case 'basic':
      return {
        ...auth,
        type,
        basicAuthMode: auth.basicAuthMode ?? 'credentials',
        basicAuth: { username: auth.basicAuth?.username ?? '', password: auth.basicAuth?.password ?? '' },
        basicAuthToken: auth.basicAuthToken ?? '',
      };
    case 'bearer':
      return { ...auth, type, bearerToken: auth.bearerToken ?? '' };
    case 'oauth2':
      return { ...auth, type, oauth2: { accessToken: auth.oauth2?.accessToken ?? '', tokenType: auth.oauth2?.tokenType ?? 'Bearer' } };
    default:
      return { ...auth, type: 'none' };
  }
}

export function withBasicMode(stored: Auth | null | undefined, mode: BasicAuthMode): Auth {
  return { ...authOf(stored), basicAuthMode: mode };
}

export function withBasicField(stored: Auth | null | undefined, field: keyof BasicCredentials, value: string): Auth {
  const auth = authOf(stored);
  const basicAuth = { username: auth.basicAuth?.username ?? '', password: auth.basicAuth?.password ?? '', [field]: value };
  return { ...auth, basicAuth };
}

export function withBasicToken(stored: Auth | null | undefined, token: string): Auth {
  return { ...authOf(stored), basicAuthToken: token };
}

export function withBearerToken(stored: Auth | null | undefined, token: string): Auth {
  return { ...authOf(stored), bearerToken: token };
}

export function withOAuth2Field<K extends keyof OAuth2Token>(stored: Auth | null | undefined, field: K, value: OAuth2Token[K]): Auth {
  const auth = authOf(stored);
  const oauth2: OAuth2Token = { accessToken: auth.oauth2?.accessToken ?? '', tokenType: auth.oauth2?.tokenType || 'Bearer', [field]: value };
  return { ...auth, oauth2 };
}

function storedApiKey(auth: Auth): ApiKeyParam {
  return {
    key: auth.apiKey?.key ?? DEFAULT_API_KEY_PARAM.key,
    value: auth.apiKey?.value ?? DEFAULT_API_KEY_PARAM.value,
    in: auth.apiKey?.in ?? DEFAULT_API_KEY_PARAM.in,
  };
}

export function withApiKeyField<K extends keyof ApiKeyParam>(stored: Auth | null | undefined, field: K, value: ApiKeyParam[K]): Auth {
  const auth = authOf(stored);
  return { ...auth, apiKey: { ...storedApiKey(auth), [field]: value } };
}

/** The API key switch: on fills the key from what is stored; off keeps the stored key. */
export function withApiKeyEnabled(stored: Auth | null | undefined, enabled: boolean): Auth {
  const auth = authOf(stored);
  return enabled ? { ...auth, apiKeyEnabled: true, apiKey: storedApiKey(auth) } : { ...auth, apiKeyEnabled: false };
}

/** The warning for an incomplete authorization type, or null when it is complete or "none". */
export function authTypeProblem(stored: Auth | null | undefined): string | null {
  const auth = authOf(stored);
  switch (auth.type) {
    case 'basic':
      if (auth.basicAuthMode === 'encoded') return auth.basicAuthToken ? null : AUTH_MESSAGES.basicEncoded;
      return auth.basicAuth?.username && auth.basicAuth?.password ? null : AUTH_MESSAGES.basicCredentials;
    case 'bearer':
      return auth.bearerToken ? null : AUTH_MESSAGES.bearer;
    case 'oauth2':
      return auth.oauth2?.accessToken ? null : AUTH_MESSAGES.oauth2;
    default:
      return null;
  }
}

/** The error for an API key without a value, or null when it is off or has one. */
export function apiKeyProblem(stored: Auth | null | undefined): string | null {
  const auth = authOf(stored);
  return apiKeyOn(auth) && !auth.apiKey?.value ? AUTH_MESSAGES.apiKey : null;
}

export type TagColor = 'default' | 'success' | 'warning' | 'error';

export interface SummaryTag {
  color: TagColor;
  text: string;
}

/** The "What will be sent:" tags, in order. */
export function summaryTags(stored: Auth | null | undefined): SummaryTag[] {
  const auth = authOf(stored);
  const tags: SummaryTag[] = [];
  const type = auth.type;
  if (type === 'basic' || type === 'bearer' || type === 'oauth2') {
    if (authTypeProblem(auth)) {
      tags.push({ color: 'warning', text: `${type.charAt(0).toUpperCase()}${type.slice(1)} (incomplete)` });
    } else if (type === 'basic') tags.push({ color: 'success', text: 'Authorization: Basic ***' });
    else if (type === 'bearer') tags.push({ color: 'success', text: 'Authorization: Bearer ***' });
    else tags.push({ color: 'success', text: `Authorization: ${auth.oauth2?.tokenType || 'Bearer'} ***` });
  } else {
    tags.push({ color: 'default', text: 'No Authorization Header' });
  }
  if (apiKeyOn(auth)) {
    if (auth.apiKey?.value) {
      tags.push({ color: 'success', text: `${auth.apiKey.key}: *** (${auth.apiKey.in === 'query' ? 'Query' : 'Header'})` });
    } else {
      tags.push({ color: 'error', text: 'API Key (empty value)' });
    }
  }
  return tags;
}

/** Whether a palette is the dark one: "dark", or "system" while the page renders dark. */
export function paletteIsDark(theme: ThemeMode | string | undefined, documentTheme: string | null | undefined): boolean {
  return theme === 'dark' || (theme === 'system' && documentTheme === 'dark');
}

export function authPalette(dark: boolean) {
  return dark
    ? { summary: '#262626', code: '#303030', border: '#434343', codeText: 'rgba(255, 255, 255, 0.85)' }
    : { summary: '#fafafa', code: '#f5f5f5', border: '#f0f0f0', codeText: 'inherit' };
}

export function documentTheme(): string | null {
  return typeof document === 'undefined' ? null : document.documentElement.getAttribute('data-theme');
}
