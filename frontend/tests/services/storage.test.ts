import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../../services/apiClient', () => ({ apiClient: { invoke } }));
const bridge = vi.hoisted(() => ({ invoke: vi.fn(), present: false }));
vi.mock('../../services/shell', () => ({ isShellAvailable: () => bridge.present, invoke: bridge.invoke }));

import { createStorageAdapter } from '../../services/storage';

let errors: unknown[][];
beforeEach(() => {
  invoke.mockReset();
  bridge.invoke.mockReset();
  bridge.present = false;
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => void errors.push(args));
});
afterEach(() => vi.restoreAllMocks());

describe('storage adapter', () => {
  it('routes the three operations to the stored-data commands', async () => {
    invoke.mockResolvedValueOnce('text').mockResolvedValueOnce(null).mockResolvedValue(null);
    const a = createStorageAdapter();
    expect(await a.getItem('k')).toBe('text');
    expect(await a.getItem('none')).toBeNull();
    await a.setItem('k', 'v');
    await a.removeItem('k');
    expect(invoke.mock.calls).toEqual([
      ['get_stored_data', { key: 'k' }],
      ['get_stored_data', { key: 'none' }],
      ['set_stored_data', { key: 'k', value: 'v' }],
      ['remove_stored_data', { key: 'k' }],
    ]);
    expect(errors).toEqual([]);
  });

  it.each([
    ['getItem', 'Error getting stored data:', 'answers null'],
    ['setItem', 'Error setting stored data:', 'rejects'],
    ['removeItem', 'Error removing stored data:', 'answers normally'],
  ] as const)('%s on failure logs %j and %s', async (op, message, outcome) => {
    const failure = new Error('host down');
    invoke.mockRejectedValue(failure);
    const onReadError = vi.fn();
    const a = createStorageAdapter({ onReadError });
    const call = op === 'setItem' ? a.setItem('k', 'v') : a[op]('k');
    if (outcome === 'rejects') await expect(call).rejects.toBe(failure);
    else await expect(call).resolves.toBe(op === 'getItem' ? null : undefined);
    expect(errors).toEqual([[message, failure]]);
    expect(onReadError.mock.calls).toEqual(op === 'getItem' ? [['k', failure]] : []);
  });

  // The facade answers a failed host read from page-local storage, usually with null; the host is
  // asked once more so that "nothing stored" is not mistaken for "could not be read".
  it.each([
    ['the host fails again', () => bridge.invoke.mockRejectedValue(new Error('Failed to read stored data: bad')), null, 1],
    ['the host has nothing', () => bridge.invoke.mockResolvedValue(null), null, 0],
    ['the host answers now', () => bridge.invoke.mockResolvedValue('text'), 'text', 0],
  ])('a null read inside the shell is checked with the host: %s', async (_t, arrange, answer, reported) => {
    bridge.present = true;
    invoke.mockResolvedValue(null);
    arrange();
    const onReadError = vi.fn();
    expect(await createStorageAdapter({ onReadError }).getItem('k')).toBe(answer);
    expect(bridge.invoke.mock.calls).toEqual([['get_stored_data', { key: 'k' }]]);
    expect(onReadError).toHaveBeenCalledTimes(reported);
  });

  it('asks the host only once without a hook or outside the shell', async () => {
    invoke.mockResolvedValue(null);
    bridge.present = true;
    expect(await createStorageAdapter().getItem('k')).toBeNull();
    bridge.present = false;
    expect(await createStorageAdapter({ onReadError: vi.fn() }).getItem('k')).toBeNull();
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
