import { highlightParts } from './searchRules';

/** The text with every case-insensitive occurrence of the query marked; rendered as text only. */
export function HighlightedText({ text, query }: { text: string; query: string }) {
  const parts = highlightParts(text ?? '', query ?? '');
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
