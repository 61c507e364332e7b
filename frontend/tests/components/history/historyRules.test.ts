import { afterEach, describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../../store/records';
import {
  collectHistoryTags,
  filterHistoryEntries,
  hasActiveFilter,
  historyEntryToRequest,
  type HistoryFilters,
} from '../../../components/history/historyRules';

function entry(id: string, patch: Partial<HistoryEntry> = {}, request: Partial<HistoryEntry['request']> = {}): HistoryEntry {
  return {
    id,
    timestamp: 0,
    request: { method: 'GET', url: `https://api.test/${id}`, headers: {}, params: [], ...request },
    response: null,
    bodySize: 0,
    duration: 10,
    status: 200,
    ...patch,
  };
}

const entries: HistoryEntry[] = [
  entry('ok', { status: 200, timestamp: 5, tags: ['smoke'] }),
  entry('redirect', { status: 302, timestamp: 4 }),
  entry('missing', { status: 404, timestamp: 3, notes: 'Look at THIS later', isFavorite: true }, { method: 'POST' }),
  entry('broken', { status: 500, timestamp: 2, tags: ['nightly', 'smoke'] }),
  entry('sendFailure', { status: 0, timestamp: 1 }),
  entry('runnerFailure', { status: null, timestamp: 6, isFavorite: true }),
];

const ids = (filters: HistoryFilters) => filterHistoryEntries(entries, filters).map((e) => e.id);

describe('history filter chain', () => {
  it.each<[string, HistoryFilters, string[]]>([
    ['no filter: newest first', {}, ['runnerFailure', 'ok', 'redirect', 'missing', 'broken', 'sendFailure']],
    ['ascending order', { sortOrder: 'asc' }, ['sendFailure', 'broken', 'missing', 'redirect', 'ok', 'runnerFailure']],
    ['search matches the method', { searchTerm: 'post' }, ['missing']],
    ['search matches notes in any case', { searchTerm: 'this later' }, ['missing']],
    ['search matches a tag', { searchTerm: 'night' }, ['broken']],
    ['search matches the status text', { searchTerm: '30' }, ['redirect']],
    // A failure stored as 0 has no status to find.
    ['search "0" does not find a failure by its stored 0', { searchTerm: '0', method: 'GET' }, ['ok', 'redirect', 'broken']],
    ['favourites tab', { tab: 'favorites' }, ['runnerFailure', 'missing']],
    ['method filter is exact', { method: 'POST' }, ['missing']],
    ['errors only keeps 4xx, 5xx and both kinds of failure', { status: 0 }, ['runnerFailure', 'missing', 'broken', 'sendFailure']],
    ['2xx class', { status: 200 }, ['ok']],
    ['3xx class', { status: 300 }, ['redirect']],
    ['5xx class', { status: 500 }, ['broken']],
    ['a cleared status filter shows failures again', { status: null }, ['runnerFailure', 'ok', 'redirect', 'missing', 'broken', 'sendFailure']],
    ['tags: any of the chosen', { tags: ['nightly', 'smoke'] }, ['ok', 'broken']],
    ['filters combine', { tab: 'favorites', status: 0, searchTerm: 'api.test' }, ['runnerFailure', 'missing']],
  ])('%s', (_name, filters, expected) => {
    expect(ids(filters)).toEqual(expected);
  });

  it('tells filtered-out lists from an empty history', () => {
    expect(hasActiveFilter({ tab: 'favorites', sortOrder: 'asc' })).toBe(false);
    expect(hasActiveFilter({ status: 0 })).toBe(true);
    expect(hasActiveFilter({ tags: ['x'] })).toBe(true);
    expect(hasActiveFilter({ searchTerm: 'x' })).toBe(true);
  });

  it('lists every tag once, in order of first appearance', () => {
    expect(collectHistoryTags(entries)).toEqual(['smoke', 'nightly']);
  });
});

describe('history date range', () => {
  const originalTz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalTz;
  });

  it.each(['America/New_York', 'Asia/Kolkata', 'Pacific/Auckland', 'UTC'])('a one-day range keeps that whole local day in %s', (tz) => {
    process.env.TZ = tz;
    const local = (d: number, h: number, m = 0) => new Date(2026, 2, d, h, m).getTime();
    const list = [
      entry('dayBefore', { timestamp: local(9, 23, 59) }),
      entry('earlyMorning', { timestamp: local(10, 0, 0) }),
      entry('lateEvening', { timestamp: local(10, 23, 59) }),
      entry('nextDay', { timestamp: local(11, 0, 0) }),
    ];
    // The picker hands over the chosen days with whatever time of day it holds.
    const range = [new Date(2026, 2, 10, 15, 30), new Date(2026, 2, 10, 9, 0)] as const;
    expect(filterHistoryEntries(list, { dateRange: range, sortOrder: 'asc' }).map((e) => e.id)).toEqual(['earlyMorning', 'lateEvening']);
    expect(filterHistoryEntries(list, { dateRange: null }).length).toBe(4);
  });
});

describe('loading a history entry', () => {
  it.each<[string, Record<string, string>, object, string[]]>([
    ['Bearer becomes bearer auth', { Authorization: 'Bearer abc.def', Accept: 'x' }, { type: 'bearer', bearerToken: 'abc.def' }, ['Accept']],
    ['the header name is matched in any case', { AUTHORIZATION: 'Bearer t' }, { type: 'bearer', bearerToken: 't' }, []],
    [
      'Basic keeps its token in the encoded mode',
      { authorization: 'Basic dXNlcjpwYXNz' },
      { type: 'basic', basicAuthMode: 'encoded', basicAuthToken: 'dXNlcjpwYXNz' },
      [],
    ],
    ['another scheme stays a header row', { Authorization: 'Digest x=1' }, { type: 'none' }, ['Authorization']],
    ['no Authorization header', { 'X-A': '1' }, { type: 'none' }, ['X-A']],
  ])('%s', (_name, headers, auth, headerNames) => {
    const request = historyEntryToRequest(entry('e', {}, { headers }));
    expect(request.auth).toMatchObject(auth);
    expect(request.headers.map((h) => h.key)).toEqual(headerNames);
    expect(request.headers.every((h) => h.enabled)).toBe(true);
  });

  it('takes params as a list or an object, and a body as JSON', () => {
    const fromList = historyEntryToRequest(entry('e', {}, { method: 'POST', params: [{ key: 'a', value: '1' }], body: '{"x":1}' }));
    expect(fromList).toMatchObject({ method: 'POST', bodyType: 'json', body: { json: '{"x":1}', raw: '{"x":1}', formData: [], urlencoded: [], binaryPath: '' } });
    expect(fromList.params).toEqual([{ key: 'a', value: '1', enabled: true }]);
    const fromObject = historyEntryToRequest(entry('e', {}, { params: { a: 1 } as unknown as Record<string, string> }));
    expect(fromObject.params).toEqual([{ key: 'a', value: '1', enabled: true }]);
    expect(fromObject).toMatchObject({ bodyType: 'none', body: { json: '{}', raw: '' } });
  });

  it('gives every load a fresh id', () => {
    const e = entry('e');
    expect(historyEntryToRequest(e).id).not.toBe(historyEntryToRequest(e).id);
  });
});
