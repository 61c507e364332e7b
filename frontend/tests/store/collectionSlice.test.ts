import { describe, expect, it } from 'vitest';
import {
  addCollection,
  addFolder,
  addRequest,
  applyCollectionsSnapshot,
  collectionReducer,
  copyItemToCollection,
  deleteCollection,
  deleteItem,
  duplicateRequest,
  findItem,
  importCollection,
  moveItemToCollection,
  replaceCollection,
  setActiveCollection,
  setActiveItem,
  updateCollection,
  updateFolder,
  uniqueName,
} from '../../store/collectionSlice';
import {
  createCollectionState,
  createRequest,
  isFolder,
  type Collection,
  type CollectionItem,
  type CollectionState,
  type Folder,
  type RequestItem,
} from '../../store/records';

const req = (id: string, name: string): RequestItem => ({ id, name, request: createRequest({ id: `r-${id}` }) });
const folder = (id: string, name: string, items: CollectionItem[] = []): Folder => ({ id, name, items });

// c1: [ f1 "Auth" [ f2 "Inner" [ q3 "Deep" ], q1 "login", q2 "Login (1)" ], q4 "Get user" ]; c2: [ q5 "Login" ]
function fixture(): CollectionState {
  return {
    ...createCollectionState(),
    collections: [
      { id: 'c1', name: 'Users', description: 'd', items: [folder('f1', 'Auth', [folder('f2', 'Inner', [req('q3', 'Deep')]), req('q1', 'login'), req('q2', 'Login (1)')]), req('q4', 'Get user')] },
      { id: 'c2', name: 'Other', items: [req('q5', 'Login')] },
    ],
    activeCollectionId: 'c1',
    activeItemId: 'q5',
  };
}

const names = (items: CollectionItem[]) => items.map((i) => i.name);
const col = (s: CollectionState, id: string) => s.collections.find((c) => c.id === id)!;

describe('names', () => {
  it.each([
    ['Login', ['login', 'Login (1)'], 'Login (2)'],
    ['New', [], 'New'],
    [' api', ['api'], ' api'],
    ['Demo', ['DEMO', 'demo (1)'], 'Demo (2)'],
  ])('uniqueName(%j) among %j is %j', (name, taken, expected) => {
    expect(uniqueName(name, taken.map((n) => ({ name: n })))).toBe(expected);
  });

  it('refuses a collection whose name clashes ignoring case and keeps the active one', () => {
    const s = collectionReducer(fixture(), addCollection({ name: 'users', description: '' }));
    expect(s.collections).toHaveLength(2);
    expect(s.activeCollectionId).toBe('c1');
    const t = collectionReducer(s, addCollection({ name: 'New', description: 'x' }));
    expect(t.activeCollectionId).toBe(t.collections[2].id);
    expect(t.activeItemId).toBe('q5');
  });

  it.each([
    ['case-only rename keeps the name, sets the description', { id: 'c1', name: 'users', description: 'new' }, 'Users', 'new'],
    ['rename onto another collection is ignored entirely', { id: 'c1', name: 'OTHER', description: 'new' }, 'Users', 'd'],
    ['free name is taken', { id: 'c1', name: 'People', description: 'new' }, 'People', 'new'],
  ])('updateCollection: %s', (_t, payload, name, description) => {
    const c = col(collectionReducer(fixture(), updateCollection(payload)), 'c1');
    expect([c.name, c.description]).toEqual([name, description]);
  });

  it.each([
    ['case-only', 'AUTH', 'Auth', 'x'],
    ['clash with sibling', 'get USER', 'Auth', undefined],
    ['free', 'Security', 'Security', 'x'],
  ])('updateFolder: %s', (_t, newName, name, description) => {
    const s = collectionReducer(fixture(), updateFolder({ collectionId: 'c1', folderId: 'f1', name: newName, description: 'x' }));
    const f = findItem(col(s, 'c1').items, 'f1')!.item as Folder;
    expect([f.name, f.description]).toEqual([name, description]);
  });

  it('adds folders and requests only under existing folders with free names', () => {
    let s = fixture();
    s = collectionReducer(s, addFolder({ collectionId: 'c1', parentFolderId: 'f1', name: 'LOGIN' }));
    s = collectionReducer(s, addFolder({ collectionId: 'c1', parentFolderId: 'q4', name: 'x' }));
    s = collectionReducer(s, addFolder({ collectionId: 'nope', name: 'x' }));
    expect(s).toEqual(fixture());
    s = collectionReducer(s, addRequest({ collectionId: 'c1', parentFolderId: 'f2', name: 'Next', request: createRequest() }));
    expect(names((findItem(col(s, 'c1').items, 'f2')!.item as Folder).items)).toEqual(['Deep', 'Next']);
  });
});

describe('import, replace and duplicate', () => {
  it('imports under unique names with fresh collection ids but kept item ids', () => {
    let s = createCollectionState();
    const demo: Collection = { id: 'x', name: 'Demo', items: [req('i1', 'A')], source: { kept: true } };
    for (let i = 0; i < 3; i++) s = collectionReducer(s, importCollection(demo));
    expect(s.collections.map((c) => c.name)).toEqual(['Demo', 'Demo (1)', 'Demo (2)']);
    expect(new Set(s.collections.map((c) => c.id)).size).toBe(3);
    expect(s.collections.every((c) => c.id !== 'x' && c.items[0].id === 'i1' && c.source)).toBe(true);
    expect(s.activeCollectionId).toBeNull();
  });

  it('imports under the id the importer chose, unless a collection holds it', () => {
    const demo: Collection = { id: 'x', name: 'Demo', items: [] };
    let s = collectionReducer(createCollectionState(), importCollection(demo, 'chosen'));
    s = collectionReducer(s, importCollection(demo, 'chosen'));
    expect(s.collections[0].id).toBe('chosen');
    expect(s.collections[1].id).not.toMatch(/^(chosen|x)$/);
  });

  it('takes a frozen collection as it is, without looking into its item list; an unfrozen one is frozen whole', () => {
    const items = Object.freeze(Array.from({ length: 1000 }, (_, i) => Object.freeze(req(`i${i}`, `R${i}`))));
    let looks = 0;
    // Counts every look at the list's elements or keys (a frozen check lists them all).
    const watched = new Proxy(items, {
      ownKeys: (target) => (looks++, Reflect.ownKeys(target)),
      getOwnPropertyDescriptor: (target, key) => (looks++, Reflect.getOwnPropertyDescriptor(target, key)),
    }) as CollectionItem[];
    const cases: [string, (c: Collection) => CollectionState][] = [
      ['import', (c) => collectionReducer(createCollectionState(), importCollection(c))],
      ['replace', (c) => collectionReducer(fixture(), replaceCollection({ existingName: 'Users', newCollection: c }))],
    ];
    for (const [name, run] of cases) {
      looks = 0;
      const stored = run(Object.freeze({ id: 'x', name: 'Big', items: watched }));
      const added = stored.collections.find((c) => c.name === 'Big')!;
      expect([name, looks, added.items === watched, added.id !== 'x', Object.isFrozen(added)]).toEqual([name, 0, true, true, true]);

      const open = run({ id: 'y', name: 'Big', items: [req('a', 'A')] }).collections.find((c) => c.name === 'Big')!;
      expect([name, Object.isFrozen(open), Object.isFrozen(open.items[0])]).toEqual([name, true, true]);
    }
  });

  it('replaces the first clashing collection in place with a fresh id', () => {
    const s = collectionReducer(fixture(), replaceCollection({ existingName: 'USERS', newCollection: { id: 'n', name: 'Users v2', items: [] } }));
    expect(s.collections[0].name).toBe('Users v2');
    expect(s.collections[0].id).not.toBe('n');
    expect(s.activeCollectionId).toBe('c1');
    expect(collectionReducer(fixture(), replaceCollection({ existingName: 'none', newCollection: { id: 'n', name: 'x', items: [] } }))).toEqual(fixture());
  });

  it('duplicates a request twice without creating two siblings of the same name', () => {
    let s = fixture();
    s = collectionReducer(s, duplicateRequest({ collectionId: 'c1', requestId: 'q4' }));
    s = collectionReducer(s, duplicateRequest({ collectionId: 'c1', requestId: 'q4' }));
    const items = col(s, 'c1').items;
    expect(names(items)).toEqual(['Auth', 'Get user', 'Get user (Copy)', 'Get user (Copy) (1)']);
    const copy = items[2] as RequestItem;
    expect(copy.id).not.toBe('q4');
    expect(copy.request.id).toBe('r-q4');
    expect(copy.request).not.toBe((items[1] as RequestItem).request);
    // A folder is not duplicated.
    expect(collectionReducer(fixture(), duplicateRequest({ collectionId: 'c1', requestId: 'f1' }))).toEqual(fixture());
  });
});

describe('copy and move', () => {
  it('copies a subtree with fresh ids everywhere and a unique name', () => {
    const s = collectionReducer(fixture(), copyItemToCollection({ sourceCollectionId: 'c2', itemId: 'q5', targetCollectionId: 'c1', targetFolderId: 'f1' }));
    const f1 = findItem(col(s, 'c1').items, 'f1')!.item as Folder;
    expect(names(f1.items)).toEqual(['Inner', 'login', 'Login (1)', 'Login (2)']);
    const copy = f1.items[3] as RequestItem;
    expect(copy.id).not.toBe('q5');
    expect(copy.request.id).not.toBe('r-q5');
    expect(col(s, 'c2').items).toHaveLength(1);

    const t = collectionReducer(fixture(), copyItemToCollection({ sourceCollectionId: 'c1', itemId: 'f1', targetCollectionId: 'c2' }));
    const ids: string[] = [];
    const walk = (items: CollectionItem[]) => items.forEach((i) => (ids.push(i.id), isFolder(i) ? walk(i.items) : ids.push(i.request.id)));
    walk(col(t, 'c2').items.slice(1));
    const original = ['f1', 'f2', 'q1', 'q2', 'q3', 'r-q1', 'r-q2', 'r-q3'];
    expect(ids).toHaveLength(8);
    expect(ids.filter((id) => original.includes(id))).toEqual([]);
    expect(new Set(ids).size).toBe(8);
  });

  it.each([
    ['into itself', 'f1', 'f1'],
    ['into its own sub-folder', 'f1', 'f2'],
    ['into a request item', 'q1', 'q4'],
    ['to a missing folder', 'q1', 'zz'],
  ])('refuses a move %s', (_t, itemId, targetFolderId) => {
    const s = collectionReducer(fixture(), moveItemToCollection({ sourceCollectionId: 'c1', itemId, targetCollectionId: 'c1', targetFolderId }));
    expect(s).toEqual(fixture());
  });

  it('moves within its own container keeping name and ids, and last', () => {
    const s = collectionReducer(fixture(), moveItemToCollection({ sourceCollectionId: 'c1', itemId: 'q1', targetCollectionId: 'c1', targetFolderId: 'f1' }));
    expect(names((findItem(col(s, 'c1').items, 'f1')!.item as Folder).items)).toEqual(['Inner', 'Login (1)', 'login']);
  });

  it('moves across collections with a unique name, keeping ids, and clears the active item', () => {
    const s = collectionReducer(fixture(), moveItemToCollection({ sourceCollectionId: 'c2', itemId: 'q5', targetCollectionId: 'c1', targetFolderId: 'f1' }));
    const moved = (findItem(col(s, 'c1').items, 'f1')!.item as Folder).items[3] as RequestItem;
    expect([moved.id, moved.name, moved.request.id]).toEqual(['q5', 'Login (2)', 'r-q5']);
    expect(col(s, 'c2').items).toEqual([]);
    expect(s.activeItemId).toBeNull();
  });

  it('moves a folder with everything in it up to the top level', () => {
    const s = collectionReducer(fixture(), moveItemToCollection({ sourceCollectionId: 'c1', itemId: 'f2', targetCollectionId: 'c1' }));
    expect(names(col(s, 'c1').items)).toEqual(['Auth', 'Get user', 'Inner']);
    expect(findItem(col(s, 'c1').items, 'q3')!.path).toEqual([2, 0]);
  });
});

describe('deletion, activation and snapshots', () => {
  it('deletes items anywhere, not the collection itself', () => {
    let s = collectionReducer(fixture(), setActiveItem('q3'));
    s = collectionReducer(s, deleteItem({ collectionId: 'c1', itemId: 'q3' }));
    expect(findItem(col(s, 'c1').items, 'q3')).toBeNull();
    expect(s.activeItemId).toBeNull();
    expect(collectionReducer(fixture(), deleteItem({ collectionId: 'c1', itemId: 'c1' }))).toEqual(fixture());
  });

  it('repairs the active collection on delete and ignores unknown ids on activation', () => {
    const s = collectionReducer(fixture(), deleteCollection('c1'));
    expect([s.activeCollectionId, s.activeItemId]).toEqual(['c2', null]);
    expect(collectionReducer(fixture(), setActiveCollection('nope'))).toEqual(fixture());
    const t = collectionReducer(fixture(), setActiveCollection('c2'));
    expect([t.activeCollectionId, t.activeItemId]).toEqual(['c2', null]);
  });

  it('upsert keeps unmentioned collections and other members; replace removes them and repairs', () => {
    const given: Collection[] = [{ id: 'c2', name: 'Renamed', items: [] }, { id: 'c3', name: 'Users', items: [] }];
    const up = collectionReducer({ ...fixture(), collections: fixture().collections.map((c) => ({ ...c, extra: 1 })) }, applyCollectionsSnapshot({ collections: given, mode: 'upsert' }));
    expect(up.collections.map((c) => [c.id, c.name])).toEqual([['c1', 'Users'], ['c2', 'Renamed'], ['c3', 'Users']]);
    expect(up.collections[1].extra).toBe(1);
    expect(up.activeCollectionId).toBe('c1');
    const rep = collectionReducer(fixture(), applyCollectionsSnapshot({ collections: given, mode: 'replace' }));
    expect(rep.collections.map((c) => c.id)).toEqual(['c2', 'c3']);
    expect([rep.activeCollectionId, rep.activeItemId]).toEqual(['c2', null]);
  });
});

describe('a stored node whose items is null', () => {
  // Read from a stored or imported tree: not a folder, and no tree action may fail over it.
  const withNullNode = (): CollectionState => {
    const s = fixture();
    s.collections[0].items.unshift({ id: 'n', name: 'Odd', items: null } as unknown as CollectionItem);
    return s;
  };

  it('is not a folder', () => {
    expect(isFolder({ id: 'n', name: 'Odd', items: null } as unknown as CollectionItem)).toBe(false);
  });

  it.each([
    ['find', (s: CollectionState) => findItem(col(s, 'c1').items, 'q4') && s],
    ['add a folder', (s: CollectionState) => collectionReducer(s, addFolder({ collectionId: 'c1', name: 'New' }))],
    ['add a request into the node', (s: CollectionState) => collectionReducer(s, addRequest({ collectionId: 'c1', parentFolderId: 'n', name: 'x', request: createRequest() }))],
    ['rename a folder', (s: CollectionState) => collectionReducer(s, updateFolder({ collectionId: 'c1', folderId: 'f2', name: 'Renamed' }))],
    ['delete an item after it', (s: CollectionState) => collectionReducer(s, deleteItem({ collectionId: 'c1', itemId: 'zzz' }))],
    ['duplicate', (s: CollectionState) => collectionReducer(s, duplicateRequest({ collectionId: 'c1', requestId: 'q4' }))],
    ['copy', (s: CollectionState) => collectionReducer(s, copyItemToCollection({ sourceCollectionId: 'c1', itemId: 'q1', targetCollectionId: 'c1', targetFolderId: 'n' }))],
    ['move', (s: CollectionState) => collectionReducer(s, moveItemToCollection({ sourceCollectionId: 'c1', itemId: 'q4', targetCollectionId: 'c2' }))],
    ['delete the node', (s: CollectionState) => collectionReducer(s, deleteItem({ collectionId: 'c1', itemId: 'n' }))],
  ])('%s works on the rest of the tree', (_label, act) => {
    expect(() => act(withNullNode())).not.toThrow();
  });
});
