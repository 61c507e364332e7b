import { RequestRateLimiter } from '../../../components/request/rateLimiter';

function limiterAt(start = 1_000_000) {
  const clock = { now: start };
  const limiter = new RequestRateLimiter({}, () => clock.now);
  const at = (offset: number) => {
    clock.now = start + offset;
    return limiter;
  };
  return { limiter, at };
}

const GET = { method: 'GET', headers: [], params: [] };
const POST = { method: 'POST', headers: [], params: [] };

describe('RequestRateLimiter', () => {
  it('refuses the same request within 500 ms as a duplicate, without moving the last send time', () => {
    const { at } = limiterAt();
    expect(at(0).checkLimit('u', GET)).toEqual({ allowed: true });
    expect(at(300).checkLimit('u', GET)).toEqual({
      allowed: false,
      isDuplicate: true,
      warning: 'Duplicate request detected (likely accidental double-click). Please wait a moment.',
    });
    expect(at(600).checkLimit('u', GET)).toEqual({ allowed: true });
  });

  it.each([
    // [gap ms, expected result of the second, different request]
    [5, { allowed: false, retryAfter: 1, warning: 'Extreme request rate detected (200 req/s). This might crash the UI. Please slow down.' }],
    [0, { allowed: false, retryAfter: 1, warning: 'Extreme request rate detected (Infinity req/s). This might crash the UI. Please slow down.' }],
    [10, { allowed: false, retryAfter: 1, warning: 'Extreme request rate detected (100 req/s). This might crash the UI. Please slow down.' }],
    [11, { allowed: true, warning: 'High request rate (90 req/s). Sending requests rapidly - this is allowed for testing.' }],
    [50, { allowed: true, warning: 'High request rate (20 req/s). Sending requests rapidly - this is allowed for testing.' }],
    [100, { allowed: true, warning: 'High request rate (10 req/s). Sending requests rapidly - this is allowed for testing.' }],
    [101, { allowed: true }],
  ])('a different request %i ms after the first', (gap, expected) => {
    const { at } = limiterAt();
    at(0).checkLimit('u', GET);
    expect(at(gap).checkLimit('u', POST)).toEqual(expected);
  });

  it('counts only allowed requests and opens a new window after windowMs', () => {
    const { limiter, at } = limiterAt();
    at(0).checkLimit('u', { n: 1 });
    at(5).checkLimit('u', { n: 2 }); // refused: not counted
    expect(at(20).checkLimit('u', { n: 3 }).allowed).toBe(true); // 1 / 20 ms = 50 req/s
    expect(limiter.getStats()).toEqual([{ endpoint: 'u', count: 2, requestsPerSecond: 100, status: 'critical' }]);
    expect(at(1001).checkLimit('u', { n: 4 })).toEqual({ allowed: true });
    expect(at(1001).getStats()).toEqual([{ endpoint: 'u', count: 1, requestsPerSecond: Infinity, status: 'critical' }]);
    expect(at(2002).getStats()).toEqual([]);
  });

  it('keeps URLs apart and keys them as passed, placeholders included', () => {
    const { at } = limiterAt();
    at(0).checkLimit('{{base}}/a', GET);
    expect(at(1).checkLimit('{{base}}/b', GET)).toEqual({ allowed: true });
    expect(at(2).checkLimit('{{base}}/a', GET).isDuplicate).toBe(true);
  });

  it('lets everything through without bookkeeping when disabled', () => {
    const { limiter, at } = limiterAt();
    limiter.setEnabled(false);
    for (let i = 0; i < 5; i++) expect(at(0).checkLimit('u', GET)).toEqual({ allowed: true });
    expect(limiter.getStats()).toEqual([]);
    limiter.setEnabled(true);
    expect(at(0).checkLimit('u', GET)).toEqual({ allowed: true });
  });

  it.each([
    // [first details, second details, a duplicate]
    ['the same record', GET, GET, true],
    ['equal rows in other records', { method: 'GET', params: [{ key: 'a', value: '1' }] }, { method: 'GET', params: [{ key: 'a', value: '1' }] }, true],
    ['a changed row', { method: 'GET', params: [{ key: 'a', value: '1' }] }, { method: 'GET', params: [{ key: 'a', value: '2' }] }, false],
    ['one row more', { method: 'GET', params: [{ key: 'a', value: '1' }] }, { method: 'GET', params: [{ key: 'a', value: '1' }, { key: 'b', value: '' }] }, false],
    ['members in another order', { method: 'GET', params: [] }, { params: [], method: 'GET' }, false],
    ['an undefined member', { method: 'GET', note: undefined }, { method: 'GET' }, true],
    ['none and none', undefined, undefined, true],
    ['none and an empty record', undefined, {}, false],
  ])('judges a request by the JSON text of its details: %s', (_name, first, second, duplicate) => {
    const { at } = limiterAt();
    at(0).checkLimit('u', first);
    expect(at(300).checkLimit('u', second).isDuplicate ?? false).toBe(duplicate);
  });

  it('reset by prefix and cleanup drop window entries only', () => {
    const { limiter, at } = limiterAt();
    at(0).checkLimit('https://a.test/x', GET);
    at(0).checkLimit('https://b.test/x', GET);
    limiter.reset('https://a.test');
    expect(limiter.getStats().map((s) => s.endpoint)).toEqual(['https://b.test/x']);
    // The identity survives a reset, but without a window entry it is not a duplicate.
    expect(at(10).checkLimit('https://a.test/x', GET)).toEqual({ allowed: true });
    at(2001).cleanup();
    expect(at(2001).getStats()).toEqual([]);
    limiter.configure({ hardLimit: 5 });
    expect(limiter.getConfig()).toMatchObject({ hardLimit: 5, windowMs: 1000 });
  });

  it('forgets every URL not sent to lately at cleanup, its last request included', () => {
    const { limiter, at } = limiterAt();
    // A session that sends to ever new URLs (ids in the path) must not keep them all.
    for (let i = 0; i < 1000; i++) at(i * 5000).checkLimit(`https://a.test/items/${i}`, { method: 'GET', headers: [{ key: 'x', value: 'y'.repeat(100) }] });
    at(999 * 5000 + 1).cleanup();
    expect(limiter['limits'].size).toBe(1);
    expect([...limiter['lastRequests'].keys()]).toEqual(['https://a.test/items/999']);
    // The URL still in its window is still guarded against a double send.
    expect(at(999 * 5000 + 2).checkLimit('https://a.test/items/999', { method: 'GET', headers: [{ key: 'x', value: 'y'.repeat(100) }] }).isDuplicate).toBe(true);
  });
});
