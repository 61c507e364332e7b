// Names, URLs and other texts the user or an imported file gave are drawn in tree rows, toasts,
// tooltips and titles. The web view lays out the whole text even where a box shows only its start,
// and a name of a million characters costs it most of a second each time it is drawn. Where a text
// is only shown, its start is enough; the record, copying and renaming keep the whole text.

/** How many characters of a text are drawn where it is only shown: far more than any box holds. */
export const SHOWN_TEXT_CHARS = 300;

/**
 * `text` as it is drawn: whole when it has at most `max` characters, else its first `max` characters
 * then "…" (never splitting a surrogate pair). A value that is not a text is given back as it is.
 */
export function shownText<T>(text: T, max: number = SHOWN_TEXT_CHARS): T | string {
  if (typeof text !== 'string' || text.length <= max) return text;
  let end = Math.max(0, Math.floor(max));
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return `${text.slice(0, end)}…`;
}

/** Lines up to this length are drawn whole in a block of several lines (a cURL command). */
export const SHOWN_LINE_CHARS = 4000;

/**
 * A text of several lines as it is drawn where only its start matters per line: each line longer
 * than `max` characters is cut as `shownText` cuts it, the others stay as they are.
 */
export function shownLines(text: string, max: number = SHOWN_LINE_CHARS): string {
  if (text.length <= max) return text;
  return text
    .split('\n')
    .map((line) => shownText(line, max))
    .join('\n');
}
