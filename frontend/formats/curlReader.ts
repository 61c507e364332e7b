// Reads cURL command lines as a POSIX shell and curl would: quotes of every kind (also $'…', which
// browsers copy), backslash continuations, comments, several commands in one text, and curl's
// options by their short and long names. One reader serves the paste box and the file import.

import { type Auth, type FormField, type HttpMethod, type KeyValue, type Request } from '../store/records';
import { blankImportRequest, isJsonText, knownMethod } from './importText';
import { readAnsiQuoted } from './shellQuote';

// ---------------------------------------------------------------------------------------------
// Shell words

/** One command of a text: its words, and how it ended when that was not the end of a line. */
export interface ShellCommand {
  words: string[];
  /** Where an unquoted ";", "|" or "&" ended it: what follows on that line was not part of it. */
  cutAt?: number;
  /** The kind of quote left open at the end of the text (the rest of the text was taken into it). */
  unclosedQuote?: "'" | '"' | "$'";
}

// A line break ends a command only before a blank line, a comment line, the end of the text or a
// line that starts another curl command; any other line continues it, as when a command was copied
// wrapped over several lines without backslashes.
function lineBreakEndsCommand(text: string, next: number): boolean {
  let j = next;
  while (j < text.length && (text[j] === ' ' || text[j] === '\t' || text[j] === '\r' || text[j] === '\f' || text[j] === '\v')) j++;
  if (j >= text.length || text[j] === '\n' || text[j] === '#') return true;
  return /^curl(\.exe)?(\s|$)/i.test(text.slice(j, j + 9));
}

/**
 * Splits a text into commands of shell words. A command ends at a line break that is not escaped
 * (see `lineBreakEndsCommand`), and at ";", "|" or "&" outside quotes; "#" at the start of a word
 * comments out the rest of the line. An unterminated quote runs to the end of the text and is
 * reported on its command. One pass over the text.
 */
export function readShellCommands(text: string): ShellCommand[] {
  const commands: ShellCommand[] = [];
  let words: string[] = [];
  let cutAt: number | undefined;
  let word = '';
  let inWord = false;
  const endWord = () => {
    if (inWord) words.push(word);
    word = '';
    inWord = false;
  };
  const endCommand = (unclosedQuote?: ShellCommand['unclosedQuote']) => {
    endWord();
    if (words.length > 0) {
      const command: ShellCommand = { words };
      if (cutAt !== undefined) command.cutAt = cutAt;
      if (unclosedQuote) command.unclosedQuote = unclosedQuote;
      commands.push(command);
    }
    words = [];
    cutAt = undefined;
  };

  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '\\') {
      if (text[i + 1] === '\n') {
        i += 2;
        continue;
      }
      if (text[i + 1] === '\r' && text[i + 2] === '\n') {
        i += 3;
        continue;
      }
      if (i + 1 < text.length) word += text[i + 1];
      inWord = true;
      i += 2;
      continue;
    }
    if (ch === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) {
        word += text.slice(i + 1);
        inWord = true;
        endCommand("'");
        return commands;
      }
      word += text.slice(i + 1, end);
      inWord = true;
      i = end + 1;
      continue;
    }
    if (ch === '$' && text[i + 1] === "'") {
      const [value, next, closed] = readAnsiQuoted(text, i + 2);
      word += value;
      inWord = true;
      if (!closed) {
        endCommand("$'");
        return commands;
      }
      i = next;
      continue;
    }
    if (ch === '"') {
      i++;
      let start = i;
      while (i < text.length && text[i] !== '"') {
        if (text[i] === '\\' && i + 1 < text.length) {
          const next = text[i + 1];
          if (next === '\n' || next === '"' || next === '\\' || next === '$' || next === '`' || (next === '\r' && text[i + 2] === '\n')) {
            word += text.slice(start, i);
            if (next === '\n') i += 2;
            else if (next === '\r') i += 3;
            else {
              word += next;
              i += 2;
            }
            start = i;
            continue;
          }
        }
        i++;
      }
      word += text.slice(start, i);
      inWord = true;
      if (i >= text.length) {
        endCommand('"');
        return commands;
      }
      i++;
      continue;
    }
    if (ch === '#' && !inWord) {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end;
      continue;
    }
    if (ch === '\n') {
      i++;
      if (lineBreakEndsCommand(text, i)) endCommand();
      else endWord();
      continue;
    }
    if (ch === ';' || ch === '|' || ch === '&') {
      endWord();
      if (words.length > 0 && cutAt === undefined) cutAt = i;
      endCommand();
      i++;
      continue;
    }
    if (ch === ' ' || ch === '\t' || ch === '\r' || ch === '\f' || ch === '\v') {
      endWord();
      i++;
      continue;
    }
    word += ch;
    inWord = true;
    i++;
  }
  endCommand();
  return commands;
}

/** The words of each command of the text (see `readShellCommands`). */
export function splitShellCommands(text: string): string[][] {
  return readShellCommands(text).map((c) => c.words);
}

const QUOTE_NAMES: Record<NonNullable<ShellCommand['unclosedQuote']>, string> = {
  "'": "single quote (')",
  '"': 'double quote (")',
  "$'": "quote of a $'…' string",
};

/** The error for a command whose quote is never closed (the rest of the text would fall into it). */
export function unclosedQuoteMessage(quote: NonNullable<ShellCommand['unclosedQuote']>): string {
  return `Unbalanced quotes in the cURL command: a ${QUOTE_NAMES[quote]} is never closed`;
}

/** What follows on its line the separator that ended a command, trimmed ("" when nothing does). */
export function cutText(text: string, command: ShellCommand): string {
  if (command.cutAt === undefined) return '';
  const end = text.indexOf('\n', command.cutAt);
  return text.slice(command.cutAt, end < 0 ? text.length : end).trim();
}

/** Longest part of a cut-off text quoted back to the user. */
const CUT_SHOWN = 80;

/**
 * What to tell the user about `cut` (see `cutText`): the separator that ended the command and what
 * followed it on its line, which was not read. Null when only separators or blanks followed.
 */
export function cutNotice(cut: string): string | null {
  if (cut.replace(/^[;&|\s]+/, '') === '') return null;
  const shown = cut.length > CUT_SHOWN ? `${cut.slice(0, CUT_SHOWN)}…` : cut;
  return `The command ends at the unquoted "${cut[0]}", as a shell reads it; not read: ${shown} (put quotes around a URL or value that holds ${cut[0]})`;
}

/** Whether a command's program is curl. */
export function isCurlProgram(word: string | undefined): boolean {
  return /^curl(\.exe)?$/i.test(word ?? '');
}

/** The commands of a text whose program is curl (words without the program name). */
export function curlShellCommandsOf(text: string): ShellCommand[] {
  return readShellCommands(text)
    .filter((c) => isCurlProgram(c.words[0]))
    .map((c) => ({ ...c, words: c.words.slice(1) }));
}

/** The commands of a text whose program is curl, as their words without the program name. */
export function curlCommandsOf(text: string): string[][] {
  return curlShellCommandsOf(text).map((c) => c.words);
}

// ---------------------------------------------------------------------------------------------
// curl's options

type DataKind = 'data' | 'raw' | 'binary' | 'json' | 'urlencode';

export interface CurlParts {
  method: string | null;
  urls: string[];
  /** URLs given with --url, which come before the positional ones. */
  optionUrls: string[];
  headers: [string, string][];
  data: { kind: DataKind; value: string }[];
  form: { value: string; literal: boolean }[];
  user: string | null;
  bearer: string | null;
  get: boolean;
  head: boolean;
}

// Short options that take a value (the rest of the word, else the next word).
const SHORT_WITH_VALUE = new Set('AbcCdDeEFHKmoPQrTtuUwxXYyz'.split(''));

const LONG_READ: Record<string, (parts: CurlParts, value: string) => void> = {
  '--request': (p, v) => (p.method = v),
  '--header': (p, v) => addHeaderLine(p, v),
  '--user': (p, v) => (p.user = v),
  '--data': (p, v) => p.data.push({ kind: 'data', value: v }),
  '--data-ascii': (p, v) => p.data.push({ kind: 'data', value: v }),
  '--data-raw': (p, v) => p.data.push({ kind: 'raw', value: v }),
  '--data-binary': (p, v) => p.data.push({ kind: 'binary', value: v }),
  '--json': (p, v) => p.data.push({ kind: 'json', value: v }),
  '--data-urlencode': (p, v) => p.data.push({ kind: 'urlencode', value: v }),
  '--form': (p, v) => p.form.push({ value: v, literal: false }),
  '--form-string': (p, v) => p.form.push({ value: v, literal: true }),
  '--user-agent': (p, v) => p.headers.push(['User-Agent', v]),
  '--cookie': (p, v) => {
    // Without "=" the value names a cookie file, which is not read.
    if (v.includes('=')) p.headers.push(['Cookie', v]);
  },
  '--oauth2-bearer': (p, v) => (p.bearer = v),
  '--url': (p, v) => p.optionUrls.push(v),
};

const SHORT_TO_LONG: Record<string, string> = {
  X: '--request', H: '--header', u: '--user', d: '--data', F: '--form', A: '--user-agent', b: '--cookie',
};

// Long options that take a value that is not read (so it is not taken for the URL).
const LONG_SKIPPED_WITH_VALUE = new Set([
  '--output', '--max-time', '--connect-timeout', '--proxy', '--write-out', '--retry', '--retry-delay',
  '--retry-max-time', '--cert', '--key', '--cacert', '--capath', '--cookie-jar', '--dump-header',
  '--upload-file', '--range', '--limit-rate', '--max-redirs', '--resolve', '--connect-to', '--interface',
  '--proxy-user', '--referer', '--config', '--trace', '--trace-ascii', '--stderr', '--expect100-timeout',
  '--keepalive-time', '--dns-servers', '--local-port', '--netrc-file', '--pinnedpubkey', '--proto',
  '--proto-redir', '--request-target', '--service-name', '--socks5', '--socks5-hostname', '--tls-max',
  '--ciphers', '--cert-type', '--key-type', '--pass', '--time-cond', '--unix-socket', '--abstract-unix-socket',
  '--aws-sigv4', '--variable', '--url-query', '--output-dir', '--max-filesize', '--speed-limit', '--speed-time',
  '--continue-at', '--quote', '--ftp-port', '--preproxy', '--proxy-header', '--telnet-option', '--hostpubmd5',
  '--happy-eyeballs-timeout-ms', '--create-file-mode', '--mail-from', '--mail-rcpt', '--login-options',
]);

function addHeaderLine(parts: CurlParts, line: string): void {
  const colon = line.indexOf(':');
  if (colon < 0) {
    // "Name;" sends the header with an empty value; anything else is not a header line.
    const semi = /^([^;\s]+);\s*$/.exec(line);
    if (semi) parts.headers.push([semi[1], '']);
    return;
  }
  const name = line.slice(0, colon).trim();
  const value = line.slice(colon + 1).trim();
  // "Name:" without a value only removes a header curl would add itself.
  if (name && value) parts.headers.push([name, value]);
}

/** Reads the words of one command (after "curl") into its parts. */
export function readCurlWords(words: readonly string[]): CurlParts {
  const parts: CurlParts = { method: null, urls: [], optionUrls: [], headers: [], data: [], form: [], user: null, bearer: null, get: false, head: false };
  let i = 0;
  const nextValue = () => (i < words.length ? words[i++] : null);
  let optionsEnded = false;
  while (i < words.length) {
    const word = words[i++];
    if (optionsEnded || !word.startsWith('-') || word === '-') {
      parts.urls.push(word);
      continue;
    }
    if (word === '--') {
      optionsEnded = true;
      continue;
    }
    if (word.startsWith('--')) {
      const name = word.toLowerCase();
      if (name === '--get') parts.get = true;
      else if (name === '--head') parts.head = true;
      else if (name in LONG_READ) {
        const value = nextValue();
        if (value !== null) LONG_READ[name](parts, value);
      } else if (LONG_SKIPPED_WITH_VALUE.has(name)) nextValue();
      continue;
    }
    // A group of short options: flags, then perhaps one that takes the rest of the word or the next.
    for (let k = 1; k < word.length; k++) {
      const flag = word[k];
      if (flag === 'G') parts.get = true;
      else if (flag === 'I') parts.head = true;
      else if (SHORT_WITH_VALUE.has(flag)) {
        const rest = word.slice(k + 1);
        const value = rest !== '' ? rest : nextValue();
        if (value !== null && flag in SHORT_TO_LONG) LONG_READ[SHORT_TO_LONG[flag]](parts, value);
        break;
      }
    }
  }
  return parts;
}

// ---------------------------------------------------------------------------------------------
// Parts to a request

const HOST_LIKE = /^(localhost|\d{1,3}(\.\d{1,3}){3}|([a-z0-9]+(-+[a-z0-9]+)*\.)+[a-z]{2,})(:\d+)?([/?#]|$)/i;

/** The URL a positional word stands for, or null when it is none (curl's default scheme here is https). */
export function urlOfWord(word: string): string | null {
  const w = word.trim();
  if (/^https?:\/\//i.test(w)) return w;
  if (w.startsWith('{{')) return w;
  if (HOST_LIKE.test(w)) return `https://${w}`;
  return null;
}

function decodeOrKeep(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** "a=1&b" as rows; `strict` lets a malformed percent escape fail as the platform's decoder does. */
function queryRows(query: string, strict: boolean): KeyValue[] {
  const decode = strict ? decodeURIComponent : decodeOrKeep;
  const rows: KeyValue[] = [];
  for (const piece of query.split('&')) {
    if (piece === '') continue;
    const eq = piece.indexOf('=');
    if (eq < 0) rows.push({ key: decode(piece), value: '', enabled: true });
    else {
      const key = decode(piece.slice(0, eq));
      if (key !== '') rows.push({ key, value: decode(piece.slice(eq + 1)), enabled: true });
    }
  }
  return rows;
}

function splitKeyValue(text: string): { key: string; value: string } {
  const eq = text.indexOf('=');
  return eq < 0 ? { key: text, value: '' } : { key: text.slice(0, eq), value: text.slice(eq + 1) };
}

function authFromHeader(value: string): Auth | null {
  const v = value.trim();
  const bearer = /^Bearer\s+(.*)$/i.exec(v);
  if (bearer) return { type: 'bearer', bearerToken: bearer[1].trim() };
  const basic = /^Basic\s+(.*)$/i.exec(v);
  if (basic) return { type: 'basic', basicAuthMode: 'encoded', basicAuthToken: basic[1].trim() };
  return null;
}

function bodyTypeOfContentType(value: string): Request['bodyType'] {
  const v = value.toLowerCase();
  if (v.includes('application/json')) return 'json';
  if (v.includes('application/x-www-form-urlencoded')) return 'x-www-form-urlencoded';
  if (v.includes('multipart/form-data')) return 'form-data';
  return 'raw';
}

function isJsonObjectText(text: string): boolean {
  const t = text.trim();
  return t.startsWith('{') && t.endsWith('}') && isJsonText(t);
}

function formRow(value: string, literal: boolean): FormField | null {
  const { key, value: content } = splitKeyValue(value);
  if (!key) return null;
  if (!literal && content.startsWith('@')) {
    const [path, ...attrs] = content.slice(1).split(';');
    const fileName = attrs.map((a) => /^filename=(.*)$/i.exec(a.trim())?.[1]).find((n) => n !== undefined);
    return { key, value: path, type: 'file', enabled: true, ...(fileName ? { fileName: fileName.replace(/^"|"$/g, '') } : {}) };
  }
  return { key, value: content, type: 'text', enabled: true };
}

export interface CurlRequestOptions {
  /** Fail on a malformed percent escape in the query (else the query piece is kept as written). */
  strictQuery?: boolean;
}

/**
 * The request one curl command sends. The URL is null when the command names none; the query is
 * split into parameter rows and the fragment dropped, as curl never sends it.
 */
export function curlPartsToRequest(parts: CurlParts, options: CurlRequestOptions = {}): { request: Request; hasUrl: boolean } {
  const request = blankImportRequest();
  const hasHeader = (name: string) => request.headers.some((h) => h.key.toLowerCase() === name);

  // URL and query.
  let url = '';
  for (const word of [...(parts.optionUrls ?? []), ...parts.urls]) {
    const candidate = urlOfWord(word);
    if (candidate !== null) {
      url = candidate;
      break;
    }
  }
  const hash = url.indexOf('#');
  if (hash >= 0) url = url.slice(0, hash);
  const q = url.indexOf('?');
  if (q >= 0) {
    request.params = queryRows(url.slice(q + 1), options.strictQuery === true);
    url = url.slice(0, q);
  }
  request.url = url;

  // Headers; an Authorization of the Bearer or Basic scheme becomes the request's authentication.
  let headerBodyType: Request['bodyType'] | null = null;
  let authTaken = false;
  for (const [name, value] of parts.headers) {
    const lower = name.toLowerCase();
    if (lower === 'authorization' && !authTaken) {
      const auth = authFromHeader(value);
      if (auth) {
        request.auth = auth;
        authTaken = true;
        continue;
      }
    }
    if (lower === 'content-type') headerBodyType = bodyTypeOfContentType(value);
    request.headers.push({ key: name, value, enabled: true });
  }
  if (parts.user !== null) {
    const colon = parts.user.indexOf(':');
    const username = colon < 0 ? parts.user : parts.user.slice(0, colon);
    const password = colon < 0 ? '' : parts.user.slice(colon + 1);
    request.auth = { type: 'basic', basicAuthMode: 'credentials', basicAuth: { username, password } };
  } else if (parts.bearer !== null) {
    request.auth = { type: 'bearer', bearerToken: parts.bearer };
  }
  if (headerBodyType) request.bodyType = headerBodyType;

  // Body: with -G the data go into the query instead.
  const data = parts.data;
  if (parts.get) {
    for (const d of data) {
      if (d.kind === 'urlencode') {
        const { key, value } = splitKeyValue(d.value);
        request.params.push({ key, value, enabled: true });
      } else request.params.push(...queryRows(d.value, false));
    }
  } else if (parts.form.length > 0) {
    request.bodyType = 'form-data';
    request.body.formData = parts.form.map((f) => formRow(f.value, f.literal)).filter((r): r is FormField => r !== null);
  } else if (data.length > 0) {
    const fileData = data.length === 1 && (data[0].kind === 'binary' || data[0].kind === 'data') && data[0].value.startsWith('@');
    if (fileData) {
      request.bodyType = 'binary';
      request.body.binaryPath = data[0].value.slice(1);
    } else if (data.every((d) => d.kind === 'urlencode') || (data.some((d) => d.kind === 'urlencode') && data.every((d) => d.kind !== 'json'))) {
      request.bodyType = 'x-www-form-urlencoded';
      for (const d of data) {
        if (d.kind === 'urlencode') {
          const { key, value } = splitKeyValue(d.value);
          request.body.urlencoded.push({ key, value, enabled: true });
        } else request.body.urlencoded.push(...queryRows(d.value, false));
      }
    } else {
      const joined = data.map((d) => d.value).join('&');
      const asJson = data.some((d) => d.kind === 'json');
      if (asJson) {
        if (!hasHeader('content-type')) request.headers.push({ key: 'Content-Type', value: 'application/json', enabled: true });
        if (!hasHeader('accept')) request.headers.push({ key: 'Accept', value: 'application/json', enabled: true });
      }
      if (isJsonObjectText(joined) || (asJson && isJsonText(joined))) {
        request.bodyType = 'json';
        request.body.json = joined;
      } else {
        request.bodyType = 'raw';
        request.body.raw = joined;
        // What curl sends for data without a type of its own.
        if (!hasHeader('content-type')) {
          request.headers.push({ key: 'Content-Type', value: 'application/x-www-form-urlencoded', enabled: true });
        }
      }
    }
  }

  // Method: -X wins when it names a method the app sends; else -I, else data make a POST.
  const explicit = parts.method !== null ? knownMethod(parts.method) : null;
  let method: HttpMethod = 'GET';
  if (explicit) method = explicit;
  else if (parts.head) method = 'HEAD';
  else if (!parts.get && (data.length > 0 || parts.form.length > 0)) method = 'POST';
  request.method = method;

  return { request, hasUrl: url !== '' };
}

/** Convenience for callers that hold one command's words. */
export function curlWordsToRequest(words: readonly string[], options?: CurlRequestOptions) {
  return curlPartsToRequest(readCurlWords(words), options);
}

