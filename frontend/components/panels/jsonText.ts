// JSON for the response viewer: a parse that keeps numbers as written (so 12345678901234567890
// is neither rounded nor shortened), the line layout shared by the tree and the indented copy, and
// the indented text itself. All three walk with an explicit stack: a body nested ten thousand
// levels deep must not exhaust the call stack (the library parser recurses once per level).
import { LosslessNumber, isLosslessNumber } from 'lossless-json';

export { LosslessNumber, isLosslessNumber };

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
// The characters a string may hold as they are: anything but a quote, a backslash or a control
// character. Skipped by the regular expression engine, which is far faster than a loop per character.
const PLAIN_RUN = /[^"\\\u0000-\u001f]*/y;

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

function fail(what: string, at: number): never {
  throw new SyntaxError(`${what} at position ${at}`);
}

/** A `LosslessNumber` of text the parser has already matched as a JSON number (the constructor would test it again). */
function matchedNumber(text: string): LosslessNumber {
  const number = Object.create(LosslessNumber.prototype) as { value: string; isLosslessNumber: boolean };
  number.value = text;
  number.isLosslessNumber = true;
  return number as LosslessNumber;
}

// The line count of the indented layout of values parsed here, known from the parse itself.
const parsedLineCounts = new WeakMap<object, number>();

function setMember(target: Record<string, unknown>, key: string, value: unknown): boolean {
  const repeated = Object.prototype.hasOwnProperty.call(target, key);
  // A member named "__proto__" is data like any other, never the object's prototype.
  if (key === '__proto__') Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
  else target[key] = value;
  return repeated;
}

type OpenContainer = { array: unknown[]; object?: undefined; key?: undefined } | { object: Record<string, unknown>; key: string; array?: undefined };

/**
 * Parses JSON text as `JSON.parse` does (same grammar; a repeated member name keeps the last
 * value), except that every number becomes a `LosslessNumber` holding its text as written.
 * Throws a SyntaxError on malformed text.
 */
export function parseJsonLossless(text: string): unknown {
  // One function with plain locals (no inner functions sharing the position): the engine keeps
  // them in registers, which makes the parse of a large body faster.
  const n = text.length;
  let i = 0;
  const stack: OpenContainer[] = [];
  // Lines of the indented layout: one per value, one more per non-empty container. A repeated
  // member name drops a value already counted, so the count is then not kept.
  let lines = 0;
  let exact = true;
  // Set where an object opens or a comma in one passes: the member name is read next.
  let keyNext = false;

  for (;;) {
    while (i < n && isSpace(text.charCodeAt(i))) i++;
    if (keyNext) {
      keyNext = false;
      if (text.charCodeAt(i) !== 0x22) fail('Expected a member name', i);
      const end = stringEnd(text, i);
      const key = end < 0 ? (JSON.parse(text.slice(i, -end)) as string) : text.slice(i + 1, end - 1);
      i = end < 0 ? -end : end;
      while (i < n && isSpace(text.charCodeAt(i))) i++;
      if (text.charCodeAt(i) !== 0x3a) fail("Expected ':'", i);
      i++;
      (stack[stack.length - 1] as { key: string }).key = key;
      continue;
    }
    if (i >= n) fail('Unexpected end of JSON input', i);
    const c = text.charCodeAt(i);
    let value: unknown;
    lines++;
    if (c === 0x7b) {
      i++;
      while (i < n && isSpace(text.charCodeAt(i))) i++;
      if (text.charCodeAt(i) === 0x7d) {
        i++;
        value = {};
      } else {
        stack.push({ object: {}, key: '' });
        keyNext = true;
        lines++;
        continue;
      }
    } else if (c === 0x5b) {
      i++;
      while (i < n && isSpace(text.charCodeAt(i))) i++;
      if (text.charCodeAt(i) === 0x5d) {
        i++;
        value = [];
      } else {
        stack.push({ array: [] });
        lines++;
        continue;
      }
    } else if (c === 0x22) {
      const end = stringEnd(text, i);
      // Escapes (and their validity) are left to the native parser, on this one string only.
      value = end < 0 ? (JSON.parse(text.slice(i, -end)) as string) : text.slice(i + 1, end - 1);
      i = end < 0 ? -end : end;
    } else if (c === 0x2d || (c >= 0x30 && c <= 0x39)) {
      NUMBER.lastIndex = i;
      if (!NUMBER.test(text)) fail('Bad number', i);
      value = matchedNumber(text.slice(i, NUMBER.lastIndex));
      i = NUMBER.lastIndex;
    } else if (text.startsWith('true', i)) {
      i += 4;
      value = true;
    } else if (text.startsWith('false', i)) {
      i += 5;
      value = false;
    } else if (text.startsWith('null', i)) {
      i += 4;
      value = null;
    } else {
      fail(`Unexpected character '${text[i]}'`, i);
    }

    // Hand the finished value to its container; close containers that end here.
    for (;;) {
      const top = stack[stack.length - 1];
      if (!top) {
        while (i < n && isSpace(text.charCodeAt(i))) i++;
        if (i < n) fail(`Unexpected character '${text[i]}' after the value`, i);
        if (exact && typeof value === 'object' && value !== null && !isLosslessNumber(value)) parsedLineCounts.set(value, lines);
        return value;
      }
      if (top.array) top.array.push(value);
      else if (setMember(top.object, top.key, value)) exact = false;
      while (i < n && isSpace(text.charCodeAt(i))) i++;
      const d = text.charCodeAt(i);
      if (d === 0x2c) {
        i++;
        if (top.object) keyNext = true;
        break;
      }
      if ((top.array && d === 0x5d) || (top.object && d === 0x7d)) {
        i++;
        stack.pop();
        value = top.array ?? top.object;
        continue;
      }
      fail(i >= n ? 'Unexpected end of JSON input' : `Unexpected character '${text[i]}'`, i);
    }
  }
}

/**
 * The end (just past the closing quote) of the string whose opening quote is at `start`, negated
 * when the string holds an escape. Throws on a control character or a missing closing quote.
 */
function stringEnd(text: string, start: number): number {
  const n = text.length;
  let i = start + 1;
  let escaped = false;
  for (;;) {
    // Past the end (a backslash ends the text) the expression would fail and start over at 0.
    if (i >= n) fail('Unterminated string', start);
    PLAIN_RUN.lastIndex = i;
    PLAIN_RUN.test(text);
    i = PLAIN_RUN.lastIndex;
    if (i >= n) fail('Unterminated string', start);
    const c = text.charCodeAt(i);
    if (c === 0x22) return escaped ? -(i + 1) : i + 1;
    if (c < 0x20) fail('Bad control character in string', i);
    // A backslash: the escaped character is taken as it is here, and checked by the native parser.
    escaped = true;
    i += 2;
  }
}

export type JsonScalar = string | number | boolean | null | LosslessNumber | bigint | undefined;

/** One line of the indented layout. */
export interface JsonLine {
  /** Nesting level: the line is indented by this many steps. */
  depth: number;
  /** The member name shown before the value (object members only). */
  member: string | null;
  kind: 'open' | 'close' | 'empty' | 'scalar';
  /** "{" or "[" (open), "}" or "]" (close), "{}" or "[]" (empty). */
  bracket?: string;
  /** The scalar (kind "scalar"). */
  value?: JsonScalar;
  /** What "Save as Variable" calls the scalar: its member name, its index, or "root". */
  key?: string;
  /** Whether a comma follows. */
  comma: boolean;
}

function isContainer(value: unknown): value is Record<string, unknown> | unknown[] {
  return typeof value === 'object' && value !== null && !isLosslessNumber(value);
}

interface Frame {
  container: Record<string, unknown> | unknown[];
  keys: string[] | null;
  next: number;
  depth: number;
  comma: boolean;
}

/**
 * The lines of the indented layout of `data`, one per call, top to bottom, then null; without
 * recursion. Lines are made only as they are asked for, so a caller showing the first screens of
 * a large value pays for those alone. Object members without a JSON form (undefined, functions)
 * are left out; in arrays they are null.
 */
export function jsonLineReader(data: unknown): () => JsonLine | null {
  const stack: Frame[] = [];
  let started = false;
  const place = (value: unknown, depth: number, member: string | null, key: string, comma: boolean): JsonLine => {
    if (isContainer(value)) {
      const isArray = Array.isArray(value);
      const keys = isArray ? null : Object.keys(value).filter((k) => jsonable((value as Record<string, unknown>)[k]));
      const size = isArray ? value.length : keys!.length;
      if (size === 0) return { depth, member, kind: 'empty', bracket: isArray ? '[]' : '{}', comma };
      stack.push({ container: value, keys, next: 0, depth, comma });
      return { depth, member, kind: 'open', bracket: isArray ? '[' : '{', comma: false };
    }
    return { depth, member, kind: 'scalar', value: jsonable(value) ? (value as JsonScalar) : null, key, comma };
  };

  return () => {
    if (!started) {
      started = true;
      return place(data, 0, null, 'root', false);
    }
    const top = stack[stack.length - 1];
    if (!top) return null;
    const size = top.keys ? top.keys.length : (top.container as unknown[]).length;
    if (top.next < size) {
      const index = top.next++;
      const last = top.next === size;
      if (top.keys) {
        const name = top.keys[index];
        return place((top.container as Record<string, unknown>)[name], top.depth + 1, name, name, !last);
      }
      return place((top.container as unknown[])[index], top.depth + 1, null, String(index), !last);
    }
    stack.pop();
    return { depth: top.depth, member: null, kind: 'close', bracket: Array.isArray(top.container) ? ']' : '}', comma: top.comma };
  };
}

/** Calls `visit` for each line of the indented layout of `data` (see `jsonLineReader`). */
export function forEachJsonLine(data: unknown, visit: (line: JsonLine) => void): void {
  const next = jsonLineReader(data);
  for (let line = next(); line; line = next()) visit(line);
}

/**
 * How many lines the indented layout of `data` has, without making them: a fraction of the cost
 * of laying them out, so that a large tree knows its height before drawing its first lines.
 */
export function countJsonLines(data: unknown): number {
  const known = typeof data === 'object' && data !== null ? parsedLineCounts.get(data) : undefined;
  if (known !== undefined) return known;
  let lines = 0;
  const pending: unknown[] = [data];
  while (pending.length > 0) {
    const value = pending.pop();
    if (!isContainer(value)) {
      lines++;
      continue;
    }
    let size = 0;
    if (Array.isArray(value)) {
      size = value.length;
      for (let i = 0; i < size; i++) pending.push(value[i]);
    } else {
      for (const key of Object.keys(value)) {
        const member = value[key];
        if (!jsonable(member)) continue;
        size++;
        pending.push(member);
      }
    }
    lines += size === 0 ? 1 : 2;
  }
  return lines;
}

function jsonable(value: unknown): boolean {
  return value !== undefined && typeof value !== 'function' && typeof value !== 'symbol';
}

/** A scalar as JSON text: numbers as written (lossless) or in their usual form. */
export function scalarJson(value: JsonScalar): string {
  if (value === null || value === undefined) return 'null';
  if (typeof value === 'string') return JSON.stringify(value);
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'null';
  if (typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return value.value;
}

/** `data` as JSON text indented by `indent` spaces per level; numbers stay as written. */
export function stringifyJson(data: unknown, indent = 2): string {
  const step = ' '.repeat(indent);
  const parts: string[] = [];
  let first = true;
  forEachJsonLine(data, (line) => {
    if (!first) parts.push('\n');
    first = false;
    parts.push(step.repeat(line.depth));
    if (line.member !== null) parts.push(JSON.stringify(line.member), ': ');
    parts.push(line.kind === 'scalar' ? scalarJson(line.value) : line.bracket!);
    if (line.comma) parts.push(',');
  });
  return parts.join('');
}
