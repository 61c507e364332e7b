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

function splitLines(text: string): string[] {
  return text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').split('\n');
}

function isCommentOrBlank(line: string): boolean {
  const trimmed = line.trim();
  return trimmed === '' || trimmed.startsWith('#');
}

const ESCAPES: Record<string, string> = { n: '\n', t: '\t', r: '\r', '"': '"', '\\': '\\' };

// One left-to-right pass, so the "\t" in an escaped "C:\\temp" is never read as a tab; an unknown
// sequence such as "\x" stays as written.
function decodeEscapes(value: string): string {
  return value.replace(/\\([ntr"\\])/g, (_m, c: string) => ESCAPES[c]);
}

// Maps are built from entries so that a name such as "__proto__" is an ordinary own member.
function toRecord(map: Map<string, string>): Record<string, string> {
  return Object.fromEntries(map);
}

/** Reads NAME=value lines; lines it cannot read are skipped, an unterminated quoted value is dropped. */
export function parseEnvText(text: string): Record<string, string> {
  const vars = new Map<string, string>();
  let pending: { name: string; text: string; quote: string } | null = null;

  for (const line of splitLines(text)) {
    if (pending) {
      pending.text += `\n${line}`;
      const end = line.trimEnd();
      if (end.endsWith(pending.quote)) {
        // Multi-line values are kept as written, backslash sequences included.
        vars.set(pending.name, pending.text.trimEnd().slice(0, -1));
        pending = null;
      }
      continue;
    }
    if (isCommentOrBlank(line)) continue;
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
    vars.set(name, decodeEscapes(value));
  }
  return toRecord(vars);
}

/** True when at least one line is a NAME=value pair with a conventional name (letters, digits, "_"). */
export function isValidEnvText(text: string): boolean {
  return splitLines(text).some((line) => {
    if (isCommentOrBlank(line)) return false;
    const trimmed = line.trim();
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
  const merged = new Map(Object.entries(existing));
  let added = 0;
  let updated = 0;
  let skipped = 0;
  for (const [name, value] of Object.entries(imported)) {
    if (merged.has(name)) {
      if (overwrite) {
        merged.set(name, value);
        updated++;
      } else {
        skipped++;
      }
    } else {
      merged.set(name, value);
      added++;
    }
  }
  return { merged: toRecord(merged), added, updated, skipped };
}
