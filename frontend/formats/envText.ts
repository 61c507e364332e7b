// The `.env` text the environment panel imports and exports. The workspace folder keeps its own
// `.env` files with a different writer and reader; the two are deliberately separate.

/** A written `.env` file: two comment lines, an empty line, then one NAME=value line per variable. */
export type EnvExportText = string;

export interface EnvMergeResult {
  merged: Record<string, string>;
  added: number;
  updated: number;
  skipped: number;
}

const VALID_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

// CR LF, a lone CR and LF each end a line.
const LINE_END = /\r\n?|\n/;

function splitLines(text: string): string[] {
  return text.split(LINE_END);
}

/** The first line for which `test` holds, read one line at a time (no copy of the whole text). */
function someLine(text: string, test: (line: string) => boolean): boolean {
  const ends = new RegExp(LINE_END.source, 'g');
  let start = 0;
  for (;;) {
    const match = ends.exec(text);
    const end = match ? match.index : text.length;
    if (test(text.slice(start, end))) return true;
    if (!match) return false;
    start = ends.lastIndex;
  }
}

function isCommentOrBlank(trimmedLine: string): boolean {
  return trimmedLine === '' || trimmedLine.startsWith('#');
}

const ESCAPES: Record<string, string> = { n: '\n', t: '\t', r: '\r', '"': '"', '\\': '\\' };

// One left-to-right pass, so the "\t" in an escaped "C:\\temp" is never read as a tab; an unknown
// sequence such as "\x" stays as written.
function decodeEscapes(value: string): string {
  if (!value.includes('\\')) return value;
  return value.replace(/\\([ntr"\\])/g, (_m, c: string) => ESCAPES[c]);
}

// "__proto__" is the one name whose assignment would not make an own member (it would set the
// prototype); it is defined instead. Other names, "constructor" included, assign normally.
function setVariable(vars: Record<string, string>, name: string, value: string): void {
  if (name === '__proto__') Object.defineProperty(vars, name, { value, enumerable: true, writable: true, configurable: true });
  else vars[name] = value;
}

const hasOwn = (vars: Record<string, string>, name: string): boolean => Object.prototype.hasOwnProperty.call(vars, name);

/** Reads NAME=value lines; lines it cannot read are skipped, an unterminated quoted value is dropped. */
export function parseEnvText(text: string): Record<string, string> {
  const vars: Record<string, string> = {};
  let pending: { name: string; text: string; quote: string } | null = null;

  for (const line of splitLines(text)) {
    if (pending) {
      pending.text += `\n${line}`;
      const end = line.trimEnd();
      if (end.endsWith(pending.quote)) {
        // Multi-line values are kept as written, backslash sequences included.
        setVariable(vars, pending.name, pending.text.trimEnd().slice(0, -1));
        pending = null;
      }
      continue;
    }
    if (isCommentOrBlank(line.trim())) continue;
    const eq = line.indexOf('=');
    if (eq < 0) continue;
    const name = line.slice(0, eq).trim();
    if (!name) continue;
    let value = line.slice(eq + 1).trim();
    const quote = value[0];
    if (quote === '"' || quote === "'") {
      if (value.length > 1 && value.endsWith(quote)) {
        value = value.slice(1, -1);
      } else {
        pending = { name, text: value.slice(1), quote };
        continue;
      }
    }
    setVariable(vars, name, decodeEscapes(value));
  }
  return vars;
}

/** True when at least one line is a NAME=value pair with a conventional name (letters, digits, "_"). */
export function isValidEnvText(text: string): boolean {
  return someLine(text, (line) => {
    const trimmed = line.trim();
    if (isCommentOrBlank(trimmed)) return false;
    const eq = trimmed.indexOf('=');
    return eq > 0 && VALID_NAME.test(trimmed.slice(0, eq).trim());
  });
}

/**
 * Whether a name survives a NAME=value line: the reader trims names, ends them at the first "=",
 * splits lines at CR and LF and takes "#" lines for comments.
 */
export function isWritableEnvName(name: string): boolean {
  return name !== '' && name === name.trim() && !name.startsWith('#') && !/[=\r\n]/.test(name);
}

// A value is written bare only when the reader gives it back unchanged: no edge whitespace (the
// reader trims), no quotes, no backslash sequences, no line breaks.
const NEEDS_QUOTES = /[ \n\t"'#$\\\r]|^\s|\s$/;

function quoteValue(value: string): string {
  const escaped = value
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\n/g, '\\n')
    .replace(/\t/g, '\\t')
    .replace(/\r/g, '\\r');
  return `"${escaped}"`;
}

/** Writes the variables whose names can be written (see `isWritableEnvName`); no line feed at the end. */
export function serializeEnvText(variables: Record<string, string>, now: Date = new Date()): EnvExportText {
  const lines = ['# Environment variables exported from Korvanex', `# Generated: ${now.toISOString()}`, ''];
  for (const [name, raw] of Object.entries(variables)) {
    if (!isWritableEnvName(name)) continue;
    const value = String(raw ?? '');
    lines.push(`${name}=${NEEDS_QUOTES.test(value) ? quoteValue(value) : value}`);
  }
  return lines.join('\n');
}

/** How many of the variables `serializeEnvText` writes and how many it leaves out. */
export function countWritableEnvNames(variables: Record<string, string>): { written: number; skipped: number } {
  const names = Object.keys(variables);
  const written = names.filter(isWritableEnvName).length;
  return { written, skipped: names.length - written };
}

/** Lays imported variables over existing ones; without `overwrite` an existing name keeps its value. */
export function mergeEnvVariables(
  existing: Record<string, string>,
  imported: Record<string, string>,
  overwrite = false,
): EnvMergeResult {
  const merged: Record<string, string> = {};
  for (const [name, value] of Object.entries(existing)) setVariable(merged, name, value);
  let added = 0;
  let updated = 0;
  let skipped = 0;
  for (const [name, value] of Object.entries(imported)) {
    if (hasOwn(merged, name)) {
      if (overwrite) {
        setVariable(merged, name, value);
        updated++;
      } else {
        skipped++;
      }
    } else {
      setVariable(merged, name, value);
      added++;
    }
  }
  return { merged, added, updated, skipped };
}
