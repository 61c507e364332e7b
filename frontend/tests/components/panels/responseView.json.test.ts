import { describe, expect, it } from 'vitest';
import {
  countJsonLines,
  forEachJsonLine,
  isLosslessNumber,
  jsonLineReader,
  parseJsonLossless,
  stringifyJson,
  type JsonLine,
} from '../../../components/panels/jsonText';

// Numbers come back as LosslessNumber; compare with JSON.parse after writing them back as text.
const viaText = (text: string) => JSON.parse(stringifyJson(parseJsonLossless(text)));

describe('parseJsonLossless', () => {
  it.each([
    ['{"a":1,"b":[true,false,null],"c":{"d":"e"}}'],
    [' [ 1 , -2.5e+3 , 0 , 0.25 , 1E2 ] '],
    ['"plain"'],
    ['"esc \\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\ud83d\\ude00"'],
    ['{}'],
    ['[]'],
    ['[[],{},[{}]]'],
    ['{"":"empty key","a b":"spaced"}'],
    ['\t\r\n null \n'],
    ['["ends with \\\\", "\\"", "x\\\\\\"y", "", "é 😀 \u007f"]'],
  ])('reads %s as JSON.parse does', (text) => {
    expect(viaText(text)).toEqual(JSON.parse(text));
  });

  it.each([
    [''],
    ['   '],
    ['{'],
    ['[1,]'],
    ['{"a":1,}'],
    ['{,}'],
    ['[,1]'],
    ['{"a" 1}'],
    ['{a:1}'],
    ["{'a':1}"],
    ['01'],
    ['1.'],
    ['.5'],
    ['-'],
    ['+1'],
    ['1e'],
    ['NaN'],
    ['tru'],
    ['"unterminated'],
    ['"bad \\x escape"'],
    ['"raw\nnewline"'],
    ['"raw\ttab"'],
    ['"ends in a backslash\\'],
    ['["a\\"]'],
    ['[1] [2]'],
    ['{"a":1}}'],
    ['[1}'],
    ['{"a":1]'],
    ['\ufeff{}'],
  ])('rejects %j like JSON.parse', (text) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    expect(() => parseJsonLossless(text)).toThrow(SyntaxError);
  });

  it('keeps numbers as written, beyond double precision too', () => {
    const parsed = parseJsonLossless('{"big":12345678901234567890,"f":1.10,"e":1e400,"n":-0}') as Record<string, unknown>;
    expect(Object.values(parsed).every(isLosslessNumber)).toBe(true);
    expect(stringifyJson(parsed, 0).replace(/\n/g, '')).toBe('{"big": 12345678901234567890,"f": 1.10,"e": 1e400,"n": -0}');
  });

  it('keeps the last of repeated member names in the first position, and "__proto__" as data', () => {
    const parsed = parseJsonLossless('{"a":1,"b":2,"a":3,"__proto__":{"polluted":true}}') as Record<string, unknown>;
    expect(Object.keys(parsed)).toEqual(['a', 'b', '__proto__']);
    expect(String(parsed.a)).toBe('3');
    expect(Object.getPrototypeOf(parsed)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('parses, lays out and writes back a body nested 10,000 levels deep', () => {
    const depth = 10_000;
    const text = '['.repeat(depth) + '{"x":1}' + ']'.repeat(depth);
    const parsed = parseJsonLossless(text);
    let lines = 0;
    let deepest = 0;
    forEachJsonLine(parsed, (line) => {
      lines++;
      deepest = Math.max(deepest, line.depth);
    });
    expect(lines).toBe(2 * depth + 3);
    expect(deepest).toBe(depth + 1);
    expect(stringifyJson(parsed, 0).replace(/\n/g, '')).toBe(text.replace('"x":1', '"x": 1'));
  });
});

describe('forEachJsonLine', () => {
  it('gives each line its depth, member, key and comma', () => {
    const lines: JsonLine[] = [];
    forEachJsonLine(parseJsonLossless('{"user-id":7,"tags":["a"],"none":{}}'), (l) => lines.push(l));
    expect(lines.map((l) => [l.depth, l.kind, l.member, l.key ?? null, l.bracket ?? null, l.comma])).toEqual([
      [0, 'open', null, null, '{', false],
      [1, 'scalar', 'user-id', 'user-id', null, true],
      [1, 'open', 'tags', null, '[', false],
      [2, 'scalar', null, '0', null, false],
      [1, 'close', null, null, ']', true],
      [1, 'empty', 'none', null, '{}', false],
      [0, 'close', null, null, '}', false],
    ]);
  });

  it('calls a scalar at the top "root"', () => {
    const lines: JsonLine[] = [];
    forEachJsonLine('text', (l) => lines.push(l));
    expect(lines).toEqual([{ depth: 0, member: null, kind: 'scalar', value: 'text', key: 'root', comma: false }]);
  });
});

describe('lines on demand', () => {
  it.each([
    ['a scalar at the top', 'text'],
    ['empty containers', { a: {}, b: [] }],
    ['nested members', parseJsonLossless('{"a":{"b":[1,"x",null,[]]},"t":true}')],
    ['members without a JSON form, left out of objects and null in arrays', { keep: 1, gone: undefined, fn: () => 1, list: [undefined, () => 1, 2] }],
    ['a body nested 1,000 levels deep', parseJsonLossless('['.repeat(1000) + '{"x":1}' + ']'.repeat(1000))],
    ['a parsed body whose repeated member first held a container', parseJsonLossless('{"a":[1,2,{"x":[3]}],"b":{},"a":3}')],
    ['a parsed body whose repeated member comes back as a container', parseJsonLossless('[{"a":1,"a":{"b":[1,2]}},{"__proto__":[1],"__proto__":2}]')],
    ['a parsed body of empty containers and scalars', parseJsonLossless('[{},[],"s",1,true,null,{"a":[]}]')],
  ])('counts the lines of %s as the layout makes them', (_case, data) => {
    let made = 0;
    forEachJsonLine(data, () => made++);
    expect(countJsonLines(data)).toBe(made);
  });

  it('makes only the lines asked for: members further on are not read', () => {
    const read: number[] = [];
    const list = Array.from({ length: 10_000 }, (_, i) => ({ id: i }));
    // Reading a member is what making its line costs; count which ones were reached.
    const watched = new Proxy(list, {
      get(target, prop, receiver) {
        if (typeof prop === 'string' && /^\d+$/.test(prop)) read.push(Number(prop));
        return Reflect.get(target, prop, receiver);
      },
    });
    const next = jsonLineReader(watched);
    const first = Array.from({ length: 7 }, () => next());
    expect(first.map((l) => l && [l.depth, l.kind, l.member, l.bracket ?? String(l.value)])).toEqual([
      [0, 'open', null, '['],
      [1, 'open', null, '{'],
      [2, 'scalar', 'id', '0'],
      [1, 'close', null, '}'],
      [1, 'open', null, '{'],
      [2, 'scalar', 'id', '1'],
      [1, 'close', null, '}'],
    ]);
    expect(Math.max(...read)).toBeLessThan(3);

    let rest = 0;
    while (next()) rest++;
    expect(7 + rest).toBe(2 + 10_000 * 3);
    expect(next()).toBeNull();
  });
});
