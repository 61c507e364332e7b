import { describe, expect, it, vi } from 'vitest';
import { createPartedStorage, nextTask, pendingKeyFor, type StrictBackend, type StoredRecord } from '../../store/partedStorage';
import { MANY_ELEMENTS, RUN_TARGET_CHARS } from '../../store/partedRecord';
import { createGuardedStorage, recordText } from '../../store/persistence';
import { createAppStore } from '../../store/createAppStore';
import { importCollection } from '../../store/collectionSlice';
import type { Collection } from '../../store/records';
import { decodeStored } from './storedRecord';

const KEY = 'persist:root';

/** The host's store over a map. After `crashAfter` more writes or removals the process is dead: nothing more happens. */
function memoryHost(data = new Map<string, string>()) {
  const host = {
    data,
    written: [] as string[],
    writtenChars: 0,
    crashAfter: Infinity,
    steps: 0,
    failSet: false,
    backend: null as unknown as StrictBackend,
  };
  const gate = () => {
    if (host.crashAfter <= 0) throw new Error('the process is gone');
    host.crashAfter--;
    host.steps++;
  };
  host.backend = {
    async getItem(key) {
      if (host.crashAfter <= 0) throw new Error('the process is gone');
      return data.get(key) ?? null;
    },
    async setItem(key, value) {
      gate();
      if (host.failSet) throw new Error('Failed to write stored data: No space left on device (os error 28)');
      data.set(key, value);
      host.written.push(key);
      host.writtenChars += value.length;
    },
    async removeItem(key) {
      gate();
      data.delete(key);
    },
  };
  return host;
}

function request(n: number, extra = '') {
  return {
    id: `item-${n}`,
    name: `Request ${n}${extra}`,
    request: {
      id: `req-${n}`,
      method: 'POST',
      url: `{{base}}/users/${n}?page=1`,
      headers: [{ key: 'Accept', value: 'application/json', enabled: true }],
      params: [],
      bodyType: 'json',
      body: { json: JSON.stringify({ n, text: 'lorem ipsum dolor sit amet '.repeat(40) }), formData: [], urlencoded: [], raw: '', binaryPath: '' },
      auth: { type: 'none' },
    },
  };
}

function bigRecord(requests = 2000): StoredRecord {
  const flat = Array.from({ length: requests }, (_, n) => request(n));
  const folders = Array.from({ length: 20 }, (_, f) => ({ id: `f${f}`, name: `Folder ${f}`, items: Array.from({ length: 30 }, (_, i) => request(10000 + f * 30 + i)) }));
  return {
    environment: { environments: [{ id: 'e', name: 'Odd', variables: { $part: 'x', at: '"quoted" \u2028 \ud83d\ude00', '': 'empty' } }], activeEnvironmentId: 'e' },
    collection: {
      collections: [
        { id: 'flat', name: 'Flat', description: '', items: flat },
        { id: 'nested', name: 'Nested', description: '', items: folders },
      ],
      activeCollectionId: 'flat',
      activeItemId: null,
    },
    ui: { theme: 'light', sidebarCollapsed: false, nothing: undefined },
    history: {
      entries: Array.from({ length: 5 }, (_, i) => ({ id: `h${i}`, request: { body: 'x'.repeat(200_000 + i) }, response: null, bodySize: 0 })),
      maxEntries: 50,
    },
    _persist: { version: -1, rehydrated: true },
  };
}

const plain = (v: unknown) => JSON.parse(JSON.stringify(v));

/** What a fresh page would read: the record, assembled through the storage itself. */
async function readBack(host: ReturnType<typeof memoryHost>) {
  const fresh = createPartedStorage(memoryHost(host.data).backend);
  return fresh.getItem(KEY);
}

describe('a record stored in parts', () => {
  it('reads back exactly what was stored, in the same order, with JSON\'s own rules', async () => {
    const host = memoryHost();
    const storage = createPartedStorage(host.backend);
    const record = bigRecord();
    await storage.setItem(KEY, record);
    expect(host.data.size).toBeGreaterThan(20);
    for (const [k, v] of host.data) if (k !== KEY) expect(v.length).toBeLessThan(300_000);
    const back = await readBack(host);
    expect(JSON.stringify(back)).toBe(JSON.stringify(record));
    expect(decodeStored((k) => host.data.get(k))).toEqual(plain(record));
  });

  // A long list writes its flat rows a run at a time, in one text: the same text as each row's own.
  it.each([
    ['a list', 400],
    ['a long list, flat rows among other elements', MANY_ELEMENTS + 400],
  ])('writes the elements of %s by JSON\'s own rules, whatever they hold', async (_what, length) => {
    class Row {
      constructor(readonly key: string) {}
      toJSON() {
        return `row ${this.key}`;
      }
    }
    const odd: unknown[] = [
      { key: 'a"b\\', value: '\u2028\ud800 \u0000', enabled: false, n: -0, nan: NaN, none: undefined, nil: null, inf: Infinity },
      Object.freeze({ key: 'k', value: 'v', enabled: true }),
      Object.assign(Object.create({ inherited: 'not written' }), { key: 'own', value: '' }),
      new Row('with its own text'),
      { key: 'long', value: 'x'.repeat(3000), enabled: true },
      {},
      { id: 'u', skipped: undefined, fn: () => 1, n: NaN, inf: -Infinity, neg: -0 },
      { id: 'd', at: new Date(0), nested: { toJSON: () => 'as text' } },
      [1, undefined, () => 2, [undefined]],
      { id: 's', text: '\u2028 "q" \\ \ud83d\ude00', holes: [, 1] },
      { id: 'long', list: Array.from({ length: 100 }, (_, i) => ({ i })) },
      { id: 'big', body: 'b'.repeat(40_000) },
      null,
      'plain',
      7,
    ];
    const host = memoryHost();
    const record = { history: { entries: Array.from({ length }, (_, i) => odd[i % odd.length]) } };
    await createPartedStorage(host.backend).setItem(KEY, record);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(record));
  });

  it('writes what changed, not the whole record', async () => {
    const host = memoryHost();
    const storage = createPartedStorage(host.backend);
    let record = bigRecord();
    await storage.setItem(KEY, record);
    const total = host.writtenChars;
    expect(total).toBeGreaterThan(4_000_000);

    type Col = { items: unknown[] };
    const collection = record.collection as { collections: Col[] };
    const edits: [string, (r: StoredRecord) => StoredRecord][] = [
      ['a setting', (r) => ({ ...r, ui: { ...(r.ui as object), sidebarCollapsed: true } })],
      ['one request renamed in a flat list of 2,000', (r) => {
        const items = [...collection.collections[0].items];
        items[1234] = request(1234, ' renamed');
        return { ...r, collection: { ...collection, collections: [{ ...collection.collections[0], items }, collection.collections[1]] } };
      }],
      ['a request inserted at the top', (r) => {
        const c = (r.collection as { collections: Col[] }).collections;
        return { ...r, collection: { ...(r.collection as object), collections: [{ ...c[0], items: [request(99999), ...c[0].items] }, c[1]] } };
      }],
      ['a history entry added', (r) => {
        const h = r.history as { entries: unknown[] };
        return { ...r, history: { ...h, entries: [{ id: 'new', request: { body: 'y'.repeat(1000) } }, ...h.entries] } };
      }],
    ];
    for (const [what, edit] of edits) {
      record = edit(record);
      const before = host.writtenChars;
      await storage.setItem(KEY, record);
      const cost = host.writtenChars - before;
      expect(cost, what).toBeLessThan(200_000);
      expect(JSON.stringify(await readBack(host)), what).toBe(JSON.stringify(record));
    }
    // Replaced parts are removed: what is stored is about one record's worth.
    const stored = [...host.data.values()].reduce((n, v) => n + v.length, 0);
    expect(stored).toBeLessThan(total * 1.1);
  });

  it('writes nothing when a read record is stored again unchanged', async () => {
    const host = memoryHost();
    await createPartedStorage(host.backend).setItem(KEY, bigRecord());
    const again = createPartedStorage(host.backend);
    const read = (await again.getItem(KEY)) as StoredRecord;
    host.written.length = 0;
    await again.setItem(KEY, { ...read });
    expect(host.written).toEqual([]);
    // A change after a start writes only its own parts.
    const ui = { ...(read.ui as object), theme: 'dark' };
    await again.setItem(KEY, { ...read, ui });
    expect(host.written.length).toBeLessThanOrEqual(3);
    // So does a change inside a long list read back from its runs.
    const before = host.writtenChars;
    type Col = { items: unknown[] };
    const collection = read.collection as { collections: Col[] };
    const items = [...collection.collections[0].items];
    items.splice(1000, 1);
    const changed = { ...read, ui, collection: { ...collection, collections: [{ ...collection.collections[0], items }, collection.collections[1]] } };
    await again.setItem(KEY, changed);
    expect(host.writtenChars - before).toBeLessThan(200_000);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(changed));
  });

  it('re-encodes little of a list read back from its parts when the list around it changes', async () => {
    const host = memoryHost();
    await createPartedStorage(host.backend).setItem(KEY, bigRecord());
    const again = createPartedStorage(host.backend);
    const read = (await again.getItem(KEY)) as StoredRecord;
    type Col = { name: string; items: unknown[] };
    const collection = read.collection as { collections: Col[] };
    // The folders of the nested collection are kept; the list holding them is new.
    const nested = { ...collection.collections[1], name: 'Nested renamed', items: [...collection.collections[1].items] };
    const changed = { ...read, collection: { ...collection, collections: [collection.collections[0], nested] } };
    const stringify = JSON.stringify;
    let chars = 0;
    const spy = vi.spyOn(JSON, 'stringify').mockImplementation((...args: Parameters<typeof JSON.stringify>) => {
      const text = stringify(...args);
      chars += text?.length ?? 0;
      return text;
    });
    try {
      await again.setItem(KEY, changed);
    } finally {
      spy.mockRestore();
    }
    expect(chars).toBeLessThan(50_000);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(changed));
  });

  it('migrates a record of the older layout, keeping it until the new one is written', async () => {
    const record = bigRecord();
    const older = recordText(record);
    const host = memoryHost(new Map([[KEY, older]]));
    const storage = createPartedStorage(host.backend);
    const read = (await storage.getItem(KEY)) as StoredRecord;
    expect(JSON.stringify(read)).toBe(JSON.stringify(plain(record)));
    await storage.setItem(KEY, read);
    expect(host.written.at(-1)).toBe(KEY);
    expect(JSON.parse(host.data.get(KEY)!).kvxLayout).toBe(1);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(plain(record)));
  });

  it('loses nothing when the process dies at any point of a migration or a commit', async () => {
    const first = plain(bigRecord(60)) as StoredRecord;
    const second = { ...first, ui: { theme: 'dark' }, history: { entries: [{ id: 'z', request: { body: 'z'.repeat(300_000) } }], maxEntries: 50 } };
    // Count the writes and removals of an undisturbed migration followed by a commit.
    const undisturbed = memoryHost(new Map([[KEY, recordText(first)]]));
    {
      const storage = createPartedStorage(undisturbed.backend);
      await storage.setItem(KEY, await storage.getItem(KEY));
      await storage.setItem(KEY, second);
      await new Promise((r) => setTimeout(r, 0));
    }
    const steps = undisturbed.steps;
    expect(steps).toBeGreaterThan(20);

    // Compared as texts: a deep comparison of the whole record on every step costs more than the
    // storage it checks, and the loop runs once per step.
    const firstText = JSON.stringify(first);
    const secondText = JSON.stringify(second);
    const cleanSizes = new Map<string, number>();
    const storedSize = (host: ReturnType<typeof memoryHost>) =>
      [...host.data.entries()].filter(([k]) => k !== pendingKeyFor(KEY)).reduce((n, [, v]) => n + v.length, 0);
    for (let crashAt = 0; crashAt <= steps; crashAt++) {
      const host = memoryHost(new Map([[KEY, recordText(first)]]));
      host.crashAfter = crashAt;
      const storage = createPartedStorage(host.backend);
      let readText: string | null = null;
      try {
        const read = await storage.getItem(KEY);
        readText = JSON.stringify(read);
        await storage.setItem(KEY, read);
        await storage.setItem(KEY, second);
        await new Promise((r) => setTimeout(r, 0));
      } catch {
        // The process died here.
      }
      // The start itself may die (it tidies up what an earlier crash left); what it read is the first record.
      if (readText !== null) expect(readText === firstText, `the record read before a crash after ${crashAt} steps`).toBe(true);
      host.crashAfter = Infinity;
      // The next start reads the one or the other, whole, and removes what the dead commit left.
      const restarted = createPartedStorage(host.backend);
      const backText = JSON.stringify(await restarted.getItem(KEY));
      expect([firstText, secondText], `crash after ${crashAt} steps`).toContain(backText);
      if (crashAt === steps) expect(backText === secondText, 'the record after an undisturbed run').toBe(true);
      const back = JSON.parse(backText) as StoredRecord;
      await new Promise((r) => setTimeout(r, 0));
      await restarted.setItem(KEY, back);
      await new Promise((r) => setTimeout(r, 0));
      if (!cleanSizes.has(backText)) {
        const clean = memoryHost();
        await createPartedStorage(clean.backend).setItem(KEY, back);
        cleanSizes.set(backText, storedSize(clean));
      }
      expect(storedSize(host), `leftovers after a crash after ${crashAt} steps`).toBeLessThan(cleanSizes.get(backText)! * 1.05 + 1000);
    }
  }, 300_000);

  it('keeps the stored record when a write fails, and writes whole again afterwards', async () => {
    const host = memoryHost();
    const storage = createPartedStorage(host.backend);
    const record = bigRecord();
    await storage.setItem(KEY, record);
    host.failSet = true;
    const changed = { ...record, ui: { theme: 'dark' } };
    await expect(storage.setItem(KEY, changed)).rejects.toThrow(/No space left/);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(record));
    host.failSet = false;
    await storage.setItem(KEY, changed);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(changed));
  });

  it('never refers to parts another instance removed', async () => {
    const host = memoryHost();
    const record = bigRecord();
    await createPartedStorage(host.backend).setItem(KEY, record);
    const a = createPartedStorage(host.backend);
    const b = createPartedStorage(host.backend);
    const ra = (await a.getItem(KEY)) as StoredRecord;
    const rb = (await b.getItem(KEY)) as StoredRecord;
    const collectionA = { ...(ra.collection as object), activeCollectionId: 'nested', collections: [] };
    await a.setItem(KEY, { ...ra, collection: collectionA });
    await new Promise((r) => setTimeout(r, 0));
    // b still remembers the parts a has just removed.
    const uiB = { theme: 'dark' };
    await b.setItem(KEY, { ...rb, ui: uiB });
    await new Promise((r) => setTimeout(r, 0));
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify({ ...rb, ui: uiB }));
  });

  it('commits only the newest of the records offered while one is written', async () => {
    const host = memoryHost();
    // In one slice, so that the first record is encoded before the others are offered.
    const storage = createPartedStorage(host.backend, { sliceMs: Infinity });
    const record = bigRecord();
    const offers = [1, 2, 3, 4].map((n) => ({ ...record, ui: { n } }));
    await Promise.all(offers.map((r) => storage.setItem(KEY, r)));
    expect(host.written.filter((k) => k === KEY)).toHaveLength(2);
    expect((await readBack(host) as StoredRecord).ui).toEqual({ n: 4 });
  });
});

/** Pauses between slices that the test lets go: `next()` ends the oldest one still waiting. */
function steppedPauses() {
  const waiting: (() => void)[] = [];
  let count = 0;
  return {
    pause: () => {
      count++;
      return new Promise<void>((resolve) => waiting.push(resolve));
    },
    get count() {
      return count;
    },
    get waiting() {
      return waiting.length;
    },
    next() {
      waiting.shift()?.();
    },
    /** Lets every pause go, now and later, until `done` settles. */
    async runUntil(done: Promise<unknown>) {
      let settled = false;
      void done.then(() => (settled = true), () => (settled = true));
      while (!settled) {
        this.next();
        await new Promise((r) => setTimeout(r, 0));
      }
    },
  };
}

/** A collection of `n` small requests, as a large import makes it. */
function importedRecord(n: number): StoredRecord {
  const items = Array.from({ length: n }, (_, i) => ({
    id: `imp-${i}`,
    name: `Request ${i}`,
    request: { id: `r-${i}`, method: i % 2 ? 'POST' : 'GET', url: `https://api.example.com/items/${i}?q=${i}`, headers: [{ key: 'X-N', value: String(i), enabled: true }], params: [{ key: 'q', value: String(i), enabled: true }], bodyType: 'none', auth: { type: 'none' } },
  }));
  return { ui: { theme: 'light' }, collection: { collections: [{ id: 'big', name: 'Many', description: '', items }], activeCollectionId: 'big', activeItemId: null } };
}

/** Every part key the stored manifest reaches, read from the host's map. */
function reachableKeys(data: Map<string, string>): Set<string> {
  const seen = new Set<string>();
  const visit = (node: { r: { part?: string; runs?: string[] }[] }) => {
    for (const ref of node.r) {
      for (const k of ref.part ? [ref.part] : ref.runs!) {
        if (seen.has(k)) continue;
        seen.add(k);
        visit(JSON.parse(data.get(k)!));
      }
    }
  };
  visit(JSON.parse(data.get(KEY)!));
  return seen;
}

describe('storing a large record without holding the page', () => {
  it('encodes and hands over a record of 50,000 requests a slice at a time, storing it whole and nothing more', async () => {
    const host = memoryHost();
    const pauses = steppedPauses();
    const storage = createPartedStorage(host.backend, { sliceMs: 2, pause: pauses.pause });
    const record = importedRecord(50_000);
    const done = storage.setItem(KEY, record);
    await pauses.runUntil(done);
    await done;
    expect(pauses.count).toBeGreaterThan(5);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(record));
    // Slices that ran out of time made no part of their own: every stored part is in use.
    const stored = [...host.data.keys()].filter((k) => k !== KEY && k !== pendingKeyFor(KEY));
    expect(new Set(stored)).toEqual(reachableKeys(host.data));
    // A small change afterwards is one slice: everything else is remembered.
    const before = pauses.count;
    const ui = { theme: 'dark' };
    await storage.setItem(KEY, { ...record, ui });
    expect(pauses.count).toBe(before);
    expect((await readBack(host) as StoredRecord).ui).toEqual(ui);
  }, 60_000);

  it('stores a fresh long list in runs of about the target size, whatever the size of its elements', async () => {
    // Every part is a write the host flushes to disk: thousands of small runs cost seconds.
    const cases: [string, StoredRecord][] = [
      ['50,000 small requests', importedRecord(50_000)],
      ['2,000 requests with bodies', bigRecord()],
    ];
    for (const [what, record] of cases) {
      const host = memoryHost();
      await createPartedStorage(host.backend).setItem(KEY, record);
      const runs = [...host.data].filter(([k, v]) => k !== KEY && k !== pendingKeyFor(KEY) && v.startsWith('{"v":[')).map(([, v]) => v.length);
      const average = runs.reduce((a, b) => a + b, 0) / runs.length;
      expect(average, what).toBeGreaterThan(RUN_TARGET_CHARS);
      expect(JSON.stringify(await readBack(host)), what).toBe(JSON.stringify(record));
    }
  }, 60_000);

  it('stores each edit of a list of many small rows by encoding only the runs it touched, in slices, and reads each back whole', async () => {
    type Row = { key: string; value: string; enabled: boolean };
    const rows: Row[] = Array.from({ length: MANY_ELEMENTS * 3 }, (_, i) => ({ key: `k${i}`, value: `v${i}`, enabled: true }));
    const record = (params: Row[]): StoredRecord => ({ collection: { request: { url: 'https://h.test/', params } } });
    const edits: [string, (r: Row[]) => Row[]][] = [
      ['one row changed', (r) => r.map((x, i) => (i === 5000 ? { ...x, value: 'changed' } : x))],
      ['a row inserted', (r) => [...r.slice(0, 100), { key: 'new', value: '', enabled: true }, ...r.slice(100)]],
      ['a row removed', (r) => r.filter((_, i) => i !== 20_000)],
      ['the last row changed', (r) => [...r.slice(0, -1), { ...r[r.length - 1], value: 'last' }]],
      ['a row appended', (r) => [...r, { key: 'appended', value: 'x', enabled: true }]],
      ['the last row removed', (r) => r.slice(0, -1)],
    ];
    const stringify = JSON.stringify;
    let chars = 0;
    const counting = () =>
      vi.spyOn(JSON, 'stringify').mockImplementation((...args: Parameters<typeof JSON.stringify>) => {
        const text = stringify(...args);
        chars += text?.length ?? 0;
        return text;
      });
    const whole = stringify(record(rows)).length;
    const store = async (storage: ReturnType<typeof createPartedStorage>, params: Row[]) => {
      chars = 0;
      const spy = counting();
      try {
        await storage.setItem(KEY, record(params));
      } finally {
        spy.mockRestore();
      }
      return chars;
    };

    const host = memoryHost();
    const storage = createPartedStorage(host.backend, { sliceMs: 1 });
    await store(storage, rows);
    let current = rows;
    for (const [what, edit] of edits) {
      current = edit(current);
      expect(await store(storage, current), what).toBeLessThan(whole / 10);
      expect(stringify(await readBack(host)), what).toBe(stringify(record(current)));
    }

    // Read back by another instance: the runs read are taken as they are.
    const again = createPartedStorage(host.backend);
    const read = ((await again.getItem(KEY)) as { collection: { request: { params: Row[] } } }).collection.request.params;
    const edited = read.map((x, i) => (i === 7 ? { ...x, key: 'renamed' } : x));
    expect(await store(again, edited)).toBeLessThan(whole / 10);
    expect(stringify(await readBack(host))).toBe(stringify(record(edited)));
  }, 60_000);

  it('goes on where a slice stopped, without looking through the whole list again at each slice', async () => {
    const host = memoryHost();
    const pauses = steppedPauses();
    const storage = createPartedStorage(host.backend, { sliceMs: 1, pause: pauses.pause });
    const record = importedRecord(20_000);
    const collection = record.collection as { collections: { items: unknown[] }[] };
    const items = collection.collections[0].items;
    let reads = 0;
    collection.collections[0].items = new Proxy(items, {
      get(target, name, receiver) {
        if (typeof name === 'string' && /^\d+$/.test(name)) reads++;
        return Reflect.get(target, name, receiver);
      },
    });
    const done = storage.setItem(KEY, record);
    await pauses.runUntil(done);
    await done;
    expect(pauses.count).toBeGreaterThan(5);
    // Each element is read to encode it and again to cut the list into runs; nothing more.
    expect(reads).toBeLessThan(3 * items.length);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(record));
  }, 60_000);

  it('pauses between slices without a timer, which the page would hold back once they nest', async () => {
    vi.useFakeTimers();
    try {
      let resumed = 0;
      for (let i = 0; i < 10; i++) await nextTask().then(() => resumed++);
      expect(resumed).toBe(10);
    } finally {
      vi.useRealTimers();
    }
  });

  it('stores the newest record offered while a commit is still encoding, and answers every writer once it is stored', async () => {
    const host = memoryHost();
    const pauses = steppedPauses();
    const storage = createPartedStorage(host.backend, { sliceMs: 1, pause: pauses.pause });
    const first = importedRecord(20_000);
    const settled: string[] = [];
    const firstDone = storage.setItem(KEY, first).then(() => settled.push('first'));
    await vi.waitFor(() => expect(pauses.waiting).toBe(1));
    const collection = first.collection as { collections: { items: unknown[] }[] };
    const items = collection.collections[0].items.slice(1);
    const second = { ...first, collection: { ...collection, collections: [{ ...collection.collections[0], items }] } };
    const secondDone = storage.setItem(KEY, second).then(() => settled.push('second'));
    expect(host.written).toEqual([]);
    await pauses.runUntil(Promise.all([firstDone, secondDone]));
    expect(settled.sort()).toEqual(['first', 'second']);
    expect(host.written.filter((k) => k === KEY)).toHaveLength(1);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(second));
  }, 60_000);

  it('goes on without pausing once hurried, however long the page would keep it waiting', async () => {
    const host = memoryHost();
    let pauses = 0;
    const storage = createPartedStorage(host.backend, { sliceMs: 1, pause: () => (pauses++, new Promise<void>(() => {})) });
    const record = importedRecord(20_000);
    const done = storage.setItem(KEY, record);
    await vi.waitFor(() => expect(pauses).toBe(1));
    storage.hurry(done);
    await done;
    expect(pauses).toBe(1);
    expect(JSON.stringify(await readBack(host))).toBe(JSON.stringify(record));
    // Once the hurried write is done, slices pause again.
    void storage.setItem(KEY, importedRecord(20_001));
    await vi.waitFor(() => expect(pauses).toBe(2));
  }, 60_000);

  it('has the persistor\'s flush wait for an import still being encoded', async () => {
    const host = memoryHost();
    const pauses = steppedPauses();
    const guarded = createGuardedStorage(createPartedStorage(host.backend, { sliceMs: 1, pause: pauses.pause }));
    const { store, persistor } = createAppStore(guarded);
    await vi.waitFor(() => expect(store.getState()._persist.rehydrated).toBe(true));
    const collection = (importedRecord(20_000).collection as { collections: Collection[] }).collections[0];
    store.dispatch(importCollection(collection));
    await vi.waitFor(() => expect(pauses.waiting).toBe(1));
    let flushed = false;
    const flush = persistor.flush().then(() => (flushed = true));
    pauses.next();
    await new Promise((r) => setTimeout(r, 0));
    expect(flushed).toBe(false);
    await pauses.runUntil(flush);
    const stored = decodeStored((k) => host.data.get(k)) as { collection: { collections: Collection[] } };
    expect(stored.collection.collections.at(-1)!.items).toHaveLength(20_000);
  }, 60_000);
});
