import { fireEvent, render } from '@testing-library/react';
import { LONG_TEXT_HEIGHT, WHOLE_TEXT_UP_TO, WrappedText } from '../../../components/request/WrappedText';
import { columnsFor, textParts } from '../../../components/request/textParts';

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

  it('is put in the page as parts laid out only in view, in a box of bounded height, the whole text in order', () => {
    expect(text.length).toBeGreaterThan(WHOLE_TEXT_UP_TO * 5);
    const { container, content, parts } = setup();
    expect(parts.length).toBeGreaterThan(5);
    for (const part of parts) {
      expect(part.textContent!.length).toBeLessThanOrEqual(WHOLE_TEXT_UP_TO);
      expect(part.style.contentVisibility).toBe('auto');
    }
    expect((container.firstElementChild as HTMLElement).style.maxHeight).toBe(`${LONG_TEXT_HEIGHT}px`);
    expect(content.textContent).toBe(text);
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

  it('leaves a short text as one block', () => {
    const short = 'https://h.test/a?b=1';
    const { container } = render(<WrappedText className="shown-text" text={short} />);
    const block = container.querySelector('.shown-text') as HTMLElement;
    expect(block.childNodes).toHaveLength(1);
    expect(block.textContent).toBe(short);
  });
});
