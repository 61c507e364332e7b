// Pure rules of the header editor: name and value suggestions, which names hold secrets, how a
// value field shows its row, the "Add Common Headers" rows, and which row a revealed secret
// belongs to.

import type { KeyValue } from '../../store/records';
import { maskApiKey } from '../../services/security';

export const COMMON_HEADER_NAMES: readonly string[] = [
  'Accept',
  'Accept-Encoding',
  'Accept-Language',
  'Authorization',
  'Cache-Control',
  'Content-Length',
  'Content-Type',
  'Cookie',
  'Host',
  'Origin',
  'Referer',
  'User-Agent',
  'X-API-Key',
  'X-Requested-With',
];

export const HEADER_VALUE_SUGGESTIONS: Readonly<Record<string, readonly string[]>> = {
  Accept: ['application/json', 'application/xml', 'text/html', 'text/plain', 'text/xml', '*/*'],
  'Content-Type': [
    'application/json',
    'application/x-www-form-urlencoded',
    'multipart/form-data',
    'application/octet-stream',
    'text/plain',
    'text/xml',
    'application/xml',
    'text/html',
  ],
  'Cache-Control': ['no-cache', 'no-store', 'max-age=0', 'must-revalidate'],
};

export const SENSITIVE_HEADER_WORDS: readonly string[] = ['Authorization', 'X-API-Key', 'API-Key', 'Token', 'X-Auth-Token', 'Bearer', 'Cookie'];

export function isSensitiveHeader(name: string | null | undefined): boolean {
  const lower = (name ?? '').toLowerCase();
  return SENSITIVE_HEADER_WORDS.some((w) => lower.includes(w.toLowerCase()));
}

/** The suggested values for a header name (any letter case), or undefined when it has none. */
export function valueSuggestionsFor(name: string | null | undefined): readonly string[] | undefined {
  const lower = (name ?? '').toLowerCase();
  const key = Object.keys(HEADER_VALUE_SUGGESTIONS).find((k) => k.toLowerCase() === lower);
  return key ? HEADER_VALUE_SUGGESTIONS[key] : undefined;
}

/** The options of a completion list that contain the typed text, without regard to case. */
export function matchingOptions(options: readonly string[], typed: string | null | undefined): string[] {
  const needle = (typed ?? '').toLowerCase();
  return options.filter((o) => o.toLowerCase().includes(needle));
}

export type ValueFieldKind = 'suggest' | 'masked' | 'password' | 'text';

export interface ValueField {
  kind: ValueFieldKind;
  /** The text the field shows: the masked form for "masked", else the value. */
  display: string;
  readOnly: boolean;
  /** Whether the row has the eye button that shows or hides its value. */
  eye: boolean;
}

/**
 * How the value field of a row looks, given whether the user chose to show it in clear and
 * whether the user is typing in it. A secret being typed stays an editable password field until
 * the field is left; masking it at the first character would lock the user out of the rest.
 */
export function valueField(row: Pick<KeyValue, 'key' | 'value'>, shown: boolean, editing = false): ValueField {
  const value = row.value ?? '';
  const sensitive = isSensitiveHeader(row.key);
  const eye = sensitive && value !== '';
  if (valueSuggestionsFor(row.key)) return { kind: 'suggest', display: value, readOnly: false, eye };
  if (eye && !shown && !editing) return { kind: 'masked', display: maskedHeaderValue(value), readOnly: true, eye };
  if (sensitive && !shown) return { kind: 'password', display: value, readOnly: false, eye };
  return { kind: 'text', display: value, readOnly: false, eye };
}

/**
 * The masked form of a secret header value. The key masking keeps values of up to 8 characters
 * whole; a masked field must not show a short secret in clear, so those become bullets only.
 */
export function maskedHeaderValue(value: string): string {
  const masked = maskApiKey(value);
  return masked === value ? '\u2022'.repeat(value.length) : masked;
}

const BODY_METHODS = ['POST', 'PUT', 'PATCH'];

/** The rows "Add Common Headers" appends, in order; rows already present are not looked at. */
export function commonHeadersFor(method: string): KeyValue[] {
  const rows: KeyValue[] = [];
  if (BODY_METHODS.includes(method)) rows.push({ key: 'Content-Type', value: 'application/json', enabled: true });
  rows.push({ key: 'Accept', value: 'application/json', enabled: true });
  rows.push({ key: 'User-Agent', value: 'Korvanex Client', enabled: true });
  return rows;
}

/**
 * Stable identities for the rows of a list that has none of its own, so that state tied to a row
 * (a secret shown in clear) follows the row and not its position. The list is told about the
 * removals this editor makes; any other change it cannot follow (a different request, rows gone
 * from elsewhere) gives every row a new identity, which forgets what was shown.
 */
export class RowIdentities {
  private keys: string[] = [];
  private next = 0;
  private owner: string | undefined;

  /** The identities for a list of `length` rows belonging to `owner` (the request's id). */
  sync(owner: string, length: number): readonly string[] {
    if (owner !== this.owner || length < this.keys.length) {
      this.owner = owner;
      this.keys = [];
    }
    while (this.keys.length < length) this.keys.push(`row-${this.next++}`);
    return this.keys;
  }

  /** Records that the row at `index` is being removed. */
  remove(index: number): void {
    if (index >= 0 && index < this.keys.length) this.keys.splice(index, 1);
  }

  keyAt(index: number): string | undefined {
    return this.keys[index];
  }
}
