// @vitest-environment node
// The collection import runs its reading and conversion in the worker and hands the collection
// back in parts: what the dialog gets is what the converters make on the page, failures and
// cancelling give the same texts, and the parts rebuild any tree as it was.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { detectAndConvert, type CollectionFormat } from '../../formats/collectionImport';
import { CollectionAssembler, splitCollection } from '../../services/collectionParts';
import type { Collection, CollectionItem } from '../../store/records';

const POSTMAN_SCHEMA = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';

function postman(requests: number, bodyChars = 0): string {
  const item = Array.from({ length: requests }, (_, i) => ({
    name: `Request ${i}`,
    request: { method: 'POST', header: [{ key: 'X-N', value: String(i) }], url: `https://h.test/items/${i}`, body: { mode: 'raw', raw: 'x'.repeat(bodyChars) } },
  }));
  return JSON.stringify({ info: { name: 'Big', schema: POSTMAN_SCHEMA }, item: [{ name: 'Folder', item: item.slice(0, 3) }, ...item.slice(3)] });
}

/** The value with every generated id replaced, so two conversions of one document compare equal. */
const withoutIds = (value: unknown): unknown => JSON.parse(JSON.stringify(value, (key, v: unknown) => (key === 'id' && typeof v === 'string' ? 'ID' : v)));

/** A worker that runs the import worker's module in this process, with its messages delivered in later turns. */
class FakeWorker {
  static started: string[] = [];
  static scope: { onmessage: ((event: { data: unknown }) => void) | null; postMessage: (data: unknown) => void };
  static fromWorker = 0;
  static current: FakeWorker | null = null;
  static onDelivered: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  terminated = false;

  constructor(url: URL) {
    FakeWorker.started.push(url.pathname);
    FakeWorker.current = this;
  }

  postMessage(data: unknown) {
    setTimeout(() => FakeWorker.scope.onmessage?.({ data }));
  }

  terminate() {
    this.terminated = true;
  }

  deliver(data: unknown) {
    FakeWorker.fromWorker++;
    const copy = structuredClone(data);
    setTimeout(() => {
      if (this.terminated) return;
      this.onmessage?.({ data: copy });
      FakeWorker.onDelivered?.();
    });
  }
}

async function loadWithWorker() {
  vi.resetModules();
  FakeWorker.started = [];
  FakeWorker.fromWorker = 0;
  FakeWorker.onDelivered = null;
  FakeWorker.scope = { onmessage: null, postMessage: (data) => FakeWorker.current?.deliver(data) };
  vi.stubGlobal('Worker', FakeWorker);
  vi.stubGlobal('self', FakeWorker.scope);
  await import('../../services/importWorker');
  return import('../../services/importService');
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('collection import in the worker', () => {
  const inputs: [string, () => Blob | string, CollectionFormat][] = [
    ['a large Postman file', () => new Blob([postman(400, 4000)]), 'unknown'],
    ['a small Postman text', () => postman(2), 'postman'],
    ['a malformed Postman document', () => JSON.stringify({ info: { schema: POSTMAN_SCHEMA }, item: 'x' }), 'postman'],
    ['a document of no known format', () => '{"a":1}', 'unknown'],
    ['text that does not parse', () => new Blob(['{ nope']), 'unknown'],
  ];
  it.each(inputs)('%s: the worker converts it and the outcome is what the page would make', async (_name, input, chosen) => {
    const { importCollectionInput } = await loadWithWorker();
    const value = input();
    const expected = await detectAndConvert(value instanceof Blob ? await value.text() : value, chosen);
    const result = await importCollectionInput(value, chosen);
    expect(FakeWorker.started).toEqual([expect.stringMatching(/importWorker\.ts$/)]);
    expect(FakeWorker.fromWorker).toBeGreaterThan(0);
    expect(withoutIds(result)).toEqual(withoutIds({ success: true, outcome: expected }));
  });

  it('a large collection arrives in several messages', async () => {
    const { importCollectionInput } = await loadWithWorker();
    const result = await importCollectionInput(new Blob([postman(400, 4000)]), 'postman');
    expect(result.success).toBe(true);
    expect(FakeWorker.fromWorker).toBeGreaterThan(3);
  });

  it('a declared-JSON text that does not parse fails with the parser message', async () => {
    const { importCollectionInput } = await loadWithWorker();
    const expected = await detectAndConvert('{ nope', 'unknown', { json: true }).then(() => 'no error', (err: Error) => err.message);
    expect(await importCollectionInput(new Blob(['{ nope']), 'unknown', undefined, { json: true })).toEqual({ success: false, error: expected });
  });

  it('cancelling while the worker sends parts ends the worker with "Import cancelled"', async () => {
    const { importCollectionInput } = await loadWithWorker();
    const controller = new AbortController();
    // Cancelled once the page has taken the first part.
    FakeWorker.onDelivered = () => controller.abort();
    const pending = importCollectionInput(new Blob([postman(400, 4000)]), 'postman', controller.signal);
    expect(await pending).toEqual({ success: false, error: 'Import cancelled', cancelled: true });
    expect(FakeWorker.current?.terminated).toBe(true);
  });
});

describe('collection parts', () => {
  // Only the shape of the tree matters here, not whole request records.
  const request = (id: string, body = '') => ({ id, name: id, request: { method: 'GET', url: `https://h.test/${id}`, body } }) as unknown as CollectionItem;
  const cases: [string, Collection, number][] = [
    ['no items', { id: 'c', name: 'Empty', items: [] }, 0],
    ['nested folders, an empty folder and extra members', {
      id: 'c', name: 'Nested', variable: [{ key: 'k', value: 'v' }],
      items: [request('a'), { id: 'f', name: 'F', items: [request('b'), { id: 'g', name: 'G', items: [request('c')] }, { id: 'e', name: 'E', items: [] }] }, request('d')],
    } as Collection, 4],
    ['one item larger than a part', { id: 'c', name: 'Big', items: [request('a'), request('b', 'x'.repeat(5000)), request('c')] } as Collection, 3],
    ['many small items', { id: 'c', name: 'Many', items: Array.from({ length: 200 }, (_, i) => request(`r${i}`)) } as Collection, 200],
  ];
  it.each(cases)('%s: rebuilt as it was', (_name, collection, count) => {
    const parts: string[] = [];
    const outline = splitCollection(collection, (part) => parts.push(part), 1000);
    expect(outline.count).toBe(count);
    for (const part of parts) expect(part.length <= 1000 || (JSON.parse(part) as unknown[]).length === 1).toBe(true);
    const assembler = new CollectionAssembler();
    for (const part of parts) assembler.add(part);
    expect(assembler.finish(outline)).toEqual(JSON.parse(JSON.stringify(collection)));
  });

  it('a missing part is an error, not a collection with holes', () => {
    const parts: string[] = [];
    const outline = splitCollection(cases[3][1], (part) => parts.push(part), 1000);
    const assembler = new CollectionAssembler();
    for (const part of parts.slice(1)) assembler.add(part);
    expect(() => assembler.finish(outline)).toThrow(/of 200 requests/);
  });
});
