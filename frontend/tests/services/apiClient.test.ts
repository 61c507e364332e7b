import { ApiClient } from '../../services/apiClient';
import { sendBrowserRequest, sendHostRequest } from '../../services/transport';
import type { ShellBridge } from '../../services/shell';

vi.mock('../../services/transport', () => ({
  sendHostRequest: vi.fn(async () => ({ body: 'from host', metadata: { status: 200, time_ms: 1, headers: {}, size_bytes: 9 } })),
  sendBrowserRequest: vi.fn(async () => ({ body: 'from browser', metadata: { status: 200, time_ms: 1, headers: {}, size_bytes: 12 } })),
}));

/** A fake shell bridge over an in-memory host store; `failing` makes every host command reject. */
function installShell() {
  const store = new Map<string, string>();
  const state = { failing: false };
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown> | Uint8Array) => {
    if (state.failing) throw 'Failed to write stored data: No space left on device (os error 28)';
    const a = args as Record<string, string>;
    switch (cmd) {
      case 'get_stored_data':
        return store.get(a.key) ?? null;
      case 'set_stored_data':
        store.set(a.key, a.value);
        return null;
      case 'remove_stored_data':
        store.delete(a.key);
        return null;
      default:
        throw `unknown command ${cmd}`;
    }
  });
  const bridge: ShellBridge = { invoke, listen: vi.fn() };
  window.__shell = bridge;
  return { store, state, invoke };
}

const options = { method: 'GET', url: 'http://127.0.0.1:1/x', headers: {} };

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  delete window.__shell;
  window.localStorage.clear();
  vi.clearAllMocks();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  delete window.__shell;
  vi.restoreAllMocks();
});

describe.each([
  ['desktop', true, sendHostRequest, sendBrowserRequest, '[Desktop Bridge] Unhandled command: '],
  ['browser', false, sendBrowserRequest, sendHostRequest, '[Browser Polyfill] Unhandled command: '],
])('%s backend', (_name, withShell, used, unused, warning: string) => {
  let shell: ReturnType<typeof installShell> | null;
  beforeEach(() => {
    shell = withShell ? installShell() : null;
  });

  it('hands "send_request" options to its transport and answers its result', async () => {
    const result = await new ApiClient().invoke('send_request', { options });
    expect(used).toHaveBeenCalledExactlyOnceWith(options);
    expect(unused).not.toHaveBeenCalled();
    expect(result).toEqual(await vi.mocked(used).mock.results[0].value);
  });

  it.each(['list_collections', 'list_environments'])('answers an empty list for %s without touching any store', async (cmd) => {
    const getItem = vi.spyOn(Storage.prototype, 'getItem');
    expect(await new ApiClient().invoke(cmd)).toEqual([]);
    if (shell) expect(shell.invoke).not.toHaveBeenCalled();
    expect(getItem).not.toHaveBeenCalled();
  });

  it.each([
    ['save_environment', { environment: { id: 'e', name: 'Dev', variables: {} } }],
    ['delete_environment', { id: 'e' }],
  ])('answers null with one warning for %s and changes nothing', async (cmd, args) => {
    window.localStorage.setItem('k', 'v');
    expect(await new ApiClient().invoke(cmd, args)).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(warning + cmd);
    if (shell) expect(shell.invoke).not.toHaveBeenCalled();
    expect(window.localStorage.length).toBe(1);
  });
});

describe('browser backend stored data', () => {
  it.each([
    ['key and value', { key: 'persist:root', value: '{"a":1}' }, 'persist:root', '{"a":1}'],
    ['a missing value stores the empty text', { key: 'k' }, 'k', ''],
    ['a missing key stores under the empty key', { value: 'v' }, '', 'v'],
  ])('set with %s', async (_name, args, key, stored) => {
    const client = new ApiClient();
    expect(await client.invoke('set_stored_data', args)).toBeNull();
    expect(window.localStorage.getItem(key)).toBe(stored);
    expect(await client.invoke('get_stored_data', { key })).toBe(stored);
  });

  it('reads null for a missing key and removes a stored one', async () => {
    const client = new ApiClient();
    expect(await client.invoke('get_stored_data', { key: 'nope' })).toBeNull();
    window.localStorage.setItem('k', 'v');
    expect(await client.invoke('remove_stored_data', { key: 'k' })).toBeNull();
    expect(window.localStorage.getItem('k')).toBeNull();
  });

  it('passes a failing page-local write to the caller', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await expect(new ApiClient().invoke('set_stored_data', { key: 'k', value: 'v' })).rejects.toThrow('quota');
  });
});

describe('desktop backend stored data', () => {
  it('calls the host with the unchanged argument object and answers its result', async () => {
    const shell = installShell();
    shell.store.set('persist:root', 'host text');
    const client = new ApiClient();
    const args = { key: 'persist:root' };
    expect(await client.invoke('get_stored_data', args)).toBe('host text');
    expect(shell.invoke).toHaveBeenCalledWith('get_stored_data', args);
    expect(shell.invoke.mock.calls[0][1]).toBe(args);

    await client.invoke('set_stored_data', { key: 'a', value: '1' });
    expect(shell.store.get('a')).toBe('1');
    expect(window.localStorage.getItem('a')).toBeNull();
    await client.invoke('remove_stored_data', { key: 'a' });
    expect(shell.store.has('a')).toBe(false);
  });

  it.each([
    ['get answers the page-local text', 'get_stored_data', { key: 'k' }, 'local', 'local', 'local'],
    ['get answers null when nothing is stored locally', 'get_stored_data', { key: 'k' }, null, null, null],
    ['set writes page-local storage', 'set_stored_data', { key: 'k', value: 'new' }, null, null, 'new'],
    ['set without value writes the empty text', 'set_stored_data', { key: 'k' }, 'old', null, ''],
    ['remove removes the page-local copy', 'remove_stored_data', { key: 'k' }, 'local', null, null],
  ])('on host failure, %s', async (_name, cmd, args, before, answer, after) => {
    const shell = installShell();
    shell.state.failing = true;
    if (before !== null) window.localStorage.setItem('k', before);
    expect(await new ApiClient().invoke(cmd, args)).toBe(answer);
    expect(window.localStorage.getItem('k')).toBe(after);
    expect(error).toHaveBeenCalledWith('[Desktop Bridge] Storage command failed:', expect.anything());
  });

  it('passes the failure on when both the host and page-local storage fail', async () => {
    installShell().state.failing = true;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await expect(new ApiClient().invoke('set_stored_data', { key: 'k', value: 'v' })).rejects.toThrow('quota');
  });

  it('reads the host first again after a failed write', async () => {
    const shell = installShell();
    shell.store.set('k', 'host');
    const client = new ApiClient();
    shell.state.failing = true;
    await client.invoke('set_stored_data', { key: 'k', value: 'local only' });
    shell.state.failing = false;
    expect(await client.invoke('get_stored_data', { key: 'k' })).toBe('host');
  });

  it.each([
    ['a later write', 'set_stored_data', { key: 'k', value: 'newer' }],
    ['a removal', 'remove_stored_data', { key: 'k' }],
  ])('a stale page-local copy does not shadow %s the host took, on the next start', async (_name, cmd, args) => {
    const shell = installShell();
    const first = new ApiClient();
    shell.state.failing = true;
    await first.invoke('set_stored_data', { key: 'k', value: 'written during outage' });
    shell.state.failing = false;
    await first.invoke(cmd, args);

    // Next start: the host read fails this time, so the fallback is consulted.
    shell.state.failing = true;
    expect(await new ApiClient().invoke('get_stored_data', { key: 'k' })).toBeNull();
  });

  it('keeps the page-local copy while the host has nothing newer', async () => {
    const shell = installShell();
    shell.state.failing = true;
    await new ApiClient().invoke('set_stored_data', { key: 'k', value: 'written during outage' });
    expect(await new ApiClient().invoke('get_stored_data', { key: 'k' })).toBe('written during outage');
  });

  it('uses page-local storage directly when the bridge has lost its invoke function', async () => {
    const shell = installShell();
    const client = new ApiClient();
    await client.invoke('list_collections'); // builds the desktop backend
    window.localStorage.setItem('k', 'local');
    window.__shell = { listen: vi.fn() } as unknown as ShellBridge;
    expect(await client.cachedAPI!.invoke('get_stored_data', { key: 'k' })).toBe('local');
    expect(shell.invoke).not.toHaveBeenCalled();
  });
});

describe('backend choice', () => {
  it('builds the backend for the host presence of each call', async () => {
    const client = new ApiClient();
    window.localStorage.setItem('k', 'local');
    expect(client.cachedAPI).toBeNull();
    expect(await client.invoke('get_stored_data', { key: 'k' })).toBe('local');
    expect(client.isHostCached).toBe(false);
    const browserBackend = client.cachedAPI;

    const shell = installShell();
    shell.store.set('k', 'host');
    expect(await client.invoke('get_stored_data', { key: 'k' })).toBe('host');
    expect(client.isHostCached).toBe(true);
    expect(client.cachedAPI).not.toBe(browserBackend);
    const desktopBackend = client.cachedAPI;
    await client.invoke('get_stored_data', { key: 'k' });
    expect(client.cachedAPI).toBe(desktopBackend);

    delete window.__shell;
    expect(await client.invoke('get_stored_data', { key: 'k' })).toBe('local');
    expect(client.isHostCached).toBe(false);
  });
});
