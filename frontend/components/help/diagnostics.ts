// Network diagnostics: four requests sent one after the other through the command facade to tell
// whether the network in between lets the application's requests through unchanged. Pure apart
// from the `invoke` handed in: loads in plain Node.

export type DiagnosticStatus = 'pending' | 'running' | 'pass' | 'fail';

export interface DiagnosticResult {
  name: string;
  status: DiagnosticStatus;
  message?: string;
  details?: string;
}

export const BROWSER_HEADER_NAMES: readonly string[] = [
  'origin',
  'referer',
  'sec-fetch-dest',
  'sec-fetch-mode',
  'sec-fetch-site',
  'sec-fetch-user',
  'sec-ch-ua',
];

export interface DiagnosticTargets {
  /** Base URL of an HTTP echo service with /get, /headers and /post. */
  echo: string;
  /** Home page of a widely used HTTPS site. */
  tls: string;
}

export const DEFAULT_DIAGNOSTIC_TARGETS: Readonly<DiagnosticTargets> = Object.freeze({
  echo: 'https://httpbin.org',
  tls: 'https://www.google.com/',
});

/** No check may hold the run longer than this, whatever the network does. */
export const DIAGNOSTIC_TIMEOUT_MS = 10000;

/** "test:test", a dummy credential: the check only looks at what the network adds. */
export const DUMMY_BASIC_CREDENTIAL = 'dGVzdDp0ZXN0';

export const CHECK_NAMES = ['Network Connectivity', 'SSL/TLS Certificate', 'Browser Headers Check', 'OAuth Compatibility'] as const;

export const CERTIFICATE_FAILURE = 'Certificate verification failed';
export const CERTIFICATE_DETAILS = 'Your network may be using SSL inspection. Check if your corporate CA is installed.';

interface SendAnswer {
  body?: unknown;
  metadata?: { status?: number };
}

export type DiagnosticInvoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

interface CheckRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body?: string;
}

function trimSlash(url: string): string {
  return url.endsWith('/') ? url.slice(0, -1) : url;
}

function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === 'string' ? err : String(err);
}

function looksLikeTls(text: string): boolean {
  return text.includes('certificate') || text.includes('SSL') || text.includes('TLS');
}

/** The error text of a transport failure (status 0 with a JSON {error} body), else ''. */
function transportError(answer: SendAnswer): string {
  if (answer.metadata?.status) return '';
  try {
    const parsed = JSON.parse(String(answer.body ?? '')) as { error?: unknown };
    return parsed && typeof parsed.error === 'string' ? parsed.error : '';
  } catch {
    return '';
  }
}

/** The echoed header names, lower-cased, in the order the echo service gives them. */
function echoedHeaderNames(body: unknown): string[] {
  const parsed = JSON.parse(String(body ?? '')) as { headers?: unknown };
  const headers = parsed?.headers;
  if (!headers || typeof headers !== 'object') return [];
  return Object.keys(headers).map((n) => n.toLowerCase());
}

function withTimeout<T>(promise: Promise<T>, ms: number, schedule: (fn: () => void, ms: number) => unknown, cancel: (t: unknown) => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = schedule(() => reject(new Error(`No answer within ${ms / 1000} s`)), ms);
    promise.then(
      (v) => {
        cancel(timer);
        resolve(v);
      },
      (e) => {
        cancel(timer);
        reject(e);
      },
    );
  });
}

interface Check {
  name: (typeof CHECK_NAMES)[number];
  request: (t: DiagnosticTargets) => CheckRequest;
  judge: (answer: SendAnswer) => Omit<DiagnosticResult, 'name'>;
  onThrow?: (text: string) => Omit<DiagnosticResult, 'name'> | null;
}

const fail = (message: string, details?: string) => ({ status: 'fail' as const, message, ...(details ? { details } : {}) });
const pass = (message: string, details?: string) => ({ status: 'pass' as const, message, ...(details ? { details } : {}) });

const CHECKS: readonly Check[] = [
  {
    name: 'Network Connectivity',
    request: (t) => ({ method: 'GET', url: `${trimSlash(t.echo)}/get`, headers: {} }),
    judge: (a) => {
      const status = a.metadata?.status;
      return status === 200 ? pass('Connected successfully') : fail(`HTTP ${status || 'Error'}`);
    },
  },
  {
    name: 'SSL/TLS Certificate',
    request: (t) => ({ method: 'GET', url: t.tls, headers: {} }),
    judge: (a) => {
      const status = a.metadata?.status ?? 0;
      if (status >= 200 && status <= 399) return pass('TLS handshake successful');
      // The transport answers its failures as status 0 with the error text in the body.
      if (looksLikeTls(transportError(a))) return fail(CERTIFICATE_FAILURE, CERTIFICATE_DETAILS);
      return fail('Connection failed');
    },
    onThrow: (text) => (looksLikeTls(text) ? fail(CERTIFICATE_FAILURE, CERTIFICATE_DETAILS) : null),
  },
  {
    name: 'Browser Headers Check',
    request: (t) => ({ method: 'GET', url: `${trimSlash(t.echo)}/headers`, headers: { 'User-Agent': 'Korvanex/1.0' } }),
    judge: (a) => {
      if (a.metadata?.status !== 200) return fail('Could not verify headers');
      const names = echoedHeaderNames(a.body);
      const found = names.filter((n) => BROWSER_HEADER_NAMES.includes(n));
      if (found.length === 0) return pass('No browser headers detected', `Headers sent: ${names.join(', ')}`);
      return fail(
        `Browser headers found: ${found.join(', ')}`,
        'These headers may cause OAuth/enterprise APIs to require PKCE or reject requests.',
      );
    },
  },
  {
    name: 'OAuth Compatibility',
    request: (t) => ({
      method: 'POST',
      url: `${trimSlash(t.echo)}/post`,
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Authorization: `Basic ${DUMMY_BASIC_CREDENTIAL}` },
      body: 'grant_type=client_credentials',
    }),
    judge: (a) => {
      if (a.metadata?.status !== 200) return fail('Request failed');
      const names = echoedHeaderNames(a.body);
      if (!names.includes('origin')) {
        return pass('OAuth-style requests will work', 'No Origin header sent - enterprise OAuth (Okta, Azure AD) should work.');
      }
      return fail('Origin header detected', 'OAuth providers may require PKCE or reject the request.');
    },
  },
];

export interface RunDiagnosticsOptions {
  targets?: DiagnosticTargets;
  timeoutMs?: number;
  /** Called with a new list after every change. */
  onUpdate?: (results: DiagnosticResult[]) => void;
  schedule?: (fn: () => void, ms: number) => unknown;
  cancel?: (timer: unknown) => void;
}

/** Runs the four checks in turn; every failure ends as a "fail" row and the run always ends. */
export async function runDiagnostics(invoke: DiagnosticInvoke, options: RunDiagnosticsOptions = {}): Promise<DiagnosticResult[]> {
  const targets = options.targets ?? DEFAULT_DIAGNOSTIC_TARGETS;
  const timeoutMs = options.timeoutMs ?? DIAGNOSTIC_TIMEOUT_MS;
  const schedule = options.schedule ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const cancel = options.cancel ?? ((t: unknown) => clearTimeout(t as ReturnType<typeof setTimeout>));
  let results: DiagnosticResult[] = CHECKS.map((c) => ({ name: c.name, status: 'pending' }));
  const update = (index: number, row: DiagnosticResult) => {
    results = results.map((r, i) => (i === index ? row : r));
    options.onUpdate?.(results);
  };
  options.onUpdate?.(results);

  for (let i = 0; i < CHECKS.length; i++) {
    const check = CHECKS[i];
    update(i, { name: check.name, status: 'running' });
    let outcome: Omit<DiagnosticResult, 'name'>;
    try {
      // The transport drops the request at the time-out; the race also bounds reading the body.
      const req = check.request(targets);
      const answer = (await withTimeout(
        Promise.resolve().then(() => invoke('send_request', { options: { ...req, timeout_ms: timeoutMs } })),
        timeoutMs,
        schedule,
        cancel,
      )) as SendAnswer;
      outcome = check.judge(answer ?? {});
    } catch (err) {
      const text = errorText(err);
      outcome = check.onThrow?.(text) ?? fail(text);
    }
    update(i, { name: check.name, ...outcome });
  }
  return results;
}

/** "pass" when every check passed, "fail" when any failed, null while results are missing or running. */
export function diagnosticsSummary(results: readonly DiagnosticResult[]): 'pass' | 'fail' | null {
  if (results.length === 0) return null;
  if (results.every((r) => r.status === 'pass')) return 'pass';
  if (results.some((r) => r.status === 'fail')) return 'fail';
  return null;
}
