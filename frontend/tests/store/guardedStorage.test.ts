import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STORAGE_QUOTA_ERROR_EVENT, createGuardedStorage, type StorageBackend } from '../../store/persistence';

/** An adapter whose reads are answered by the test. */
function controlled() {
  const writes: [string, string][] = [];
  let answer!: (text: string | null) => void;
  const adapter: StorageBackend = {
    getItem: () => new Promise((r) => (answer = r)),
    setItem: async (key, value) => {
      writes.push([key, value as string]);
    },
    removeItem: async () => {},
  };
  return { adapter, writes, answer: (t: string | null) => answer(t) };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
let events: Event[] = [];
const listener = (e: Event) => events.push(e);

beforeEach(() => {
  events = [];
  window.addEventListener(STORAGE_QUOTA_ERROR_EVENT, listener);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  window.removeEventListener(STORAGE_QUOTA_ERROR_EVENT, listener);
  vi.restoreAllMocks();
});

describe('a read still out when the store starts writing (timed out)', () => {
  it.each([
    ['a record arrives late: it is kept aside before the newest record is written', '{"collection":"{}"}', [['persist:root.unreadable-7', '{"collection":"{}"}'], ['persist:root', 'third']]],
    ['nothing was stored: only the newest record is written', null, [['persist:root', 'third']]],
  ])('%s', async (_t, late, expected) => {
    const c = controlled();
    const storage = createGuardedStorage(c.adapter, () => 7);
    const read = storage.getItem('persist:root');
    const pending = [storage.setItem('persist:root', 'first'), storage.setItem('persist:root', 'second'), storage.setItem('persist:root', 'third')];
    c.answer(late);
    await read;
    await Promise.all(pending);
    await tick();
    expect(c.writes).toEqual(expected);
    await storage.setItem('persist:root', 'later');
    expect(c.writes.at(-1)).toEqual(['persist:root', 'later']);
    expect(events).toHaveLength(0);
  });

  it('a late record is loaded instead when only the start\'s own record was offered', async () => {
    const c = controlled();
    const storage = createGuardedStorage(c.adapter);
    const loaded: string[] = [];
    storage.loadLateRecord = (_key, text) => {
      loaded.push(text as string);
    };
    void storage.getItem('persist:root');
    const pending = storage.setItem('persist:root', 'initial');
    c.answer('{"collection":"{}"}');
    await pending;
    expect(loaded).toEqual(['{"collection":"{}"}']);
    expect(c.writes).toEqual([]);
  });

  it('other keys are not held back', async () => {
    const c = controlled();
    const storage = createGuardedStorage(c.adapter);
    void storage.getItem('persist:root');
    await storage.setItem('other', 'v');
    expect(c.writes).toEqual([['other', 'v']]);
  });
});
