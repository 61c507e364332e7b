import { describe, expect, it } from 'vitest';
import { SHOWN_TEXT_CHARS, shownText } from '../../../components/app/shownText';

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
