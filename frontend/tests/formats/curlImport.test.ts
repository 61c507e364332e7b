// @vitest-environment node
import { parseCurl, parseCurlWithNotice, isCurlCommand } from '../../formats/requestImport';
import { convertCurlBlocks, detectAndConvert, readCurlBlocks } from '../../formats/collectionImport';
import { splitShellCommands } from '../../formats/curlReader';
import { generateCurl } from '../../formats/curlGenerator';
import { createRequest, isRequestItem, type Request } from '../../store/records';

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });

describe('shell words', () => {
  it.each([
    ['single quotes keep everything', `curl 'a "b" \\n'`, ['curl', 'a "b" \\n']],
    ['double quotes take \\" \\\\ \\$', `curl "a \\"b\\" \\\\ \\$x \\n"`, ['curl', 'a "b" \\ $x \\n']],
    ["$'…' reads C escapes", `curl $'{"a":"it\\'s\\n\\u00e9\\x41"}'`, ['curl', '{"a":"it\'s\n\u00e9A"}']],
    ['adjacent quoted parts join', `curl 'a'"b"c`, ['curl', 'abc']],
    ['LF continuation', 'curl \\\n  -X POST', ['curl', '-X', 'POST']],
    ['CRLF continuation', 'curl \\\r\n  -X POST', ['curl', '-X', 'POST']],
    ['comment after a word', 'curl x # note', ['curl', 'x']],
  ])('%s', (_name, text, words) => {
    expect(splitShellCommands(text)).toEqual([words]);
  });

  it('splits commands at line breaks and separators, not inside quotes', () => {
    expect(splitShellCommands("curl a\ncurl 'b\nc' | jq .\n# comment\ncurl d; echo")).toEqual([
      ['curl', 'a'],
      ['curl', 'b\nc'],
      ['jq', '.'],
      ['curl', 'd'],
      ['echo'],
    ]);
  });
});

describe('commands over several lines, cut by separators, with open quotes', () => {
  it('reads a command wrapped without backslashes as one command, up to a line that starts another', () => {
    for (const eol of ['\n', '\r\n']) {
      const text = [`curl -X POST 'https://h.test/a'`, `  -H 'X-A: 1'`, `  --data-raw '{"a":1}'`, '  --compressed'].join(eol);
      expect(parseCurl(text), JSON.stringify(eol)).toMatchObject({ method: 'POST', url: 'https://h.test/a', headers: [row('X-A', '1')], bodyType: 'json', body: { json: '{"a":1}' } });
    }
    const file = convertCurlBlocks("curl https://h.test/1\n  -H 'X-A: 1'\ncurl https://h.test/2\n# note\n-H 'X-B: 2'\n\ncurl https://h.test/3");
    expect(file.items.map((i) => (isRequestItem(i) ? [i.request.url, i.request.headers.map((h) => h.key)] : null))).toEqual([
      ['https://h.test/1', ['X-A']],
      ['https://h.test/2', []],
      ['https://h.test/3', []],
    ]);
  });

  it.each([
    ['an unquoted & in the URL', 'curl https://h.test/s?a=1&b=2', [row('a', '1')], 'not read: &b=2'],
    ['a ; before another command', "curl https://h.test/s -H 'X: 1'; rm -rf /tmp/x", [], 'not read: ; rm -rf /tmp/x'],
    ['a pipe', 'curl https://h.test/s | jq .', [], 'not read: | jq .'],
    ['a trailing & alone', 'curl https://h.test/s &', [], undefined],
    ['a quoted &', "curl 'https://h.test/s?a=1&b=2'", [row('a', '1'), row('b', '2')], undefined],
  ])('keeps the reading of a shell at %s and says what was not read', (_name, text, params, notice) => {
    const { request, notice: got } = parseCurlWithNotice(text);
    expect(request.params).toEqual(params);
    if (notice === undefined) expect(got).toBeUndefined();
    else expect(got).toContain(notice);
  });

  it.each([
    ['an unquoted & in a URL', 'curl https://h.test/s?a=1&b=2\ncurl https://h.test/t', ['https://h.test/s', 'https://h.test/t'], 'cURL Request 1: The command ends at the unquoted "&", as a shell reads it; not read: &b=2'],
    ['commands joined by && and ;', 'curl https://h.test/s && curl https://h.test/t; curl https://h.test/u', ['https://h.test/s', 'https://h.test/t', 'https://h.test/u'], undefined],
    ['pipes on two lines', 'curl https://h.test/s | jq .\n\ncurl https://h.test/t ; echo done', ['https://h.test/s', 'https://h.test/t'], 'cURL Request 1: The command ends at the unquoted "|", as a shell reads it; not read: | jq . (put quotes around a URL or value that holds |) (1 more command was cut the same way)'],
    ['a cut second command', "curl 'https://h.test/s?a=1&b=2'\ncurl https://h.test/t?x=1&y=2 &", ['https://h.test/s', 'https://h.test/t'], 'cURL Request 2: The command ends at the unquoted "&", as a shell reads it; not read: &y=2 &'],
    ['a trailing & alone', 'curl https://h.test/s &', ['https://h.test/s'], undefined],
  ])('a file of commands with %s: what was not read is said as in the paste box', async (_name, text, urls, notice) => {
    const { collection, notice: got } = readCurlBlocks(text);
    expect(collection.items.map((i) => (isRequestItem(i) ? i.request.url : null))).toEqual(urls);
    if (notice === undefined) expect(got).toBeUndefined();
    else expect(got).toContain(notice);
    // The import dialog's conversion hands it on with the collection.
    expect((await detectAndConvert(text)).notice).toBe(got);
  });

  it.each([
    ['single', "curl https://h.test -H 'X: y", "single quote (')"],
    ['double', 'curl "https://h.test -d a', 'double quote (")'],
    ['$-string', "curl https://h.test -d $'a\\'", "quote of a $'…' string"],
  ])('refuses a %s quote that is never closed', (_name, text, kind) => {
    expect(() => parseCurl(text)).toThrow(`Unbalanced quotes in the cURL command: a ${kind} is never closed`);
  });

  it('drops an unclosed command of a file, keeps the others and says what was dropped', async () => {
    const text = "curl https://h.test/ok\n\ncurl 'https://h.test/bad";
    const file = convertCurlBlocks(text);
    expect(file.items.map((i) => (isRequestItem(i) ? i.request.url : null))).toEqual(['https://h.test/ok']);
    const outcome = await detectAndConvert(text);
    expect(outcome.collection?.items).toHaveLength(1);
    expect(outcome.notice).toBe("cURL Request 2 was not imported: Unbalanced quotes in the cURL command: a single quote (') is never closed");
  });

  it.each([
    ['the first command', "curl 'https://h.test/a -H \"X: 1\"\ncurl https://h.test/b", "single quote (')"],
    ['the only command', 'curl "https://h.test/a -d x', 'double quote (")'],
  ])('refuses a file in which %s has an unclosed quote that takes the rest of the text', async (_what, text, kind) => {
    const outcome = await detectAndConvert(text);
    expect(outcome.collection).toBeUndefined();
    expect(outcome.error).toBe(`Unbalanced quotes in the cURL command: a ${kind} is never closed`);
  });
});

describe('parseCurl', () => {
  type Case = [string, string, Partial<Request>];
  const cases: Case[] = [
    [
      'browser copy with $-quoted body',
      `curl 'https://h.test/api/items?page=2' \\\n  -H 'accept: application/json' \\\n  -H 'content-type: application/json' \\\n  --data-raw $'{"name":"it\\'s"}'`,
      {
        method: 'POST',
        url: 'https://h.test/api/items',
        params: [row('page', '2')],
        headers: [row('accept', 'application/json'), row('content-type', 'application/json')],
        bodyType: 'json',
      },
    ],
    [
      'documentation example with CRLF continuations and long options',
      'curl --request PUT \\\r\n  --url https://h.test/v1/users/7 \\\r\n  --header "Content-Type: text/plain" \\\r\n  --data "hello"',
      { method: 'PUT', url: 'https://h.test/v1/users/7', headers: [row('Content-Type', 'text/plain')], bodyType: 'raw' },
    ],
    ["quoted method is read", "curl -X 'DELETE' https://h.test/a", { method: 'DELETE', url: 'https://h.test/a' }],
    ['attached short option values', `curl -XPATCH -H'X-A: 1' https://h.test/a`, { method: 'PATCH', headers: [row('X-A', '1')] }],
    ['unknown method keeps the default', 'curl -X PROPFIND https://h.test/a', { method: 'GET' }],
    ['-I is a HEAD', 'curl -I https://h.test/a', { method: 'HEAD' }],
    ['host without scheme gets https', 'curl h.test/a?x=1%20y#frag', { url: 'https://h.test/a', params: [row('x', '1 y')] }],
    ['placeholder URL stays', 'curl {{base}}/echo', { url: '{{base}}/echo' }],
    ['flags and skipped options before the URL', 'curl -sSL --max-time 5 -o out.json https://h.test/a', { url: 'https://h.test/a', method: 'GET' }],
    ['-G moves data into the query', "curl -G https://h.test/s -d 'q=a%20b' --data-urlencode 'lang=en us'", {
      method: 'GET',
      params: [row('q', 'a b'), row('lang', 'en us')],
      bodyType: 'none',
    }],
  ];
  it.each(cases)('%s', (_name, text, expected) => {
    expect(parseCurl(text)).toMatchObject(expected);
  });

  it('types bodies as curl sends them', () => {
    const json = parseCurl(`curl https://h.test -d '{"a":1}'`);
    expect(json).toMatchObject({ method: 'POST', bodyType: 'json', body: { json: '{"a":1}' } });

    // Only objects become JSON; other data is sent as a form, as curl labels it.
    const array = parseCurl(`curl https://h.test -d '[1,2]'`);
    expect(array).toMatchObject({ bodyType: 'raw', body: { raw: '[1,2]' } });
    expect(array.headers).toEqual([row('Content-Type', 'application/x-www-form-urlencoded')]);

    expect(parseCurl(`curl https://h.test -d a=1 -d b=2`).body.raw).toBe('a=1&b=2');
    expect(parseCurl(`curl https://h.test --json '[1]'`)).toMatchObject({
      bodyType: 'json',
      body: { json: '[1]' },
      headers: [row('Content-Type', 'application/json'), row('Accept', 'application/json')],
    });
    expect(parseCurl(`curl https://h.test --data-urlencode 'a=x y' --data-urlencode "b=2"`)).toMatchObject({
      bodyType: 'x-www-form-urlencoded',
      body: { urlencoded: [row('a', 'x y'), row('b', '2')] },
    });
    expect(parseCurl(`curl https://h.test -F 'file=@/tmp/a.png;type=image/png' -F name=x`)).toMatchObject({
      method: 'POST',
      bodyType: 'form-data',
      body: { formData: [{ key: 'file', value: '/tmp/a.png', type: 'file', enabled: true }, { key: 'name', value: 'x', type: 'text', enabled: true }] },
    });
    expect(parseCurl(`curl https://h.test --data-binary @/tmp/blob.bin`)).toMatchObject({ bodyType: 'binary', body: { binaryPath: '/tmp/blob.bin' } });
    expect(parseCurl(`curl -X 'POST' https://h.test/a -d '{}'`).method).toBe('POST');
  });

  it('reads authentication from -u and the Authorization header', () => {
    expect(parseCurl(`curl -H 'Authorization: Bearer abc.def' https://h.test`)).toMatchObject({ auth: { type: 'bearer', bearerToken: 'abc.def' }, headers: [] });
    expect(parseCurl(`curl -H 'Authorization: Basic dTpw' https://h.test`).auth).toEqual({ type: 'basic', basicAuthMode: 'encoded', basicAuthToken: 'dTpw' });
    expect(parseCurl(`curl -H 'Authorization: Digest x=1' https://h.test`)).toMatchObject({ auth: { type: 'none' }, headers: [row('Authorization', 'Digest x=1')] });
    for (const cmd of ['curl -u ann:s3:cret https://h.test', `curl --user 'ann:s3:cret' https://h.test`]) {
      expect(parseCurl(cmd).auth).toEqual({ type: 'basic', basicAuthMode: 'credentials', basicAuth: { username: 'ann', password: 's3:cret' } });
    }
  });

  it.each([
    ['wget https://h.test', 'Not a valid cURL command. Command must start with "curl"'],
    ['curl -X POST', 'No valid URL found in the cURL command'],
    ['curl ftp://h.test/file', 'No valid URL found in the cURL command'],
    ['curl https://h.test/a?x=%E0%A4%A', 'URI malformed'],
  ])('refuses %j', (text, message) => {
    expect(() => parseCurl(text)).toThrow(message);
  });

  it('isCurlCommand looks at the trimmed start', () => {
    expect([isCurlCommand('  curl x'), isCurlCommand('curl'), isCurlCommand('xcurl x')]).toEqual([true, false, false]);
  });

  it('reads back what the cURL generator writes', () => {
    const requests: Request[] = [
      createRequest({ method: 'POST', url: 'https://h.test/items', headers: [row('X-Note', `it's "quoted"`)], bodyType: 'json', body: { ...createRequest().body, json: '{"a": [1, "two"]}' } }),
      createRequest({ method: 'PUT', url: 'https://h.test/f', bodyType: 'form-data', body: { ...createRequest().body, formData: [{ key: 'doc', value: '/tmp/x y.txt', type: 'file', enabled: true }, { key: 'k', value: 'v', type: 'text', enabled: true }] } }),
      createRequest({ method: 'DELETE', url: 'https://h.test/u/1', auth: { type: 'bearer', bearerToken: 'tok' } }),
    ];
    for (const original of requests) {
      const back = parseCurl(generateCurl(original, { multiLine: true, shell: 'unix' }));
      expect(back.method).toBe(original.method);
      expect(back.url).toBe(original.url);
      expect(back.bodyType).toBe(original.bodyType);
      if (original.bodyType === 'json') expect(JSON.parse(back.body.json)).toEqual(JSON.parse(original.body.json));
      if (original.bodyType === 'form-data') expect(back.body.formData.map((f) => [f.key, f.value, f.type])).toEqual([['doc', '/tmp/x y.txt', 'file'], ['k', 'v', 'text']]);
      for (const h of original.headers) expect(back.headers).toContainEqual(h);
      expect(back.auth.type).toBe(original.auth.type);
    }
  });
});

describe('convertCurlBlocks', () => {
  it('gives one request per command, POST with the body when data is given', () => {
    const text = `curl -X POST 'https://h.test/a' -H 'Accept: text/plain' --data '{"x":1}'\ncurl https://h.test/b -d 'v=1'\r\n\r\ncurl 'https://h.test/c'`;
    const c = convertCurlBlocks(text);
    expect(c).toMatchObject({ name: 'cURL Import', description: 'Imported from cURL commands' });
    expect(c.items.map((i) => i.name)).toEqual(['cURL Request 1', 'cURL Request 2', 'cURL Request 3']);
    const [a, b] = c.items.filter(isRequestItem).map((i) => i.request);
    expect(a).toMatchObject({ method: 'POST', url: 'https://h.test/a', headers: [row('Accept', 'text/plain')], bodyType: 'json', body: { json: '{"x":1}' } });
    expect(b).toMatchObject({ method: 'POST', bodyType: 'raw', body: { raw: 'v=1' } });
  });

  it('imports the collection script the app exports, comments skipped', () => {
    const script = [
      '#!/bin/bash',
      '# Payments',
      '# Exported from Korvanex',
      '# Total requests: 2',
      '',
      '# List',
      "curl -X GET \\\n  '{{base}}/payments' \\\n  --compressed",
      '',
      '# Create',
      `curl -X POST \\\n  '{{base}}/payments' \\\n  -d '{"amount":1}' \\\n  -H 'Content-Type: application/json' \\\n  --compressed`,
    ].join('\n');
    const items = convertCurlBlocks(script).items.filter(isRequestItem);
    expect(items.map((i) => [i.request.method, i.request.url, i.request.bodyType])).toEqual([
      ['GET', '{{base}}/payments', 'none'],
      ['POST', '{{base}}/payments', 'json'],
    ]);
  });
});
