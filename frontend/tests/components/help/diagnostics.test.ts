import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CERTIFICATE_DETAILS,
  CERTIFICATE_FAILURE,
  diagnosticsSummary,
  runDiagnostics,
  type DiagnosticResult,
} from '../../../components/help/diagnostics';
import { filterFaq, groupFaq, openExternalLink } from '../../../components/help/faq';

type Options = { method: string; url: string; headers: Record<string, string>; body?: string; timeout_ms?: number };

const result = (status: number, body: unknown = '') => ({ body: typeof body === 'string' ? body : JSON.stringify(body), metadata: { status } });
const offline = result(0, { error: 'Connection refused', hint: 'Network error' });
const echo = (headers: Record<string, string>) => result(200, { headers });

/** A fake facade: answers by URL path, records every call. */
function fakeInvoke(answer: (o: Options) => unknown | Promise<unknown>) {
  const calls: Options[] = [];
  const invoke = async (cmd: string, args: Record<string, unknown>) => {
    expect(cmd).toBe('send_request');
    const o = (args as { options: Options }).options;
    calls.push(o);
    return answer(o);
  };
  return { invoke, calls };
}

const summary = (rows: DiagnosticResult[]) => rows.map((r) => [r.status, r.message]);
const targets = { echo: 'http://echo.test/', tls: 'https://tls.test/' };

describe('runDiagnostics', () => {
  afterEach(() => vi.useRealTimers());

  it('offline: the transport answers status 0 and every check fails with its own text', async () => {
    const { invoke } = fakeInvoke(() => offline);
    const rows = await runDiagnostics(invoke, { targets });
    expect(summary(rows)).toEqual([
      ['fail', 'HTTP Error'],
      ['fail', 'Connection failed'],
      ['fail', 'Could not verify headers'],
      ['fail', 'Request failed'],
    ]);
    expect(diagnosticsSummary(rows)).toBe('fail');
  });

  it('an open network passes all four, one request after another with the agreed requests', async () => {
    const { invoke, calls } = fakeInvoke((o) =>
      o.url.endsWith('/headers') ? echo({ Host: 'echo.test', 'User-Agent': 'Korvanex/1.0' }) : o.url.endsWith('/post') ? echo({ 'Content-Type': 'x' }) : result(200),
    );
    const rows = await runDiagnostics(invoke, { targets });
    expect(summary(rows)).toEqual([
      ['pass', 'Connected successfully'],
      ['pass', 'TLS handshake successful'],
      ['pass', 'No browser headers detected'],
      ['pass', 'OAuth-style requests will work'],
    ]);
    expect(rows[2].details).toBe('Headers sent: host, user-agent');
    expect(diagnosticsSummary(rows)).toBe('pass');
    expect(calls.map((c) => [c.method, c.url, c.timeout_ms])).toEqual([
      ['GET', 'http://echo.test/get', 10000],
      ['GET', 'https://tls.test/', 10000],
      ['GET', 'http://echo.test/headers', 10000],
      ['POST', 'http://echo.test/post', 10000],
    ]);
    expect(calls[2].headers).toEqual({ 'User-Agent': 'Korvanex/1.0' });
    expect(calls[3]).toMatchObject({ body: 'grant_type=client_credentials', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
    expect(calls[3].headers.Authorization).toMatch(/^Basic [A-Za-z0-9+/=]{12}$/);
  });

  it('reports browser headers and an echoed Origin', async () => {
    const { invoke } = fakeInvoke((o) => (o.url.endsWith('/get') || o.url.startsWith('https://tls') ? result(200) : echo({ Origin: 'x', Referer: 'y', Accept: '*/*' })));
    const rows = await runDiagnostics(invoke, { targets });
    expect(summary(rows).slice(2)).toEqual([
      ['fail', 'Browser headers found: origin, referer'],
      ['fail', 'Origin header detected'],
    ]);
  });

  it.each([
    ['a body that is not JSON', () => result(200, '<html>'), /JSON|Unexpected|token/],
    ['a thrown failure', () => Promise.reject(new Error('bridge gone')), /bridge gone/],
  ])('%s fails the check with the error text and the run goes on', async (_what, answer, pattern) => {
    const { invoke, calls } = fakeInvoke((o) => (o.url.endsWith('/headers') ? answer() : result(200)));
    const rows = await runDiagnostics(invoke, { targets });
    expect(rows[2].status).toBe('fail');
    expect(rows[2].message).toMatch(pattern);
    expect(calls).toHaveLength(4);
    expect(rows[3].status).toBe('fail');
  });

  it.each([
    ['a transport error body', () => result(0, { error: 'SSL certificate problem: self-signed certificate in certificate chain', hint: 'x' })],
    ['a thrown TLS error', () => Promise.reject(new Error('TLS handshake failed'))],
  ])('the TLS check reads %s as a certificate failure', async (_what, answer) => {
    const { invoke } = fakeInvoke((o) => (o.url.startsWith('https://tls') ? answer() : result(200)));
    const rows = await runDiagnostics(invoke, { targets });
    expect(rows[1]).toEqual({ name: 'SSL/TLS Certificate', status: 'fail', message: CERTIFICATE_FAILURE, details: CERTIFICATE_DETAILS });
  });

  it('shows each row running in turn, one at a time, and always ends', async () => {
    const seen: string[] = [];
    const letter = { pending: 'p', running: 'r', pass: 'P', fail: 'F' } as const;
    const { invoke } = fakeInvoke((o) => (o.url.endsWith('/headers') || o.url.endsWith('/post') ? echo({}) : result(200)));
    await runDiagnostics(invoke, { targets, onUpdate: (rows) => seen.push(rows.map((r) => letter[r.status]).join('')) });
    expect(seen).toEqual(['pppp', 'rppp', 'Pppp', 'Prpp', 'PPpp', 'PPrp', 'PPPp', 'PPPr', 'PPPP']);
  });

  it('a check that never answers fails at its time-out and the others still run', async () => {
    vi.useFakeTimers();
    const { invoke, calls } = fakeInvoke((o) => (o.url.endsWith('/get') ? new Promise(() => {}) : result(200)));
    const run = runDiagnostics(invoke, { targets, timeoutMs: 10000 });
    await vi.advanceTimersByTimeAsync(10000);
    const rows = await run;
    expect(rows[0]).toMatchObject({ status: 'fail', message: 'No answer within 10 s' });
    expect(calls).toHaveLength(4);
  });
});

describe('FAQ search', () => {
  it.each([
    ['braces', ['use-variables']],
    ['BRACES', ['use-variables']],
    ['zzz', []],
  ])('%j lists %j', (text, ids) => {
    expect(filterFaq(text).map((e) => e.id)).toEqual(ids);
  });

  it('a blank text lists everything grouped in category order', () => {
    expect(groupFaq(filterFaq('   ')).map((g) => [g.category.label, g.entries.length])).toEqual([
      ['Getting Started', 4],
      ['Variables', 4],
      ['Collections', 4],
      ['Advanced', 2],
    ]);
  });

  it('names no control the application does not have', () => {
    const texts = filterFaq('').map((e) => `${e.question} ${e.answer}`).join('\n');
    expect(texts).not.toMatch(/File >|File menu|Settings > Environments|Cmd\/Ctrl|Ctrl\+S|Cmd\+S/);
  });
});

describe('external links', () => {
  it.each([
    ['https://docs.test/x', true],
    ['http://docs.test', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['not a url', false],
  ])('%s opens: %s', (url, opens) => {
    const opened: unknown[][] = [];
    expect(openExternalLink(url, (...a) => opened.push(a))).toBe(opens);
    expect(opened).toEqual(opens ? [[url, '_blank', 'noopener,noreferrer']] : []);
  });
});
