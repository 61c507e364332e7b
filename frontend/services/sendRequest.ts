// The cookie-aware send: adds the jar's matching cookies, sends through the command facade, and
// stores the cookies the answer sets. The request panel and the collection runner use it.

import type { UnknownAction } from '@reduxjs/toolkit';
import type { AppState, Cookie, Environment } from '../store/records';
import { addCookiesFromHeader, cookieDomainMatches } from '../store/cookieJarSlice';

import type { SendRequestOptions, SendResult } from './transport';

export type { SendResult };

export interface SendDeps {
  getState: () => Pick<AppState, 'cookieJar'>;
  dispatch: (action: UnknownAction) => unknown;
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  now?: () => number;
}

let defaultDeps: (() => Promise<SendDeps>) | null = null;
let loaded: Promise<SendDeps> | null = null;

function loadDefaultDeps(): Promise<SendDeps> {
  // Loaded on first use, so that importing this module does not build the store; then kept, as a
  // collection run sends thousands of requests through here.
  loaded ??= Promise.all([import('../store/store'), import('./apiClient')]).then(([{ store }, { apiClient }]) => ({
    getState: () => store.getState(),
    dispatch: (action: UnknownAction) => store.dispatch(action),
    invoke: (cmd: string, args: Record<string, unknown>) => apiClient.invoke(cmd, args),
  }));
  loaded.catch(() => {
    loaded = null;
  });
  return loaded;
}

/** Replaces where `sendRequest` finds the store and the facade (tests, embedding). */
export function setSendDeps(factory: (() => Promise<SendDeps>) | null): void {
  defaultDeps = factory;
}

/** Whether a stored cookie goes with a request to this URL. */
export function cookieMatchesUrl(cookie: Cookie, url: string, now: number = Date.now()): boolean {
  if (!url) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (!cookieDomainMatches(cookie, parsed.hostname)) return false;

  const cookiePath = cookie.path || '/';
  const path = parsed.pathname;
  const pathOk =
    path === cookiePath ||
    (path.startsWith(cookiePath) && (cookiePath.endsWith('/') || path.charAt(cookiePath.length) === '/'));
  if (!pathOk) return false;

  if (cookie.secure && parsed.protocol !== 'https:') return false;

  if (cookie.expires) {
    const at = Date.parse(cookie.expires);
    if (!Number.isNaN(at) && at < now) return false;
  }
  return true;
}

function hostOf(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

export async function sendRequest(options: SendRequestOptions, deps?: SendDeps): Promise<SendResult> {
  const d = deps ?? (await (defaultDeps ?? loadDefaultDeps)());
  const now = d.now ?? Date.now;

  const jar = d.getState().cookieJar;
  const jarEnabled = jar.enabled;
  let sent = options;
  if (jarEnabled) {
    const matching = jar.cookies.filter((c) => cookieMatchesUrl(c, options.url, now()));
    if (matching.length > 0) {
      sent = { ...options, headers: { ...options.headers, Cookie: matching.map((c) => `${c.name}=${c.value}`).join('; ') } };
    }
  }

  const result = (await d.invoke('send_request', { options: sent })) as SendResult;

  if (jarEnabled) {
    const raw = result?.metadata?.headers?.['set-cookie'];
    const values = Array.isArray(raw) ? raw : raw === undefined || raw === null ? [] : [raw];
    const domain = hostOf(options.url);
    for (const value of values) {
      if (typeof value === 'string' && value) d.dispatch(addCookiesFromHeader({ cookieString: value, domain }));
    }
  }
  return result;
}

async function facade(): Promise<SendDeps['invoke']> {
  if (defaultDeps) return (await defaultDeps()).invoke;
  const { apiClient } = await import('./apiClient');
  return (cmd, args) => apiClient.invoke(cmd, args);
}

/** Asks the facade to save an environment (the environment slice stays the only store of them). */
export async function invokeSaveEnvironment(environment: Environment): Promise<unknown> {
  return (await facade())('save_environment', { environment });
}

export async function invokeDeleteEnvironment(id: string): Promise<unknown> {
  return (await facade())('delete_environment', { id });
}
