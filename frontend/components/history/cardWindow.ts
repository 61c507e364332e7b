// Which cards of a long list of cards are drawn, and how much empty space stands for the others.
// Cards differ in height (a description, tags), so the list works from each card's height: the
// measured one for a card drawn before, an estimate for the others. Pure module: no React, no DOM.

/** Cards drawn beyond each edge of the view: Tab and Shift+Tab reach the next card before the view moves. */
export const CARD_OVERSCAN = 2;
/** The height assumed for a card while none has been measured. */
export const DEFAULT_CARD_HEIGHT = 120;
/** The view's height assumed while the list's box has none (not laid out yet). */
export const FALLBACK_VIEW_HEIGHT = 800;

/** One stretch of the list as drawn: a run of drawn cards, or empty space of a height. */
export type CardSpan = { kind: 'cards'; from: number; to: number } | { kind: 'gap'; height: number };

export interface CardWindow {
  /** First and last (exclusive) card drawn around the view. */
  from: number;
  to: number;
  /** The height of the whole list. */
  total: number;
  /** The list as drawn, top to bottom: gaps and runs of cards; the kept card (if any) in its place. */
  spans: CardSpan[];
}

export interface CardWindowInput {
  /** Each card's height, in order. */
  heights: readonly number[];
  /** The list box's scroll position. */
  scrollTop: number;
  /** The height of the list box's view. */
  viewHeight: number;
  overscan?: number;
  /** A card to draw wherever it is (the one holding the focus), or null. */
  keep?: number | null;
  /**
   * Where the view is held, if anywhere: a card and how far the view's top lies below the card's
   * top (the card the user looks at stays where it is when the heights of others change), or the
   * end of the list. It takes the place of `scrollTop`.
   */
  anchor?: CardAnchor | null;
}

export type CardAnchor = { index: number; offset: number } | 'end';

/** Where the view's top lies in the list under `heights` when held by `anchor` (before the clamp to the list). */
export function anchoredScrollTop(heights: readonly number[], anchor: CardAnchor): number {
  let top = 0;
  const to = anchor === 'end' ? heights.length : Math.min(Math.max(0, anchor.index), heights.length);
  for (let i = 0; i < to; i++) top += Math.max(0, heights[i] || 0);
  return anchor === 'end' ? top : top + anchor.offset;
}

/**
 * The height of every card: its measured height when known (and above zero: a card in a hidden
 * box measures nothing), else the mean of the known ones, else the default. Cards of one list look
 * alike, so the mean keeps the scroll bar steady as cards are measured.
 */
export function cardHeights(ids: readonly string[], measured: ReadonlyMap<string, number>): number[] {
  let sum = 0;
  let known = 0;
  for (const h of measured.values()) {
    if (h > 0) {
      sum += h;
      known++;
    }
  }
  const estimate = known > 0 ? sum / known : DEFAULT_CARD_HEIGHT;
  return ids.map((id) => {
    const h = measured.get(id);
    return h !== undefined && h > 0 ? h : estimate;
  });
}

/** The largest index i with tops[i] <= y (tops ascending, tops[0] = 0). */
function lastAtOrAbove(tops: readonly number[], y: number): number {
  let lo = 0;
  let hi = tops.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (tops[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export function cardWindow({ heights, scrollTop, viewHeight, overscan = CARD_OVERSCAN, keep = null, anchor = null }: CardWindowInput): CardWindow {
  const count = heights.length;
  if (count === 0) return { from: 0, to: 0, total: 0, spans: [] };
  // tops[i]: where card i starts; tops[count]: the end of the list.
  const tops = new Array<number>(count + 1);
  tops[0] = 0;
  for (let i = 0; i < count; i++) tops[i + 1] = tops[i] + Math.max(0, heights[i] || 0);
  const total = tops[count];
  const view = Math.max(0, viewHeight);
  const wanted = anchor === null ? scrollTop : anchoredScrollTop(heights, anchor);
  const scroll = Math.min(Math.max(0, wanted || 0), Math.max(0, total - view));

  // The first card reaching below the scroll position, and the first starting below the view.
  const first = Math.min(count - 1, lastAtOrAbove(tops, scroll));
  let end = first + 1;
  while (end < count && tops[end] < scroll + view) end++;
  const from = Math.max(0, first - overscan);
  const to = Math.min(count, end + overscan);

  const spans: CardSpan[] = [];
  const gap = (height: number) => {
    if (height > 0) spans.push({ kind: 'gap', height });
  };
  const kept = keep !== null && keep >= 0 && keep < count && (keep < from || keep >= to) ? keep : null;
  if (kept !== null && kept < from) {
    gap(tops[kept]);
    spans.push({ kind: 'cards', from: kept, to: kept + 1 });
    gap(tops[from] - tops[kept + 1]);
  } else {
    gap(tops[from]);
  }
  spans.push({ kind: 'cards', from, to });
  if (kept !== null && kept >= to) {
    gap(tops[kept] - tops[to]);
    spans.push({ kind: 'cards', from: kept, to: kept + 1 });
    gap(total - tops[kept + 1]);
  } else {
    gap(total - tops[to]);
  }
  return { from, to, total, spans };
}
