// A text shown whole in a monospaced block broken at any character (a URL of thousands of
// parameters). A short text is one block, as any text. A long one is drawn in a box of bounded
// height, cut into parts of whole lines that the browser lays out only when they come into view:
// laying out a text of a megabyte at once held the window for most of a second. Copying from it
// and a triple click give the text as it is, without the breaks between the parts.

import { useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type CSSProperties, type MouseEvent } from 'react';
import { columnsFor, textParts } from './textParts';

/** Texts up to this length are drawn as one block. */
export const WHOLE_TEXT_UP_TO = 4000;
/** Height of the box holding a longer text. */
export const LONG_TEXT_HEIGHT = 320;
/** Lines in each separately laid out part of a long text. */
export const LINES_PER_PART = 40;
// Columns assumed where nothing can be measured.
const FALLBACK_COLUMNS = 100;

const BLOCK: CSSProperties = { wordBreak: 'break-all', fontFamily: 'monospace' };

export function WrappedText({ text, className }: { text: string; className?: string }) {
  if (text.length <= WHOLE_TEXT_UP_TO) {
    return (
      <div className={className} style={BLOCK}>
        {text}
      </div>
    );
  }
  return <LongWrappedText text={text} className={className} />;
}

interface Metrics {
  columns: number;
  charWidth: number;
  lineHeight: number;
}

// Measured as drawn: a character's advance is fractional, where the `ch` unit is rounded.
const PROBE = '0'.repeat(100);

/** Where a point of a selection falls in the text, or null outside the parts. */
function textOffset(content: HTMLElement, text: string, node: Node, offset: number): number | null {
  if (node === content) {
    const part = content.children[offset] as HTMLElement | undefined;
    return part ? Number(part.dataset.start) : text.length;
  }
  const element = node instanceof Element ? node : node.parentElement;
  const part = element?.closest<HTMLElement>('[data-start]');
  if (!part || part.parentElement !== content) return null;
  const start = Number(part.dataset.start);
  if (node.nodeType === Node.TEXT_NODE) return start + offset;
  return offset === 0 ? start : start + (part.textContent?.length ?? 0);
}

function LongWrappedText({ text, className }: { text: string; className?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [metrics, setMetrics] = useState<Metrics | null>(null);

  // The parts are cut to the box's width in characters: measured before the first paint, and again
  // when the box is resized.
  useLayoutEffect(() => {
    const measure = () => {
      if (!box.current || !probe.current) return;
      const charWidth = probe.current.getBoundingClientRect().width / PROBE.length;
      const columns = columnsFor(box.current.clientWidth, charWidth, FALLBACK_COLUMNS);
      const lineHeight = probe.current.offsetHeight || 22;
      setMetrics((m) => (m && m.columns === columns && m.charWidth === charWidth && m.lineHeight === lineHeight ? m : { columns, charWidth, lineHeight }));
    };
    measure();
    if (typeof ResizeObserver === 'undefined' || !box.current) return;
    const observer = new ResizeObserver(measure);
    observer.observe(box.current);
    return () => observer.disconnect();
  }, []);

  const parts = useMemo(() => (metrics ? textParts(text, metrics.columns, LINES_PER_PART) : []), [text, metrics]);

  const onCopy = (e: ClipboardEvent) => {
    const selection = document.getSelection();
    if (!content.current || !selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    const range = selection.getRangeAt(0);
    const start = textOffset(content.current, text, range.startContainer, range.startOffset);
    const end = textOffset(content.current, text, range.endContainer, range.endOffset);
    if (start === null || end === null) return;
    e.clipboardData.setData('text/plain', text.slice(start, end));
    e.preventDefault();
  };
  // A triple click selects the whole text, as it does in a single block.
  const onMouseDown = (e: MouseEvent) => {
    if (e.detail < 3 || !content.current) return;
    e.preventDefault();
    const range = document.createRange();
    range.selectNodeContents(content.current);
    const selection = document.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
  };

  return (
    <div
      ref={box}
      className="wrapped-text-box"
      style={{ ...BLOCK, position: 'relative', maxHeight: LONG_TEXT_HEIGHT, overflowY: 'auto' }}
      onCopy={onCopy}
      onMouseDown={onMouseDown}
    >
      {/* One character's width and one line's height, measured out of the way of the text. */}
      <div aria-hidden style={{ position: 'absolute', width: 0, height: 0, overflow: 'hidden', visibility: 'hidden' }}>
        <div ref={probe} style={{ display: 'inline-block', whiteSpace: 'pre' }}>
          {PROBE}
        </div>
      </div>
      <div ref={content} className={className}>
        {metrics &&
          parts.map((part) => (
            <div
              key={part.start}
              data-start={part.start}
              style={{
                // A hair wider than the columns, so that rounding never moves a line's last character
                // on; and a line may end after any character, so that every line is full.
                width: metrics.charWidth > 0 ? metrics.columns * metrics.charWidth + 0.5 : undefined,
                lineBreak: 'anywhere',
                contentVisibility: 'auto',
                containIntrinsicSize: `auto ${Math.ceil(part.text.length / metrics.columns) * metrics.lineHeight}px`,
              }}
            >
              {part.text}
            </div>
          ))}
      </div>
    </div>
  );
}
