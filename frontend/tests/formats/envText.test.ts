import {
  countWritableEnvNames,
  isValidEnvText,
  isWritableEnvName,
  mergeEnvVariables,
  parseEnvText,
  serializeEnvText,
} from '../../formats/envText';

describe('parseEnvText', () => {
  it.each([
    ['LF, CRLF and lone CR line endings', 'A=1\nB=2\r\nC=3\rD=4', { A: '1', B: '2', C: '3', D: '4' }],
    ['"export" before a name, as shells write it', 'export B=2\nexport  C = x\nexport=1', { B: '2', C: 'x', export: '1' }],
    ["$'…' values as bash reads them; an unclosed one as written", "A=$'a\\nb\\'c\\\\\\x41'\nB=$'open", { A: "a\nb'c\\A", B: "$'open" }],
    ['comments only at the start of a line; no inline comments', '# c\n  # indented\nKEY=value # note', { KEY: 'value # note' }],
    ['the first "=" splits, names and values trimmed', '  URL = http://h/?a=b=c  ', { URL: 'http://h/?a=b=c' }],
    ['lines without "=" or with an empty name are skipped', 'junk\n=x\n  =y\nOK=1', { OK: '1' }],
    ['an empty value', 'EMPTY=\nSPACE=   ', { EMPTY: '', SPACE: '' }],
    ['a later line replaces an earlier one in its first place', 'A=1\nB=2\nA=3', { A: '3', B: '2' }],
    ['single quotes, inner spaces kept', "KEY= 'a b' ", { KEY: 'a b' }],
    ['double quotes', 'KEY="  x  "', { KEY: '  x  ' }],
    ['escapes in double-quoted values', 'KEY="a\\nb\\tc\\rd\\"e\\\\f"', { KEY: 'a\nb\tc\rd"e\\f' }],
    ['escapes in unquoted and single-quoted values', "U=a\\nb\nS='a\\tb'", { U: 'a\nb', S: 'a\tb' }],
    ['one left-to-right pass: an escaped backslash before t', 'P="C:\\\\temp"', { P: 'C:\\temp' }],
    ['an unknown escape stays as written', 'X=a\\xb\\', { X: 'a\\xb\\' }],
    ['a lone quote opens a value that is never closed', 'A="\nB=2', {}],
    [
      'a multi-line value keeps its line feeds, comment lines and undecoded sequences',
      'A="first\n# not a comment\nlast \\n"\nB=2',
      { A: 'first\n# not a comment\nlast \\n', B: '2' },
    ],
    ['a closing quote followed by spaces', "A='one\n\ntwo'   \nB=2", { A: 'one\n\ntwo', B: '2' }],
    ['a multi-line value across CRLF lines', 'A="x\r\ny"\r\n', { A: 'x\ny' }],
    ['a value still open at the end is dropped', 'A=1\nB="open\nmore', { A: '1' }],
    ['a name such as __proto__ is an ordinary variable', '__proto__=x', { ['__proto__']: 'x' }],
  ])('%s', (_what, text, expected) => {
    const vars = parseEnvText(text);
    expect(Object.entries(vars)).toEqual(Object.entries(expected));
    expect(Object.getPrototypeOf(vars)).toBe(Object.prototype);
  });
});

describe('isValidEnvText', () => {
  it.each([
    ['KEY=value', true],
    ['export KEY=value', true],
    ['# only\n\n  # comments\n', false],
    ['', false],
    ['1ABC=x', false],
    ['=x', false],
    ['not a pair\n_ok_1 = x', true],
    ['my-key=x', false],
    ['  SPACED  =x\r\n', true],
    ['KEY', false],
    ['# c\r\rKEY=1', true],
    ['# c\r\n1=x\r\n', false],
  ])('%j -> %s', (text, valid) => {
    expect(isValidEnvText(text)).toBe(valid);
  });
});

describe('serializeEnvText', () => {
  const now = new Date('2026-03-04T05:06:07.089Z');

  it('writes the header, one line per variable, no final line feed', () => {
    expect(serializeEnvText({ A: '1', B: '' }, now)).toBe(
      '# Environment variables exported from Korvanex\n# Generated: 2026-03-04T05:06:07.089Z\n\nA=1\nB=',
    );
    expect(serializeEnvText({}, now).split('\n')).toHaveLength(3);
  });

  it.each([
    ['plain', 'abc-1/2:3=x,y@z%+', 'abc-1/2:3=x,y@z%+'],
    ['shell characters', 'a?b*c;d|e&f~g', "'a?b*c;d|e&f~g'"],
    ['a space', 'a b', "'a b'"],
    ['leading and trailing space', ' x ', "' x '"],
    ['inner double quotes', 'He said "hi"', `'He said "hi"'`],
    ['hash, dollar and a command', '#$(id)`id`', "'#$(id)`id`'"],
    ['a single quote', "it's", "$'it\\'s'"],
    ['line feed, tab, carriage return', 'a\nb\tc\rd', "$'a\\nb\\tc\\rd'"],
    ['backslashes', 'C:\\temp\\"', `$'C:\\\\temp\\\\"'`],
    ['other control characters, two hex digits each', '\u0001a\u007f', "$'\\x01a\\x7f'"],
    ['edge whitespace the reader would trim', '\u00a0x', "'\u00a0x'"],
  ])('quotes and escapes: %s', (_what, value, written) => {
    expect(serializeEnvText({ K: value }, now).split('\n')[3]).toBe(`K=${written}`);
  });

  it('leaves out names a line cannot carry and counts them', () => {
    const vars = {
      ok: '1', 'a=b': '2', 'two\nlines': '3', 'cr\r': '4', '#hash': '5', ' lead': '6', 'trail ': '7', '': '8', '1ABC': '9',
      'my key': '10', 'a;touch x': '11', '$(id)': '12', 'a|b': '13', 'dir/name': '14', 'x.y-z': '15', 'Grüße': '16',
    };
    expect(serializeEnvText(vars, now).split('\n').slice(3)).toEqual(['ok=1', '1ABC=9', 'x.y-z=15', 'Grüße=16']);
    expect(countWritableEnvNames(vars)).toEqual({ written: 4, skipped: 12 });
    expect(Object.keys(vars).filter(isWritableEnvName)).toEqual(['ok', '1ABC', 'x.y-z', 'Grüße']);
  });
});

describe('round trip', () => {
  const awkward: Record<string, string> = {
    backslash: 'C:\\temp\\new',
    trailingBackslash: 'end\\',
    escapedLooking: 'a\\nb \\" \\\\',
    quotes: `a "b" 'c'`,
    onlyQuote: '"',
    hash: '#not-a-comment',
    dollar: '$HOME',
    tab: '\tx\t',
    cr: 'a\rb',
    crlf: 'a\r\nb',
    lf: 'line1\nline2\n',
    spaces: '  padded  ',
    empty: '',
    unicode: 'Grüße — 日本 🚀',
    nbsp: '\u00a0',
    equals: 'a=b==',
    ['__proto__']: 'proto',
    '1ABC': 'digits first',
    command: '$(touch x) `touch x` ; touch x',
    nul: 'a\u0000b',
  };

  it('reads back every variable it writes, unchanged and in order', () => {
    expect(Object.entries(parseEnvText(serializeEnvText(awkward)))).toEqual(Object.entries(awkward));
  });

  it('reads back each awkward value on its own', () => {
    for (const [name, value] of Object.entries(awkward)) {
      expect(parseEnvText(serializeEnvText({ [name]: value }))).toEqual({ [name]: value });
    }
  });
});

describe('mergeEnvVariables', () => {
  it.each([
    [false, { A: '1', B: 'new' }, { added: 1, updated: 0, skipped: 1 }],
    [true, { A: 'imported', B: 'new' }, { added: 1, updated: 1, skipped: 0 }],
  ])('overwrite %s', (overwrite, merged, counts) => {
    const existing = { A: '1' };
    const result = mergeEnvVariables(existing, { A: 'imported', B: 'new' }, overwrite);
    expect(result).toEqual({ merged, ...counts });
    expect(Object.keys(result.merged)).toEqual(['A', 'B']);
    expect(existing).toEqual({ A: '1' });
  });

  it('defaults to keeping existing values and treats inherited names as new', () => {
    const result = mergeEnvVariables({ A: '1' }, { A: '2', constructor: 'c', toString: 't' });
    expect(result).toEqual({ merged: { A: '1', constructor: 'c', toString: 't' }, added: 2, updated: 0, skipped: 1 });
  });

  it('keeps "__proto__" an ordinary variable', () => {
    const existing = parseEnvText('__proto__=old');
    const result = mergeEnvVariables(existing, parseEnvText('__proto__=new\nB=b'), true);
    expect(Object.entries(result.merged)).toEqual([
      ['__proto__', 'new'],
      ['B', 'b'],
    ]);
    expect(Object.getPrototypeOf(result.merged)).toBe(Object.prototype);
    expect([result.added, result.updated]).toEqual([1, 1]);
  });
});
