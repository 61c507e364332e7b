// Checks applied to user input before anything leaves the page. Only `url` guards the send
// pipeline; the other members are shared helpers for editors and imports.

import { securityConfig, utf8ByteLength } from '../../services/security';

export interface ValidationResult {
  valid: boolean;
  error?: string;
}

const BLOCKED_SCHEMES = ['javascript:', 'data:', 'vbscript:', 'file:', 'about:'];
const METADATA_HOSTS = ['169.254.169.254', 'metadata.google.internal', 'metadata.azure.com', 'metadata'];
const LOOPBACK_MARKERS = ['localhost', '127.0.0.1', '0.0.0.0', '::1', '127.0.0.0'];
const PRIVATE_IPV6_PREFIXES = ['fe80:', 'fc00:', 'fd00:', '::1', '::ffff:'];
const SYSTEM_HEADERS = ['host', 'content-length', 'transfer-encoding', 'connection', 'keep-alive', 'upgrade', 'te', 'trailer'];

const ok: ValidationResult = { valid: true };
const fail = (error: string): ValidationResult => ({ valid: false, error });

function blockedScheme(text: string): string | undefined {
  const lower = text.toLowerCase();
  return BLOCKED_SCHEMES.find((s) => lower.startsWith(s));
}

function checkDottedQuad(host: string): ValidationResult | null {
  const m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (!m) return null;
  const [a, b, c, d] = m.slice(1).map(Number);
  if ([a, b, c, d].some((g) => g > 255)) return fail('Invalid IP address');
  const isPrivate =
    a === 10 ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 168) ||
    a === 127 ||
    a === 0 ||
    (a === 169 && b === 254) ||
    a === 224 ||
    a === 255;
  return isPrivate ? fail('BLOCKED: Private IP ranges are forbidden for security') : null;
}

function validateUrl(text: string): ValidationResult {
  if (!text) return fail('URL is required');

  const scheme = blockedScheme(text);
  if (scheme) return fail(`Blocked: ${scheme} protocol is not allowed for security reasons`);

  // Template URLs are judged by their start only; the host is not known until substitution.
  if (text.includes('{{') && text.includes('}}')) {
    return text.startsWith('http://') || text.startsWith('https://') || text.startsWith('{{')
      ? ok
      : fail('URL must start with http://, https://, or an environment variable');
  }

  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return fail('Invalid URL format');
  }

  const allowed = securityConfig.getAllowedProtocols();
  if (!allowed.includes(parsed.protocol)) return fail(`Invalid protocol. Allowed: ${allowed.join(', ')}`);

  const host = parsed.hostname.toLowerCase();
  if (METADATA_HOSTS.includes(host)) return fail('BLOCKED: Cloud metadata endpoints are forbidden');
  if (LOOPBACK_MARKERS.some((m) => host.includes(m))) return fail('BLOCKED: Loopback addresses are forbidden');

  const quad = checkDottedQuad(host);
  if (quad) return quad;

  if (host.startsWith('[') && host.endsWith(']')) {
    const address = host.slice(1, -1);
    if (PRIVATE_IPV6_PREFIXES.some((p) => address.startsWith(p))) {
      return fail('BLOCKED: Private IPv6 addresses are forbidden');
    }
  }
  return ok;
}

const API_KEY_SHAPES = [/^[a-zA-Z0-9_-]{20,}$/, /^vesk_(live|test|dev)_[a-zA-Z0-9_-]{32,}$/, /^sk-[a-zA-Z0-9]{48}$/];

export const SecurityValidators = {
  url: validateUrl,

  apiKey(key: string): boolean {
    return !!key && API_KEY_SHAPES.some((re) => re.test(key));
  },

  email(text: string): boolean {
    return /^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$/.test(text);
  },

  header(name: string, value: string): ValidationResult {
    if (SYSTEM_HEADERS.includes(name.toLowerCase())) {
      return fail(`Header "${name}" is managed by the system and cannot be modified`);
    }
    if (!/^[A-Za-z0-9-]+$/.test(name)) return fail('Header name contains invalid characters');
    if (/[\x00-\x1f\x7f]/.test(value)) return fail('Header value contains control characters');
    return ok;
  },

  bodySize(body: string, limitMb = 10): ValidationResult {
    return utf8ByteLength(body) > limitMb * 1024 * 1024 ? fail(`Request body exceeds maximum size of ${limitMb}MB`) : ok;
  },

  envVarName(text: string): boolean {
    return /^[A-Za-z][A-Za-z0-9_]*$/.test(text);
  },

  name(text: string, maxLength = 100): ValidationResult {
    if (!text || !text.trim()) return fail('Name is required');
    if (text.length > maxLength) return fail(`Name must be less than ${maxLength} characters`);
    if (/[\x00-\x1f\x7f]/.test(text)) return fail('Name contains invalid characters');
    return ok;
  },

  sanitize(text: string): string {
    if (!text) return '';
    return text
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#x27;')
      .replace(/\//g, '&#x2F;')
      .replace(/`/g, '&#x60;')
      .replace(/=/g, '&#x3D;');
  },

  sanitizeJson(text: string): string {
    try {
      return JSON.stringify(JSON.parse(text));
    } catch {
      return '{}';
    }
  },

  sanitizeUrl(text: string): string {
    return blockedScheme(text) ? '' : text;
  },
};
