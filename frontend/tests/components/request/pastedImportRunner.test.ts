// @vitest-environment node
// A pasted command converted in the worker reaches the page as the collection import's parts do:
// long row lists in parts, never the whole request in one message; the record handed on is what
// the page would have made, frozen around its long lists, and the store takes it without looking
// at its rows again.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { convertPastedRequest } from '../../../components/request/importRequestRules';
import { PART_CHARS } from '../../../services/collectionParts';
import { rootReducer } from '../../../store/createAppStore';
import { addRequest } from '../../../store/collectionSlice';
import { loadRequest, loadRequestFromCollection } from '../../../store/requestSlice';
import { createCollection, type Request } from '../../../store/records';

/** A worker that runs the worker's module in this process; its messages arrive in later turns. */
class FakeWorker {
  static scope: { onmessage: ((event: { data: unknown }) => void) | null; postMessage: (data: unknown) => void };
  static current: FakeWorker | null = null;
  static sent: string[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  terminated = false;

  constructor() {
    FakeWorker.current = this;
  }

  postMessage(data: unknown) {
    setTimeout(() => FakeWorker.scope.onmessage?.({ data }));
  }

  terminate() {
    this.terminated = true;
  }

  deliver(data: unknown) {
    const part = (data as { part?: string }).part;
    FakeWorker.sent.push(part ?? JSON.stringify(data));
    const copy = structuredClone(data);
    setTimeout(() => {
      if (!this.terminated) this.onmessage?.({ data: copy });
    });
  }
}

async function loadWithWorker() {
  vi.resetModules();
  FakeWorker.sent = [];
  FakeWorker.scope = { onmessage: null, postMessage: (data) => FakeWorker.current?.deliver(data) };
  vi.stubGlobal('Worker', FakeWorker);
  vi.stubGlobal('self', FakeWorker.scope);
  await import('../../../components/request/pastedImport.worker');
  return import('../../../components/request/pastedImportRunner');
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const withoutIds = (value: unknown): unknown => JSON.parse(JSON.stringify(value, (key, v: unknown) => (key === 'id' && typeof v === 'string' ? 'ID' : v)));
const many = (n: number, row: (i: number) => string) => Array.from({ length: n }, (_, i) => row(i)).join('');

// Each command's long list and its length.
const commands: [string, string, (r: Request) => unknown[], number][] = [
  ['headers over wrapped lines', `curl 'https://h.test/items'${many(30000, (i) => ` \\\n  -H 'X-Long-${i}: ${'v'.repeat(40)}'`)}`, (r) => r.headers, 30000],
  ['a query of many pairs', `curl 'https://h.test/items?${many(40000, (i) => `k${i}=v&`)}'`, (r) => r.params, 40000],
  ['many form fields', `curl https://h.test/up${many(30000, (i) => ` -F 'field${i}=${'w'.repeat(30)}'`)}`, (r) => r.body.formData, 30000],
];

describe('pasted request from the worker', () => {
  it.each(commands)('%s: in parts, then the record the page would make, frozen around its long list', async (_name, text, list, length) => {
    const { convertPastedRequestOffThread, OPEN_LIST_LENGTH } = await loadWithWorker();
    const result = await convertPastedRequestOffThread(text, 'curl');
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(withoutIds(result)).toEqual(withoutIds(convertPastedRequest(text, 'curl')));
    expect(list(result.request)).toHaveLength(length);

    // No message carries the whole request: each holds a part at most.
    expect(FakeWorker.sent.length).toBeGreaterThan(3);
    expect(Math.max(...FakeWorker.sent.map((m) => m.length))).toBeLessThanOrEqual(PART_CHARS);

    const rows = list(result.request);
    expect(length).toBeGreaterThan(OPEN_LIST_LENGTH);
    expect([result.request, result.request.body, result.request.auth, rows[0], rows[length - 1]].every((v) => Object.isFrozen(v))).toBe(true);
    expect(Object.isFrozen(rows)).toBe(false);
  });

  it('a short command comes in one message, whole and frozen; a failure passes on its text', async () => {
    const { convertPastedRequestOffThread } = await loadWithWorker();
    const text = "curl -X PUT 'https://h.test/a?x=1' -H 'X-A: 1' --data-raw '{\"a\":1}'";
    const result = await convertPastedRequestOffThread(text, 'curl');
    expect(FakeWorker.sent).toHaveLength(1);
    expect(withoutIds(result)).toEqual(withoutIds(convertPastedRequest(text, 'curl')));
    expect(result.ok && Object.isFrozen(result.request.headers)).toBe(true);

    expect(await convertPastedRequestOffThread("curl 'https://h.test/a", 'curl')).toEqual(convertPastedRequest("curl 'https://h.test/a", 'curl'));
  });

  it('the store takes the imported record without looking at its rows: into the editor, into a collection, and opened from there', async () => {
    const { convertPastedRequestOffThread } = await loadWithWorker();
    const [, text, list] = commands[0];
    const result = await convertPastedRequestOffThread(text, 'curl');
    if (!result.ok) throw new Error(result.error);
    const rows = list(result.request);

    // The store's reducers as the program runs them (the checks a test store adds look at everything).
    const collection = createCollection('Saved');
    const start = rootReducer(undefined, { type: 'start' });
    let state = rootReducer({ ...start, collection: { ...start.collection, collections: [collection] } }, { type: 'start' });

    // The page's engine answers whether a long list is frozen by a pass over all of it.
    const asked = vi.spyOn(Object, 'isFrozen');
    state = rootReducer(state, addRequest({ collectionId: collection.id, request: result.request, name: 'Pasted' }));
    state = rootReducer(state, loadRequest(result.request));
    const item = state.collection.collections[0].items[0];
    const sourceInfo = { collectionId: collection.id, requestId: item.id, requestName: item.name };
    state = rootReducer(state, loadRequestFromCollection({ request: 'request' in item ? item.request : result.request, sourceInfo }));
    const looked = asked.mock.calls.filter(([v]) => v === rows || v === rows[0] || v === rows[rows.length - 1]);
    asked.mockRestore();

    expect(looked).toEqual([]);
    const saved = state.collection.collections[0].items[0];
    expect('request' in saved && saved.request).toBe(result.request);
    expect(state.request).toEqual({ ...result.request, sourceInfo });
    expect(list(state.request)).toBe(rows);
  });
});
