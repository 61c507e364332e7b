import { describe, expect, it } from 'vitest';
import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../../store/createAppStore';
import { loadRequestFromCollection } from '../../../store/requestSlice';
import { createRequest, type Collection, type CollectionItem, type Folder, type RequestItem } from '../../../store/records';
import {
  addTreeItem,
  deleteTreeCollection,
  deleteTreeItem,
  duplicateTreeRequest,
  renameTreeItem,
  transferTreeItem,
} from '../../../components/collections/treeOperations';
import {
  deleteItemConfirmText,
  filterCollections,
  folderTargetTree,
  methodColor,
  nextNewName,
} from '../../../components/collections/treeRules';

const req = (id: string, name: string, url = `https://api.test/${id}`): RequestItem => ({ id, name, request: createRequest({ url }) });
const folder = (id: string, name: string, items: CollectionItem[] = [], description = ''): Folder => ({ id, name, description, items });

function fixture(): Collection[] {
  return [
    { id: 'A', name: 'Alpha', description: 'first', items: [req('a1', 'Get user'), folder('af', 'Users', [req('a2', 'List users', 'https://api.test/people')])] },
    {
      id: 'B',
      name: 'Beta',
      items: [folder('bf', 'Users', [folder('bf2', 'Deep', [req('b3', 'Deep one')])]), req('b1', 'New Request'), folder('bx', 'Other')],
    },
  ];
}

function makeStore(activeCollectionId = 'A') {
  const initial = rootReducer(undefined, { type: '@@init' });
  const store = configureStore({
    reducer: rootReducer,
    preloadedState: { ...initial, collection: { ...initial.collection, collections: fixture(), activeCollectionId } },
    middleware: (gdm) => gdm({ serializableCheck: false, immutableCheck: false }),
  });
  return store;
}

const names = (items: CollectionItem[]) => items.map((i) => i.name);
const col = (store: ReturnType<typeof makeStore>, id: string) => store.getState().collection.collections.find((c) => c.id === id)!;
const openInEditor = (store: ReturnType<typeof makeStore>, collectionId: string, item: RequestItem) =>
  store.dispatch(loadRequestFromCollection({ request: item.request, sourceInfo: { collectionId, requestId: item.id, requestName: item.name } }));

describe('new folders and requests', () => {
  it('go into the collection they were started from, with unique names, and leave the active collection alone', () => {
    const store = makeStore('A');
    expect(addTreeItem(store, 'request', 'B').text).toBe('Request "New Request 1" created successfully');
    expect(addTreeItem(store, 'request', 'B').text).toBe('Request "New Request 2" created successfully');
    expect(addTreeItem(store, 'folder', 'B', 'bf').text).toBe('Folder "New Folder" created successfully');
    expect(names(col(store, 'B').items)).toEqual(['Users', 'New Request', 'Other', 'New Request 1', 'New Request 2']);
    expect(names((col(store, 'B').items[0] as Folder).items)).toEqual(['Deep', 'New Folder']);
    expect(store.getState().collection.activeCollectionId).toBe('A');
    expect(names(col(store, 'A').items)).toEqual(['Get user', 'Users']);
  });

  it.each([
    ['a collection that is gone', 'Z', null, 'Collection not found'],
    ['a parent that is a request', 'A', 'a1', 'Parent folder not found'],
    ['a parent of another collection', 'A', 'bf', 'Parent folder not found'],
  ])('refuse %s', (_what, collectionId, parent, text) => {
    const store = makeStore();
    const before = store.getState().collection;
    expect(addTreeItem(store, 'folder', collectionId, parent)).toMatchObject({ ok: false, text });
    expect(store.getState().collection).toBe(before);
  });

  it('count past names taken in any case', () => {
    expect(nextNewName('New Folder', [{ name: 'New Folder' }, { name: 'new folder 1' }])).toBe('New Folder 2');
    expect(nextNewName('New Folder', [{ name: 'New Folder (1)' }])).toBe('New Folder');
  });
});

describe('rename', () => {
  it.each([
    [{ kind: 'collection', collectionId: 'A', name: '  ' }, 'Name cannot be empty'],
    [{ kind: 'collection', collectionId: 'A', name: 'beta' }, 'A collection with the name "beta" already exists'],
    [{ kind: 'folder', collectionId: 'B', itemId: 'bf', name: 'OTHER' }, 'A folder with the name "OTHER" already exists at this level'],
    [{ kind: 'request', collectionId: 'B', itemId: 'b1', name: 'users' }, 'A request with the name "users" already exists at this level'],
    [{ kind: 'request', collectionId: 'B', itemId: 'bf', name: 'x' }, 'Request not found'],
  ] as const)('refuses %j', (input, text) => {
    const store = makeStore();
    const before = store.getState().collection;
    expect(renameTreeItem(store, input)).toMatchObject({ ok: false, text });
    expect(store.getState().collection).toBe(before);
  });

  it('accepts a folder name used at another level, stores the name as typed, and the editor link follows a renamed request', () => {
    const store = makeStore();
    expect(renameTreeItem(store, { kind: 'folder', collectionId: 'B', itemId: 'bf2', name: 'Users ', description: 'd' }).text).toBe(
      'Folder "Users " updated successfully',
    );
    expect((col(store, 'B').items[0] as Folder).items[0]).toMatchObject({ name: 'Users ', description: 'd' });

    openInEditor(store, 'A', col(store, 'A').items[0] as RequestItem);
    expect(renameTreeItem(store, { kind: 'request', collectionId: 'A', itemId: 'a1', name: 'Get member' }).text).toBe(
      'Request "Get member" renamed successfully',
    );
    expect(store.getState().request.sourceInfo).toEqual({ collectionId: 'A', requestId: 'a1', requestName: 'Get member' });
  });
});

describe('duplicate, delete, move and copy', () => {
  it('duplicates twice under unique sibling names', () => {
    const store = makeStore();
    duplicateTreeRequest(store, 'A', 'a1');
    expect(duplicateTreeRequest(store, 'A', 'a1').text).toBe('Request duplicated successfully');
    expect(names(col(store, 'A').items)).toEqual(['Get user', 'Users', 'Get user (Copy)', 'Get user (Copy) (1)']);
  });

  it('deletes from the collection it was started from and drops the editor link to a deleted request', () => {
    const store = makeStore('B');
    openInEditor(store, 'A', (col(store, 'A').items[1] as Folder).items[0] as RequestItem);
    expect(deleteTreeItem(store, 'A', 'af').text).toBe('folder "Users" deleted successfully');
    expect(store.getState().request.sourceInfo).toBeUndefined();
    expect(store.getState().request.url).toBe('https://api.test/people');
    expect(names(col(store, 'B').items)).toEqual(['Users', 'New Request', 'Other']);
    expect(deleteTreeItem(store, 'A', 'af')).toMatchObject({ ok: false, text: 'Cannot find item to delete' });
    expect(deleteTreeItem(store, 'A', 'a1').text).toBe('request "Get user" deleted successfully');
    expect(deleteItemConfirmText('request', 'X')).toBe('Are you sure you want to delete this request "X"?  This action cannot be undone.');
    expect(deleteTreeCollection(store, 'A').text).toBe('Collection "Alpha" deleted successfully');
    expect(deleteTreeCollection(store, 'A')).toMatchObject({ ok: false, text: 'Failed to delete collection' });
  });

  it('moves a folder into a collection that has one of its name as "<name> (1)" with the ids kept, and the editor link follows', () => {
    const store = makeStore();
    openInEditor(store, 'A', (col(store, 'A').items[1] as Folder).items[0] as RequestItem);
    const r = transferTreeItem(store, { operation: 'move', sourceCollectionId: 'A', itemId: 'af', itemName: 'Users', targetCollectionId: 'B', targetFolderId: '__root__' });
    expect(r.text).toBe('"Users" moved successfully');
    const moved = col(store, 'B').items[3] as Folder;
    expect(moved).toMatchObject({ id: 'af', name: 'Users (1)' });
    expect(moved.items.map((i) => i.id)).toEqual(['a2']);
    expect(names(col(store, 'A').items)).toEqual(['Get user']);
    expect(store.getState().request.sourceInfo).toEqual({ collectionId: 'B', requestId: 'a2', requestName: 'List users' });
  });

  it('copies with fresh ids and refuses a folder into its own subtree or a missing target', () => {
    const store = makeStore();
    expect(transferTreeItem(store, { operation: 'copy', sourceCollectionId: 'B', itemId: 'bf', itemName: 'Users', targetCollectionId: 'B', targetFolderId: null }).text).toBe(
      '"Users" copied successfully',
    );
    const copy = col(store, 'B').items[3] as Folder;
    expect(copy.name).toBe('Users (1)');
    expect(copy.id).not.toBe('bf');
    expect((copy.items[0] as Folder).id).not.toBe('bf2');

    const before = store.getState().collection;
    for (const targetFolderId of ['bf', 'bf2']) {
      expect(transferTreeItem(store, { operation: 'move', sourceCollectionId: 'B', itemId: 'bf', itemName: 'Users', targetCollectionId: 'B', targetFolderId })).toMatchObject({
        ok: false,
        text: 'Failed to move item. Please try again.',
      });
    }
    expect(transferTreeItem(store, { operation: 'copy', sourceCollectionId: 'B', itemId: 'b1', itemName: 'x', targetCollectionId: '', targetFolderId: null }).text).toBe(
      'Please select a target collection',
    );
    expect(store.getState().collection).toBe(before);
  });
});

describe('tree rules', () => {
  it.each([
    ['', { Alpha: ['Get user', 'Users'], Beta: ['Users', 'New Request', 'Other'] }],
    ['alpha', { Alpha: [] }],
    ['first', { Alpha: [] }],
    ['people', { Alpha: ['Users'] }],
    ['deep', { Beta: ['Users'] }],
    ['USERS', { Alpha: ['Users'], Beta: ['Users'] }],
    ['nothing', {}],
  ])('search %j', (term, expected) => {
    const shown = filterCollections(fixture(), term);
    expect(Object.fromEntries(shown.map((s) => [s.collection.name, names(s.items)]))).toEqual(expected);
  });

  it('keeps only the matching items inside a folder shown for its own name', () => {
    const shown = filterCollections(fixture(), 'users');
    expect(names((shown[0].items[0] as Folder).items)).toEqual(['List users']);
    expect((shown[1].items[0] as Folder).items).toEqual([]);
    const chain = filterCollections(fixture(), 'deep one');
    expect(((chain[0].items[0] as Folder).items[0] as Folder).items.map((i) => i.id)).toEqual(['b3']);
  });

  it('offers folders only as targets, blocking a moved folder and what lies inside it', () => {
    const tree = folderTargetTree(col(makeStore(), 'B'), 'bf');
    expect(tree).toEqual([
      {
        title: 'Beta (Root)',
        value: '__root__',
        isFolder: false,
        children: [
          { title: 'Users', value: 'bf', isFolder: true, disabled: true, children: [{ title: 'Deep', value: 'bf2', isFolder: true, disabled: true, children: [] }] },
          { title: 'Other', value: 'bx', isFolder: true, disabled: undefined, children: [] },
        ],
      },
    ]);
  });

  it.each([
    ['get', '#52c41a'],
    ['POST', '#1890ff'],
    ['Put', '#faad14'],
    ['DELETE', '#f5222d'],
    ['patch', '#722ed1'],
    ['HEAD', '#8c8c8c'],
  ])('method %s is %s', (method, color) => expect(methodColor(method)).toBe(color));
});

describe('a very long name', () => {
  it('is stored whole, and the texts that report on it name its start', () => {
    const store = makeStore();
    const long = 'L'.repeat(900_000);
    const start = `"${'L'.repeat(300)}…"`;
    expect(renameTreeItem(store, { kind: 'request', collectionId: 'A', itemId: 'a1', name: long }).text).toBe(`Request ${start} renamed successfully`);
    expect(col(store, 'A').items[0].name).toBe(long);
    expect(renameTreeItem(store, { kind: 'collection', collectionId: 'B', name: long, description: '' }).text).toBe(`Collection ${start} updated successfully`);
    expect(col(store, 'B').name).toBe(long);
    expect(deleteTreeItem(store, 'A', 'a1').text).toBe(`request ${start} deleted successfully`);
    expect(deleteTreeCollection(store, 'B').text).toBe(`Collection ${start} deleted successfully`);
  });
});
