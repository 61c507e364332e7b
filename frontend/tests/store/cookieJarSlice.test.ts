import { describe, expect, it } from 'vitest';
import { addCookiesFromHeader, cookieDomainMatches, cookieJarReducer } from '../../store/cookieJarSlice';
import { createCookieJarState, type CookieJarState } from '../../store/records';

const add = (s: CookieJarState, cookieString: string, domain = 'api.example.com') =>
  cookieJarReducer(s, addCookiesFromHeader({ cookieString, domain }));
const jar = (...values: string[]) => values.reduce((s, v) => add(s, v), createCookieJarState());

describe('parsing a Set-Cookie value', () => {
  it.each([
    ['sid=abc; Path=/app; HttpOnly', { name: 'sid', value: 'abc', domain: 'api.example.com', path: '/app', httpOnly: true, secure: false, hostOnly: true }],
    ['token=YWJj==', { name: 'token', value: 'YWJj==', path: '/' }],
    ['flag', { name: 'flag', value: '' }],
    [' a = b ; secure; path=', { name: 'a', value: 'b', secure: true, path: '/' }],
    ['a=1; SameSite=lax', { sameSite: undefined }],
    ['a=1; SameSite=Strict', { sameSite: 'Strict' }],
    ['a=1; Domain=.example.com', { domain: '.example.com', hostOnly: false }],
    ['a=1; Domain=API.Example.com', { domain: 'API.Example.com', hostOnly: false }],
    ['a=1; Domain=', { domain: 'api.example.com', hostOnly: true }],
    ['a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT', { expires: 'Thu, 01 Jan 1970 00:00:00 GMT' }],
    ['a=1; Priority=High; Partitioned', { name: 'a', value: '1' }],
  ])('%s', (header, expected) => {
    const s = jar(header);
    expect(s.cookies).toHaveLength(1);
    const picked = Object.fromEntries(Object.keys(expected).map((k) => [k, (s.cookies[0] as unknown as Record<string, unknown>)[k]]));
    expect(picked).toEqual(expected);
  });

  it.each([
    ['an empty value', ''],
    ['an empty name', '=v; Path=/'],
    ['a Domain that does not cover the host', 'a=1; Domain=evil.com'],
    ['a Domain that only ends like the host', 'a=1; Domain=ple.com'],
    ['a Domain of a sub-domain of the host', 'a=1; Domain=deep.api.example.com'],
    ['a Domain attribute when the host is unknown', ['a=1; Domain=example.com', '']],
  ])('ignores %s', (_t, input) => {
    const [header, host] = Array.isArray(input) ? input : [input, 'api.example.com'];
    expect(add(createCookieJarState(), header, host).cookies).toEqual([]);
  });

  it('keeps a sub-domain rule for IP hosts out', () => {
    expect(add(createCookieJarState(), 'a=1; Domain=0.0.1', '127.0.0.1').cookies).toEqual([]);
    expect(add(createCookieJarState(), 'a=1; Domain=127.0.0.1', '127.0.0.1').cookies).toHaveLength(1);
  });
});

describe('storing', () => {
  it('replaces by name, domain and path; other paths and domain cases are new cookies', () => {
    const s = jar('a=1', 'a=2; Path=/x', 'a=3', 'b=1; Domain=Example.com', 'b=2; Domain=example.com');
    expect(s.cookies.map((c) => [c.name, c.value, c.domain, c.path])).toEqual([
      ['a', '3', 'api.example.com', '/'],
      ['a', '2', 'api.example.com', '/x'],
      ['b', '1', 'Example.com', '/'],
      ['b', '2', 'example.com', '/'],
    ]);
    expect(s.domains).toEqual(['Example.com', 'api.example.com', 'example.com']);
  });

  it('honours Max-Age: positive sets the expiry, zero or negative deletes', () => {
    const before = Date.now();
    const s = jar('a=1; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT', 'b=1');
    const expiry = Date.parse(s.cookies[0].expires!);
    expect(expiry).toBeGreaterThanOrEqual(Math.floor(before / 1000) * 1000 + 59_000);
    expect(expiry).toBeLessThanOrEqual(Date.now() + 61_000);
    const deleted = add(add(s, 'a=x; Max-Age=0'), 'b=x; Max-Age=-1');
    expect(deleted.cookies).toEqual([]);
    expect(deleted.domains).toEqual([]);
    expect(add(s, 'c=1; Max-Age=0').cookies).toHaveLength(2);
    expect(add(createCookieJarState(), 'c=1; Max-Age=soon').cookies[0].expires).toBeUndefined();
  });
});

describe('domain rule for sending', () => {
  it.each([
    [{ domain: 'api.example.com', hostOnly: true }, 'api.example.com', true],
    [{ domain: 'api.example.com', hostOnly: true }, 'v2.api.example.com', false],
    [{ domain: 'api.example.com', hostOnly: false }, 'v2.api.example.com', true],
    [{ domain: '.example.com', hostOnly: false }, 'example.com', true],
    [{ domain: '.example.com' }, 'api.example.com', true],
    [{ domain: 'example.com' }, 'badexample.com', false],
    [{ domain: '' }, 'example.com', false],
  ])('%j for %s', (cookie, host, expected) => {
    expect(cookieDomainMatches(cookie, host)).toBe(expected);
  });
});
