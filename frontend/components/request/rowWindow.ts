// Which rows of a long row list are drawn, and how much empty space stands for the others. Every
// row has the same height, so this needs only the number of rows and the scroll position: nothing
// here reads the rows themselves. Pure module: no React, no DOM.

/** Height of a row editor's row, in pixels (its fields' height, the cells' padding and border). */
export const ROW_HEIGHT = 49;
/** Height of the scroll box of a windowed row list, header row included. */
export const WINDOW_HEIGHT = 400;
/** Height of the header row, which stays at the top of the scroll box. */
export const HEADER_HEIGHT = 39;
/** Rows drawn beyond each edge of the view: Tab reaches the next row before the view has moved. */
export const OVERSCAN_ROWS = 2;
/**
 * The tallest content the scroll box is given. The web view lays out positions in fixed point and
 * cannot place anything below about 33 million pixels; beyond this height a pixel of scrolling
 * stands for more than a pixel of rows, so that the last rows can still be reached.
 */
export const MAX_SCROLL_HEIGHT = 30_000_000;

/** One stretch of the list as drawn: a run of drawn rows, or empty space of a height. */
export type RowSpan = { kind: 'rows'; from: number; to: number } | { kind: 'gap'; height: number };

export interface RowWindow {
  /** First and last (exclusive) row drawn around the view. */
  from: number;
  to: number;
  /** The list as drawn, top to bottom: gaps and runs of rows; the kept row (if any) in its place. */
  spans: RowSpan[];
}

export interface RowWindowInput {
  count: number;
  /** The scroll box's scroll position. */
  scrollTop: number;
  /** The height of the view in which rows are shown. */
  viewHeight?: number;
  rowHeight?: number;
  overscan?: number;
  maxHeight?: number;
  /** A row to draw wherever it is (the one holding the focus), or null. */
  keep?: number | null;
}

/** The height the scroll box's content is given for `count` rows. */
export function contentHeight(count: number, rowHeight = ROW_HEIGHT, maxHeight = MAX_SCROLL_HEIGHT): number {
  return Math.min(count * rowHeight, maxHeight);
}

export function rowWindow({
  count,
  scrollTop,
  viewHeight = WINDOW_HEIGHT - HEADER_HEIGHT,
  rowHeight = ROW_HEIGHT,
  overscan = OVERSCAN_ROWS,
  maxHeight = MAX_SCROLL_HEIGHT,
  keep = null,
}: RowWindowInput): RowWindow {
  if (count <= 0) return { from: 0, to: 0, spans: [] };
  const total = count * rowHeight;
  const height = contentHeight(count, rowHeight, maxHeight);
  const maxScroll = Math.max(0, height - viewHeight);
  const scroll = Math.min(Math.max(0, scrollTop), maxScroll);
  // Position in the rows for a scroll position: the same below the cap; above it, stretched so that
  // the end of the scroll range is the end of the rows.
  const virtualMax = Math.max(0, total - viewHeight);
  const virtual = maxScroll > 0 && height < total ? (scroll * virtualMax) / maxScroll : scroll;
  const first = Math.min(count - 1, Math.floor(virtual / rowHeight));
  // Where the first row in view starts, in the box: `scroll` minus the part of it scrolled past.
  const firstTop = Math.max(0, scroll - (virtual - first * rowHeight));
  const inView = Math.ceil(viewHeight / rowHeight) + 1;
  const before = Math.min(overscan, first, Math.floor(firstTop / rowHeight));
  const from = first - before;
  const to = Math.min(count, first + inView + overscan);
  const top = firstTop - before * rowHeight;
  const bottom = Math.max(0, height - top - (to - from) * rowHeight);

  const spans: RowSpan[] = [];
  const gap = (h: number) => {
    if (h > 0) spans.push({ kind: 'gap', height: h });
  };
  const kept = keep !== null && keep >= 0 && keep < count && (keep < from || keep >= to) ? keep : null;
  if (kept !== null && kept < from) {
    // In its place below the cap; above it, as near its place as the space above the rows allows.
    const at = Math.min(Math.max(0, top - (from - kept) * rowHeight), Math.max(0, top - rowHeight));
    gap(at);
    spans.push({ kind: 'rows', from: kept, to: kept + 1 });
    gap(top - at - rowHeight);
  } else {
    gap(top);
  }
  spans.push({ kind: 'rows', from, to });
  if (kept !== null && kept >= to) {
    const at = Math.min((kept - to) * rowHeight, Math.max(0, bottom - rowHeight));
    gap(at);
    spans.push({ kind: 'rows', from: kept, to: kept + 1 });
    gap(bottom - at - rowHeight);
  } else {
    gap(bottom);
  }
  return { from, to, spans };
}
