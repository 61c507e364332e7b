// A history entry turned back into an edited request: the history panel's "Use Request" and
// replay and the search palette's history rows load entries the same way.
import { newId, type Auth, type HistoryEntry, type KeyValue, type Request } from '../store/records';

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

function textOf(value: unknown): string {
  if (value == null) return '';
  return typeof value === 'string' ? value : typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** An entry's parameters, stored as a list of pairs or as an object, as enabled rows. */
export function paramRows(params: HistoryEntry['request']['params'] | null | undefined): KeyValue[] {
  if (!params) return [];
  if (Array.isArray(params)) {
    return params.filter((p) => p != null).map((p) => ({ key: textOf(p.key), value: textOf(p.value), enabled: true }));
  }
  return Object.entries(params).map(([key, value]) => ({ key, value: textOf(value), enabled: true }));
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
