import { HEADER_HEIGHT, MAX_SCROLL_HEIGHT, OVERSCAN_ROWS, ROW_HEIGHT, WINDOW_HEIGHT, contentHeight, rowWindow, type RowSpan } from '../../../components/request/rowWindow';

const VIEW = WINDOW_HEIGHT - HEADER_HEIGHT;
const drawn = (spans: RowSpan[]) => spans.flatMap((s) => (s.kind === 'rows' ? Array.from({ length: s.to - s.from }, (_, i) => s.from + i) : []));
const height = (spans: RowSpan[]) => spans.reduce((h, s) => h + (s.kind === 'gap' ? s.height : (s.to - s.from) * ROW_HEIGHT), 0);
// The top of row `index` in the box, from the spans (it must be drawn).
function topOf(spans: RowSpan[], index: number): number {
  let y = 0;
  for (const s of spans) {
    if (s.kind === 'gap') y += s.height;
    else if (index >= s.from && index < s.to) return y + (index - s.from) * ROW_HEIGHT;
    else y += (s.to - s.from) * ROW_HEIGHT;
  }
  throw new Error(`row ${index} not drawn`);
}

describe('rowWindow', () => {
  const inView = Math.ceil(VIEW / ROW_HEIGHT) + 1;
  it.each([
    { what: 'the top', count: 250_000, scrollTop: 0, first: 0 },
    { what: 'a row boundary in the middle', count: 250_000, scrollTop: 200_000 * ROW_HEIGHT, first: 200_000 },
    { what: 'half a row into the middle', count: 250_000, scrollTop: 1000 * ROW_HEIGHT + 20, first: 1000 },
    { what: 'the end', count: 250_000, scrollTop: 250_000 * ROW_HEIGHT - VIEW, first: 250_000 - Math.ceil(VIEW / ROW_HEIGHT) },
    { what: 'past the end (a list that shrank)', count: 500, scrollTop: 10_000_000, first: 500 - Math.ceil(VIEW / ROW_HEIGHT) },
  ])('at $what: the rows in view in their places, a few around them, the rest as space', ({ count, scrollTop, first }) => {
    const { from, to, spans } = rowWindow({ count, scrollTop });
    expect(from).toBe(Math.max(0, first - OVERSCAN_ROWS));
    expect(to - from).toBeLessThanOrEqual(inView + 2 * OVERSCAN_ROWS);
    expect(to).toBeLessThanOrEqual(count);
    expect(height(spans)).toBe(count * ROW_HEIGHT);
    expect(topOf(spans, first)).toBe(first * ROW_HEIGHT);
    expect(drawn(spans)).toEqual(Array.from({ length: to - from }, (_, i) => from + i));
  });

  it('draws a short list whole and an empty one not at all', () => {
    expect(drawn(rowWindow({ count: 3, scrollTop: 0 }).spans)).toEqual([0, 1, 2]);
    expect(rowWindow({ count: 0, scrollTop: 100 }).spans).toEqual([]);
  });

  it('keeps a row drawn in its place when it is out of view, before or after the rows in view', () => {
    const above = rowWindow({ count: 10_000, scrollTop: 5000 * ROW_HEIGHT, keep: 3 });
    expect(drawn(above.spans).slice(0, 2)).toEqual([3, above.from]);
    expect(topOf(above.spans, 3)).toBe(3 * ROW_HEIGHT);
    expect(height(above.spans)).toBe(10_000 * ROW_HEIGHT);
    const below = rowWindow({ count: 10_000, scrollTop: 0, keep: 9_000 });
    expect(drawn(below.spans).at(-1)).toBe(9_000);
    expect(topOf(below.spans, 9_000)).toBe(9_000 * ROW_HEIGHT);
    expect(height(below.spans)).toBe(10_000 * ROW_HEIGHT);
    // A kept row in view is drawn once.
    expect(drawn(rowWindow({ count: 10_000, scrollTop: 0, keep: 2 }).spans).filter((i) => i === 2)).toHaveLength(1);
  });

  it('reaches every row of a list taller than the box can be, first to last', () => {
    const count = Math.ceil((3 * MAX_SCROLL_HEIGHT) / ROW_HEIGHT);
    expect(contentHeight(count)).toBe(MAX_SCROLL_HEIGHT);
    const top = rowWindow({ count, scrollTop: 0 });
    expect(top.from).toBe(0);
    expect(topOf(top.spans, 0)).toBe(0);
    const end = rowWindow({ count, scrollTop: MAX_SCROLL_HEIGHT - VIEW });
    expect(end.to).toBe(count);
    // The last row ends at the bottom of the view, and the content keeps its height.
    expect(topOf(end.spans, count - 1) + ROW_HEIGHT).toBe(MAX_SCROLL_HEIGHT);
    expect(height(end.spans)).toBe(MAX_SCROLL_HEIGHT);
    const middle = rowWindow({ count, scrollTop: (MAX_SCROLL_HEIGHT - VIEW) / 2 });
    expect(Math.abs(middle.from + OVERSCAN_ROWS - count / 2)).toBeLessThan(inView);
    expect(height(middle.spans)).toBe(MAX_SCROLL_HEIGHT);
  });
});
