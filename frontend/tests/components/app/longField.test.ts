import { describe, expect, it } from 'vitest';
import { FIELD_HEAD_CHARS, fieldParts, joinedValue, keptNote } from '../../../components/app/longField';

describe('fieldParts', () => {
  it.each([
    ['a value that fits is given whole', 'Get users', '', 5 + 4, { field: 'Get users', tail: '' }],
    ['an empty value is given whole', '', '', 5, { field: '', tail: '' }],
    ['a longer value gives its start, the rest kept', 'abcdefgh', '', 5, { field: 'abcde', tail: 'fgh' }],
    ['a cut never splits a surrogate pair', 'abcd😀xyz', '', 5, { field: 'abcd', tail: '😀xyz' }],
    ['an edit that keeps the tail keeps the split', 'abcdeXfgh', 'fgh', 5, { field: 'abcdeX', tail: 'fgh' }],
    ['the field emptied leaves the tail', 'fgh', 'fgh', 5, { field: '', tail: 'fgh' }],
    ['a value from elsewhere is split afresh', 'zzzzzzz', 'fgh', 5, { field: 'zzzzz', tail: 'zz' }],
    ['a short value from elsewhere is given whole', 'zz', 'fgh', 5, { field: 'zz', tail: '' }],
  ])('%s', (_case, value, tail, head, parts) => {
    expect(fieldParts(value, tail, head)).toEqual(parts);
  });

  it('an edit of the field keeps every character of a 900 KB value beyond it', () => {
    const value = `${'v'.repeat(600_000)}${'w'.repeat(300_000)}`;
    const parts = fieldParts(value, '');
    expect(parts.field.length).toBe(FIELD_HEAD_CHARS);
    const edited = joinedValue(`X${parts.field.slice(1)}!`, parts);
    expect(edited).toBe(`X${value.slice(1, FIELD_HEAD_CHARS)}!${value.slice(FIELD_HEAD_CHARS)}`);
    // The field is given back exactly what it holds after the edit.
    expect(fieldParts(edited, parts.tail).field).toBe(`X${parts.field.slice(1)}!`);
  });

  it('says how much is shown and how much is kept', () => {
    expect(keptNote({ field: 'a'.repeat(10_000), tail: 'b'.repeat(890_000) })).toBe('Only the first 10,000 characters are shown; the other 890,000 are kept as they are (clear the field to replace the whole text).');
  });
});
