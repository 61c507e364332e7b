// @vitest-environment node
// The generated command, run by a real shell against a local echo server, must make the request
// the app puts on the wire.
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parse as parseJson } from 'lossless-json';
import { createRequest, type Request, type RequestSettings } from '../../store/records';
import { generateCurl } from '../../formats/curlGenerator';
import { buildWireRequest, transportHeaders, wireUrl } from '../../services/wireRequest';
import { sendBrowserRequest } from '../../services/transport';

interface Echo {
  method: string;
  url: string;
  headers: Record<string, string[]>;
  body: Buffer;
}

let server: Server;
let base: string;
let last: Echo | null = null;
let dir: string;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'kvx-curl-'));
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const headers: Record<string, string[]> = {};
      for (let i = 0; i < req.rawHeaders.length; i += 2) {
        (headers[req.rawHeaders[i].toLowerCase()] ??= []).push(req.rawHeaders[i + 1]);
      }
      last = { method: req.method ?? '', url: req.url ?? '', headers, body: Buffer.concat(chunks) };
      res.end('ok');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((resolve) => server.close(resolve));
  rmSync(dir, { recursive: true, force: true });
});

function runShell(command: string): Promise<void> {
  return new Promise((resolve, reject) => {
    execFile('bash', ['-c', command], { timeout: 10000, env: { ...process.env, HOME: '/nonexistent', LC_ALL: 'C.UTF-8' } }, (err, _out, stderr) =>
      err ? reject(new Error(`${err.message}\n${stderr}`)) : resolve(),
    );
  });
}

/** Text parts of a multipart body: name, file name and content of each part. */
function multipartParts(body: Buffer, contentType: string) {
  const boundary = /boundary=(.+)$/.exec(contentType)?.[1] ?? '';
  return body
    .toString('utf8')
    .split(`--${boundary}`)
    .slice(1, -1)
    .map((part) => {
      const [head, ...rest] = part.slice(2, -2).split('\r\n\r\n');
      return {
        name: /name="([^"]*)"/.exec(head)?.[1],
        fileName: /filename="([^"]*)"/.exec(head)?.[1],
        content: rest.join('\r\n\r\n'),
      };
    });
}

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });
const body = (over: Partial<Request['body']>) => ({ ...createRequest().body, ...over });

describe('cURL round trip through bash', () => {
  const file = () => join(dir, 'upload; "odd" name.txt');

  const cases: [string, () => Partial<Request>, Partial<RequestSettings>?, boolean?][] = [
    ['GET with decoded query values, quotes and shell characters, basic UTF-8 credentials', () => ({
      params: [row('q', 'a&b'), row('s', 'a b'), row('p', '1+1=2'), row('h', 'x#y'), row('u', 'é/?:'), row('off', 'no', false)],
      headers: [row('X-Quote', `it's "quoted" $HOME \`id\` \\ ; | &`), row('X-A', '1'), row('X-A', '2')],
      auth: { type: 'basic', basicAuth: { username: 'jödy', password: 'p:w$' } },
    })],
    ['the same query form-encoded', () => ({ params: [row('q', 'a&b c'), row('u', 'é/?')] }), { autoEncodeUrl: true }],
    ['POST JSON with a big number, multi-line command', () => ({
      method: 'POST',
      headers: [row('Accept', 'application/json')],
      bodyType: 'json',
      body: body({ json: '{\n  "id": 12345678901234567890,\n  "text": "line\\nbreak \'q\' $x"\n}' }),
    }), undefined, true],
    ['PUT raw text with new lines, a typed content type', () => ({
      method: 'PUT',
      headers: [row('content-type', 'text/plain')],
      bodyType: 'raw',
      body: body({ raw: "first line\nsecond 'line' \"$(echo no)\"\r\n\\end" }),
    })],
    ['POST raw text starting with @', () => ({ method: 'POST', bodyType: 'raw', body: body({ raw: '@/etc/hostname' }) })],
    ['POST JSON that does not parse is sent unchanged', () => ({ method: 'POST', bodyType: 'json', body: body({ json: '{"a": tru\n  e}' }) })],
    ['PATCH URL-encoded body with API key in the query', () => ({
      method: 'PATCH',
      url: `${base}/p?x=1`,
      bodyType: 'x-www-form-urlencoded',
      body: body({ urlencoded: [row('a b', 'c&d=é'), row('e', '')] }),
      auth: { type: 'bearer', bearerToken: 'tok', apiKeyEnabled: true, apiKey: { key: 'api key', value: 'v&1', in: 'query' } },
    })],
  ];

  it.each(cases)('%s', async (_name, make, settings, multiLine) => {
    const request = createRequest({ url: `${base}/echo/path`, ...make() });
    const wire = buildWireRequest(request, settings).options;
    await runShell(generateCurl(request, { shell: 'unix', settings, multiLine }));
    const echo = last!;
    // The same options through the app's transport reach the server with the same URL.
    const answer = await sendBrowserRequest(wire);
    expect(answer.metadata.status).toBe(200);
    const viaApp = last!;
    expect(viaApp.method).toBe(echo.method);
    expect(viaApp.url).toBe(echo.url);
    for (const [name] of transportHeaders(wire.headers)) expect(viaApp.headers[name.toLowerCase()]).toEqual(echo.headers[name.toLowerCase()]);

    expect(echo.method).toBe(wire.method);
    const expectedUrl = new URL(wireUrl(wire));
    expect(echo.url).toBe(expectedUrl.pathname + expectedUrl.search);
    for (const [name, value] of transportHeaders(wire.headers)) {
      expect(echo.headers[name.toLowerCase()]).toEqual([value]);
    }
    let json: unknown;
    try {
      json = request.bodyType === 'json' && wire.body ? parseJson(wire.body) : undefined;
    } catch {
      json = undefined;
    }
    if (json !== undefined) {
      // Compacted, with every digit of every number kept.
      expect(parseJson(echo.body.toString('utf8'))).toEqual(json);
      expect(parseJson(viaApp.body.toString('utf8'))).toEqual(json);
    } else {
      expect(echo.body.toString('utf8')).toBe(wire.body ?? '');
      expect(viaApp.body.toString('utf8')).toBe(wire.body ?? '');
    }
  });

  it('POST form data: text values stay text, files are read from their path', async () => {
    writeFileSync(file(), 'file content\n');
    const request = createRequest({
      url: `${base}/up`,
      method: 'POST',
      headers: [row('Content-Type', 'application/json')],
      bodyType: 'form-data',
      body: body({
        formData: [
          { key: 'note', value: '@/etc/hostname', type: 'text', enabled: true },
          { key: 'doc', value: file(), type: 'file', enabled: true, fileName: 'report.txt' },
          { key: 'plain', value: 'a;b,c', type: 'text', enabled: true },
        ],
      }),
    });
    await runShell(generateCurl(request, { shell: 'unix' }));
    const echo = last!;
    const type = echo.headers['content-type'][0];
    expect(type).toMatch(/^multipart\/form-data; boundary=/);
    expect(multipartParts(echo.body, type)).toEqual([
      { name: 'note', fileName: undefined, content: '@/etc/hostname' },
      { name: 'doc', fileName: 'report.txt', content: 'file content\n' },
      { name: 'plain', fileName: undefined, content: 'a;b,c' },
    ]);
  });
});
