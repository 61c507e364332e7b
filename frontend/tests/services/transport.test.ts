// The transport and the page side of the shell's HTTP client, against a fake client on the bridge
// that answers the five client commands the way the native client does.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  HINTS,
  PLACEHOLDER_ERROR,
  TIMEOUT_HINT,
  sendBrowserRequest,
  sendHostRequest,
  type SendRequestOptions,
} from '../../services/transport';
import { hostFetch } from '../../services/hostFetch';

interface FakeResponse {
  status?: number;
  statusText?: string;
  headers?: [string, string][];
  /** Body chunks as the client hands them over. */
  chunks?: Uint8Array[];
  /** Never answer fetch_send (until cancelled). */
  stall?: boolean;
  /** Reject fetch_send with this text. */
  fail?: string;
  /** Mark the last chunk as the body's end, as the client does once the whole body has arrived. */
  lastMarked?: boolean;
}

interface ClientConfig {
  method: string;
  url: string;
  headers: [string, string][];
  data: string | null;
  maxRedirections?: number;
  danger?: unknown;
}

class FakeClient {
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  configs: ClientConfig[] = [];
  files: Record<string, string> = {};
  response: FakeResponse = {};
  private nextId = 1;
  private pending = new Map<number, (err: Error) => void>();
  private bodies = new Map<number, Uint8Array[]>();

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const rid = args.rid as number;
    switch (cmd) {
      case 'read_binary_file': {
        const text = this.files[args.path as string];
        if (text === undefined) throw new Error('No such file or directory (os error 2)');
        return text;
      }
      case 'plugin:http|fetch':
        this.configs.push(args.clientConfig as ClientConfig);
        return this.nextId++;
      case 'plugin:http|fetch_send': {
        const r = this.response;
        if (r.fail) throw new Error(r.fail);
        if (r.stall) return new Promise((_, reject) => this.pending.set(rid, reject));
        const bodyRid = this.nextId++;
        this.bodies.set(bodyRid, [...(r.chunks ?? [])]);
        return { status: r.status ?? 200, statusText: r.statusText ?? 'OK', url: this.configs.at(-1)!.url, headers: r.headers ?? [], rid: bodyRid };
      }
      case 'plugin:http|fetch_read_body': {
        const chunks = this.bodies.get(rid);
        if (!chunks) throw new Error(`Unknown request id ${rid}`);
        const next = chunks.shift();
        if (!next) {
          this.bodies.delete(rid);
          return new Uint8Array([1]).buffer;
        }
        const out = new Uint8Array(next.length + 1);
        out.set(next);
        if (this.response.lastMarked && chunks.length === 0) {
          out[next.length] = 2;
          this.bodies.delete(rid);
        }
        return out.buffer;
      }
      case 'plugin:http|fetch_cancel':
        this.pending.get(rid)?.(new Error('Request cancelled'));
        this.pending.delete(rid);
        return null;
      case 'plugin:http|fetch_cancel_body':
        this.bodies.delete(rid);
        return null;
      default:
        throw new Error(`unexpected command ${cmd}`);
    }
  }

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  sentBody(): Uint8Array | null {
    const data = this.configs.at(-1)!.data;
    return data === null ? null : Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  }
}

const utf8 = (text: string) => new TextEncoder().encode(text);

let client: FakeClient;

beforeEach(() => {
  client = new FakeClient();
  window.__shell = { invoke: (cmd, args) => client.invoke(cmd, args as Record<string, unknown>), listen: async () => () => {} };
});

afterEach(() => {
  delete window.__shell;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function options(extra: Partial<SendRequestOptions> = {}): SendRequestOptions {
  return { method: 'GET', url: 'http://127.0.0.1:8080/items', headers: {}, ...extra };
}

describe('sendHostRequest', () => {
  it.each(['http://h/{{base}}/x', 'http://h/}}x{{'])('refuses a URL with placeholders without any traffic: %s', async (url) => {
    for (const send of [sendHostRequest, sendBrowserRequest]) {
      const fetchSpy = vi.fn();
      vi.stubGlobal('fetch', fetchSpy);
      const result = await send(options({ url }));
      expect(result.metadata.status).toBe(400);
      expect(JSON.parse(result.body)).toEqual({ error: PLACEHOLDER_ERROR });
      expect(result.metadata.size_bytes).toBe(0);
      expect(result.metadata.headers).toEqual({ 'content-type': 'application/json' });
      expect(fetchSpy).not.toHaveBeenCalled();
    }
    expect(client.calls).toEqual([]);
  });

  it.each([
    {
      name: 'context headers are dropped, Origin is sent empty, the default agent is added',
      headers: { Referer: 'http://evil', 'sec-ch-ua-platform': 'x', Origin: 'http://o', 'Sec-Fetch-Mode': 'cors', Accept: 'a/b' },
      sent: [['accept', 'a/b'], ['origin', ''], ['user-agent', 'Korvanex/1.0']],
    },
    {
      name: "the caller's agent wins in either spelling",
      headers: { 'user-agent': 'mine/2' },
      sent: [['user-agent', 'mine/2'], ['origin', '']],
    },
    {
      name: 'a pasted header line keeps only its value; empty values are skipped',
      headers: { 'X-Token': 'X-Token: abc ', Empty: '', Gone: null, 'User-Agent': 'u' },
      sent: [['x-token', 'abc'], ['user-agent', 'u'], ['origin', '']],
    },
  ])('$name', async ({ headers, sent }) => {
    const result = await sendHostRequest(options({ headers }));
    expect(result.metadata.status).toBe(200);
    expect(client.configs[0].headers).toEqual(sent);
  });

  it.each([
    { method: 'GET', body: 'x', sent: null },
    { method: 'HEAD', body: 'x', sent: null },
    { method: 'OPTIONS', body: 'x', sent: null },
    { method: 'POST', body: '', sent: null },
    { method: 'POST', body: 'é', sent: 'é' },
    { method: 'PUT', body: 'put', sent: 'put' },
    { method: 'PATCH', body: 'patch', sent: 'patch' },
    { method: 'DELETE', body: 'gone', sent: 'gone' },
  ])('$method with body "$body" sends $sent', async ({ method, body, sent }) => {
    await sendHostRequest(options({ method, body }));
    const config = client.configs[0];
    expect(config.method).toBe(method);
    const bytes = client.sentBody();
    expect(bytes === null ? null : new TextDecoder().decode(bytes)).toBe(sent);
    // A text body without a caller's type gets the web platform's default type.
    const type = config.headers.find(([n]) => n === 'content-type')?.[1];
    expect(type).toBe(sent === null ? undefined : 'text/plain;charset=UTF-8');
  });

  it.each([
    { url: 'http://h/p', params: [{ key: 'q', value: 'a b' }], autoEncodeUrl: undefined, expected: 'http://h/p?q=a+b' },
    { url: 'http://h/p', params: [{ key: 'q', value: 'a b' }], autoEncodeUrl: false, expected: 'http://h/p?q=a%20b' },
    { url: 'http://h/p?x=1 2', params: { q: 'é', '': 'skipped' }, autoEncodeUrl: true, expected: 'http://h/p?x=1+2&q=%C3%A9' },
    { url: 'http://h/p?x=1', params: [{ key: 'k', value: null }], autoEncodeUrl: false, expected: 'http://h/p?x=1&k=' },
    { url: 'http://h/p?x=1 2', params: [], autoEncodeUrl: undefined, expected: 'http://h/p?x=1%202' },
    { url: 'http://h/p?x=1', params: [{ key: 'a', value: '1 2' }, { key: 'b', value: '<&' }], autoEncodeUrl: false, expected: 'http://h/p?x=1&a=1%202&b=%3C&' },
    { url: 'http://h/p', params: Array.from({ length: 3000 }, (_, i) => ({ key: `k${i}`, value: 'v' })), autoEncodeUrl: true, expected: `http://h/p?${Array.from({ length: 3000 }, (_, i) => `k${i}=v`).join('&')}` },
    // The query is written in parts: keyless rows where one part ends and the next begins.
    {
      url: 'http://h/p?x=1',
      params: Array.from({ length: 4100 }, (_, i) => ({ key: i % 2048 === 2047 || i % 2048 === 0 ? '' : `k${i}`, value: 'v w' })),
      autoEncodeUrl: true,
      expected: `http://h/p?x=1&${Array.from({ length: 4100 }, (_, i) => i)
        .filter((i) => i % 2048 !== 2047 && i % 2048 !== 0)
        .map((i) => `k${i}=v+w`)
        .join('&')}`,
    },
    // The URL around the query stays as the URL parser writes it: its fragment (empty too), an
    // empty or keyless query of its own, an address and a port.
    { url: 'http://h/p#frag', params: [{ key: 'q', value: '1' }], autoEncodeUrl: true, expected: 'http://h/p?q=1#frag' },
    { url: 'http://h/p?x=1#', params: [{ key: 'q', value: '#' }], autoEncodeUrl: true, expected: 'http://h/p?x=1&q=%23#' },
    { url: 'http://h/p?', params: [{ key: 'q', value: '' }], autoEncodeUrl: true, expected: 'http://h/p?q=' },
    { url: 'http://[::1]:81/a b?&&y#f g', params: [{ key: 'é k', value: '~*' }], autoEncodeUrl: true, expected: 'http://[::1]:81/a%20b?y=&%C3%A9+k=%7E*#f%20g' },
  ])('query parameters: $expected', async ({ url, params, autoEncodeUrl, expected }) => {
    // The query is set once, never row by row through the URL's own list (see longQueries.test.ts).
    const own = vi.spyOn(URL.prototype, 'searchParams', 'get');
    await sendHostRequest(options({ url, params, autoEncodeUrl }));
    expect(own).not.toHaveBeenCalled();
    own.mockRestore();
    expect(client.configs[0].url).toBe(expected);
  });

  // Rows of characters the URL parser escapes (or drops) in a query, over several parts, one part
  // beginning with a key that begins with "?": the URL is the one written with the whole query at once.
  it.each([true, false])('a query of many rows written in parts (form-encoded: %s)', async (autoEncodeUrl) => {
    const odd = ['a b', '"<>\'', 'é€😀', 'x\ty\nz', '%41&=', '?q', '#h'];
    const params = Array.from({ length: 5000 }, (_, i) => ({ key: i === 2048 ? '?first' : `k${odd[i % odd.length]}${i}`, value: odd[(i + 3) % odd.length] }));
    const url = "http://h/p a?x=1 '2'#frag";
    const whole = new URL(url);
    if (autoEncodeUrl) {
      const query = new URLSearchParams(whole.search);
      for (const p of params) query.append(p.key, p.value);
      whole.search = query.toString();
    } else {
      whole.search = `${whole.search}&${params.map((p) => `${p.key}=${p.value}`).join('&')}`;
    }
    await sendHostRequest(options({ url, params, autoEncodeUrl }));
    expect(client.configs[0].url).toBe(whole.href);
  });

  it('fails a URL that does not parse when parameters are given', async () => {
    const result = await sendHostRequest(options({ url: 'not a url', params: [] }));
    expect(result.metadata.status).toBe(0);
    expect(client.configs).toEqual([]);
  });

  it.each([
    { extra: { followRedirects: false, maxRedirects: 5 }, limit: 0, danger: undefined },
    { extra: { followRedirects: true, maxRedirects: 5 }, limit: 5, danger: undefined },
    { extra: { validateSsl: false }, limit: undefined, danger: { acceptInvalidCerts: true, acceptInvalidHostnames: true } },
  ])('client options for $extra', async ({ extra, limit, danger }) => {
    await sendHostRequest(options(extra));
    expect(client.configs[0].maxRedirections).toBe(limit);
    expect(client.configs[0].danger).toEqual(danger);
  });

  it('answers status, lower-case headers without the shell\'s own, every cookie, and the body decoded across chunks', async () => {
    const text = 'größe €';
    const bytes = utf8(text);
    client.response = {
      status: 201,
      statusText: 'Created',
      headers: [
        ['content-type', 'text/plain'],
        ['set-cookie', 'a=1'],
        ['set-cookie', 'b=2'],
        ['x-multi', '1'],
        ['x-multi', '2'],
        ['content-security-policy', "default-src 'self'"],
        ['x-korvanex-internal', '1'],
        ['link', '<korvanex://localhost/x>'],
      ],
      // The euro sign's three bytes are split over two chunks.
      chunks: [bytes.slice(0, bytes.length - 2), bytes.slice(bytes.length - 2)],
    };
    const result = await sendHostRequest(options());
    expect(result.body).toBe(text);
    expect(result.metadata.status).toBe(201);
    expect(result.metadata.size_bytes).toBe(bytes.length);
    expect(result.metadata.headers).toEqual({
      'content-type': 'text/plain',
      'set-cookie': ['a=1', 'b=2'],
      'x-multi': '1, 2',
    });
  });

  it.each([
    { name: 'empty', chunks: [] as number[][] },
    { name: 'a four-byte character over three chunks', chunks: [[0x61, 0xf0, 0x9f], [0x98], [0x80, 0x62]] },
    { name: 'bytes that are not UTF-8', chunks: [[0x61, 0xff, 0xfe], [0xc3], [0x28, 0xed, 0xa0, 0x80]] },
    { name: 'a replacement character sent as such', chunks: [[0xef, 0xbf], [0xbd, 0x7b, 0x7d]] },
    { name: 'a byte order mark over two chunks', chunks: [[0xef, 0xbb], [0xbf, 0x7b, 0x7d]] },
    { name: 'a byte order mark alone', chunks: [[0xef, 0xbb, 0xbf]] },
    { name: 'a mark only where a body may not start', chunks: [[0x5b], [0xef, 0xbb, 0xbf, 0x5d]] },
  ])('size is the UTF-8 size of the text shown: $name', async ({ chunks }) => {
    client.response = { chunks: chunks.map((c) => Uint8Array.from(c)) };
    const result = await sendHostRequest(options());
    const sent = Uint8Array.from(chunks.flat());
    expect(result.body).toBe(new TextDecoder().decode(sent));
    expect(result.metadata.size_bytes).toBe(utf8(result.body).length);
  });

  it('ends the body at a chunk marked as the last, without another read', async () => {
    const bytes = utf8('größe €'.repeat(2));
    client.response = { chunks: [bytes.slice(0, 5), bytes.slice(5)], lastMarked: true };
    const result = await sendHostRequest(options());
    expect(result.body).toBe('größe €'.repeat(2));
    expect(client.commands().filter((c) => c === 'plugin:http|fetch_read_body')).toHaveLength(2);
    expect(client.commands()).not.toContain('plugin:http|fetch_cancel_body');
  });

  it('asks for one chunk ahead of the reader, and a cancel with that one on its way is clean', async () => {
    client.response = { chunks: [utf8('one'), utf8('two'), utf8('three')] };
    const original = client.invoke.bind(client);
    let asked = 0;
    const held: (() => void)[] = [];
    vi.spyOn(client, 'invoke').mockImplementation(async (cmd, args) => {
      if (cmd === 'plugin:http|fetch_read_body' && ++asked > 1) {
        await new Promise<void>((release) => held.push(release));
        // The body was given up meanwhile: the client answers as it does for a freed id.
        if (client.commands().includes('plugin:http|fetch_cancel_body')) throw new Error('Request cancelled');
      }
      return original(cmd, args);
    });
    const response = await hostFetch('http://127.0.0.1:8080/items');
    const reader = response.body!.getReader();
    const first = await reader.read();
    expect(new TextDecoder().decode(first.value)).toBe('one');
    // The second chunk is on its way before the reader asks for it, and nothing beyond it.
    await vi.waitFor(() => expect(held).toHaveLength(1));
    expect(asked).toBe(2);
    await reader.cancel();
    expect(client.commands()).toContain('plugin:http|fetch_cancel_body');
    // Its failure then settles without an unhandled rejection.
    held.shift()!();
  });

  it('hands each chunk buffer back only after decoding it, and never a browser response buffer', async () => {
    const text = 'größe €'.repeat(3);
    const bytes = utf8(text);
    client.response = { chunks: [bytes.slice(0, 7), bytes.slice(7, 20), bytes.slice(20)] };
    const handedBack: ArrayBuffer[] = [];
    // The shell may fill a buffer again at once: wiping it must not change the text.
    const recycle = vi.fn((buffer: ArrayBuffer) => {
      handedBack.push(buffer);
      new Uint8Array(buffer).fill(0x41);
    });
    window.__shell = { ...window.__shell!, recycle };
    const result = await sendHostRequest(options());
    expect(result.body).toBe(text);
    expect(handedBack.map((b) => b.byteLength)).toEqual([8, 14, bytes.length - 20 + 1]);

    recycle.mockClear();
    vi.stubGlobal('fetch', vi.fn(async () => new Response(bytes)));
    expect((await sendBrowserRequest(options())).body).toBe(text);
    expect(recycle).not.toHaveBeenCalled();
  });

  it('keeps a single cookie as text and frees the body of a status that has none', async () => {
    client.response = { status: 204, headers: [['set-cookie', 'only=1']] };
    const result = await sendHostRequest(options());
    expect(result.metadata.status).toBe(204);
    expect(result.body).toBe('');
    expect(result.metadata.headers['set-cookie']).toBe('only=1');
    expect(client.commands()).toContain('plugin:http|fetch_cancel_body');
    expect(client.commands()).not.toContain('plugin:http|fetch_read_body');
  });

  it('times out waiting for the headers, cancels the request and says so', async () => {
    client.response = { stall: true };
    const result = await sendHostRequest(options({ timeout_ms: 50 }));
    expect(result.metadata.status).toBe(0);
    expect(JSON.parse(result.body)).toEqual({ error: 'Request timed out after 50ms', hint: TIMEOUT_HINT });
    expect(result.metadata.size_bytes).toBe(0);
    expect(client.commands()).toContain('plugin:http|fetch_cancel');
  });

  it('does not limit reading the body by the time-out', async () => {
    client.response = { chunks: [utf8('slow')] };
    const original = client.invoke.bind(client);
    vi.spyOn(client, 'invoke').mockImplementation(async (cmd, args) => {
      if (cmd === 'plugin:http|fetch_read_body') await new Promise((r) => setTimeout(r, 40));
      return original(cmd, args);
    });
    const result = await sendHostRequest(options({ timeout_ms: 30 }));
    expect(result.metadata.status).toBe(200);
    expect(result.body).toBe('slow');
  });

  it.each([
    { message: 'Failed to fetch', hint: HINTS.network },
    { message: 'SSL peer certificate or SSH remote key was not OK: SSL certificate problem: self-signed certificate', hint: HINTS.ssl },
    { message: 'Connection Timeout', hint: HINTS.timeout },
    { message: "Couldn't resolve host name: Could not resolve host: nosuch.invalid", hint: HINTS.dns },
    { message: 'url not allowed on the configured scope: ftp://x/ü', hint: undefined },
  ])('error result for "$message"', async ({ message, hint }) => {
    client.response = { fail: message };
    const result = await sendHostRequest(options());
    expect(result.metadata.status).toBe(0);
    expect(result.metadata.headers).toEqual({ 'content-type': 'application/json' });
    const body = JSON.parse(result.body);
    expect(body).toEqual(hint === undefined ? { error: message } : { error: message, hint });
    expect('hint' in body).toBe(hint !== undefined);
    expect(result.metadata.size_bytes).toBe(utf8(message).length);
  });

  it('sends form data as multipart whose boundary matches the Content-Type, over a JSON type set by the caller', async () => {
    client.files['/tmp/a.bin'] = btoa('\x00\x01binary');
    const result = await sendHostRequest(
      options({
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'content-type': 'application/json' },
        body: '{"ignored":true}',
        formData: [
          { key: 'name', value: 'Ada', type: 'text', enabled: true },
          { key: 'off', value: 'no', type: 'text', enabled: false },
          { key: 'upload', value: '/tmp/a.bin', type: 'file', enabled: true, fileName: 'a.bin' },
          { key: 'nofile', value: '', type: 'file', enabled: true },
        ],
      }),
    );
    expect(result.metadata.status).toBe(200);
    const types = client.configs[0].headers.filter(([n]) => n === 'content-type').map(([, v]) => v);
    expect(types).toHaveLength(1);
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(types[0])?.[1];
    expect(boundary).toBeTruthy();
    const body = new TextDecoder().decode(client.sentBody()!);
    expect(body.startsWith(`--${boundary}\r\n`)).toBe(true);
    expect(body).toContain(`--${boundary}--`);
    expect(body).toContain('name="name"\r\n\r\nAda\r\n');
    expect(body).toContain('name="upload"');
    expect(body).toContain('\x00\x01binary');
    expect(body).not.toContain('ignored');
    expect(body).not.toContain('name="off"');
    expect(body).not.toContain('name="nofile"');
  });

  it('escapes quotes and line breaks in part names, so a field cannot add part headers', async () => {
    client.files['/tmp/f'] = btoa('x');
    await sendHostRequest(
      options({
        method: 'POST',
        formData: [
          { key: 'a"b\r\nX-Injected: 1', value: 'v', type: 'text', enabled: true },
          { key: 'f', value: '/tmp/f', type: 'file', enabled: true, fileName: 'evil"\r\n.txt' },
        ],
      }),
    );
    const body = new TextDecoder().decode(client.sentBody()!);
    expect(body).toContain('name="a%22b%0D%0AX-Injected: 1"');
    expect(body).toContain('filename="evil%22%0D%0A.txt"');
    expect(body).not.toContain('\r\nX-Injected');
  });

  it('stops before sending anything when a form file cannot be read', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const result = await sendHostRequest(
      options({ method: 'POST', formData: [{ key: 'f', value: '/missing', type: 'file', enabled: true, fileName: 'm.txt' }] }),
    );
    expect(JSON.parse(result.body).error).toBe('Failed to read file: m.txt');
    expect(client.configs).toEqual([]);
    expect(log.mock.calls[0][0]).toBe('Failed to read file /missing:');
  });
});

describe('sendBrowserRequest', () => {
  it('sends the headers unchanged with the default agent, in CORS mode, and keeps all response headers', async () => {
    const fetchSpy = vi.fn(async () => new Response('ok', { status: 200, headers: { 'X-Korvanex-Thing': '1' } }));
    vi.stubGlobal('fetch', fetchSpy);
    const result = await sendBrowserRequest(
      options({ method: 'GET', body: 'dropped', headers: { Referer: 'r' }, followRedirects: false, params: [{ key: 'q', value: 'a b' }] }),
    );
    expect(result.body).toBe('ok');
    expect(result.metadata.headers['x-korvanex-thing']).toBe('1');
    const [url, init] = fetchSpy.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://127.0.0.1:8080/items?q=a+b');
    expect(init).toMatchObject({ method: 'GET', mode: 'cors', redirect: 'manual', headers: { Referer: 'r', 'User-Agent': 'Korvanex/1.0' } });
    expect(init.body).toBeUndefined();
  });

  it.each([
    { thrown: new TypeError('Failed to fetch'), error: 'Failed to fetch', hint: HINTS.cors },
    { thrown: { error: 'resolve failed' }, error: 'resolve failed', hint: HINTS.dns },
    { thrown: 'plain timeout', error: 'plain timeout', hint: HINTS.timeout },
  ])('failure $error', async ({ thrown, error, hint }) => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(thrown)));
    const result = await sendBrowserRequest(options());
    expect(result.metadata.status).toBe(0);
    expect(JSON.parse(result.body)).toEqual({ error, hint });
  });
});
