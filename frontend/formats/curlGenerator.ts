// cURL command lines for a request, for a POSIX shell, the Windows command prompt or PowerShell.
// The request is taken from the wire builder, so the command sends what the app sends.

import { parse as parseJson, stringify as stringifyJson } from 'lossless-json';
import type { Request, RequestSettings } from '../store/records';
import { buildWireRequest, transportHeaders, wireUrl } from './wireRequest';

export type CurlShell = 'unix' | 'cmd' | 'powershell';
export type CurlCommand = string;

export interface CurlOptions {
  multiLine?: boolean;
  shell?: CurlShell;
  /** The global request settings the request's own settings are laid over (defaults when absent). */
  settings?: Partial<RequestSettings> | null;
}

interface ShellRules {
  program: string;
  quote: (text: string) => string;
  continuation: string;
  indent: string;
}

function quoteUnix(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

// PowerShell also reads the typographic double quotes as string delimiters.
function quotePowerShell(text: string): string {
  return `"${text.replace(/`/g, '``').replace(/["\u201C\u201D\u201E$]/g, (c) => `\`${c}`)}"`;
}

// The prompt toggles its quoting at every double quote, so an embedded quote is written as two
// (the prompt stays inside quotes; the program's argument parser reads one literal quote), and
// backslashes before a quote are doubled for that parser. A line break would end the command.
function quoteCmd(text: string): string {
  let out = '';
  let backslashes = 0;
  for (const ch of text.replace(/\r/g, '').replace(/\n/g, '\\n')) {
    if (ch === '\\') {
      backslashes++;
      continue;
    }
    if (ch === '"') out += '\\'.repeat(backslashes * 2) + '""';
    else out += '\\'.repeat(backslashes) + ch;
    backslashes = 0;
  }
  out += '\\'.repeat(backslashes * 2);
  return `"${out.replace(/%/g, '%%')}"`;
}

const PLAIN_METHOD = /^[A-Za-z]+$/;

const SHELLS: Record<CurlShell, ShellRules> = {
  unix: { program: 'curl', quote: quoteUnix, continuation: ' \\', indent: '  ' },
  cmd: { program: 'curl.exe', quote: quoteCmd, continuation: ' ^', indent: '' },
  powershell: { program: 'curl.exe', quote: quotePowerShell, continuation: ' `', indent: '' },
};

/** "powershell" on Windows, else "unix". */
export function defaultCurlShell(): CurlShell {
  if (typeof navigator === 'undefined' || !navigator) return 'unix';
  const platform = (navigator.platform ?? '').toLowerCase();
  const agent = (navigator.userAgent ?? '').toLowerCase();
  return platform.includes('win') || agent.includes('windows') ? 'powershell' : 'unix';
}

/** Compact JSON when the text parses (numbers kept digit for digit), else the text unchanged. */
export function minifyJsonForCurl(text: string): string {
  try {
    return stringifyJson(parseJson(text)) ?? text;
  } catch {
    return text;
  }
}

// A form value after "@" is a file path; curl's own quoting keeps ";" and "," inside it.
function formFileValue(path: string): string {
  return /[;,"\\]/.test(path) ? `"${path.replace(/[\\"]/g, (c) => `\\${c}`)}"` : path;
}

export function generateCurl(request: Request, options: boolean | CurlOptions = {}): CurlCommand {
  if (!request.url || !request.url.trim()) throw new Error('URL is required for generating cURL command');

  const opts: CurlOptions = typeof options === 'boolean' ? { multiLine: options } : options ?? {};
  const rules = SHELLS[opts.shell ?? defaultCurlShell()] ?? SHELLS.unix;
  const q = rules.quote;

  const wire = buildWireRequest(request, opts.settings);
  const { options: wireOptions } = wire;
  const multipart = (wireOptions.formData?.length ?? 0) > 0;

  // HEAD needs curl's own mode: with -X it waits for a body that never comes. A method that is
  // not a plain word (a stored record may hold anything) is quoted like every other value.
  const method = String(wireOptions.method ?? '');
  const url = wireUrl(wireOptions);
  const parts: string[] = [
    method === 'HEAD' ? `${rules.program} --head` : `${rules.program} -X ${PLAIN_METHOD.test(method) ? method : q(method)}`,
    // A URL starting with "-" would be read as an option; after --url it is always the URL.
    url.startsWith('-') ? `--url ${q(url)}` : q(url),
  ];

  const headers = transportHeaders(wireOptions.headers).filter(
    ([name]) => !(multipart && name.toLowerCase() === 'content-type'),
  );
  const later = new Set([...wire.authHeaders, ...(wire.defaultContentType ? [wire.defaultContentType] : [])]);
  for (const [name, value] of headers) if (!later.has(name)) parts.push(`-H ${q(`${name}: ${value}`)}`);

  if (wireOptions.body) {
    const text = request.bodyType === 'json' ? minifyJsonForCurl(wireOptions.body) : wireOptions.body;
    // -d reads a file when its data starts with "@"; the body is data, never a path.
    parts.push(`${text.startsWith('@') ? '--data-raw' : '-d'} ${q(text)}`);
  }
  if (wireOptions.binaryPath) parts.push(`--data-binary ${q(`@${wireOptions.binaryPath}`)}`);
  for (const row of wireOptions.formData ?? []) {
    if (row.type === 'file') {
      if (!row.value) continue;
      parts.push(`-F ${q(`${row.key}=@${formFileValue(row.value)};filename=${formFileValue(row.fileName || 'file')}`)}`);
    } else {
      // --form-string: a value starting with "@" or "<" is text, not a file to read.
      parts.push(`--form-string ${q(`${row.key}=${row.value ?? ''}`)}`);
    }
  }
  const contentType = wire.defaultContentType;
  if (contentType && !multipart) {
    const pair = headers.find(([name]) => name === contentType);
    if (pair) parts.push(`-H ${q(`${pair[0]}: ${pair[1]}`)}`);
  }

  for (const name of wire.authHeaders) {
    const pair = headers.find(([n]) => n === name);
    if (!pair) continue;
    if (name === 'Authorization' && wire.basicCredentials) {
      parts.push(`-u ${q(`${wire.basicCredentials.username}:${wire.basicCredentials.password}`)}`);
    } else {
      parts.push(`-H ${q(`${pair[0]}: ${pair[1]}`)}`);
    }
  }

  parts.push('--compressed');

  return opts.multiLine ? parts.join(`${rules.continuation}\n${rules.indent}`) : parts.join(' ');
}

export function generateCurlCommand(request: Request, options: boolean | CurlOptions = {}): CurlCommand {
  return generateCurl(request, options);
}
