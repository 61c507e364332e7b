// Pure rules of the history panel: the filter chain, the tag list and how an entry becomes the
// edited request again. Loads in plain Node (no DOM, store or bridge).

import { newId, type Auth, type HistoryEntry, type KeyValue, type Request } from '../../store/records';

export type HistoryTab = 'all' | 'favorites';
export type SortOrder = 'desc' | 'asc';

/** "Errors Only" is 0; the other values are the first code of a status class. */
export type StatusFilter = 0 | 200 | 300 | 400 | 500;

export const STATUS_FILTER_OPTIONS: readonly { value: StatusFilter; label: string }[] = [
  { value: 0, label: 'Errors Only' },
  { value: 200, label: '2xx (Success)' },
  { value: 300, label: '3xx (Redirect)' },
  { value: 400, label: '4xx (Client Error)' },
  { value: 500, label: '5xx (Server Error)' },
];

export interface HistoryFilters {
  searchTerm?: string;
  tab?: HistoryTab;
  method?: string | null;
  status?: StatusFilter | null;
  /** First and last day of the range, any time of day (local); null or absent: no range. */
  dateRange?: readonly [Date | number, Date | number] | null;
  tags?: readonly string[];
  sortOrder?: SortOrder;
}

/**
 * The status a panel reasons with: a transport failure is stored with status 0 by the request
 * panel and with null by the runner; both mean "no answer".
 */
export function answeredStatus(status: number | null | undefined): number | null {
  return status === null || status === undefined || status === 0 ? null : status;
}

export function passesStatusFilter(status: number | null | undefined, filter: StatusFilter): boolean {
  const s = answeredStatus(status);
  if (filter === 0) return s === null || s >= 400;
  return s !== null && s >= filter && s <= filter + 99;
}

/** The local start of the first day and the end of the last day of a range, in ms. */
export function dayRangeBounds(range: readonly [Date | number, Date | number]): [number, number] {
  const start = new Date(range[0]);
  const end = new Date(range[1]);
  const from = new Date(start.getFullYear(), start.getMonth(), start.getDate(), 0, 0, 0, 0).getTime();
  const to = new Date(end.getFullYear(), end.getMonth(), end.getDate(), 23, 59, 59, 999).getTime();
  return [from, to];
}

function matchesSearch(entry: HistoryEntry, term: string): boolean {
  const status = answeredStatus(entry.status);
  const fields = [
    entry.request?.method ?? '',
    entry.request?.url ?? '',
    // A failure has no status to search for; "0" is not a status the user ever saw as such.
    status === null ? '' : String(status),
    entry.notes ?? '',
  ];
  if (fields.some((f) => f.toLowerCase().includes(term))) return true;
  return (entry.tags ?? []).some((t) => t.toLowerCase().includes(term));
}

/** The entries that pass every filter, in the chosen time order. */
export function filterHistoryEntries(entries: readonly HistoryEntry[], filters: HistoryFilters): HistoryEntry[] {
  const term = (filters.searchTerm ?? '').toLowerCase();
  const bounds = filters.dateRange ? dayRangeBounds(filters.dateRange) : null;
  const tags = filters.tags ?? [];
  const out = entries.filter((entry) => {
    if (term && !matchesSearch(entry, term)) return false;
    if (filters.tab === 'favorites' && !entry.isFavorite) return false;
    if (filters.method && entry.request?.method !== filters.method) return false;
    if (filters.status !== null && filters.status !== undefined && !passesStatusFilter(entry.status, filters.status)) return false;
    if (bounds && (entry.timestamp < bounds[0] || entry.timestamp > bounds[1])) return false;
    if (tags.length > 0 && !(entry.tags ?? []).some((t) => tags.includes(t))) return false;
    return true;
  });
  const sign = filters.sortOrder === 'asc' ? 1 : -1;
  return out.sort((a, b) => sign * (a.timestamp - b.timestamp));
}

/** Whether the empty list is due to filters ("No matching requests found") rather than no history. */
export function hasActiveFilter(filters: HistoryFilters): boolean {
  return Boolean(filters.searchTerm) || Boolean(filters.method) || (filters.status !== null && filters.status !== undefined) || (filters.tags?.length ?? 0) > 0;
}

/** Every tag of every entry, in order of first appearance. */
export function collectHistoryTags(entries: readonly HistoryEntry[]): string[] {
  const seen = new Set<string>();
  for (const e of entries) for (const t of e.tags ?? []) seen.add(t);
  return [...seen];
}

export function favoriteCount(entries: readonly HistoryEntry[]): number {
  return entries.reduce((n, e) => n + (e.isFavorite ? 1 : 0), 0);
}

/** "Body was 2.0 KB. …" uses one decimal. */
export function bodySizeKb(bytes: number): string {
  return (bytes / 1024).toFixed(1);
}

function authorizationValue(headers: Record<string, string>): string | undefined {
  const name = Object.keys(headers).find((k) => k.toLowerCase() === 'authorization');
  return name === undefined ? undefined : headers[name];
}

/**
 * The authentication and header rows an entry's headers turn into. Bearer and Basic become the
 * matching auth (Basic as its ready token, so a replay sends the same credentials); any other
 * scheme stays a header row.
 */
export function authFromHeaders(headers: Record<string, string>): { auth: Auth; headers: KeyValue[] } {
  const value = authorizationValue(headers);
  let auth: Auth = { type: 'none' };
  if (typeof value === 'string' && value.startsWith('Bearer ')) {
    auth = { type: 'bearer', bearerToken: value.slice(7) };
  } else if (typeof value === 'string' && value.startsWith('Basic ')) {
    auth = { type: 'basic', basicAuthMode: 'encoded', basicAuthToken: value.slice(6), basicAuth: { username: '', password: '' } };
  }
  const keepAuthorizationRow = value !== undefined && auth.type === 'none';
  const rows: KeyValue[] = [];
  for (const [key, v] of Object.entries(headers)) {
    if (key.toLowerCase() === 'authorization' && !keepAuthorizationRow) continue;
    rows.push({ key, value: String(v), enabled: true });
  }
  return { auth, headers: rows };
}

function paramRows(params: HistoryEntry['request']['params'] | undefined): KeyValue[] {
  if (!params) return [];
  if (Array.isArray(params)) return params.map((p) => ({ key: String(p.key), value: String(p.value ?? ''), enabled: true }));
  return Object.entries(params).map(([key, value]) => ({ key, value: String(value), enabled: true }));
}

/** A history entry as a fresh edited request (new id). */
export function historyEntryToRequest(entry: HistoryEntry): Request {
  const { auth, headers } = authFromHeaders(entry.request?.headers ?? {});
  const body = entry.request?.body;
  const hasBody = typeof body === 'string' && body !== '';
  return {
    id: newId(),
    method: (entry.request?.method ?? 'GET') as Request['method'],
    url: entry.request?.url ?? '',
    headers,
    params: paramRows(entry.request?.params),
    bodyType: hasBody ? 'json' : 'none',
    body: { json: hasBody ? body : '{}', formData: [], urlencoded: [], raw: hasBody ? body : '', binaryPath: '' },
    auth,
  };
}
