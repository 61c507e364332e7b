// A long text drawn in a monospaced box that breaks it anywhere: cut into parts of whole lines, so
// that each part can be laid out on its own, only when it comes into view.

/** A piece of the text and where it starts in the whole. */
export interface TextPart {
  start: number;
  text: string;
}

/**
 * `text` cut into parts of `linesPerPart` lines of `columns` characters each. Every part but the
 * last fills its lines to the end, so the parts drawn one below the other wrap as the whole would.
 */
export function textParts(text: string, columns: number, linesPerPart: number): TextPart[] {
  const size = Math.max(1, Math.floor(columns)) * Math.max(1, Math.floor(linesPerPart));
  const parts: TextPart[] = [];
  for (let start = 0; start < text.length; start += size) parts.push({ start, text: text.slice(start, start + size) });
  return parts;
}

/** How many characters of a monospaced font fit on a line: at least one, `fallback` when unmeasured. */
export function columnsFor(width: number, charWidth: number, fallback: number): number {
  if (!(width > 0) || !(charWidth > 0)) return fallback;
  return Math.max(1, Math.floor(width / charWidth + 1e-6));
}

export interface PartsInViewInput {
  /** Length of the whole text. */
  length: number;
  columns: number;
  linesPerPart: number;
  lineHeight: number;
  /** The box's scroll position and the height of its view. */
  scrollTop: number;
  viewHeight: number;
  /** Parts laid out beyond each edge of the view. */
  beyond: number;
}

/** Which parts of a long text are laid out, and the height of the hidden ones before and after them. */
export interface PartsInView {
  /** First and last (exclusive) part laid out. */
  from: number;
  to: number;
  spaceBefore: number;
  spaceAfter: number;
}

/**
 * The parts of `textParts(text, columns, linesPerPart)` that a box scrolled to `scrollTop` shows,
 * and `beyond` more on each side. Every part but the last is `linesPerPart` lines high, so this
 * needs only the text's length: nothing here walks the parts.
 */
export function partsInView({ length, columns, linesPerPart, lineHeight, scrollTop, viewHeight, beyond }: PartsInViewInput): PartsInView {
  const cols = Math.max(1, Math.floor(columns));
  const perPart = Math.max(1, Math.floor(linesPerPart));
  const lines = Math.ceil(length / cols);
  const count = Math.ceil(lines / perPart);
  if (count === 0) return { from: 0, to: 0, spaceBefore: 0, spaceAfter: 0 };
  const partHeight = perPart * lineHeight;
  const top = Math.max(0, scrollTop);
  const first = Math.min(count - 1, Math.floor(top / partHeight));
  const last = Math.min(count - 1, Math.floor((top + Math.max(0, viewHeight)) / partHeight));
  const from = Math.max(0, first - beyond);
  const to = Math.min(count, last + 1 + beyond);
  const linesAfter = Math.max(0, lines - to * perPart);
  return { from, to, spaceBefore: from * partHeight, spaceAfter: linesAfter * lineHeight };
}
