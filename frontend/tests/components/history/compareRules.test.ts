import { assert, describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../../store/records';
import {
  bodiesEqual,
  compareResponses,
  headerComparisonRows,
  historyComparable,
  historyOptions,
  initialSelection,
  jsonTabState,
  prettyBody,
  summaryVerdict,
  type ComparableResponse,
} from '../../../components/history/compareRules';
import { runRawDiff } from '../../../components/history/rawDiffRunner';

const res = (status: number | null, headers: Record<string, string>, body: string, extra: Partial<ComparableResponse> = {}): ComparableResponse => ({
  body,
  metadata: { status, headers },
  ...extra,
});

describe('body equality', () => {
  const big = `"${'x'.repeat(500_001)}"`;
  it.each<[string, string, string, boolean]>([
    ['two empty bodies', '', '', true],
    ['one empty body', '', '{}', false],
    ['whitespace between JSON tokens', '{"a":1,"b":2}', '{ "a": 1,\n "b": 2 }', true],
    ['member order matters', '{"a":1,"b":2}', '{"b":2,"a":1}', false],
    ['scalars only as text', '1', '1.0', false],
    ['numbers as written inside objects', '{"n":1.0}', '{"n":1}', false],
    ['integers differing in the 20th digit', '{"id":12345678901234567890}', '{"id":12345678901234567891}', false],
    ['the same long integer', '[12345678901234567890]', '[ 12345678901234567890 ]', true],
    ['a nested difference', '{"a":[1,{"b":2}]}', '{"a":[1,{"b":3}]}', false],
    ['nested and spaced alike', '{"a":[1,{"b":"x y"}]}', '{ "a" : [ 1 , { "b" : "x y" } ] }', true],
    ['an object is not an array', '{}', '[]', false],
    ['a missing member', '{"a":1,"b":null}', '{"a":1}', false],
    ['string escapes read as their characters', '["\\u0041"]', '["A"]', true],
    ['not JSON', 'abc', 'abc ', false],
    ['identical text is equal whatever it is', 'abc', 'abc', true],
    ['over the large-body limit only exact text counts', `[${big}]`, `[ ${big}]`, false],
  ])('%s', (_n, a, b, equal) => {
    expect(bodiesEqual(a, b)).toBe(equal);
  });
});

describe('compareResponses', () => {
  it('classifies headers by lower-case name and exact value', () => {
    const r = compareResponses(
      res(200, { 'Content-Type': 'a', 'X-Old': '1', ETag: 'v1', Server: 's' }, ''),
      res(200, { 'content-type': 'a', etag: 'v2', 'X-New': '2', server: 's' }, ''),
    );
    expect(r.differences.headers).toEqual({ added: ['x-new'], removed: ['x-old'], changed: ['etag'], unchanged: ['content-type', 'server'] });
    expect(r.identical).toBe(false);
    expect(r.differences.body).toBe(false);
  });

  it.each<[string, ComparableResponse, ComparableResponse, Partial<ResponseComparisonFlags>]>([
    ['equal responses', res(200, { a: '1' }, '{"x":1}'), res(200, { A: '1' }, '{ "x": 1 }'), { identical: true, statusCode: false, body: false }],
    ['status differs', res(200, {}, ''), res(404, {}, ''), { identical: false, statusCode: true, body: false }],
    ['a failure against an answer', res(0, {}, ''), res(200, {}, ''), { identical: false, statusCode: true }],
    ['body differs', res(200, {}, '{"x":1}'), res(200, {}, '{"x":2}'), { identical: false, body: true }],
    [
      'an evicted body is never reported as identical',
      res(200, {}, '', { bodyEvicted: true }),
      res(200, {}, ''),
      { identical: false, body: true, bodyUnavailable: true },
    ],
  ])('%s', (_n, a, b, expected) => {
    const r = compareResponses(a, b);
    const flags: ResponseComparisonFlags = { identical: r.identical, statusCode: r.differences.statusCode, body: r.differences.body, bodyUnavailable: r.differences.bodyUnavailable ?? false };
    expect(flags).toMatchObject(expected);
  });
});

describe('summary title', () => {
  it.each<[string, ComparableResponse, ComparableResponse, string]>([
    ['identical', res(200, { a: '1' }, 'x'), res(200, { a: '1' }, 'x'), 'identical'],
    ['an evicted body with status and headers equal says nothing about the body', res(200, { a: '1' }, '', { bodyEvicted: true }), res(200, { a: '1' }, '{"x":1}'), 'unknown'],
    ['an evicted body beside a different status', res(200, {}, '', { bodyEvicted: true }), res(404, {}, 'x'), 'different'],
    ['an evicted body beside different headers', res(200, { a: '1' }, '', { bodyEvicted: true }), res(200, { a: '2' }, 'x'), 'different'],
    ['bodies that differ', res(200, {}, 'a'), res(200, {}, 'b'), 'different'],
  ])('%s', (_n, a, b, kind) => {
    const verdict = summaryVerdict(compareResponses(a, b));
    expect(verdict.kind).toBe(kind);
    if (kind === 'unknown') expect(verdict.title).not.toContain('differences');
  });
});

interface ResponseComparisonFlags {
  identical: boolean;
  statusCode: boolean;
  body: boolean;
  bodyUnavailable: boolean;
}

describe('header table', () => {
  it('lists baseline names first and marks each row', () => {
    const rows = headerComparisonRows({ 'Content-Type': 'a', 'X-Empty': '', Gone: '1', Same: 's' }, { 'content-type': 'b', 'x-empty': 'now', New: '2', same: 's' });
    expect(rows.map((r) => [r.name, r.status])).toEqual([
      ['content-type', 'Changed'],
      ['x-empty', 'Added'],
      ['gone', 'Removed'],
      ['same', null],
      ['new', 'Added'],
    ]);
  });
});

describe('history entries as comparable responses', () => {
  const entry = (id: string, patch: Partial<HistoryEntry>): HistoryEntry => ({
    id,
    timestamp: 1_700_000_000_000,
    request: { method: 'GET', url: `https://x.test/${id}`, headers: {}, params: [] },
    response: { body: '', metadata: { status: 200, headers: {} } },
    bodySize: 10,
    duration: 1,
    status: 200,
    ...patch,
  });
  const entries = [
    entry('newest', { bodySize: 5 }),
    entry('cached', { environment: { id: 'e', name: 'Local' } }),
    entry('empty', { bodySize: 0 }),
    entry('failed', { response: null, status: null }),
  ];
  const cache = { cached: '{"a":1}' };

  it('takes the cached body, marks an evicted one, and skips entries without a response', () => {
    expect(historyComparable(entries[1], cache)).toMatchObject({ body: '{"a":1}' });
    expect(historyComparable(entries[1], cache)?.bodyEvicted).toBeUndefined();
    expect(historyComparable(entries[0], cache)).toMatchObject({ body: '', bodyEvicted: true });
    expect(historyComparable(entries[2], cache)?.bodyEvicted).toBeUndefined();
    expect(historyComparable(entries[3], cache)).toBeNull();
    const options = historyOptions(entries, cache, () => 'T');
    expect(options.map((o) => [o.id, o.expired])).toEqual([
      ['newest', true],
      ['cached', false],
      ['empty', true],
    ]);
    expect(options[1].searchText).toBe('200 https://x.test/cached Local T');
  });

  it('starts with the chosen entry, or the newest entry against the current response even when expired', () => {
    expect(initialSelection(entries, 'cached', true)).toEqual({ baselineId: 'cached', compareToId: null });
    expect(initialSelection(entries, undefined, true)).toEqual({ baselineId: 'newest', compareToId: 'current' });
    expect(initialSelection([entries[3]], undefined, true)).toEqual({ baselineId: null, compareToId: 'current' });
    expect(initialSelection(entries, undefined, false)).toEqual({ baselineId: null, compareToId: null });
  });
});

describe('JSON and Raw views', () => {
  it('asks for bodies, JSON and a size the tree can take', () => {
    expect(jsonTabState('', '').kind).toBe('no-bodies');
    expect(jsonTabState('{}', 'text').kind).toBe('not-json');
    expect(jsonTabState(`[${' '.repeat(500_000)}]`, '[]').kind).toBe('too-large');
    expect(jsonTabState('{bad}', '[1]')).toMatchObject({ kind: 'trees', baselineError: true, compareToError: false });
  });

  it('re-indents JSON keeping numbers as written', () => {
    expect(prettyBody('{"n":12345678901234567890,"f":1.50}')).toBe('{\n  "n": 12345678901234567890,\n  "f": 1.50\n}');
    expect(prettyBody('not json')).toBe('not json');
  });

  it('diffs re-indented JSON line by line and refuses bodies above the size limit', async () => {
    const close = await runRawDiff('{"a":1,"b":[1,2],"c":3}', '{ "a": 1, "b": [1, 5], "c": 3 }').result;
    assert(close.ok);
    const changed = close.result.lineInformation.filter((l) => l.left.type !== 0 || l.right.type !== 0);
    // Line 5 of the 2-space form is the second element of "b".
    expect(changed.map((l) => [l.left.lineNumber, l.right.lineNumber])).toEqual([[5, 5]]);
    expect(close.result.lineInformation).toHaveLength(8);
    const text = await runRawDiff('line 1\nline 2', 'line 1\nline 3').result;
    assert(text.ok);
    expect(text.result.lineInformation.filter((l) => l.left.type !== 0).map((l) => l.left.lineNumber)).toEqual([2]);
    expect(await runRawDiff('x'.repeat(2 * 1024 * 1024 + 1), 'y').result).toEqual({ ok: false });
  });
});
