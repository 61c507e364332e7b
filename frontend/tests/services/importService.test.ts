// @vitest-environment node
// Import by URL: every redirect to another server passes the send path's URL rules, the document's
// size and the transfer's time are bounded, and cancelling ends it.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SecurityValidators } from '../../components/request/urlValidator';
import { URL_IMPORT_ERRORS, fetchImportUrl, freezeDeepInSlices, type UrlCheck } from '../../services/importService';

const checkUrl: UrlCheck = (url) => {
  const r = SecurityValidators.url(url);
  return r.valid ? null : r.error ?? 'refused';
};

afterEach(() => vi.restoreAllMocks());

/** Serves fixed answers by URL; anything else is 404. */
function serve(routes: Record<string, () => Response>) {
  return vi.spyOn(globalThis, 'fetch').mockImplementation(async (input) => (routes[String(input)] ?? (() => new Response('', { status: 404 })))());
}

const redirect = (location: string) => () => new Response(null, { status: 302, headers: { location } });

describe('fetchImportUrl', () => {
  it('follows redirects on the same server and to an allowed one', async () => {
    const fetch = serve({
      'http://127.0.0.1:9/a': redirect('/b'),
      'http://127.0.0.1:9/b': redirect('https://docs.example.com/c.json'),
      'https://docs.example.com/c.json': () => new Response('{"ok":1}'),
    });
    const got = await fetchImportUrl('http://127.0.0.1:9/a', { checkUrl });
    expect(got.success && (await got.body.text())).toBe('{"ok":1}');
    expect(fetch).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['another loopback address', 'http://127.0.0.2:9/x', 'Redirect to http://127.0.0.2:9/x refused: BLOCKED: Private IP ranges are forbidden for security'],
    ['localhost on another port', 'http://localhost:8/x', 'Redirect to http://localhost:8/x refused: BLOCKED: Loopback addresses are forbidden'],
    ['a metadata address', 'http://169.254.169.254/latest', 'refused: BLOCKED: Cloud metadata endpoints are forbidden'],
    ['a file', 'file:///etc/passwd', `refused: ${URL_IMPORT_ERRORS.scheme}`],
  ])('refuses a redirect to %s without fetching it', async (_, target, error) => {
    const fetch = serve({ 'http://127.0.0.1:9/a': redirect(target) });
    const got = await fetchImportUrl('http://127.0.0.1:9/a', { checkUrl });
    expect(got).toEqual({ success: false, error: expect.stringContaining(error) });
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('stops after the most redirects', async () => {
    serve({ 'https://h.test/loop': redirect('/loop') });
    expect(await fetchImportUrl('https://h.test/loop', { checkUrl, limits: { maxRedirects: 3 } })).toEqual({ success: false, error: URL_IMPORT_ERRORS.redirects });
  });

  it('refuses a document over the size limit, declared or streamed', async () => {
    const chunks = (n: number) => new ReadableStream({ pull: (c) => c.enqueue(new Uint8Array(n)) });
    serve({
      'https://h.test/declared': () => new Response('x'.repeat(10), { headers: { 'content-length': '2000' } }),
      'https://h.test/endless': () => new Response(chunks(100)),
    });
    for (const url of ['https://h.test/declared', 'https://h.test/endless']) {
      expect(await fetchImportUrl(url, { limits: { maxBytes: 1000 } })).toEqual({ success: false, error: URL_IMPORT_ERRORS.tooLarge });
    }
  });

  it('times out a server that trickles, and a cancel ends the transfer', async () => {
    // One byte, then nothing: the time limit covers the body too.
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (_url, init) => {
      const body = new ReadableStream({
        start(c) {
          c.enqueue(new Uint8Array(1));
          init?.signal?.addEventListener('abort', () => c.error(new Error('aborted')));
        },
      });
      return new Response(body);
    });
    expect(await fetchImportUrl('https://h.test/slow', { limits: { timeoutMs: 50 } })).toEqual({ success: false, error: URL_IMPORT_ERRORS.timeout });
    const controller = new AbortController();
    const pending = fetchImportUrl('https://h.test/slow', { signal: controller.signal });
    controller.abort();
    expect(await pending).toEqual({ success: false, error: URL_IMPORT_ERRORS.cancelled, cancelled: true });
  });

  it('refuses a URL that is not http or https', async () => {
    expect(await fetchImportUrl('ftp://h.test/x')).toEqual({ success: false, error: URL_IMPORT_ERRORS.scheme });
  });
});

/** An array behind a proxy that counts how often its keys are listed and its elements' descriptors read. */
function watchedList<T>(items: T[]) {
  const seen = { ownKeys: 0, descriptors: 0 };
  const list = new Proxy(items, {
    ownKeys: (target) => {
      seen.ownKeys++;
      return Reflect.ownKeys(target);
    },
    getOwnPropertyDescriptor: (target, key) => {
      if (key !== 'length') seen.descriptors++;
      return Reflect.getOwnPropertyDescriptor(target, key);
    },
  });
  return { list, seen };
}

describe('freezeDeepInSlices', () => {
  it('freezes every object and list of a tree, and leaves a frozen subtree as it is', async () => {
    const kept = { id: 'k', request: { headers: [{ key: 'a' }] } };
    Object.freeze(kept);
    const tree = { name: 'c', items: [{ id: 'a', request: { headers: [{ key: 'h' }], body: null } }, { id: 'f', items: [kept] }] };
    await freezeDeepInSlices(tree);
    const open: unknown[] = [];
    const walk = (v: unknown) => {
      if (v === null || typeof v !== 'object') return;
      if (!Object.isFrozen(v)) open.push(v);
      Object.values(v).forEach(walk);
    };
    walk(tree);
    // The frozen subtree's inside was not its business.
    expect(open).toEqual([kept.request, kept.request.headers, kept.request.headers[0]]);
  });

  it('reads a long list by index: its keys are listed once, by its own freeze', async () => {
    const { list, seen } = watchedList(Array.from({ length: 1000 }, (_, i) => ({ id: `r${i}` })));
    await freezeDeepInSlices({ items: list });
    const counted = { ...seen };
    expect(Object.isFrozen(list) && list.every((r) => Object.isFrozen(r))).toBe(true);
    // Listing the elements (Object.values) and the frozen check each walked the list again; in
    // WebKit each walk of 50,000 requests held the window some 20 ms.
    expect(counted).toEqual({ ownKeys: 1, descriptors: 1000 });
  });
});
