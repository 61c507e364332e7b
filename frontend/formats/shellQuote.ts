// Shell quoting shared by the readers and writers of command lines and `.env` files.

const ANSI_ESCAPES: Record<string, string> = {
  a: '\x07', b: '\b', e: '\x1b', E: '\x1b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v',
  '\\': '\\', "'": "'", '"': '"', '?': '?',
};

/**
 * The text of a $'…' string starting after its opening quote, as bash decodes it; returns the text,
 * the index after the closing quote (the text's length when there is none) and whether it closed.
 */
export function readAnsiQuoted(text: string, start: number): [string, number, boolean] {
  let out = '';
  let i = start;
  while (i < text.length) {
    const ch = text[i];
    if (ch === "'") return [out, i + 1, true];
    if (ch !== '\\' || i + 1 >= text.length) {
      out += ch;
      i++;
      continue;
    }
    const next = text[i + 1];
    if (next in ANSI_ESCAPES) {
      out += ANSI_ESCAPES[next];
      i += 2;
    } else if (next === 'x' || next === 'u' || next === 'U') {
      const max = next === 'x' ? 2 : next === 'u' ? 4 : 8;
      const hex = /^[0-9a-fA-F]+/.exec(text.slice(i + 2, i + 2 + max))?.[0] ?? '';
      if (hex) {
        const code = parseInt(hex, 16);
        out += code <= 0x10ffff ? String.fromCodePoint(code) : '';
        i += 2 + hex.length;
      } else {
        out += '\\' + next;
        i += 2;
      }
    } else if (/[0-7]/.test(next)) {
      const oct = /^[0-7]{1,3}/.exec(text.slice(i + 1, i + 4))![0];
      out += String.fromCharCode(parseInt(oct, 8) & 0xff);
      i += 1 + oct.length;
    } else {
      out += '\\' + next;
      i += 2;
    }
  }
  return [out, i, false];
}

/** The text as a bash $'…' string, which bash reads back literally and never expands. */
export function ansiQuote(text: string): string {
  let out = "$'";
  for (const ch of text) {
    if (ch === '\\') out += '\\\\';
    else if (ch === "'") out += "\\'";
    else if (ch === '\n') out += '\\n';
    else if (ch === '\r') out += '\\r';
    else if (ch === '\t') out += '\\t';
    // Always two digits, so a hex digit that follows is not read into the escape.
    else if (ch < ' ' || ch === '\x7f') out += `\\x${ch.charCodeAt(0).toString(16).padStart(2, '0')}`;
    else out += ch;
  }
  return `${out}'`;
}
