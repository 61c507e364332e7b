import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  MAX_RESULTS,
  createDebouncedQuery,
  displayOrder,
  flattenCollection,
  groupResults,
  highlightParts,
  moveHighlight,
  recentTypeOf,
  resolveRecent,
  rowAt,
  searchAll,
  type SearchSources,
} from '../../../components/search/searchRules';
import { createRequest, type Collection, type Environment, type HistoryEntry, type RecentItem } from '../../../store/records';
import { historyEntryToRequest } from '../../../formats/historyRequest';

const req = (id: string, name: string, method: string, url: string) => ({ id, name, request: createRequest({ id: `${id}-r`, method: method as 'GET', url }) });

// Shop > Admin > Users holds the nested request; an empty folder shows "0 items".
const shop: Collection = {
  id: 'c-shop',
  name: 'Shop API',
  description: '',
  items: [
    req('r-list', 'List products', 'GET', 'https://shop.test/products'),
    {
      id: 'f-admin',
      name: 'Admin',
      items: [{ id: 'f-users', name: 'Users', items: [req('r-ban', 'Ban user', 'POST', 'https://shop.test/admin/ban')] }],
    },
    { id: 'f-empty', name: 'Drafts', items: [] },
  ],
};
const billing: Collection = { id: 'c-bill', name: 'Billing', description: 'Invoices and payments', items: [req('r-inv', 'Get invoice', 'GET', 'https://bill.test/i')] };

function entry(id: string, over: Omit<Partial<HistoryEntry>, 'request'> & { request?: Partial<HistoryEntry['request']> } = {}): HistoryEntry {
  const { request, ...rest } = over;
  return {
    id,
    timestamp: 0,
    request: { method: 'GET', url: `https://h.test/${id}`, headers: {}, params: [], ...request },
    response: null,
    bodySize: 0,
    duration: 1,
    status: 200,
    ...rest,
  };
}

const envs: Environment[] = [
  { id: 'e-dev', name: 'Dev', variables: { admin_token: 'x', base: 'y' } },
  { id: 'e-noname', name: '', variables: { admin: 'z' } },
];

const sources = (over: Partial<SearchSources> = {}): SearchSources => ({ collections: [shop, billing], history: [], environments: envs, ...over });
const time = () => 'T';

describe('flattening a collection tree', () => {
  it('lists items depth first with folder paths for requests and the collection alone for folders', () => {
    expect(flattenCollection(shop).map((r) => [r.type, r.name, r.subtitle, r.parentName])).toEqual([
      ['request', 'List products', 'GET https://shop.test/products', 'Shop API'],
      ['folder', 'Admin', '1 items', 'Shop API'],
      ['folder', 'Users', '1 items', 'Shop API'],
      ['request', 'Ban user', 'POST https://shop.test/admin/ban', 'Shop API / Admin / Users'],
      ['folder', 'Drafts', '0 items', 'Shop API'],
    ]);
  });
});

describe('searching', () => {
  it.each([
    ['a nested request by name, shown with its path', 'ban', [['request', 'r-ban', 'Shop API / Admin / Users']]],
    ['requests by method and URL too', 'post', [['request', 'r-ban', 'Shop API / Admin / Users']]],
    ['every folder by "items" but no collection by its subtitle', 'items', [['folder', 'f-admin', 'Shop API'], ['folder', 'f-users', 'Shop API'], ['folder', 'f-empty', 'Shop API']]],
    ['a collection by name, its description as subtitle', 'billing', [['collection', 'c-bill', undefined]]],
    ['environments by a variable name; nameless ones skipped', 'admin_', [['environment', 'e-dev', undefined]]],
    ['nothing for a blank query', '   ', []],
  ])('finds %s', (_what, query, expected) => {
    expect(searchAll(query, sources(), time).map((r) => [r.type, r.id, r.parentName])).toEqual(expected);
  });

  it('matches case-insensitively after trimming', () => {
    expect(searchAll('  SHOP api ', sources(), time)[0]).toMatchObject({ type: 'collection', id: 'c-shop', subtitle: '3 items' });
  });

  it('lists history by URL or method, skips entries without either, and says "Pending" without a status', () => {
    const history = [
      entry('h1', { status: null }),
      entry('h2', { status: 0 }),
      entry('h3', { status: 404 }),
      entry('h4', { request: { method: '', url: 'https://h.test/none' } }),
    ];
    const rows = searchAll('h.test', sources({ history }), () => 'when');
    expect(rows.map((r) => [r.id, r.subtitle])).toEqual([
      ['h1', 'GET - Pending - when'],
      ['h2', 'GET - Pending - when'],
      ['h3', 'GET - 404 - when'],
    ]);
  });

  it('keeps at most 50 rows and only looks at the 50 newest history entries', () => {
    const many: Collection = { id: 'c-many', name: 'Many', items: Array.from({ length: 80 }, (_, i) => req(`m${i}`, `needle ${i}`, 'GET', 'https://x.test')) };
    expect(searchAll('needle', sources({ collections: [many] }), time)).toHaveLength(MAX_RESULTS);
    const history = Array.from({ length: 60 }, (_, i) => entry(`h${i}`, { request: { url: i < 50 ? 'https://a.test' : 'https://needle.test' } }));
    expect(searchAll('needle', sources({ collections: [], history }), time)).toEqual([]);
  });

  it('shows rows grouped in type order, and the arrow keys walk that shown order', () => {
    const history = [entry('h1', { request: { url: 'https://shop.test/h' } })];
    const env: Environment = { id: 'e-shop', name: 'shop env', variables: {} };
    // In found order the second collection comes after the first one's requests; shown, it joins the collections.
    const other: Collection = { id: 'c-2', name: 'Shop two', items: [] };
    const rows = searchAll('shop', sources({ collections: [shop, other], history, environments: [env] }), time);
    expect(groupResults(rows).map((g) => g.title)).toEqual(['Collections', 'Requests', 'History', 'Environments']);
    expect(displayOrder(rows).map((r) => r.id)).toEqual(['c-shop', 'c-2', 'r-list', 'r-ban', 'h1', 'e-shop']);
  });
});

describe('keyboard', () => {
  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [0, -1, 3, 0],
    [0, 1, 0, 0],
  ] as const)('from %i by %i in %i rows lands on %i', (from, delta, count, to) => {
    expect(moveHighlight(from, delta, count)).toBe(to);
  });

  it('Enter on an empty list chooses nothing; a stale index stays within the list', () => {
    expect(rowAt([], 0)).toBeNull();
    const rows = searchAll('ban', sources(), time);
    expect(rowAt(rows, 7)?.id).toBe('r-ban');
  });
});

describe('debounced text and the Enter flush', () => {
  afterEach(() => vi.useRealTimers());

  it('follows 150 ms after the last change, and a flush settles the typed text at once', () => {
    vi.useFakeTimers();
    const settled: string[] = [];
    const q = createDebouncedQuery(150, (t) => settled.push(t));
    q.set('a');
    vi.advanceTimersByTime(100);
    q.set('ad');
    vi.advanceTimersByTime(100);
    expect(settled).toEqual([]);
    vi.advanceTimersByTime(50);
    expect(settled).toEqual(['ad']);

    q.set('adm');
    q.set('admin');
    // Enter before the wait is over: the list must show (and choose from) what was typed.
    expect(q.flush()).toBe('admin');
    expect(settled).toEqual(['ad', 'admin']);
    vi.advanceTimersByTime(500);
    expect(settled).toEqual(['ad', 'admin']);
    expect(q.flush()).toBe('admin');
  });
});

describe('highlighting', () => {
  it.each([
    ['Get (all) users', '(', ['Get ', '(', 'all) users']],
    ['a.b.c', '.', ['a', '.', 'b', '.', 'c']],
    ['Admin ADMIN', 'admin', ['Admin', ' ', 'ADMIN']],
    ['plain', '  ', ['plain']],
    ['<b>x</b>', 'x', ['<b>', 'x', '</b>']],
  ])('%s marked by %j', (text, query, parts) => {
    expect(highlightParts(text, query).map((p) => p.text)).toEqual(parts);
    expect(highlightParts(text, query).filter((p) => p.match).every((p) => p.text.toLowerCase() === query.toLowerCase())).toBe(true);
  });

  it.each([
    // "İ" lower-cases to two characters: what follows it is still marked where it stands.
    ['İstanbul İzmir', 'zmir', ['İstanbul İ', 'zmir']],
    ['İİ users', 'users', ['İİ ', 'users']],
    // A match that ends inside such a character takes all of it.
    ['Kİlo', 'ki', ['Kİ', 'lo']],
  ])('%s marked by %j after a character whose case changes its length', (text, query, parts) => {
    expect(highlightParts(text, query).map((p) => p.text)).toEqual(parts);
  });
});

describe('recent items open what they name', () => {
  const recent = (id: string, type: RecentItem['type']): RecentItem => ({ id, type, name: id, timestamp: 0 });
  const history = [entry('h1')];

  it.each([
    ['a collection', recent('c-bill', 'collection'), { type: 'collection', data: billing }],
    ['a folder recorded as a collection', recent('f-users', 'collection'), { type: 'folder', parentId: 'c-shop' }],
    ['a nested request with its collection', recent('r-ban', 'request'), { type: 'request', parentId: 'c-shop' }],
    ['a history entry', recent('h1', 'history'), { type: 'history', data: history[0] }],
    ['an environment', recent('e-dev', 'environment'), { type: 'environment', data: envs[0] }],
  ])('%s', (_what, item, expected) => {
    expect(resolveRecent(item, sources({ history }))).toMatchObject(expected);
  });

  it('a vanished id gives a row without a record', () => {
    expect(resolveRecent(recent('gone', 'request'), sources()).data).toBeUndefined();
    expect(recentTypeOf('folder')).toBe('collection');
  });
});

describe('a history entry as a new request', () => {
  it.each([
    ['a list of pairs', [{ key: 'q', value: '1' }, { key: 'p', value: 'two' }]],
    ['an object', { q: '1', p: 'two' }],
  ])('takes parameters stored as %s', (_what, params) => {
    const r = historyEntryToRequest(entry('h', { request: { params } }));
    expect(r.params).toEqual([
      { key: 'q', value: '1', enabled: true },
      { key: 'p', value: 'two', enabled: true },
    ]);
  });

  it.each([
    [undefined, 'none', '{}', ''],
    ['{"a":1}', 'json', '{"a":1}', '{"a":1}'],
    ['a=1&b=2', 'json', 'a=1&b=2', 'a=1&b=2'],
  ])('body %j becomes %s', (body, type, json, raw) => {
    const r = historyEntryToRequest(entry('h', { request: { body } }));
    expect([r.bodyType, r.body.json, r.body.raw]).toEqual([type, json, raw]);
  });

  it('gets a fresh id, no link to a stored item, header rows and no auth', () => {
    const e = entry('h', { request: { method: 'PUT', headers: { A: '1' } } });
    const a = historyEntryToRequest(e);
    const b = historyEntryToRequest(e);
    expect(a.id).not.toBe(b.id);
    expect(a.sourceInfo).toBeUndefined();
    expect(a).toMatchObject({ method: 'PUT', headers: [{ key: 'A', value: '1', enabled: true }], auth: { type: 'none' } });
  });
});
