import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../store/createAppStore';
import { addCookiesFromHeader } from '../../store/cookieJarSlice';
import type { Cookie } from '../../store/records';
import { cookieMatchesUrl, invokeDeleteEnvironment, invokeSaveEnvironment, sendRequest, setSendDeps, type SendDeps, type SendResult } from '../../services/sendRequest';
import type { WireOptions } from '../../services/wireRequest';

const cookie = (over: Partial<Cookie>): Cookie => ({
  id: 'c',
  name: 'sid',
  value: '1',
  domain: 'shop.test',
  path: '/',
  httpOnly: false,
  secure: false,
  createdAt: 0,
  updatedAt: 0,
  ...over,
});

describe('cookieMatchesUrl', () => {
  const NOW = Date.parse('2030-01-01T00:00:00Z');
  it.each([
    ['dot domain, same host', { domain: '.shop.test' }, 'https://shop.test/', true],
    ['dot domain, sub-domain', { domain: '.shop.test' }, 'https://a.shop.test/', true],
    ['dot domain, look-alike host', { domain: '.shop.test' }, 'https://badshop.test/', false],
    ['no domain never matches', { domain: '' }, 'https://shop.test/', false],
    ['host-only cookie stays on its host', { domain: 'shop.test', hostOnly: true }, 'https://a.shop.test/', false],
    ['path equal', { path: '/api' }, 'https://shop.test/api', true],
    ['path below', { path: '/api' }, 'https://shop.test/api/v1', true],
    ['path prefix without separator', { path: '/api' }, 'https://shop.test/apix', false],
    ['path ending in slash', { path: '/api/' }, 'https://shop.test/api/x', true],
    ['empty path counts as root', { path: '' }, 'https://shop.test/deep/x', true],
    ['secure over http', { secure: true }, 'http://shop.test/', false],
    ['secure over https', { secure: true }, 'https://shop.test/', true],
    ['expired', { expires: 'Wed, 01 Jan 2020 00:00:00 GMT' }, 'https://shop.test/', false],
    ['not yet expired', { expires: 'Wed, 01 Jan 2031 00:00:00 GMT' }, 'https://shop.test/', true],
    ['unparseable expiry never expires', { expires: 'someday' }, 'https://shop.test/', true],
    ['empty URL', {}, '', false],
    ['URL that does not parse', {}, 'shop.test/x', false],
  ])('%s', (_name, over, url, expected) => {
    expect(cookieMatchesUrl(cookie(over), url, NOW)).toBe(expected);
  });
});

const options = (over: Partial<WireOptions> = {}): WireOptions => ({
  method: 'GET',
  url: 'https://shop.test/api/cart',
  headers: { Cookie: 'typed=1', Accept: 'a' },
  params: [],
  timeout_ms: 0,
  followRedirects: false,
  maxRedirects: 10,
  autoEncodeUrl: false,
  validateSsl: true,
  ...over,
});

function harness(setCookie: string | string[] | undefined, jarEnabled = true) {
  const store = configureStore({ reducer: rootReducer, middleware: (g) => g({ serializableCheck: false }) });
  store.dispatch(addCookiesFromHeader({ cookieString: 'a=1; Path=/api', domain: 'shop.test' }));
  store.dispatch(addCookiesFromHeader({ cookieString: 'other=2; Path=/admin', domain: 'shop.test' }));
  store.dispatch(addCookiesFromHeader({ cookieString: 'b=x=y', domain: 'shop.test' }));
  const calls: [string, Record<string, unknown>][] = [];
  const result: SendResult = {
    body: 'ok',
    metadata: { status: 200, time_ms: 1, headers: setCookie === undefined ? {} : { 'set-cookie': setCookie }, size_bytes: 2 },
  };
  const deps: SendDeps = {
    getState: () => {
      const s = store.getState();
      return { cookieJar: { ...s.cookieJar, enabled: jarEnabled } };
    },
    dispatch: (a) => store.dispatch(a),
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      return result;
    },
  };
  return { store, deps, calls, result };
}

describe('sendRequest', () => {
  it('adds the matching cookies in jar order, replacing a typed Cookie header, and leaves the options alone', async () => {
    const h = harness(undefined);
    const o = options();
    const answer = await sendRequest(o, h.deps);
    expect(answer).toBe(h.result);
    expect(h.calls).toEqual([['send_request', { options: { ...o, headers: { Cookie: 'a=1; b=x=y', Accept: 'a' } } }]]);
    expect(o.headers.Cookie).toBe('typed=1');
  });

  it('sends the headers unchanged when no cookie matches', async () => {
    const h = harness(undefined);
    const o = options({ url: 'https://elsewhere.test/' });
    await sendRequest(o, h.deps);
    expect(h.calls[0][1]).toEqual({ options: o });
  });

  it.each([
    ['one text', 'n1=v1; Path=/', ['n1']],
    ['a list of texts', ['n1=v1', '', 'n2=v2; Domain=.shop.test'], ['n1', 'n2']],
  ])('stores Set-Cookie given as %s under the request host', async (_name, setCookie, names) => {
    const h = harness(setCookie);
    await sendRequest(options(), h.deps);
    const added = h.store.getState().cookieJar.cookies.slice(3);
    expect(added.map((c) => c.name)).toEqual(names);
    expect(added[0].domain).toBe('shop.test');
  });

  it('with the jar disabled neither adds nor stores cookies', async () => {
    const h = harness('n1=v1', false);
    const o = options();
    await sendRequest(o, h.deps);
    expect(h.calls[0][1]).toEqual({ options: o });
    expect(h.store.getState().cookieJar.cookies).toHaveLength(3);
  });

  it('passes a facade failure through', async () => {
    const h = harness(undefined);
    h.deps.invoke = async () => {
      throw new Error('bridge gone');
    };
    await expect(sendRequest(options(), h.deps)).rejects.toThrow('bridge gone');
  });
});

describe('environment commands', () => {
  afterEach(() => setSendDeps(null));
  it('go through the facade with their argument objects', async () => {
    const calls: unknown[] = [];
    setSendDeps(async () => ({
      getState: () => ({ cookieJar: { cookies: [], domains: [], enabled: true } }),
      dispatch: () => undefined,
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        return null;
      },
    }));
    const env = { id: 'e1', name: 'Dev', variables: {} };
    expect(await invokeSaveEnvironment(env)).toBeNull();
    expect(await invokeDeleteEnvironment('e1')).toBeNull();
    expect(calls).toEqual([['save_environment', { environment: env }], ['delete_environment', { id: 'e1' }]]);
  });
});
