// A text shown whole in a monospaced block broken at any character (a URL of thousands of
// parameters). A short text is one block, as any text. A long one is drawn in a box of bounded
// height, cut into parts of whole lines of which only those in view (and one on each side) are
// laid out: the others are in the page, hidden, with empty space of their height standing for
// them. Laying out a text of a megabyte at once held the window for most of a second, and even
// parts laid out only when seen cost the page for each part it holds (five megabytes: half a
// second). Copying from it and a triple click give the text as it is, without the breaks between
// the parts, whatever part is in view.

import { memo, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type CSSProperties, type MouseEvent, type UIEvent } from 'react';
import { columnsFor, partsInView, textParts } from './textParts';

/** Texts up to this length are drawn as one block. */
export const WHOLE_TEXT_UP_TO = 4000;
/** Height of the box holding a longer text. */
export const LONG_TEXT_HEIGHT = 320;
/** Lines in each separately laid out part of a long text. */
export const LINES_PER_PART = 40;
/** Parts laid out beyond each edge of the view, so that a scroll shows text at once. */
export const PARTS_BEYOND_VIEW = 1;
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
  viewHeight: number;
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

interface PartProps {
  start: number;
  text: string;
  shown: boolean;
  width: number | undefined;
}

// A part drawn again only when its text, its place or whether it is in view changes: a scroll
// shows and hides a few parts, not every one.
const Part = memo(function Part({ start, text, shown, width }: PartProps) {
  return (
    <div
      data-start={start}
      style={{
        // A hair wider than the columns, so that rounding never moves a line's last character on;
        // and a line may end after any character, so that every line is full.
        width,
        lineBreak: 'anywhere',
        display: shown ? undefined : 'none',
      }}
    >
      {text}
    </div>
  );
});

function LongWrappedText({ text, className }: { text: string; className?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [metrics, setMetrics] = useState<Metrics | null>(null);
  const [scrollTop, setScrollTop] = useState(0);

  // The parts are cut to the box's width in characters: measured before the first paint, and again
  // when the box is resized.
  useLayoutEffect(() => {
    const measure = () => {
      if (!box.current || !probe.current) return;
      const probeBox = probe.current.getBoundingClientRect();
      const charWidth = probeBox.width / PROBE.length;
      const columns = columnsFor(box.current.clientWidth, charWidth, FALLBACK_COLUMNS);
      const lineHeight = probeBox.height || probe.current.offsetHeight || 22;
      const viewHeight = box.current.clientHeight || LONG_TEXT_HEIGHT;
      setMetrics((m) =>
        m && m.columns === columns && m.charWidth === charWidth && m.lineHeight === lineHeight && m.viewHeight === viewHeight
          ? m
          : { columns, charWidth, lineHeight, viewHeight },
      );
    };
    measure();
    if (typeof ResizeObserver === 'undefined' || !box.current) return;
    const observer = new ResizeObserver(measure);
    observer.observe(box.current);
    return () => observer.disconnect();
  }, []);

  const parts = useMemo(() => (metrics ? textParts(text, metrics.columns, LINES_PER_PART) : []), [text, metrics]);
  const view = metrics
    ? partsInView({
        length: text.length,
        columns: metrics.columns,
        linesPerPart: LINES_PER_PART,
        lineHeight: metrics.lineHeight,
        scrollTop,
        viewHeight: metrics.viewHeight,
        beyond: PARTS_BEYOND_VIEW,
      })
    : null;

  const onScroll = (e: UIEvent<HTMLDivElement>) => setScrollTop(e.currentTarget.scrollTop);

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

  const width = metrics && metrics.charWidth > 0 ? metrics.columns * metrics.charWidth + 0.5 : undefined;
  return (
    <div
      ref={box}
      className="wrapped-text-box"
      style={{ ...BLOCK, position: 'relative', maxHeight: LONG_TEXT_HEIGHT, overflowY: 'auto' }}
      onCopy={onCopy}
      onMouseDown={onMouseDown}
      onScroll={onScroll}
    >
      {/* One character's width and one line's height, measured out of the way of the text. */}
      <div aria-hidden style={{ position: 'absolute', width: 0, height: 0, overflow: 'hidden', visibility: 'hidden' }}>
        <div ref={probe} style={{ display: 'inline-block', whiteSpace: 'pre' }}>
          {PROBE}
        </div>
      </div>
      {/* The hidden parts before and after those in view stand as the content's padding: every child is a part. */}
      <div ref={content} className={className} style={view ? { paddingTop: view.spaceBefore, paddingBottom: view.spaceAfter } : undefined}>
        {view &&
          parts.map((part, index) => <Part key={part.start} start={part.start} text={part.text} shown={index >= view.from && index < view.to} width={width} />)}
      </div>
    </div>
  );
}
