// The `.env` text the environment panel imports and exports. The workspace folder keeps its own
// `.env` files with a different writer and reader; the two are deliberately separate.
//
// Written files are also meant to be sourced by a shell (`set -a; . file`): every line the writer
// makes is an assignment that a shell takes literally, and reads back the same value here.

import { ansiQuote, readAnsiQuoted } from './shellQuote';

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
    // "export NAME=value", as shells write it, names NAME.
    const name = line.slice(0, eq).trim().replace(/^export\s+(?=\S)/, '');
    if (!name) continue;
    let value = line.slice(eq + 1).trim();
    if (value.startsWith("$'")) {
      const [decoded, end, closed] = readAnsiQuoted(value, 2);
      if (closed && end === value.length) {
        setVariable(vars, name, decoded);
        continue;
      }
    }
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
    return eq > 0 && VALID_NAME.test(trimmed.slice(0, eq).trim().replace(/^export\s+(?=\S)/, ''));
  });
}

// Characters a shell would act on in the name part of a line; such a name is not written, since the
// line would not be an assignment (and could run a command) when the file is sourced.
const SHELL_SPECIAL_IN_NAME = /[\s\u0000-\u001f\u007f|&;<>()$`\\"'*?[\]#~={}!/]/;

/**
 * Whether a name can be written: it survives a NAME=value line (the reader trims names, ends them
 * at the first "=", splits lines at CR and LF and takes "#" lines for comments) and holds nothing
 * a shell would act on.
 */
export function isWritableEnvName(name: string): boolean {
  return name !== '' && !SHELL_SPECIAL_IN_NAME.test(name);
}

// Written bare: characters that neither a shell nor the reader treat specially.
const BARE_VALUE = /^[A-Za-z0-9_@%+=:,./-]*$/;
// Inside single quotes a shell takes everything literally; the reader decodes backslash sequences
// and splits lines, so those values go into a $'…' string instead.
const SINGLE_QUOTABLE = /^[^'\\\u0000-\u0008\u000a-\u001f\u007f]*$/;

function valueText(value: string): string {
  if (BARE_VALUE.test(value)) return value;
  if (SINGLE_QUOTABLE.test(value)) return `'${value}'`;
  return ansiQuote(value);
}

/** Writes the variables whose names can be written (see `isWritableEnvName`); no line feed at the end. */
export function serializeEnvText(variables: Record<string, string>, now: Date = new Date()): EnvExportText {
  const lines = ['# Environment variables exported from Korvanex', `# Generated: ${now.toISOString()}`, ''];
  for (const [name, raw] of Object.entries(variables)) {
    if (!isWritableEnvName(name)) continue;
    const value = String(raw ?? '');
    lines.push(`${name}=${valueText(value)}`);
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
