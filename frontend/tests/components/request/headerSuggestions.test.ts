import {
  COMMON_HEADER_NAMES,
  RowIdentities,
  commonHeadersFor,
  isSensitiveHeader,
  matchingOptions,
  maskedHeaderValue,
  valueField,
  valueSuggestionsFor,
} from '../../../components/request/headerSuggestions';

describe('sensitive header names', () => {
  it.each([
    ['Authorization', true],
    ['my-token', true],
    ['X-Api-Key', true],
    ['x-auth-token', true],
    ['Set-Cookie', true],
    ['BEARER-X', true],
    ['Accept', false],
    ['X-Request-Id', false],
    ['', false],
  ])('%s -> %s', (name, sensitive) => expect(isSensitiveHeader(name)).toBe(sensitive));
});

describe('suggestions', () => {
  it('offers the eight content types for a row named content-type in any case', () => {
    expect(valueSuggestionsFor('content-type')).toHaveLength(8);
    expect(valueSuggestionsFor('CONTENT-TYPE')?.[0]).toBe('application/json');
    expect(valueSuggestionsFor('accept')).toContain('*/*');
    expect(valueSuggestionsFor('cache-control')).toEqual(['no-cache', 'no-store', 'max-age=0', 'must-revalidate']);
    expect(valueSuggestionsFor('Content-Typo')).toBeUndefined();
  });

  it.each([
    ['acc', ['Accept', 'Accept-Encoding', 'Accept-Language']],
    ['KEY', ['X-API-Key']],
    ['', COMMON_HEADER_NAMES],
    ['zzz', []],
  ])('names containing %j', (typed, expected) => expect(matchingOptions(COMMON_HEADER_NAMES, typed)).toEqual(expected));
});

describe('value field of a row', () => {
  const token16 = 'abcdefghijklmnop';
  it.each([
    // name, value, shown -> kind, display, eye
    ['my-token', token16, false, 'masked', `abcd${'\u2022'.repeat(8)}mnop`, true],
    ['my-token', token16, true, 'text', token16, true],
    ['Authorization', '', false, 'password', '', false],
    ['Authorization', '', true, 'text', '', false],
    ['content-type', 'text/plain', false, 'suggest', 'text/plain', false],
    ['X-Trace', 'abc', false, 'text', 'abc', false],
    // Short secrets are bullets only, never shown in clear while masked.
    ['Cookie', 'sid=1', false, 'masked', '\u2022'.repeat(5), true],
  ])('%s=%j shown=%s', (key, value, shown, kind, display, eye) => {
    const field = valueField({ key, value }, shown);
    expect(field).toMatchObject({ kind, display, eye, readOnly: kind === 'masked' });
  });

  it('keeps a secret being typed as an editable password field', () => {
    expect(valueField({ key: 'Authorization', value: 'Bearer abc' }, false, true)).toMatchObject({ kind: 'password', readOnly: false, eye: true });
    expect(valueField({ key: 'Authorization', value: 'Bearer abc' }, true, true).kind).toBe('text');
  });

  it('masks long values with the key masking and short ones with bullets', () => {
    expect(maskedHeaderValue('12345678')).toBe('\u2022'.repeat(8));
    expect(maskedHeaderValue('Bearer abcdefghijklmnopqrstuvwxyz')).not.toContain('mnopq');
  });
});

describe('Add Common Headers', () => {
  it.each([
    ['GET', ['Accept', 'User-Agent']],
    ['DELETE', ['Accept', 'User-Agent']],
    ['POST', ['Content-Type', 'Accept', 'User-Agent']],
    ['PATCH', ['Content-Type', 'Accept', 'User-Agent']],
  ])('%s adds %j', (method, names) => {
    const rows = commonHeadersFor(method);
    expect(rows.map((r) => r.key)).toEqual(names);
    expect(rows.find((r) => r.key === 'User-Agent')?.value).toBe('Korvanex Client');
  });
});

describe('row identities', () => {
  it('follow a row when an earlier row is removed', () => {
    const ids = new RowIdentities();
    const [a, b, c] = ids.sync('r1', 3);
    ids.remove(0);
    expect(ids.sync('r1', 2)).toEqual([b, c]);
    expect(ids.sync('r1', 3)[2]).not.toBe(a);
  });

  it('are all new for another request or rows removed elsewhere', () => {
    const ids = new RowIdentities();
    const first = [...ids.sync('r1', 2)];
    const other = ids.sync('r2', 2);
    expect(other.some((k) => first.includes(k))).toBe(false);
    const before = [...ids.sync('r2', 2)];
    expect(ids.sync('r2', 1).some((k) => before.includes(k))).toBe(false);
  });
});
