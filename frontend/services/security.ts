// Protocols the URL validator accepts, display masking of key-like values, and the UTF-8 size
// used for every byte count the page shows or limits.

export type SecurityPlatform = 'desktop' | 'web';

// The shell may expose an optional global API object besides its bridge; only then does the page
// count as "desktop" here. Our shell provides just the bridge, so the page runs as "web".
const SHELL_API_GLOBAL = '__shellApi';

function detectPlatform(): SecurityPlatform {
  return typeof window !== 'undefined' && SHELL_API_GLOBAL in window ? 'desktop' : 'web';
}

const platform: SecurityPlatform = detectPlatform();

export const securityConfig = {
  platform,
  getAllowedProtocols(): string[] {
    return securityConfig.platform === 'desktop'
      ? ['https:', 'http:', 'ws:', 'wss:']
      : ['https:', 'http:'];
  },
};

const BULLET = '\u2022';
// Secret and publishable key prefixes as vendors print them.
const VENDOR_KEY_PREFIXES = ['sk-', 'pk-'];

/** Masked form of a key-like value for display; lengths count UTF-16 code units. */
export function maskApiKey(text: string, keep = 8): string {
  if (!text || text.length <= keep) return text;
  const len = text.length;

  if (VENDOR_KEY_PREFIXES.some((p) => text.startsWith(p))) {
    return text.slice(0, 7) + BULLET.repeat(Math.max(0, len - 7));
  }

  if (text.startsWith('vesk_')) {
    const parts = text.split('_');
    if (parts.length >= 3) return `${parts[0]}_${parts[1]}_${BULLET.repeat(32)}`;
  }

  const lead = Math.min(keep, Math.floor(len * 0.3));
  const tail = 4;
  if (len > lead + tail + 3) {
    return text.slice(0, lead) + BULLET.repeat(len - lead - tail) + text.slice(len - tail);
  }
  return text.slice(0, keep) + BULLET.repeat(len - keep);
}

export const securityUtils = { maskApiKey };

export { noteUtf8ByteLength, utf8ByteLength } from '../store/byteLength';
