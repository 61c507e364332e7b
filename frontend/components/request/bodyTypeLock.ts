// Pure rules of the body editor: which body types the Content-Type row allows, the type a
// request must switch to, "Format JSON", and the form-data row edits.

import type { BodyType, FormField, KeyValue } from '../../store/records';

export interface BodyTypeRule {
  allowed: readonly BodyType[];
  forced: BodyType;
}

const rule = (type: BodyType): BodyTypeRule => ({ allowed: [type, 'none'], forced: type });

export const BODY_TYPE_RULES: Readonly<Record<string, BodyTypeRule>> = {
  'application/json': rule('json'),
  'application/x-www-form-urlencoded': rule('x-www-form-urlencoded'),
  'multipart/form-data': rule('form-data'),
  'application/octet-stream': rule('binary'),
  'text/plain': rule('raw'),
  'text/xml': rule('raw'),
  'application/xml': rule('raw'),
  'text/html': rule('raw'),
};

/** Any other non-empty content type. */
export const OTHER_CONTENT_TYPE_RULE: BodyTypeRule = rule('raw');

/** The content type of the first enabled Content-Type row: lower-cased, cut at ";", trimmed. */
export function contentTypeOf(headers: readonly KeyValue[] | null | undefined): string | null {
  const row = (headers ?? []).find((h) => h && h.enabled && (h.key ?? '').toLowerCase() === 'content-type');
  if (!row) return null;
  const type = (row.value ?? '').toLowerCase().split(';')[0].trim();
  return type === '' ? null : type;
}

/** The rule that locks the type choice, or null when every type is allowed. */
export function bodyTypeLock(headers: readonly KeyValue[] | null | undefined): BodyTypeRule | null {
  const type = contentTypeOf(headers);
  if (type === null) return null;
  return Object.prototype.hasOwnProperty.call(BODY_TYPE_RULES, type) ? BODY_TYPE_RULES[type] : OTHER_CONTENT_TYPE_RULE;
}

/**
 * The body type the request has to be switched to, or null when it may stay: GET and HEAD have
 * no body; otherwise a locked choice forces its type over a type it does not allow.
 */
export function requiredBodyType(method: string, bodyType: BodyType, headers: readonly KeyValue[] | null | undefined): BodyType | null {
  if (method === 'GET' || method === 'HEAD') return bodyType === 'none' ? null : 'none';
  const lock = bodyTypeLock(headers);
  if (lock && !lock.allowed.includes(bodyType)) return lock.forced;
  return null;
}

function isSpace(ch: string): boolean {
  return ch === ' ' || ch === '\n' || ch === '\r' || ch === '\t';
}

/**
 * The JSON text laid out with 2-space indentation, or null when it is not valid JSON. The text is
 * checked by the standard parser and then re-indented token by token, so every number, string
 * escape and repeated member name stays exactly as written (a parse and re-serialisation would
 * round large numbers and drop all but the last of repeated members).
 */
export function formatJsonText(text: string): string | null {
  try {
    JSON.parse(text);
  } catch {
    return null;
  }
  let out = '';
  let depth = 0;
  const newline = () => '\n' + '  '.repeat(depth);
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (isSpace(ch)) continue;
    if (ch === '"') {
      let j = i + 1;
      while (text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j;
    } else if (ch === '{' || ch === '[') {
      let j = i + 1;
      while (j < text.length && isSpace(text[j])) j++;
      const close = ch === '{' ? '}' : ']';
      if (text[j] === close) {
        out += ch + close;
        i = j;
      } else {
        depth++;
        out += ch + newline();
      }
    } else if (ch === '}' || ch === ']') {
      depth--;
      out += newline() + ch;
    } else if (ch === ',') {
      out += ',' + newline();
    } else if (ch === ':') {
      out += ': ';
    } else {
      out += ch;
    }
  }
  return out;
}

/** The row after a change of its type: a file row starts without a file, a text row without text. */
export function withFormFieldType(row: FormField, type: 'text' | 'file'): FormField {
  if (type === 'file') return { ...row, type: 'file', value: '', fileName: '' };
  const { fileName: _dropped, ...rest } = row;
  void _dropped;
  return { ...rest, type: 'text', value: '' };
}

/** The row with its chosen file cleared. */
export function withoutFile(row: FormField): FormField {
  return { ...row, value: '', fileName: '' };
}

/** The name a picked path is shown and sent under: the text after the last "/" or "\". */
export function fileNameOfPath(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = cut >= 0 ? path.slice(cut + 1) : path;
  return name === '' ? 'file' : name;
}

/** The row with a picked file: the full path as its value and the name after the last separator. */
export function withPickedFile(row: FormField, path: string): FormField {
  return { ...row, value: path, fileName: fileNameOfPath(path) };
}

/**
 * The local path of a file dropped from the desktop, from the drop's "text/uri-list" (the web view
 * gives dropped files no path of their own); null when the drop names no local file.
 */
export function droppedFilePath(uriList: string | null | undefined): string | null {
  const first = (uriList ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .find((l) => l !== '' && !l.startsWith('#'));
  if (!first) return null;
  let url: URL;
  try {
    url = new URL(first);
  } catch {
    return null;
  }
  if (url.protocol !== 'file:' || (url.host !== '' && url.host !== 'localhost')) return null;
  try {
    return decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
}
