import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { GlobalSearch } from '../../../components/search/GlobalSearch';
import { createRequest, type HistoryEntry } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

beforeEach(() => installDomStubs(false));
afterEach(cleanup);

const entry: HistoryEntry = {
  id: 'h1',
  timestamp: 0,
  request: { method: 'POST', url: 'https://hist.test/orders', headers: { 'X-A': '1' }, params: [{ key: 'q', value: '2' }], body: '{"n":1}' },
  response: null,
  bodySize: 0,
  duration: 1,
  status: 201,
};

function setup() {
  const store = makeStore((s) => ({
    ...s,
    collection: {
      ...s.collection,
      collections: [
        {
          id: 'c1',
          name: 'Shop',
          items: [{ id: 'f1', name: 'Orders folder', items: [{ id: 'r1', name: 'List orders', request: createRequest({ id: 'r1-in', url: 'https://shop.test/orders' }) }] }],
        },
      ],
    },
    history: { ...s.history, entries: [entry] },
    // The edited request is linked to a stored item: choosing history must not keep that link.
    request: { ...createRequest({ id: 'r1-in', url: 'https://shop.test/orders' }), sourceInfo: { collectionId: 'c1', requestId: 'r1', requestName: 'List orders' } },
  }));
  let closed = 0;
  renderWithStore(<GlobalSearch open onClose={() => (closed += 1)} />, store);
  const field = screen.getByLabelText('Search');
  return { store, field, closed: () => closed };
}

describe('GlobalSearch', () => {
  it('Enter right after typing chooses the first row for the typed text, before the list caught up', () => {
    const { store, field, closed } = setup();
    fireEvent.change(field, { target: { value: 'orders' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    // Requests come before folders and history in the shown order.
    const s = store.getState();
    expect(s.request.url).toBe('https://shop.test/orders');
    expect(s.request.sourceInfo).toEqual({ collectionId: 'c1', requestId: 'r1', requestName: 'List orders' });
    expect(s.collection.activeItemId).toBe('r1');
    expect(s.recents.items[0]).toMatchObject({ id: 'r1', type: 'request' });
    expect(closed()).toBe(1);
  });

  it('loads a history row as a new request without a link, and records a folder as a collection', async () => {
    const { store, field } = setup();
    fireEvent.change(field, { target: { value: 'hist.test' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    const r = store.getState().request;
    expect(r).toMatchObject({ method: 'POST', url: 'https://hist.test/orders', bodyType: 'json', params: [{ key: 'q', value: '2', enabled: true }] });
    expect(r.sourceInfo).toBeUndefined();
    expect(r.id).not.toBe(store.getState().collection.collections[0].id);

    fireEvent.change(field, { target: { value: 'folder' } });
    fireEvent.click(await screen.findByText('folder', { selector: 'mark' }));
    expect(store.getState().recents.items[0]).toMatchObject({ id: 'f1', type: 'collection' });
    expect(store.getState().collection.activeItemId).toBe('f1');
  });

  it('Enter on an empty result does nothing; the text shows as text', async () => {
    const { store, field, closed } = setup();
    fireEvent.change(field, { target: { value: '<img src=x onerror=alert(1)>' } });
    expect(await screen.findByText('No results for "<img src=x onerror=alert(1)>"')).toBeInTheDocument();
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(closed()).toBe(0);
    expect(store.getState().recents.items).toEqual([]);
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});

describe('GlobalSearch with very long names', () => {
  it('draws a found name, its URL and its collection by their start, marking the match in what is drawn', async () => {
    const [name, url, collection] = [`n${'x'.repeat(900_000)}`, `https://h.test/${'u'.repeat(900_000)}`, 'C'.repeat(900_000)];
    const store = makeStore((s) => ({
      ...s,
      collection: { ...s.collection, collections: [{ id: 'c1', name: collection, items: [{ id: 'r1', name, request: createRequest({ id: 'r1-in', url }) }] }] },
    }));
    renderWithStore(<GlobalSearch open onClose={() => {}} />, store);
    fireEvent.change(screen.getByLabelText('Search'), { target: { value: 'nxx' } });
    const row = await waitFor(() => {
      const found = document.querySelector('.search-result-item');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(row.querySelector('.search-result-name')!.textContent).toBe(`n${'x'.repeat(299)}…`);
    expect(row.querySelector('mark')!.textContent).toBe('nxx');
    expect(row.textContent!.length).toBeLessThan(2000);
    expect(row.textContent).toContain(`in ${'C'.repeat(300)}…`);
  });

  it('draws a found collection by the start of its 900 KB description, and records only that start among the recent items', async () => {
    const description = 'd'.repeat(900_000);
    const store = makeStore((s) => ({ ...s, collection: { ...s.collection, collections: [{ id: 'c1', name: 'Shop', description, items: [] }] } }));
    renderWithStore(<GlobalSearch open onClose={() => {}} />, store);
    fireEvent.change(screen.getByLabelText('Search'), { target: { value: 'shop' } });
    const row = await waitFor(() => {
      const found = document.querySelector('.search-result-item');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(row.textContent).toBe(`Shop${'d'.repeat(300)}…`);
    fireEvent.click(row);
    expect(store.getState().recents.items[0]).toMatchObject({ id: 'c1', type: 'collection', name: 'Shop', subtitle: `${'d'.repeat(300)}…` });
    expect(store.getState().collection.collections[0].description).toBe(description);
  });
});
