// Limits of the plain text boxes. WebKit lays out the whole text of a text box on every edit (about
// 0.4 s a megabyte on a loaded machine), so a box holding megabytes stops the window for seconds at
// each key: long texts go to the code editor, which lays out only the lines in view, or are refused
// with a word to the user where a box is meant for a short note.

/** Texts this long or longer are not put into a plain text box. */
export const LONG_TEXT_CHARS = 100_000;

/** Characters counted for people: "1,234", "250 thousand", "10.0 million". */
export function charCount(n: number): string {
  if (n >= 1e6) return `${(n / 1e6).toFixed(1)} million`;
  if (n >= 10_000) return `${Math.round(n / 1000)} thousand`;
  return n.toLocaleString('en-US');
}

/** The box's text after `pasted` replaces its selection from `start` to `end`. */
export function textAfterInsert(value: string, start: number, end: number, pasted: string): string {
  return value.slice(0, start) + pasted + value.slice(end);
}

/** How long the box's text would be after `pastedLength` characters replace its selection. */
export function lengthAfterInsert(valueLength: number, start: number, end: number, pastedLength: number): number {
  return valueLength - Math.max(0, end - start) + pastedLength;
}

/** Why a paste or drop into a short-text field was refused. */
export function tooLongForFieldMessage(length: number, limit = LONG_TEXT_CHARS): string {
  return `The text (${charCount(length)} characters) is too long for this field, which holds up to ${charCount(limit)} characters; nothing was added.`;
}
