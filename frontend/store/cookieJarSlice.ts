// Cookies set by responses, kept so that later requests can send the matching ones.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { createCookieJarState, newId, type AppState, type Cookie, type CookieJarState, type SameSite } from './records';

function splitPair(piece: string): [string, string] {
  const eq = piece.indexOf('=');
  return eq < 0 ? [piece.trim(), ''] : [piece.slice(0, eq).trim(), piece.slice(eq + 1).trim()];
}

function isIpAddress(host: string): boolean {
  return /^\d{1,3}(\.\d{1,3}){3}$/.test(host) || host.includes(':') || host.startsWith('[');
}

/**
 * Whether a cookie domain (one leading "." ignored) covers a host: the same name, or a parent
 * domain of it. An IP address is covered only by itself. Host names compare without case.
 */
export function domainCovers(cookieDomain: string, host: string): boolean {
  const d = cookieDomain.replace(/^\./, '').toLowerCase();
  const h = host.toLowerCase();
  if (d === '' || h === '') return false;
  if (d === h) return true;
  return !isIpAddress(h) && h.endsWith('.' + d);
}

/**
 * Domain rule for sending a cookie to a host: a host-only cookie goes to its own host only; any
 * other cookie also to the sub-domains of its domain.
 */
export function cookieDomainMatches(cookie: Pick<Cookie, 'domain' | 'hostOnly'>, host: string): boolean {
  if (!cookie.domain) return false;
  if (cookie.hostOnly) return cookie.domain.toLowerCase() === host.toLowerCase();
  return domainCovers(cookie.domain, host);
}

const MAX_DATE_MS = 8.64e15;

type Parsed = { cookie: Cookie; deleteOnly: boolean } | null;

/** Parses one Set-Cookie value received from `host`; null when it is to be ignored. */
export function parseSetCookie(cookieString: string, host: string, now: number = Date.now()): Parsed {
  if (!cookieString) return null;
  const pieces = cookieString.split(';').map((p) => p.trim());
  const [name, value] = splitPair(pieces[0]);
  if (name === '') return null;
  const cookie: Cookie = {
    id: newId(),
    name,
    value,
    domain: host,
    path: '/',
    httpOnly: false,
    secure: false,
    hostOnly: true,
    createdAt: now,
    updatedAt: now,
  };
  let maxAge: number | null = null;
  for (const attr of pieces.slice(1)) {
    const [attrName, attrValue] = splitPair(attr);
    switch (attrName.toLowerCase()) {
      case 'expires':
        cookie.expires = attrValue;
        break;
      case 'path':
        cookie.path = attrValue || '/';
        break;
      case 'domain':
        if (attrValue) {
          // A server may only set cookies for its own host or a parent domain of it.
          if (!domainCovers(attrValue, host)) return null;
          cookie.domain = attrValue;
          cookie.hostOnly = false;
        } else {
          cookie.domain = host;
        }
        break;
      case 'secure':
        cookie.secure = true;
        break;
      case 'httponly':
        cookie.httpOnly = true;
        break;
      case 'samesite':
        if (attrValue === 'Strict' || attrValue === 'Lax' || attrValue === 'None') cookie.sameSite = attrValue as SameSite;
        break;
      case 'max-age':
        if (/^-?\d+$/.test(attrValue)) maxAge = Number(attrValue);
        break;
      default:
        break;
    }
  }
  if (!cookie.domain) cookie.domain = host;
  if (maxAge !== null) {
    if (maxAge <= 0) return { cookie, deleteOnly: true };
    // Max-Age wins over Expires; it is kept as an Expires text, which is what sending judges.
    const at = now + maxAge * 1000;
    cookie.expires = new Date(Math.min(at, MAX_DATE_MS)).toUTCString();
  }
  return { cookie, deleteOnly: false };
}

function sameIdentity(a: Cookie, b: Cookie): boolean {
  return a.name === b.name && a.domain === b.domain && a.path === b.path;
}

function sortedDomains(cookies: Cookie[]): string[] {
  return [...new Set(cookies.map((c) => c.domain))].sort();
}

const cookieJarSlice = createSlice({
  name: 'cookieJar',
  initialState: createCookieJarState(),
  reducers: {
    addCookiesFromHeader(state, action: PayloadAction<{ cookieString: string; domain: string }>) {
      const parsed = parseSetCookie(action.payload.cookieString, action.payload.domain ?? '');
      if (!parsed) return;
      const { cookie, deleteOnly } = parsed;
      const index = state.cookies.findIndex((c) => sameIdentity(c as Cookie, cookie));
      if (deleteOnly) {
        if (index >= 0) {
          state.cookies.splice(index, 1);
          state.domains = sortedDomains(state.cookies as Cookie[]);
        }
        return;
      }
      if (index >= 0) state.cookies[index] = cookie;
      else state.cookies.push(cookie);
      if (!state.domains.includes(cookie.domain)) state.domains = sortedDomains(state.cookies as Cookie[]);
    },
  },
});

export const { addCookiesFromHeader } = cookieJarSlice.actions;
export const cookieJarReducer = cookieJarSlice.reducer;
export default cookieJarSlice;

// Selectors
type WithCookieJar = Pick<AppState, 'cookieJar'>;
export const selectCookies = (state: WithCookieJar): Cookie[] => state.cookieJar.cookies;
export const selectCookieJarEnabled = (state: WithCookieJar): boolean => state.cookieJar.enabled;
export const selectCookieJar = (state: WithCookieJar): CookieJarState => state.cookieJar;
