import {
  extractedMessage,
  highlightPieces,
  interceptsPaste,
  paramsPreview,
  queryPieceCount,
  substitutedUrl,
  textAfterPaste,
} from '../../../components/request/urlBarRules';

const env = { id: 'e', name: 'Dev', variables: { base: 'https://api.test', empty: '', sp: 'x' } };
const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });

describe('placeholder highlighting', () => {
  it('cuts the text into plain and placeholder pieces, known only with a non-empty value', () => {
    expect(highlightPieces('{{base}}/u/{{ sp }}?t={{empty}}&z={{nope}}', env)).toEqual([
      { text: '{{base}}', variable: { name: 'base', known: true, value: 'https://api.test' } },
      { text: '/u/' },
      { text: '{{ sp }}', variable: { name: 'sp', known: true, value: 'x' } },
      { text: '?t=' },
      { text: '{{empty}}', variable: { name: 'empty', known: false } },
      { text: '&z=' },
      { text: '{{nope}}', variable: { name: 'nope', known: false } },
    ]);
  });

  it('marks every placeholder unknown without an environment and ignores names like constructor', () => {
    expect(highlightPieces('{{base}}/{{constructor}}', null).map((p) => p.variable?.known)).toEqual([false, undefined, false]);
    expect(highlightPieces('{{constructor}}', env)[0].variable?.known).toBe(false);
    expect(highlightPieces('', env)).toEqual([]);
  });

  it.each([
    ['cut in plain text', '{{base}}/abcdef', 12, ['{{base}}', '/abc']],
    ['a placeholder over the limit kept whole', 'ab{{base}}cd', 5, ['ab', '{{base}}']],
    ['placeholders past the limit left out', 'a{{base}}b{{sp}}c', 3, ['a', '{{base}}']],
    ['a text shorter than the limit whole', '{{base}}/x', 100, ['{{base}}', '/x']],
    ['the limit right after a placeholder', '{{sp}}zz', 6, ['{{sp}}']],
  ])('draws only the head of a long text: %s', (_name, text, limit, pieces) => {
    expect(highlightPieces(text, env, limit).map((p) => p.text)).toEqual(pieces);
  });

  it.each([
    ['{{base}}/x', env, 'https://api.test/x'],
    ['{{nope}}/x', env, '{{nope}}/x'],
    ['{{base}}/x', null, '{{base}}/x'],
    ['', env, ''],
  ])('substitutes %s', (text, e, expected) => {
    expect(substitutedUrl(text, e)).toBe(expected);
  });
});

describe('paste extraction', () => {
  it.each([
    ['https://h.test/a?x=1&y=2', true],
    ['h.test/a?x=1', true],
    ['{{base}}/a?x=1', false],
    ['https://h.test/a', false],
  ])('intercepts %s: %s', (pasted, expected) => {
    expect(interceptsPaste(pasted)).toBe(expected);
  });

  it('replaces the selection and counts non-empty query pieces', () => {
    expect(textAfterPaste('https://old.test/zz', 8, 16, 'new.test?a=1')).toBe('https://new.test?a=1/zz');
    expect(queryPieceCount('https://h.test/a?x=1&&y=2&')).toBe(2);
    expect(queryPieceCount('https://h.test/a?')).toBe(0);
    expect(queryPieceCount('https://h.test/a')).toBe(0);
    expect(extractedMessage(2)).toBe('Extracted 2 query params to Params tab');
    expect(extractedMessage(1)).toBe('Extracted 1 query param to Params tab');
  });
});

describe('parameter preview', () => {
  it.each([
    ['/users', [row('a', 'b c')], '/users?a=b+c'],
    ['users', [row('a', 'b c')], '/users?a=b+c'],
    ['{{base}}/users?old=1', [row('a', 'b c')], '{{base}}/users?a=b%20c'],
    ['{{base}}/users?old=1', [row('', 'v')], '{{base}}/users'],
    ['https://h.test/p?old=1#f', [row('a', '&'), row('off', '1', false), row('', 'x')], 'https://h.test/p?a=%26#f'],
    ['https://h.test/p', [row('a', '1', false)], 'https://h.test/p'],
    ['http://[bad', [row('a', 'b c')], 'http://[bad?a=b%20c'],
  ])('%s', (url, rows, expected) => {
    expect(paramsPreview(url, rows)).toBe(expected);
  });
});
