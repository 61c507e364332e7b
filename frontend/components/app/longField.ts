// A name or value of hundreds of thousands of characters (an imported file can hold one) in an
// editable field: the web view lays out all of a field's text whenever its value is set, about a
// second per million characters, and an input keeps only its first 524,288 characters, so that
// saving what the field holds would cut the value. The field is given the value's start; the
// rest is kept aside and joined back after every edit, so that saving keeps the whole value.

/** How many characters of a long value an editable field is given. */
export const FIELD_HEAD_CHARS = 10_000;

export interface FieldParts {
  /** What the field shows and edits. */
  field: string;
  /** The rest of the value, kept as it is and joined after the field's text. */
  tail: string;
}

/**
 * How `value` is split between the field and the part kept aside. `tail` is the part kept so far:
 * while the value still ends with it (the field's own edits), the split stays where it is, so the
 * field is never given back a text other than the one it holds. A value that fits is given whole.
 */
export function fieldParts(value: string, tail: string, head: number = FIELD_HEAD_CHARS): FieldParts {
  if (tail && value.length >= tail.length && value.endsWith(tail)) return { field: value.slice(0, value.length - tail.length), tail };
  if (value.length <= head) return { field: value, tail: '' };
  let end = Math.max(0, Math.floor(head));
  // Never split a surrogate pair.
  const last = value.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return { field: value.slice(0, end), tail: value.slice(end) };
}

/** The value after the field's text changed to `fieldText`. */
export function joinedValue(fieldText: string, parts: FieldParts): string {
  return parts.tail ? fieldText + parts.tail : fieldText;
}

/** The note under a field given only the start of its value. */
export function keptNote(parts: FieldParts): string {
  const shown = parts.field.length.toLocaleString('en-US');
  const kept = parts.tail.length.toLocaleString('en-US');
  return `Only the first ${shown} characters are shown; the other ${kept} are kept as they are (clear the field to replace the whole text).`;
}
