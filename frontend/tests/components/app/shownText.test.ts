import { describe, expect, it } from 'vitest';
import { SHOWN_TEXT_CHARS, shownLines, shownText } from '../../../components/app/shownText';

describe('shownText', () => {
  it.each([
    ['a short text stays whole', 'Get users', 10, 'Get users'],
    ['a text of exactly the limit stays whole', 'abcde', 5, 'abcde'],
    ['a longer text shows its start then an ellipsis', 'abcdefgh', 5, 'abcde…'],
    ['an empty text stays empty', '', 5, ''],
    ['a cut never splits a surrogate pair', 'abcd😀xyz', 5, 'abcd…'],
    ['a pair before the cut stays whole', 'abc😀xyz', 5, 'abc😀…'],
  ])('%s', (_case, text, max, shown) => {
    expect(shownText(text, max)).toBe(shown);
  });

  it('bounds a very long name by default, and gives back what is not a text', () => {
    const shown = shownText('n'.repeat(900_000));
    expect(shown).toBe(`${'n'.repeat(SHOWN_TEXT_CHARS)}…`);
    expect(shownText(undefined)).toBeUndefined();
    expect(shownText(42 as unknown as string)).toBe(42);
  });
});

describe('shownLines', () => {
  it.each([
    ['a text within the limit stays as it is', 'curl \\\n  abc', 8, 'curl \\\n  abc'],
    ['only the long line is cut', "curl 'abcdefghij' \\\n  -H 'A: 1'", 12, "curl 'abcdef…\n  -H 'A: 1'"],
    ['every long line is cut, short ones kept', 'abcdefghijkl\nxy\nmnopqrstuvwx', 5, 'abcde…\nxy\nmnopq…'],
  ])('%s', (_case, text, max, shown) => {
    expect(shownLines(text, max)).toBe(shown);
  });

  it('bounds a command holding a 900 KB URL line by line', () => {
    const command = `curl 'https://h.test/${'a'.repeat(900_000)}' \\\n  -H 'X-A: 1'`;
    const shown = shownLines(command);
    expect(shown.length).toBeLessThan(5000);
    expect(shown.endsWith("…\n  -H 'X-A: 1'")).toBe(true);
    expect(shown.startsWith("curl 'https://h.test/aaa")).toBe(true);
  });
});
