// Per-URL guard against accidental double sends and runaway send rates. In memory only.

export interface RateLimitConfig {
  enabled: boolean;
  duplicatePreventionMs: number;
  warningThreshold: number;
  hardLimit: number;
  windowMs: number;
}

export interface RateLimitEntry {
  count: number;
  windowStart: number;
  lastRequestTime: number;
}

export interface RateLimitResult {
  allowed: boolean;
  isDuplicate?: boolean;
  retryAfter?: number;
  warning?: string;
}

export interface RateLimitStats {
  endpoint: string;
  count: number;
  requestsPerSecond: number;
  status: 'normal' | 'warning' | 'critical';
}

export const DEFAULT_RATE_LIMIT_CONFIG: Readonly<RateLimitConfig> = Object.freeze({
  enabled: true,
  duplicatePreventionMs: 500,
  warningThreshold: 10,
  hardLimit: 100,
  windowMs: 1000,
});

const json = (value: unknown): string | undefined => JSON.stringify(value);

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto: unknown = Object.getPrototypeOf(value);
  return (proto === Object.prototype || proto === null) && typeof (value as { toJSON?: unknown }).toJSON !== 'function';
}

/** One member of a record: a list is compared row by row, a row being the same when it is the same record. */
function sameMember(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) {
      // Inside a list, what has no JSON text of its own is written as null.
      if (a[i] !== b[i] && (json(a[i]) ?? 'null') !== (json(b[i]) ?? 'null')) return false;
    }
    return true;
  }
  return json(a) === json(b);
}

/**
 * Whether two values have the same JSON text. The text of a request's row lists (a million query
 * rows: megabytes) is not written when the lists hold the same rows, as a repeated send's do.
 */
export function sameJsonText(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (isPlainRecord(a) && isPlainRecord(b)) {
    const keys = Object.keys(a);
    const other = Object.keys(b);
    if (keys.length === other.length && keys.every((k, i) => k === other[i])) return keys.every((k) => sameMember(a[k], b[k]));
  }
  return json(a) === json(b);
}

export class RequestRateLimiter {
  private config: RateLimitConfig;
  private readonly limits = new Map<string, RateLimitEntry>();
  /** The details of the last request to each URL. */
  private readonly lastRequests = new Map<string, unknown>();

  constructor(
    config: Partial<RateLimitConfig> = {},
    private readonly now: () => number = Date.now,
  ) {
    this.config = { ...DEFAULT_RATE_LIMIT_CONFIG, ...config };
  }

  checkLimit(url: string, details?: unknown): RateLimitResult {
    const { enabled, duplicatePreventionMs, warningThreshold, hardLimit, windowMs } = this.config;
    if (!enabled) return { allowed: true };

    const now = this.now();
    const entry = this.limits.get(url);

    // A request is the same as the last one to its URL when its details have the same JSON text.
    if (entry && now - entry.lastRequestTime < duplicatePreventionMs && this.lastRequests.has(url) && sameJsonText(this.lastRequests.get(url), details)) {
      return {
        allowed: false,
        isDuplicate: true,
        warning: 'Duplicate request detected (likely accidental double-click). Please wait a moment.',
      };
    }
    this.lastRequests.set(url, details);

    const fresh = (): RateLimitEntry => ({ count: 1, windowStart: now, lastRequestTime: now });
    if (!entry) {
      this.limits.set(url, fresh());
      return { allowed: true };
    }
    const elapsed = now - entry.windowStart;
    if (elapsed > windowMs) {
      this.limits.set(url, fresh());
      return { allowed: true };
    }

    const rate = elapsed === 0 ? Infinity : (entry.count / elapsed) * 1000;
    const shown = rate === Infinity ? 'Infinity' : String(Math.floor(rate));
    if (rate >= hardLimit) {
      return {
        allowed: false,
        retryAfter: Math.ceil((windowMs - elapsed) / 1000),
        warning: `Extreme request rate detected (${shown} req/s). This might crash the UI. Please slow down.`,
      };
    }
    const warning =
      rate >= warningThreshold
        ? `High request rate (${shown} req/s). Sending requests rapidly - this is allowed for testing.`
        : undefined;

    entry.count += 1;
    entry.lastRequestTime = now;
    return warning ? { allowed: true, warning } : { allowed: true };
  }

  configure(partial: Partial<RateLimitConfig>): void {
    this.config = { ...this.config, ...partial };
  }

  getConfig(): RateLimitConfig {
    return { ...this.config };
  }

  setEnabled(enabled: boolean): void {
    this.config.enabled = enabled;
  }

  reset(urlPrefix?: string): void {
    if (urlPrefix === undefined) {
      this.limits.clear();
      return;
    }
    for (const url of [...this.limits.keys()]) if (url.startsWith(urlPrefix)) this.limits.delete(url);
  }

  getStats(): RateLimitStats[] {
    const now = this.now();
    const { windowMs, hardLimit, warningThreshold } = this.config;
    const rows: RateLimitStats[] = [];
    for (const [endpoint, entry] of this.limits) {
      const elapsed = now - entry.windowStart;
      if (elapsed > windowMs) continue;
      const rate = elapsed === 0 ? Infinity : (entry.count / elapsed) * 1000;
      rows.push({
        endpoint,
        count: entry.count,
        requestsPerSecond: Math.floor(rate),
        status: rate >= hardLimit ? 'critical' : rate >= warningThreshold ? 'warning' : 'normal',
      });
    }
    return rows;
  }

  /**
   * Forgets URLs not sent to lately. The identity of a URL's last request goes with its window
   * entry: without the entry it can no longer make a send a duplicate, and every URL ever sent to
   * would otherwise stay in memory for the whole session.
   */
  cleanup(): void {
    const cutoff = this.now() - 2 * this.config.windowMs;
    for (const [url, entry] of [...this.limits]) if (entry.windowStart < cutoff) this.limits.delete(url);
    for (const url of [...this.lastRequests.keys()]) if (!this.limits.has(url)) this.lastRequests.delete(url);
  }
}

export const requestRateLimiter = new RequestRateLimiter();

if (typeof setInterval === 'function') {
  setInterval(() => requestRateLimiter.cleanup(), 60000);
}
