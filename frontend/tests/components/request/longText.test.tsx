import { fireEvent, render } from '@testing-library/react';
import { LINES_PER_PART, LONG_TEXT_HEIGHT, WHOLE_TEXT_UP_TO, WrappedText } from '../../../components/request/WrappedText';
import { columnsFor, partsInView, textParts } from '../../../components/request/textParts';

describe('cutting a text into parts of whole lines', () => {
  it.each([
    { text: '', columns: 10, lines: 2, sizes: [] },
    { text: 'abc', columns: 10, lines: 2, sizes: [3] },
    { text: 'x'.repeat(20), columns: 10, lines: 2, sizes: [20] },
    { text: 'x'.repeat(45), columns: 10, lines: 2, sizes: [20, 20, 5] },
    { text: 'x'.repeat(7), columns: 2.9, lines: 1, sizes: [2, 2, 2, 1] },
    { text: 'x'.repeat(3), columns: 0, lines: 0, sizes: [1, 1, 1] },
  ])('$text.length characters, $columns columns, $lines lines a part: $sizes', ({ text, columns, lines, sizes }) => {
    const parts = textParts(text, columns, lines);
    expect(parts.map((p) => p.text.length)).toEqual(sizes);
    expect(parts.map((p) => p.text).join('')).toBe(text);
    parts.forEach((p) => expect(text.slice(p.start, p.start + p.text.length)).toBe(p.text));
  });

  it.each([
    { width: 800, char: 8, columns: 100 },
    // A width of whole characters divided by a fractional character width falls just short.
    { width: 69 * 7.8, char: 7.8, columns: 69 },
    { width: 61 * 8.4, char: 8.4, columns: 61 },
    { width: 5, char: 8, columns: 1 },
    { width: 0, char: 8, columns: 42 },
    { width: 800, char: 0, columns: 42 },
  ])('$width px at $char px a character: $columns columns', ({ width, char, columns }) => {
    expect(columnsFor(width, char, 42)).toBe(columns);
  });

  // 10 columns, 2 lines a part, lines 10 px high: a part is 20 px high.
  it.each([
    { what: 'at the top', length: 200, scrollTop: 0, view: 30, beyond: 0, parts: [0, 2], before: 0, after: 160 },
    { what: 'one beyond each edge', length: 200, scrollTop: 45, view: 30, beyond: 1, parts: [1, 5], before: 20, after: 100 },
    { what: 'at the end, a short last part', length: 195, scrollTop: 400, view: 30, beyond: 1, parts: [8, 10], before: 160, after: 0 },
    { what: 'scrolled past the end', length: 200, scrollTop: 9999, view: 30, beyond: 0, parts: [9, 10], before: 180, after: 0 },
    { what: 'no text', length: 0, scrollTop: 0, view: 30, beyond: 1, parts: [0, 0], before: 0, after: 0 },
  ])('parts in view $what: $parts', ({ length, scrollTop, view, beyond, parts, before, after }) => {
    const v = partsInView({ length, columns: 10, linesPerPart: 2, lineHeight: 10, scrollTop, viewHeight: view, beyond });
    expect([v.from, v.to]).toEqual(parts);
    expect([v.spaceBefore, v.spaceAfter]).toEqual([before, after]);
    // The parts laid out and the space around them are as high as the whole text.
    const count = textParts('x'.repeat(length), 10, 2).length;
    const drawnLines = textParts('x'.repeat(length), 10, 2)
      .slice(v.from, v.to)
      .reduce((n, p) => n + Math.ceil(p.text.length / 10), 0);
    expect(v.to).toBeLessThanOrEqual(count);
    expect(v.spaceBefore + drawnLines * 10 + v.spaceAfter).toBe(Math.ceil(length / 10) * 10);
  });
});

describe('a long text', () => {
  const text = Array.from({ length: 3000 }, (_, i) => `k${i}=v${i}`).join('&');

  function setup() {
    const { container } = render(<WrappedText className="shown-text" text={text} />);
    const content = container.querySelector('.shown-text') as HTMLElement;
    const parts = [...content.children] as HTMLElement[];
    return { container, content, parts };
  }

  function select(startNode: Node, startOffset: number, endNode: Node, endOffset: number) {
    const range = document.createRange();
    range.setStart(startNode, startOffset);
    range.setEnd(endNode, endOffset);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
  }

  function copied(target: Element): string | null {
    let data: string | null = null;
    fireEvent.copy(target, { clipboardData: { setData: (_type: string, value: string) => (data = value) } });
    return data;
  }

  const laidOut = (parts: HTMLElement[]) => parts.filter((p) => p.style.display !== 'none').map((p) => parts.indexOf(p));

  it('is put in the page as parts of which only those in view are laid out, in a box of bounded height, the whole text in order', () => {
    expect(text.length).toBeGreaterThan(WHOLE_TEXT_UP_TO * 5);
    const { container, content, parts } = setup();
    expect(parts.length).toBeGreaterThan(5);
    for (const part of parts) expect(part.textContent!.length).toBeLessThanOrEqual(WHOLE_TEXT_UP_TO);
    const box = container.firstElementChild as HTMLElement;
    expect(box.style.maxHeight).toBe(`${LONG_TEXT_HEIGHT}px`);
    expect(content.textContent).toBe(text);
    // The first part fills the view (unmeasured here: 100 columns, lines 22 px high); the one after it is ready.
    expect(laidOut(parts)).toEqual([0, 1]);
    expect(content.style.paddingTop).toBe('0px');
    const lines = Math.ceil(text.length / 100);
    expect(content.style.paddingBottom).toBe(`${(lines - 2 * LINES_PER_PART) * 22}px`);

    // Scrolled to the middle: the parts there, and one on each side; the space above them stands for the others.
    const partHeight = LINES_PER_PART * 22;
    box.scrollTop = 2 * partHeight + 10;
    fireEvent.scroll(box);
    expect(laidOut(parts)).toEqual([1, 2, 3]);
    expect(content.style.paddingTop).toBe(`${partHeight}px`);
    box.scrollTop = 1e9;
    fireEvent.scroll(box);
    expect(laidOut(parts)).toEqual([parts.length - 2, parts.length - 1]);
    expect(content.style.paddingBottom).toBe('0px');
  });

  it('copies a selection across parts as the text itself, and a triple click selects and copies all of it', () => {
    const { content, parts } = setup();
    const first = parts[1].firstChild!;
    const last = parts[3].firstChild!;
    select(first, 5, last, 10);
    const start = Number(parts[1].dataset.start) + 5;
    expect(copied(parts[2])).toBe(text.slice(start, Number(parts[3].dataset.start) + 10));

    // A selection made by the browser at the parts' edges.
    select(content, 1, parts[2], 1);
    expect(copied(parts[1])).toBe(text.slice(Number(parts[1].dataset.start), Number(parts[3].dataset.start)));

    fireEvent.mouseDown(parts[2], { detail: 3 });
    expect(copied(parts[2])).toBe(text);
  });

  it('copies a selection begun in a part scrolled out of view', () => {
    const { container, parts } = setup();
    const box = container.firstElementChild as HTMLElement;
    select(parts[0].firstChild!, 3, parts[4].firstChild!, 7);
    box.scrollTop = 4 * LINES_PER_PART * 22;
    fireEvent.scroll(box);
    expect(parts[0].style.display).toBe('none');
    expect(copied(parts[4])).toBe(text.slice(3, Number(parts[4].dataset.start) + 7));
  });

  it('leaves a short text as one block', () => {
    const short = 'https://h.test/a?b=1';
    const { container } = render(<WrappedText className="shown-text" text={short} />);
    const block = container.querySelector('.shown-text') as HTMLElement;
    expect(block.childNodes).toHaveLength(1);
    expect(block.textContent).toBe(short);
  });
});
