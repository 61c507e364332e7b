import { highlightParts } from './searchRules';
import { shownText } from '../app/shownText';

/**
 * The text with every case-insensitive occurrence of the query marked; rendered as text only. A very
 * long text is drawn (and marked) by its start.
 */
export function HighlightedText({ text, query }: { text: string; query: string }) {
  const parts = highlightParts(shownText(text ?? ''), query ?? '');
  return (
    <>
      {parts.map((p, i) =>
        p.match ? (
          <mark key={i} style={{ background: '#ffc069', padding: 0 }}>
            {p.text}
          </mark>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </>
  );
}

export default HighlightedText;
