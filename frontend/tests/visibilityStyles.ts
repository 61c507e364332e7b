// The component library injects its whole style sheet (thousands of rules) into the document, and
// jsdom matches every rule against an element on each getComputedStyle call: a role query over a
// dialog then costs seconds of CPU. What tests read from computed styles is whether an element can be
// seen or pointed at (display, visibility, pointer-events), so injected sheets keep only those
// declarations; rules and at-rules that set none of them are dropped.

const KEPT = /^(display|visibility|pointer-events)$/i;

/** Splits a sheet into its top-level statements and blocks, skipping strings, comments and nested blocks. */
function scanBlocks(css: string): Array<{ prelude: string; body: string | null }> {
  const out: Array<{ prelude: string; body: string | null }> = [];
  let i = 0;
  let start = 0;
  const n = css.length;
  while (i < n) {
    const skipped = skipQuoted(css, i);
    if (skipped !== i) {
      i = skipped;
      continue;
    }
    const c = css[i];
    if (c === ';') {
      // A statement at-rule such as @import or @charset.
      out.push({ prelude: css.slice(start, i).trim(), body: null });
      start = ++i;
      continue;
    }
    if (c === '{') {
      const prelude = css.slice(start, i).trim();
      let depth = 1;
      let j = i + 1;
      while (j < n && depth > 0) {
        const past = skipQuoted(css, j);
        if (past !== j) {
          j = past;
          continue;
        }
        if (css[j] === '{') depth++;
        else if (css[j] === '}') depth--;
        j++;
      }
      out.push({ prelude: prelude.replace(/\/\*[\s\S]*?\*\//g, '').trim(), body: css.slice(i + 1, Math.max(i + 1, j - 1)) });
      start = i = j;
      continue;
    }
    i++;
  }
  return out;
}

/** The index past a string or comment starting at `i`, or `i` when none starts there. */
function skipQuoted(css: string, i: number): number {
  const c = css[i];
  if (c === '"' || c === "'") return skipString(css, i);
  if (c === '/' && css[i + 1] === '*') {
    const end = css.indexOf('*/', i + 2);
    return end < 0 ? css.length : end + 2;
  }
  return i;
}

function skipString(css: string, i: number): number {
  const quote = css[i];
  let j = i + 1;
  while (j < css.length && css[j] !== quote) j += css[j] === '\\' ? 2 : 1;
  return j + 1;
}

function keptDeclarations(body: string): string {
  const kept: string[] = [];
  let start = 0;
  let i = 0;
  const push = (decl: string) => {
    const colon = decl.indexOf(':');
    if (colon > 0 && KEPT.test(decl.slice(0, colon).trim())) kept.push(decl.trim());
  };
  while (i < body.length) {
    const c = body[i];
    if (c === '"' || c === "'") {
      i = skipString(body, i);
      continue;
    }
    if (c === ';') {
      push(body.slice(start, i));
      start = i + 1;
    }
    i++;
  }
  push(body.slice(start));
  return kept.join(';');
}

/** The part of a style sheet's text that decides whether elements are shown or can be pointed at. */
export function visibilityRules(css: string): string {
  let out = '';
  for (const { prelude, body } of scanBlocks(css)) {
    if (body === null) continue;
    if (prelude.startsWith('@')) {
      if (!/^@(media|supports|layer)\b/i.test(prelude)) continue; // keyframes, font faces, …
      const inner = visibilityRules(body);
      if (inner) out += `${prelude}{${inner}}`;
      continue;
    }
    const decls = keptDeclarations(body);
    if (decls) out += `${prelude}{${decls}}`;
  }
  return out;
}

/** Filters the text of every style element set through innerHTML (how injected sheets arrive). */
export function installVisibilityStyles(): void {
  if (typeof HTMLStyleElement === 'undefined') return;
  const base = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
  if (!base?.get || !base.set || Object.getOwnPropertyDescriptor(HTMLStyleElement.prototype, 'innerHTML')) return;
  const given = new WeakMap<Element, string>();
  Object.defineProperty(HTMLStyleElement.prototype, 'innerHTML', {
    configurable: true,
    // The injector compares what it reads with what it would write: answer the text it gave.
    get(this: HTMLStyleElement) {
      return given.get(this) ?? base.get!.call(this);
    },
    set(this: HTMLStyleElement, css: string) {
      const text = String(css);
      given.set(this, text);
      base.set!.call(this, visibilityRules(text));
    },
  });
}
