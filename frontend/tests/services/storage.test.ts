import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../../services/apiClient', () => ({ apiClient: { invoke } }));

import { createStorageAdapter } from '../../services/storage';

let errors: unknown[][];
beforeEach(() => {
  invoke.mockReset();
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
});
