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
