// Pure rules of the request settings tab: the effective value of each setting with its "custom"
// mark, and what an entered timeout or redirect limit stores.

import {
  DEFAULT_REQUEST_SETTINGS,
  effectiveRequestSettings,
  type RequestSettings,
  type RequestSettingsOverrides,
} from '../../store/records';

export const TIMEOUT_RANGE = { min: 0, max: 600000, step: 1000 } as const;
export const MAX_REDIRECTS_RANGE = { min: 1, max: 50 } as const;
export const TIMEOUT_WHEN_EMPTIED = 30000;
export const MAX_REDIRECTS_WHEN_EMPTIED = 10;

export const TIMEOUT_PRESETS: readonly { label: string; value: number }[] = [
  { label: '5s', value: 5000 },
  { label: '30s', value: 30000 },
  { label: '60s', value: 60000 },
  { label: '2m', value: 120000 },
];

const FIELDS = Object.keys(DEFAULT_REQUEST_SETTINGS) as (keyof RequestSettings)[];

export interface SettingsView {
  values: RequestSettings;
  custom: Record<keyof RequestSettings, boolean>;
  /** Whether the request has at least one own setting. */
  anyCustom: boolean;
}

/** Each setting's effective value and whether the request's own settings define it. */
export function settingsView(overrides: RequestSettingsOverrides | null | undefined, global: Partial<RequestSettings> | null | undefined): SettingsView {
  const custom = {} as Record<keyof RequestSettings, boolean>;
  for (const f of FIELDS) custom[f] = overrides?.[f] !== undefined && overrides?.[f] !== null;
  return { values: effectiveRequestSettings(overrides, global), custom, anyCustom: FIELDS.some((f) => custom[f]) };
}

function entered(value: number | string | null | undefined): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : NaN;
}

function clampWhole(n: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(n)));
}

/**
 * The timeout to store for what the field holds: an emptied field stores 30000, 0 stays 0 (no
 * timeout); anything else is kept within 0..600000 whole milliseconds. Null: nothing to store.
 */
export function timeoutToStore(value: number | string | null | undefined): number | null {
  const n = entered(value);
  if (n === null) return TIMEOUT_WHEN_EMPTIED;
  if (Number.isNaN(n)) return null;
  return clampWhole(n, TIMEOUT_RANGE.min, TIMEOUT_RANGE.max);
}

/** The redirect limit to store: an emptied field stores 10; else kept within 1..50. */
export function maxRedirectsToStore(value: number | string | null | undefined): number | null {
  const n = entered(value);
  if (n === null) return MAX_REDIRECTS_WHEN_EMPTIED;
  if (Number.isNaN(n)) return null;
  return clampWhole(n, MAX_REDIRECTS_RANGE.min, MAX_REDIRECTS_RANGE.max);
}

/** "(1.5 seconds)" for 1500. */
export function secondsText(ms: number): string {
  return `(${(ms / 1000).toFixed(1)} seconds)`;
}
