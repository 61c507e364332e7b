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
  lastRequestHash: string;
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

export class RequestRateLimiter {
  private config: RateLimitConfig;
  private readonly limits = new Map<string, RateLimitEntry>();
  private readonly lastRequests = new Map<string, string>();

  constructor(
    config: Partial<RateLimitConfig> = {},
    private readonly now: () => number = Date.now,
  ) {
    this.config = { ...DEFAULT_RATE_LIMIT_CONFIG, ...config };
  }

  hashRequest(url: string, details?: unknown): string {
    return `${url}-${details === undefined ? '' : JSON.stringify(details)}`;
  }

  checkLimit(url: string, details?: unknown): RateLimitResult {
    const { enabled, duplicatePreventionMs, warningThreshold, hardLimit, windowMs } = this.config;
    if (!enabled) return { allowed: true };

    const now = this.now();
    const identity = this.hashRequest(url, details);
    const entry = this.limits.get(url);

    if (this.lastRequests.get(url) === identity && entry && now - entry.lastRequestTime < duplicatePreventionMs) {
      return {
        allowed: false,
        isDuplicate: true,
        warning: 'Duplicate request detected (likely accidental double-click). Please wait a moment.',
      };
    }
    this.lastRequests.set(url, identity);

    const fresh = (): RateLimitEntry => ({ count: 1, windowStart: now, lastRequestHash: identity, lastRequestTime: now });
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
    entry.lastRequestHash = identity;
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
