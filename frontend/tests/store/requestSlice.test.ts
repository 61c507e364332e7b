import { describe, expect, it } from 'vitest';
import {
  OPEN_ROW_LIST_LENGTH,
  addFormData,
  addHeader,
  addQueryParam,
  addUrlEncoded,
  removeFormData,
  removeHeader,
  removeQueryParam,
  removeUrlEncoded,
  setUrl,
  updateFormData,
  updateHeader,
  updateQueryParam,
  updateUrlEncoded,
  loadRequest,
  loadRequestFromCollection,
  prepareRowListEdit,
  requestReducer,
  resetRequest,
  setRequest,
  setUrlAndExtractParams,
  updateSettings,
  clearSettings,
} from '../../store/requestSlice';
import { createRequest, effectiveRequestSettings, fillRequestBody, type FormField, type KeyValue, type Request } from '../../store/records';

const base = (): Request => createRequest({ url: 'https://old', params: [{ key: 'keep', value: '1', enabled: false }] });

describe('setUrlAndExtractParams', () => {
  it.each([
    ['https://host/p?a=1&b&=x#top', 'https://host/p', [['a', '1'], ['b', '']]],
    ['https://{{base}}/p?a=1#frag', 'https://{{base}}/p?a=1#frag', []],
    ['https://host/p?', 'https://host/p', []],
    ['https://host/p?q=a+b&r=a%20b', 'https://host/p', [['q', 'a+b'], ['r', 'a b']]],
    ['https://host/p#x?y=1', 'https://host/p', []],
    ['https://host/p?k=v=w', 'https://host/p', [['k', 'v=w']]],
  ])('%s', (text, url, rows) => {
    const s = requestReducer(base(), setUrlAndExtractParams(text));
    expect(s.url).toBe(url);
    expect(s.params[0]).toEqual({ key: 'keep', value: '1', enabled: false });
    expect(s.params.slice(1).map((p) => [p.key, p.value])).toEqual(rows);
    expect(s.params.slice(1).every((p) => p.enabled)).toBe(true);
  });

  it('leaves the state unchanged on a malformed escape', () => {
    const before = base();
    expect(() => requestReducer(before, setUrlAndExtractParams('https://h/?a=%E0%A4%A'))).toThrow();
    expect(before.url).toBe('https://old');
  });
});

describe('loading and merging', () => {
  it('fills missing body parts and drops sourceInfo on loadRequest', () => {
    const incoming = { ...createRequest(), body: { raw: 'x', json: null } } as unknown as Request;
    const start = { ...base(), sourceInfo: { collectionId: 'c', requestId: 'r', requestName: 'n' } };
    const s = requestReducer(start, loadRequest(incoming));
    expect(s.body).toEqual({ json: '{}', formData: [], urlencoded: [], raw: 'x', binaryPath: '' });
    expect(s.sourceInfo).toBeUndefined();
    expect(s.id).toBe(incoming.id);
    const noBody = { ...createRequest() } as Partial<Request>;
    delete noBody.body;
    expect(requestReducer(start, loadRequest(noBody as Request)).body).toEqual(fillRequestBody(undefined));
  });

  // An import hands over a frozen record: taken as it is, the store does not look through its rows.
  it.each([
    ['a frozen whole record', () => Object.freeze(createRequest({ headers: [{ key: 'A', value: '1', enabled: true }] })), true],
    ['a frozen record with a link', () => Object.freeze({ ...createRequest(), sourceInfo: { collectionId: 'c', requestId: 'r', requestName: 'n' } }), false],
    ['a frozen record missing body parts', () => Object.freeze({ ...createRequest(), body: { raw: 'x' } } as unknown as Request), false],
    ['an open record', () => createRequest(), false],
  ])('loadRequest of %s: taken as it is (%s), the same content either way', (_name, make, asIs) => {
    const incoming = make();
    const s = requestReducer(base(), loadRequest(incoming));
    expect(s === incoming).toBe(asIs);
    const { sourceInfo: _link, ...content } = incoming;
    void _link;
    expect(s).toEqual({ ...content, body: fillRequestBody(incoming.body) });
  });

  it('loadRequestFromCollection of a frozen whole record: a frozen record with the link, sharing its lists', () => {
    const incoming = Object.freeze(createRequest({ headers: [{ key: 'A', value: '1', enabled: true }] }));
    const info = { collectionId: 'c', requestId: 'i', requestName: 'Login' };
    const s = requestReducer(base(), loadRequestFromCollection({ request: incoming, sourceInfo: info }));
    expect(s).toEqual({ ...incoming, sourceInfo: info });
    expect(Object.isFrozen(s)).toBe(true);
    expect(s.headers).toBe(incoming.headers);
  });

  it('sets sourceInfo on loadRequestFromCollection and drops absent settings', () => {
    const start = requestReducer(base(), updateSettings({ timeout_ms: 5 }));
    const info = { collectionId: 'c', requestId: 'i', requestName: 'Login' };
    const s = requestReducer(start, loadRequestFromCollection({ request: createRequest(), sourceInfo: info }));
    expect(s.sourceInfo).toEqual(info);
    expect(s.settings).toBeUndefined();
  });

  it('setRequest with only url keeps body, auth, settings and sourceInfo', () => {
    const start: Request = {
      ...base(),
      body: { json: '{"a":1}', formData: [], urlencoded: [], raw: 'r', binaryPath: '' },
      auth: { type: 'bearer', bearerToken: 't' },
      settings: { timeout_ms: 10 },
      sourceInfo: { collectionId: 'c', requestId: 'r', requestName: 'n' },
    };
    const s = requestReducer(start, setRequest({ url: 'https://new' }));
    expect(s).toEqual({ ...start, url: 'https://new' });
    const merged = requestReducer(start, setRequest({ body: { raw: 'new' } }));
    expect(merged.body).toEqual({ ...start.body, raw: 'new' });
  });

  it('forces new rows enabled and resets with a fresh id', () => {
    const s = requestReducer(base(), addHeader({ key: 'A', value: 'b', enabled: false }));
    expect(s.headers).toEqual([{ key: 'A', value: 'b', enabled: true }]);
    const a = requestReducer(s, resetRequest());
    const b = requestReducer(a, resetRequest());
    expect(a.id).not.toBe(b.id);
    expect(a.headers).toEqual([]);
  });

  it('lays setting overrides over each other and clears them', () => {
    let s = requestReducer(base(), updateSettings({ timeout_ms: 5000 }));
    s = requestReducer(s, updateSettings({ followRedirects: true }));
    expect(s.settings).toEqual({ timeout_ms: 5000, followRedirects: true });
    expect(effectiveRequestSettings({ timeout_ms: 5000, maxRedirects: null }, { timeout_ms: 1, followRedirects: true, maxRedirects: 3, autoEncodeUrl: true, validateSsl: false })).toEqual({
      timeout_ms: 5000,
      followRedirects: true,
      maxRedirects: 3,
      autoEncodeUrl: true,
      validateSsl: false,
    });
    expect(effectiveRequestSettings({ timeout_ms: 7 }, undefined).maxRedirects).toBe(10);
    expect(requestReducer(s, clearSettings()).settings).toBeUndefined();
  });
});

describe('edits of a long row list', () => {
  const LONG = OPEN_ROW_LIST_LENGTH + 1;
  const rows = (n: number): KeyValue[] => Array.from({ length: n }, (_, i) => Object.freeze({ key: `k${i}`, value: `v${i}`, enabled: true }));
  // A request as an import leaves it: the record frozen, its long lists open.
  const imported = (n: number): Request => {
    const body = Object.freeze({ ...fillRequestBody(undefined), formData: rows(n) as FormField[], urlencoded: rows(n) });
    return Object.freeze({ ...createRequest(), params: rows(n), headers: rows(n), body });
  };
  const LISTS = [
    { name: 'params', of: (r: Request) => r.params, add: addQueryParam, update: (index: number, row: KeyValue) => updateQueryParam({ index, param: row }), remove: removeQueryParam },
    { name: 'headers', of: (r: Request) => r.headers, add: addHeader, update: (index: number, row: KeyValue) => updateHeader({ index, header: row }), remove: removeHeader },
    {
      name: 'form fields',
      of: (r: Request) => r.body.formData,
      add: (row: KeyValue) => addFormData(row as FormField),
      update: (index: number, row: KeyValue) => updateFormData({ index, data: row as FormField }),
      remove: removeFormData,
    },
    { name: 'URL-encoded fields', of: (r: Request) => r.body.urlencoded, add: addUrlEncoded, update: (index: number, row: KeyValue) => updateUrlEncoded({ index, param: row }), remove: removeUrlEncoded },
  ];

  it.each(LISTS)('$name: changes, adds and removes rows as for a short list, and leaves the list open', (list) => {
    for (const n of [3, LONG]) {
      const start = imported(n);
      const edited = requestReducer(start, list.update(n - 1, { key: 'last', value: 'x', enabled: false }));
      expect(list.of(edited)[n - 1]).toEqual({ key: 'last', value: 'x', enabled: false });
      expect(list.of(edited)).toHaveLength(n);
      expect(list.of(start)[n - 1]).toMatchObject({ key: `k${n - 1}` });
      const added = requestReducer(edited, list.add({ key: 'new', value: '', enabled: false }));
      expect(list.of(added)[n]).toEqual({ key: 'new', value: '', enabled: true });
      const removed = requestReducer(added, list.remove(0));
      expect(list.of(removed)).toHaveLength(n);
      expect(list.of(removed)[0]).toMatchObject({ key: 'k1' });
      expect(requestReducer(removed, list.remove(n))).toBe(removed);
      expect(requestReducer(removed, list.update(-1, { key: 'x', value: '', enabled: true }))).toBe(removed);
      // Everything but a long list itself is frozen, so that no later edit walks it.
      expect(Object.isFrozen(removed)).toBe(true);
      expect(Object.isFrozen(removed.body)).toBe(true);
      expect(Object.isFrozen(list.of(removed)[n - 2])).toBe(true);
      expect(Object.isFrozen(list.of(removed))).toBe(n < LONG);
    }
  });

  it.each(LISTS)('$name: an edit takes the copy made ahead of it, once, and gives the same lists as one that copies', async (list) => {
    const start = imported(LONG);
    const source = list.of(start);
    let pauses = 0;
    await prepareRowListEdit(source, { sliceMs: 0, pause: async () => void pauses++ });
    expect(pauses).toBeGreaterThan(0);
    // The edit copies nothing itself: the list's own copying is counted.
    let copies = 0;
    Object.defineProperty(source, 'slice', { value: (...args: []) => (copies++, Array.prototype.slice.apply(source, args)) });
    const row = { key: 'typed', value: 'x', enabled: true };
    const edited = requestReducer(start, list.update(2, row));
    expect(copies).toBe(0);
    expect(list.of(edited)).not.toBe(source);
    expect(list.of(edited)[2]).toEqual(row);
    expect(list.of(edited)[3]).toBe(source[3]);
    expect(list.of(edited)).toHaveLength(LONG);
    expect(source[2]).toMatchObject({ key: 'k2' });
    // The same list edited again (an edit from the state before) copies anew, and sees no other edit.
    const other = requestReducer(start, list.remove(0));
    expect(copies).toBe(1);
    expect(list.of(other)).toHaveLength(LONG - 1);
    expect(list.of(other)[1]).toMatchObject({ key: 'k2' });
    expect(list.of(edited)[2]).toEqual(row);
  });

  it('has an edit that comes before the copy is ready copy the list itself, and the copy given up', async () => {
    const start = imported(LONG);
    let resume = () => {};
    const paused = new Promise<void>((r) => (resume = r));
    const preparing = prepareRowListEdit(start.params, { sliceMs: 0, pause: () => paused });
    const edited = requestReducer(start, updateQueryParam({ index: LONG - 1, param: { key: 'p', value: 'q', enabled: true } }));
    expect(edited.params).toHaveLength(LONG);
    expect(edited.params[LONG - 1]).toEqual({ key: 'p', value: 'q', enabled: true });
    expect(edited.params[LONG - 2]).toBe(start.params[LONG - 2]);
    resume();
    await preparing;
    // Nothing was left for a later edit of the same list: it copies anew, and sees no other edit.
    let copies = 0;
    Object.defineProperty(start.params, 'slice', { value: (...args: []) => (copies++, Array.prototype.slice.apply(start.params, args)) });
    const again = requestReducer(start, removeQueryParam(0));
    expect(copies).toBe(1);
    expect(again.params).toHaveLength(LONG - 1);
    expect(again.params[LONG - 2]).toMatchObject({ key: `k${LONG - 1}` });
    expect(edited.params).toHaveLength(LONG);
  });

  it('leaves no copy when the copy is given up on the way, and copies no short list', async () => {
    const start = imported(LONG);
    let asked = 0;
    await prepareRowListEdit(start.params, { sliceMs: 0, pause: async () => {}, wanted: () => ++asked < 2 });
    let copies = 0;
    Object.defineProperty(start.params, 'slice', { value: (...args: []) => (copies++, Array.prototype.slice.apply(start.params, args)) });
    const edited = requestReducer(start, updateQueryParam({ index: LONG - 1, param: { key: 'p', value: 'q', enabled: true } }));
    expect(copies).toBe(1);
    expect(edited.params[LONG - 1]).toEqual({ key: 'p', value: 'q', enabled: true });
    expect(edited.params[0]).toBe(start.params[0]);

    let paused = 0;
    await prepareRowListEdit(rows(10), { sliceMs: 0, pause: async () => void paused++ });
    expect(paused).toBe(0);
  });

  it('keeps the other lists and the request as they were', () => {
    const start = imported(LONG);
    const edited = requestReducer(start, updateQueryParam({ index: 5, param: { key: 'p', value: 'q', enabled: true } }));
    expect(edited.headers).toBe(start.headers);
    expect(edited.body).toBe(start.body);
    expect(edited.params[4]).toBe(start.params[4]);
    const renamed = requestReducer(edited, setUrl('https://h.test/next'));
    expect(renamed.params).toBe(edited.params);
    expect(Object.isFrozen(renamed.params)).toBe(false);
  });
});
