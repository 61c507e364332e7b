import { CARD_OVERSCAN, DEFAULT_CARD_HEIGHT, cardHeights, cardWindow, type CardSpan } from '../../../components/history/cardWindow';

const drawn = (spans: CardSpan[]) => spans.flatMap((s) => (s.kind === 'cards' ? Array.from({ length: s.to - s.from }, (_, i) => s.from + i) : []));
const sum = (hs: readonly number[], from = 0, to = hs.length) => hs.slice(from, to).reduce((a, b) => a + b, 0);
const spanHeight = (spans: CardSpan[], heights: readonly number[]) =>
  spans.reduce((h, s) => h + (s.kind === 'gap' ? s.height : sum(heights, s.from, s.to)), 0);
// The top of card `index` in the box, from the spans (it must be drawn).
function topOf(spans: CardSpan[], heights: readonly number[], index: number): number {
  let y = 0;
  for (const s of spans) {
    if (s.kind === 'gap') y += s.height;
    else if (index >= s.from && index < s.to) return y + sum(heights, s.from, index);
    else y += sum(heights, s.from, s.to);
  }
  throw new Error(`card ${index} not drawn`);
}

// Cards of uneven heights: every third one has a description and tags.
const uneven = (count: number) => Array.from({ length: count }, (_, i) => (i % 3 === 0 ? 150 : 96));
const VIEW = 600;

describe('cardWindow', () => {
  it.each([
    { what: 'the top', count: 10_000, scrollTop: 0 },
    { what: 'the middle, inside a card', count: 10_000, scrollTop: 500_000 + 37 },
    { what: 'the end', count: 10_000, scrollTop: sum(uneven(10_000)) - VIEW },
    { what: 'past the end (a list that shrank)', count: 40, scrollTop: 1_000_000 },
  ])('at $what: every card in view drawn in its place, a few around, the rest as space', ({ count, scrollTop }) => {
    const heights = uneven(count);
    const total = sum(heights);
    const { from, to, spans } = cardWindow({ heights, scrollTop, viewHeight: VIEW });
    expect(spanHeight(spans, heights)).toBe(total);
    const scroll = Math.min(scrollTop, total - VIEW);
    // The cards reaching into the view [scroll, scroll + VIEW) are drawn, in their places.
    const inView = heights.map((_, i) => i).filter((i) => sum(heights, 0, i + 1) > scroll && sum(heights, 0, i) < scroll + VIEW);
    expect(inView.length).toBeGreaterThan(0);
    for (const i of inView) expect(topOf(spans, heights, i)).toBe(sum(heights, 0, i));
    expect(from).toBe(Math.max(0, inView[0] - CARD_OVERSCAN));
    expect(to).toBe(Math.min(count, inView[inView.length - 1] + 1 + CARD_OVERSCAN));
    // Bounded: never more than the view holds of the smallest cards, plus the overscan.
    expect(to - from).toBeLessThanOrEqual(Math.ceil(VIEW / 96) + 1 + 2 * CARD_OVERSCAN);
    expect(drawn(spans)).toEqual(Array.from({ length: to - from }, (_, i) => from + i));
  });

  it('draws a short list whole and an empty one not at all', () => {
    expect(drawn(cardWindow({ heights: [100, 120, 90], scrollTop: 0, viewHeight: VIEW }).spans)).toEqual([0, 1, 2]);
    expect(cardWindow({ heights: [], scrollTop: 50, viewHeight: VIEW })).toEqual({ from: 0, to: 0, total: 0, spans: [] });
  });

  it('keeps the focused card drawn in its place when it is out of view, before or after the cards in view', () => {
    const heights = uneven(1000);
    const total = sum(heights);
    for (const keep of [3, 900]) {
      const { from, to, spans } = cardWindow({ heights, scrollTop: 40_000, viewHeight: VIEW, keep });
      expect(keep < from || keep >= to).toBe(true);
      expect(drawn(spans)).toEqual(keep < from ? [keep, ...Array.from({ length: to - from }, (_, i) => from + i)] : [...Array.from({ length: to - from }, (_, i) => from + i), keep]);
      expect(topOf(spans, heights, keep)).toBe(sum(heights, 0, keep));
      expect(spanHeight(spans, heights)).toBe(total);
    }
    // A kept card already in the window, or one no longer in the list, changes nothing.
    const plain = cardWindow({ heights, scrollTop: 40_000, viewHeight: VIEW }).spans;
    const { from } = cardWindow({ heights, scrollTop: 40_000, viewHeight: VIEW });
    expect(cardWindow({ heights, scrollTop: 40_000, viewHeight: VIEW, keep: from }).spans).toEqual(plain);
    expect(cardWindow({ heights, scrollTop: 40_000, viewHeight: VIEW, keep: 5000 }).spans).toEqual(plain);
  });

  it('held by a card, draws around that card where the heights put it now, the view at the same distance below its top', () => {
    // Near the end of 300 cards, the view 15 px below the top of card 294. Then two cards above are
    // measured taller, and the height assumed for the 280 not yet drawn grows by 3 px: the scroll
    // position of before now lies some 900 px higher in the list, among other cards.
    const before = Array.from({ length: 300 }, (_, i) => (i >= 292 ? 130 : 120));
    const after = before.map((h, i) => (i < 290 ? 123 : i < 294 ? 160 : h));
    const anchor = { index: 294, offset: 15 };
    const view = 487;
    const stale = cardWindow({ heights: after, scrollTop: sum(before, 0, 294) + 15, viewHeight: view });
    expect(drawn(stale.spans)).not.toContain(294);
    const held = cardWindow({ heights: after, scrollTop: sum(before, 0, 294) + 15, viewHeight: view, anchor });
    expect(drawn(held.spans)).toContain(294);
    expect(drawn(held.spans)[0]).toBe(294 - CARD_OVERSCAN);
    expect(topOf(held.spans, after, 294)).toBe(sum(after, 0, 294));
    // Held at the end: the last cards, whatever the heights.
    expect(drawn(cardWindow({ heights: after, scrollTop: 0, viewHeight: view, anchor: 'end' }).spans).at(-1)).toBe(299);
  });

  it('with no view height yet (a box not laid out) draws the overscan only, not the whole list', () => {
    const { from, to } = cardWindow({ heights: uneven(5000), scrollTop: 0, viewHeight: 0 });
    expect([from, to]).toEqual([0, 1 + CARD_OVERSCAN]);
  });
});

describe('cardHeights', () => {
  it('takes a measured height where there is one, else the mean of the measured ones, else the default', () => {
    expect(cardHeights(['a', 'b'], new Map())).toEqual([DEFAULT_CARD_HEIGHT, DEFAULT_CARD_HEIGHT]);
    const measured = new Map([
      ['a', 100],
      ['b', 140],
      // Measured in a hidden box: not a height.
      ['c', 0],
    ]);
    expect(cardHeights(['a', 'x', 'b', 'c'], measured)).toEqual([100, 120, 140, 120]);
  });
});
