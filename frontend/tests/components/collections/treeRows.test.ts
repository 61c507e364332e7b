import { describe, expect, it } from 'vitest';
import type { Collection, CollectionItem } from '../../../store/records';
import { filterCollections } from '../../../components/collections/treeRules';
import { flattenTree, prepareCollectionRows, rowIndexOf, type TreeRow } from '../../../components/collections/treeRows';

const req = (id: string, name: string, method = 'get', url = `https://h.test/${id}`): CollectionItem => ({
  id,
  name,
  request: { id: `q-${id}`, method, url, headers: [], params: [], bodyType: 'none', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' }, auth: { type: 'none' } },
} as CollectionItem);
const folder = (id: string, name: string, items: CollectionItem[], description = ''): CollectionItem => ({ id, name, description, items });

const shop: Collection = {
  id: 'shop',
  name: 'Shop',
  items: [
    folder('orders', 'Orders', [req('list', 'List orders'), folder('old', 'Archive', [req('gone', 'Old order', 'delete')]), folder('none', 'Nothing', [])]),
    req('ping', 'Ping', 'post', 'https://h.test/health'),
  ],
};
const blank: Collection = { id: 'blank', name: 'Blank', items: [] };
const pets: Collection = { id: 'pets', name: 'Pets', description: 'animals', items: [req('cat', 'Get cat')] };

/** One line per row: depth as indentation, the kind, the name, "+" for an open folder, "|" where a card ends. */
function lines(rows: TreeRow[]): string[] {
  return rows.map((r) => {
    const end = r.last ? ' |' : '';
    if (r.kind === 'collection') return `C ${r.collection.name}${r.expanded ? ' +' : ''}${end}`;
    if (r.kind === 'empty') return `  (empty)${end}`;
    return `${'  '.repeat(r.depth + 1)}${r.folder ? 'F' : 'R'} ${r.item.name}${r.expanded ? ' +' : ''}${end}`;
  });
}

describe('flattenTree', () => {
  const cases: { name: string; collections: Collection[]; open: string[]; folders?: string[]; term?: string; rows: string[] }[] = [
    { name: 'closed collections are their headers only', collections: [shop, blank], open: [], rows: ['C Shop |', 'C Blank |'] },
    { name: 'an open collection lists its top level; closed folders hide their items', collections: [shop], open: ['shop'], rows: ['C Shop +', '  F Orders', '  R Ping |'] },
    {
      name: 'open folders list their items one level deeper; an open folder without items lists nothing',
      collections: [shop, pets],
      open: ['shop', 'pets'],
      folders: ['orders', 'old', 'none'],
      rows: ['C Shop +', '  F Orders +', '    R List orders', '    F Archive +', '      R Old order', '    F Nothing +', '  R Ping |', 'C Pets +', '  R Get cat |'],
    },
    { name: 'an open folder inside a closed one stays hidden', collections: [shop], open: ['shop'], folders: ['old'], rows: ['C Shop +', '  F Orders', '  R Ping |'] },
    { name: 'an open collection without items shows its empty state', collections: [blank, pets], open: ['blank'], rows: ['C Blank +', '  (empty) |', 'C Pets |'] },
    { name: 'a search keeps the chain to a request matched by its URL', collections: [shop, pets], open: ['shop', 'pets'], folders: ['orders', 'old'], term: 'HEALTH', rows: ['C Shop +', '  R Ping |'] },
    {
      name: 'a search matching an inner request shows it inside its open folders',
      collections: [shop],
      open: ['shop'],
      folders: ['orders', 'old'],
      term: 'old order',
      rows: ['C Shop +', '  F Orders +', '    F Archive +', '      R Old order |'],
    },
    { name: 'a collection matched by its description shows no items and no empty state', collections: [shop, pets], open: ['pets'], term: 'animal', rows: ['C Pets + |'] },
  ];
  it.each(cases)('$name', ({ collections, open, folders = [], term = '', rows }) => {
    const shown = filterCollections(collections, term);
    expect(lines(flattenTree(shown, new Set(open), new Set(folders), !!term))).toEqual(rows);
  });

  it('gives every row a key of its own, also where records repeat an id, and keeps keys across edits', () => {
    const twice: Collection = { id: 'x', name: 'X', items: [req('a', 'One'), req('a', 'Two'), req('b', 'Three')] };
    const rows = flattenTree(filterCollections([twice, pets], ''), new Set(['x', 'pets']), new Set(), false);
    const keys = rows.map((r) => r.key);
    expect(new Set(keys).size).toBe(keys.length);
    const renamed: Collection = { ...twice, items: [twice.items[0], { ...twice.items[1], name: 'Renamed' }, twice.items[2]] };
    const again = flattenTree(filterCollections([renamed, pets], ''), new Set(['x', 'pets']), new Set(), false);
    expect(again.map((r) => r.key)).toEqual(keys);
    // The unchanged rows hold the very same items, so their drawn rows can be kept.
    expect(again.filter((r, i) => r.kind === 'item' && rows[i].kind === 'item' && r.item === (rows[i] as typeof r).item)).toHaveLength(3);
  });

  it('keeps keys apart where ids hold colons or a collection id repeats', () => {
    const collections: Collection[] = [
      { id: 'x:a', name: 'A', items: [req('b', 'One')] },
      { id: 'x', name: 'B', items: [req('a:b', 'Two'), req('a:b', 'Three')] },
      { id: 'x', name: 'C', items: [req('a:b', 'Four')] },
      { id: 'x%3Aa', name: 'D', items: [req('b', 'Five')] },
      { id: 'x#1', name: 'E', items: [] },
    ];
    const rows = flattenTree(filterCollections(collections, ''), new Set(['x:a', 'x', 'x%3Aa', 'x#1']), new Set(), false);
    expect(rows).toHaveLength(11);
    const keys = rows.map((r) => r.key);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it('keeps the rows of an unchanged list for the next flattening', () => {
    const big: Collection = { id: 'big', name: 'Big', items: [req('a', 'A'), folder('f', 'F', [req('b', 'B')]), req('c', 'C')] };
    const first = flattenTree(filterCollections([big], ''), new Set(['big']), new Set(), false);
    const next = flattenTree(filterCollections([big, pets], ''), new Set(['big', 'pets']), new Set(), false);
    expect(next[1]).toBe(first[1]);
    expect(lines(next)).toEqual(['C Big +', '  R A', '  F F', '  R C |', 'C Pets +', '  R Get cat |']);
    // An open folder of the list is not in the kept rows, nor is it once closed again.
    expect(lines(flattenTree(filterCollections([big], ''), new Set(['big']), new Set(['f']), false))).toEqual(['C Big +', '  R A', '  F F +', '    R B', '  R C |']);
    expect(lines(flattenTree(filterCollections([big], ''), new Set(['big']), new Set(), false))).toEqual(['C Big +', '  R A', '  F F', '  R C |']);
  });

  it('prepares the rows of a collection about to be added a slice at a time, as flattening would make them', async () => {
    const items = Array.from({ length: 1000 }, (_, i) => req(i === 7 ? 'r3' : `r${i}`, `Request ${i}`));
    items.push(folder('f', 'F', [req('b', 'B')]));
    let pauses = 0;
    await prepareCollectionRows('new:1', items, async () => void pauses++, 0);
    expect(pauses).toBeGreaterThanOrEqual(3);
    const collection: Collection = { id: 'new:1', name: 'New', items };
    const rows = flattenTree(filterCollections([collection], ''), new Set(['new:1']), new Set(), false);
    expect(rows[1].key).toBe('i:new%3A1:r0');
    const fresh = flattenTree(filterCollections([{ ...collection, items: [...items] }], ''), new Set(['new:1']), new Set(), false);
    expect(rows.map((r) => r.key)).toEqual(fresh.map((r) => r.key));
    expect(lines(rows)).toEqual(lines(fresh));
    // Under another id (taken, the store chose another), or with a folder open, the rows are made anew.
    const other = flattenTree(filterCollections([{ ...collection, id: 'other' }], ''), new Set(['other']), new Set(), false);
    expect(other[1].key).toBe('i:other:r0');
    expect(lines(flattenTree(filterCollections([collection], ''), new Set(['new:1']), new Set(['f']), false)).slice(-2)).toEqual(['  F F +', '    R B |']);
  });

  it('flattens 50,000 open requests in one pass', () => {
    const items = Array.from({ length: 50000 }, (_, i) => req(`r${i}`, `Request ${i}`));
    const rows = flattenTree(filterCollections([{ id: 'big', name: 'Big', items }], ''), new Set(['big']), new Set(), false);
    expect(rows).toHaveLength(50001);
    expect(rows[50000]).toMatchObject({ kind: 'item', depth: 0, last: true });
  });
});

describe('rowIndexOf', () => {
  const rows = flattenTree(filterCollections([shop, pets], ''), new Set(['shop', 'pets']), new Set(['orders']), false);
  it.each([
    ['an item of the given collection', 'shop', 'list', 2],
    ['an item whose collection is not the given one', 'pets', 'ping', 5],
    ["a collection's header when no item is given", 'pets', null, 6],
    ['nothing for an item inside a closed folder', 'shop', 'gone', -1],
    ['nothing without either', null, null, -1],
  ])('finds %s', (_what, collectionId, itemId, index) => {
    expect(rowIndexOf(rows, collectionId, itemId)).toBe(index);
  });
});
