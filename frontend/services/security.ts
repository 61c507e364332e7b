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

/** Length of the text in UTF-8 bytes, without encoding it. */
export function utf8ByteLength(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit <= 0x7f) bytes += 1;
    else if (unit <= 0x7ff) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else {
        // A lone high surrogate is written as U+FFFD; the unit after it is a character of its own.
        bytes += 3;
      }
    } else bytes += 3;
  }
  return bytes;
}
