import { describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { makeStore, renderWithStore } from '../app/renderWithStore';
import { addCollection, addRequest } from '../../../store/collectionSlice';
import { loadRequest, loadRequestFromCollection, resetRequest, setUrl } from '../../../store/requestSlice';
import { createRequest, isRequestItem, type Collection, type RequestItem } from '../../../store/records';
import { saveRequest } from '../../../store/favoritesSlice';
import { sameRequestContent } from '../../../components/request/editorChanges';
import { loadIntoEditor, noteEditorLoaded, type UnsavedChoice } from '../../../components/request/editorLoad';
import { createHeldEdit } from '../../../components/request/heldEdits';
import { SavedRequestsList } from '../../../components/history/SavedRequestsList';

function storeWithItem() {
  const store = makeStore();
  store.dispatch(addCollection({ name: 'C' }));
  const collection = store.getState().collection.collections[0];
  store.dispatch(addRequest({ collectionId: collection.id, name: 'A item', request: createRequest({ url: 'https://a.test/' }) }));
  store.dispatch(addRequest({ collectionId: collection.id, name: 'B item', request: createRequest({ url: 'https://b.test/' }) }));
  return store;
}

const items = (store: ReturnType<typeof makeStore>): RequestItem[] =>
  (store.getState().collection.collections[0] as Collection).items.filter(isRequestItem);

function openItem(store: ReturnType<typeof makeStore>, index: number) {
  const item = items(store)[index];
  const collectionId = store.getState().collection.collections[0].id;
  return loadRequestFromCollection({ request: item.request, sourceInfo: { collectionId, requestId: item.id, requestName: item.name } });
}

describe('request content', () => {
  it.each([
    ['the same fields in another order, another id and link', { id: 'x', url: 'u', method: 'GET' }, { method: 'GET', url: 'u', id: 'y', sourceInfo: { collectionId: 'c', requestId: 'r', requestName: 'n' } }, true],
    ['a missing body and the default one', { url: 'u' }, { url: 'u', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' } }, true],
    ['no settings and emptied settings', { url: 'u' }, { url: 'u', settings: {} }, true],
    ['another URL', { url: 'u' }, { url: 'v' }, false],
    ['another header value', { headers: [{ key: 'A', value: '1', enabled: true }] }, { headers: [{ key: 'A', value: '2', enabled: true }] }, false],
    ['members left undefined and missing ones', { url: 'u', auth: undefined }, { url: 'u', headers: undefined }, true],
    ['one header more', { headers: [{ key: 'A', value: '1', enabled: true }] }, { headers: [{ key: 'A', value: '1', enabled: true }, { key: 'A', value: '1', enabled: true }] }, false],
    ['a list and a record', { auth: [] }, { auth: {} }, false],
    ['null and a missing value in a row', { headers: [{ key: 'A', value: null }] }, { headers: [{ key: 'A' }] }, false],
  ])('%s', (_name, a, b, same) => {
    expect(sameRequestContent(a as never, b as never)).toBe(same);
  });

  // After an edit, the rows the edit left alone are the same objects: comparing reads none of them.
  it.each([
    ['the URL edited', (rows: object[]) => [{ url: 'u', headers: rows }, { url: 'v', headers: rows }], false],
    ['the same rows in a new list', (rows: object[]) => [{ url: 'u', headers: rows }, { url: 'u', headers: [...rows] }], true],
    ['form rows of the body kept', (rows: object[]) => [{ body: { formData: rows, raw: 'a' } }, { body: { formData: rows, raw: 'b' } }], false],
  ])('%s: no row is read', (_name, make, same) => {
    let reads = 0;
    const rows = Array.from({ length: 1000 }, () => Object.defineProperty({}, 'key', { enumerable: true, get: () => (reads++, 'K') }));
    const [a, b] = make(rows);
    expect(sameRequestContent(a as never, b as never)).toBe(same);
    expect(reads).toBe(0);
  });
});

describe('loading into the editor', () => {
  const asker = (choice: UnsavedChoice) => vi.fn(async () => choice);

  it('loads without asking when nothing was edited, whatever was loaded before', async () => {
    const store = storeWithItem();
    const ask = asker('cancel');
    expect(await loadIntoEditor(store, openItem(store, 0), { ask })).toBe(true);
    expect(await loadIntoEditor(store, loadRequest(createRequest({ url: 'https://history.test/' })), { ask })).toBe(true);
    expect(await loadIntoEditor(store, openItem(store, 1), { ask })).toBe(true);
    expect(ask).not.toHaveBeenCalled();
    expect(store.getState().request.url).toBe('https://b.test/');
  });

  it('asks before an edited item is replaced: Cancel keeps the edit, Discard drops it, Save writes it to its item', async () => {
    const store = storeWithItem();
    await loadIntoEditor(store, openItem(store, 0), { ask: null });
    store.dispatch(setUrl('https://a.test/edited'));

    const cancel = asker('cancel');
    expect(await loadIntoEditor(store, openItem(store, 1), { ask: cancel })).toBe(false);
    expect(cancel).toHaveBeenCalledWith({ item: expect.objectContaining({ name: 'A item' }) });
    expect(store.getState().request).toMatchObject({ url: 'https://a.test/edited', sourceInfo: { requestName: 'A item' } });

    const saved: string[] = [];
    expect(await loadIntoEditor(store, openItem(store, 1), { ask: asker('save'), notifySaved: (t) => saved.push(t) })).toBe(true);
    expect(saved).toEqual(['Request "A item" updated successfully']);
    expect(items(store)[0].request.url).toBe('https://a.test/edited');
    expect(store.getState().request.url).toBe('https://b.test/');

    store.dispatch(setUrl('https://b.test/edited'));
    expect(await loadIntoEditor(store, openItem(store, 0), { ask: asker('discard') })).toBe(true);
    expect(items(store)[1].request.url).toBe('https://b.test/');
    expect(store.getState().request.url).toBe('https://a.test/edited');
  });

  it('commits what a field still holds first: the edit is asked about, and saved whole', async () => {
    const store = storeWithItem();
    await loadIntoEditor(store, openItem(store, 0), { ask: null });
    const held = createHeldEdit({ commit: (url) => store.dispatch(setUrl(url)) });
    held.type('https://a.test/typed');

    const ask = asker('save');
    expect(await loadIntoEditor(store, openItem(store, 1), { ask })).toBe(true);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(held.held()).toBeNull();
    expect(items(store)[0].request.url).toBe('https://a.test/typed');
    expect(store.getState().request.url).toBe('https://b.test/');
  });

  it('a request outside the collections is saved through the save dialog, and the load waits', async () => {
    const store = storeWithItem();
    store.dispatch(setUrl('https://typed.test/'));
    const openSaveDialog = vi.fn();
    expect(await loadIntoEditor(store, openItem(store, 0), { ask: asker('save'), openSaveDialog })).toBe(false);
    expect(openSaveDialog).toHaveBeenCalledOnce();
    expect(store.getState().request.url).toBe('https://typed.test/');
    // Reset Request is itself a discard: no question, and the blank request counts as unedited.
    expect(await loadIntoEditor(store, resetRequest(), { ask: null })).toBe(true);
    const ask = asker('cancel');
    expect(await loadIntoEditor(store, openItem(store, 0), { ask })).toBe(true);
    expect(ask).not.toHaveBeenCalled();
  });

  it('a sent request outside the collections is kept in the history: loading over it does not ask', async () => {
    const store = storeWithItem();
    store.dispatch(setUrl('https://typed.test/'));
    noteEditorLoaded(store); // what a send does
    const ask = asker('cancel');
    expect(await loadIntoEditor(store, openItem(store, 0), { ask })).toBe(true);
    expect(ask).not.toHaveBeenCalled();
    // A linked request is measured against its item, sent or not.
    store.dispatch(setUrl('https://a.test/sent-edit'));
    noteEditorLoaded(store);
    expect(await loadIntoEditor(store, openItem(store, 1), { ask })).toBe(false);
    expect(ask).toHaveBeenCalledOnce();
  });

  it('asks once while a question is open', async () => {
    const store = storeWithItem();
    store.dispatch(setUrl('https://typed.test/'));
    let answer: (c: UnsavedChoice) => void = () => {};
    const first = loadIntoEditor(store, openItem(store, 0), { ask: () => new Promise((r) => (answer = r)) });
    expect(await loadIntoEditor(store, openItem(store, 1), { ask: asker('discard') })).toBe(false);
    answer('discard');
    expect(await first).toBe(true);
    expect(store.getState().request.url).toBe('https://a.test/');
  });
});

describe('saved requests', () => {
  it('load unlinked, so that a Save never writes the saved request over the item open before', async () => {
    const store = storeWithItem();
    store.dispatch(openItem(store, 0));
    store.dispatch(saveRequest({ name: 'S', description: '', request: createRequest({ url: 'https://saved.test/' }) }));
    renderWithStore(<SavedRequestsList />, store);
    fireEvent.click(await screen.findByRole('button', { name: 'Load' }));
    await waitFor(() => expect(store.getState().request.url).toBe('https://saved.test/'));
    expect(store.getState().request.sourceInfo).toBeUndefined();
    expect(items(store)[0].request.url).toBe('https://a.test/');
  });
});
