import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { CollectionTree } from '../../../components/collections/CollectionTree';
import { setActiveCollection, setActiveItem, updateRequest } from '../../../store/collectionSlice';
import type { Collection, CollectionItem, HttpMethod, RequestItem } from '../../../store/records';
import { FIELD_HEAD_CHARS } from '../../../components/app/longField';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

beforeAll(() => installDomStubs());
beforeEach(() => {
  vi.spyOn(message, 'success').mockImplementation((() => {}) as never);
  vi.spyOn(message, 'error').mockImplementation((() => {}) as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const req = (id: string, name: string, method = 'GET'): RequestItem => ({
  id,
  name,
  request: { id: `q-${id}`, method: method as HttpMethod, url: `https://h.test/${id}`, headers: [], params: [], bodyType: 'none', body: { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' }, auth: { type: 'none' } },
});

function storeWith(collections: Collection[], activeCollectionId: string | null = collections[0]?.id ?? null) {
  return makeStore((s) => ({ ...s, collection: { ...s.collection, collections, activeCollectionId, activeItemId: null, favorites: [] } }));
}

const shop = (): Collection => ({
  id: 'shop',
  name: 'Shop',
  items: [{ id: 'orders', name: 'Orders', description: '', items: [req('list', 'List orders'), req('make', 'Create order', 'post')] } as CollectionItem, req('ping', 'Ping')],
});
const pets = (): Collection => ({ id: 'pets', name: 'Pets', items: [req('cat', 'Get cat')] });

const row = (name: string) => screen.getByText(name, { selector: '.item-name' }).closest('.collection-item') as HTMLElement;
const rowNames = () => [...document.querySelectorAll('.collection-item .item-name')].map((e) => e.textContent);
const menuEntry = async (text: string) => {
  const entries = await screen.findAllByText(text, { selector: '.ant-dropdown-menu-title-content, .ant-dropdown-menu-title-content *' });
  return entries[entries.length - 1];
};

describe('CollectionTree', () => {
  it('draws a very long collection or item name cut to its start, and the store keeps it whole', async () => {
    const long = (c: string) => c.repeat(900_000);
    const collection: Collection = { id: 'big', name: long('c'), items: [req('r', long('n')), req('p', 'Ping')] };
    const { store } = renderWithStore(<CollectionTree />, storeWith([collection]));
    await waitFor(() => expect(rowNames()).toHaveLength(2));
    const [item, short] = [...document.querySelectorAll<HTMLElement>('.collection-item .item-name')];
    expect(item.textContent).toBe(`${'n'.repeat(300)}…`);
    expect(item.title).toBe(item.textContent);
    expect(short.textContent).toBe('Ping');
    const header = document.querySelector('.collection-header') as HTMLElement;
    expect(header.textContent).toContain(`${'c'.repeat(300)}…`);
    expect(header.textContent!.length).toBeLessThan(1000);
    const stored = store.getState().collection.collections[0];
    expect(stored.name).toBe(long('c'));
    expect(stored.items[0].name).toBe(long('n'));

    // Loading the request links it by its whole name, as a Save names it.
    fireEvent.click(item.closest('.collection-item') as HTMLElement);
    await waitFor(() => expect(store.getState().request.sourceInfo?.requestName).toBe(long('n')));
  });

  it('renames an item or collection of 900 KB by the start of its name, keeping the rest', async () => {
    const collection: Collection = { id: 'big', name: 'c'.repeat(900_000), items: [req('r', 'n'.repeat(900_000))] };
    const { store } = renderWithStore(<CollectionTree />, storeWith([collection]));
    await waitFor(() => expect(rowNames()).toHaveLength(1));
    const nameField = () => screen.getByLabelText('Name') as HTMLInputElement;
    const rename = async (menu: HTMLElement, typed: (shown: string) => string) => {
      fireEvent.click(menu);
      fireEvent.click(await menuEntry('Rename'));
      await waitFor(() => expect(nameField().value).toHaveLength(FIELD_HEAD_CHARS));
      expect(screen.getByText(/^Only the first 10,000 characters are shown/)).toBeInTheDocument();
      fireEvent.change(nameField(), { target: { value: typed(nameField().value) } });
      fireEvent.click((await screen.findAllByText('OK', { selector: '.ant-modal-footer button span' })).at(-1) as HTMLElement);
    };

    await rename(document.querySelector('.collection-item [aria-label="Item menu"]') as HTMLElement, (shown) => `${shown}!`);
    await waitFor(() => expect(store.getState().collection.collections[0].items[0].name).toBe(`${'n'.repeat(FIELD_HEAD_CHARS)}!${'n'.repeat(900_000 - FIELD_HEAD_CHARS)}`));
    await waitFor(() => expect(document.querySelector('.ant-modal-wrap .ant-modal')).toBeNull());

    await rename(document.querySelector('.collection-header [aria-label="Collection menu"]') as HTMLElement, (shown) => `X${shown.slice(1)}`);
    await waitFor(() => expect(store.getState().collection.collections[0].name).toBe(`X${'c'.repeat(900_000 - 1)}`));
    await waitFor(() => expect(document.querySelector('.ant-modal-wrap .ant-modal')).toBeNull());

    // Cleared, the field replaces the whole name; a short name is then edited whole.
    fireEvent.click(document.querySelector('.collection-item [aria-label="Item menu"]') as HTMLElement);
    fireEvent.click(await menuEntry('Rename'));
    await waitFor(() => expect(nameField().value).toHaveLength(FIELD_HEAD_CHARS));
    fireEvent.click(document.querySelector('.ant-modal .ant-input-clear-icon') as HTMLElement);
    await waitFor(() => expect(nameField().value).toBe(''));
    expect(screen.queryByText(/^Only the first/)).toBeNull();
    fireEvent.change(nameField(), { target: { value: 'Short' } });
    expect(document.querySelector('.ant-modal .ant-input-clear-icon')).toBeNull();
    fireEvent.click((await screen.findAllByText('OK', { selector: '.ant-modal-footer button span' })).at(-1) as HTMLElement);
    await waitFor(() => expect(store.getState().collection.collections[0].items[0].name).toBe('Short'));
  });

  describe.each([
    { kind: 'collection', menu: () => document.querySelector('.collection-header [aria-label="Collection menu"]'), info: 'Collection Info', stored: (c: Collection) => c },
    { kind: 'folder', menu: () => document.querySelector('[data-item-id="docs"] [aria-label="Item menu"]'), info: 'Info', stored: (c: Collection) => c.items[0] as { name: string; description?: string } },
  ])('a $kind with a description of 900 KB', ({ menu, info, stored }) => {
    const whole = `${'d'.repeat(600_000)}\n${'e'.repeat(300_000)}`;
    const setup = async () => {
      const folder = { id: 'docs', name: 'Docs', description: whole, items: [req('r', 'Ping')] } as CollectionItem;
      const collection: Collection = { id: 'big', name: 'Big', description: whole, items: [folder] };
      const rendered = renderWithStore(<CollectionTree />, storeWith([collection]));
      await waitFor(() => expect(rowNames()).toEqual(['Docs']));
      return rendered;
    };
    const descriptionField = () => screen.getByLabelText('Description') as HTMLTextAreaElement;
    const openEdit = async () => {
      fireEvent.click(menu() as HTMLElement);
      fireEvent.click(await menuEntry('Rename'));
      await waitFor(() => expect(descriptionField().value).toHaveLength(FIELD_HEAD_CHARS));
    };
    const save = async () => {
      fireEvent.click((await screen.findAllByText('OK', { selector: '.ant-modal-footer button span' })).at(-1) as HTMLElement);
      await waitFor(() => expect(document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal')).toBeNull());
    };

    it('is edited by its start: a renaming keeps it whole, an edit of it keeps what the field did not hold', async () => {
      const { store } = await setup();
      const item = () => stored(store.getState().collection.collections[0]);
      await openEdit();
      expect(descriptionField().value).toBe(whole.slice(0, FIELD_HEAD_CHARS));
      expect(screen.getByText(/^Only the first 10,000 characters are shown; the other 890,001 are kept/)).toBeInTheDocument();
      fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Renamed' } });
      await save();
      await waitFor(() => expect(item().name).toBe('Renamed'));
      expect(item().description).toBe(whole);

      await openEdit();
      fireEvent.change(descriptionField(), { target: { value: `X${descriptionField().value.slice(1)}` } });
      await waitFor(() => expect(descriptionField().value.startsWith('X')).toBe(true));
      await save();
      await waitFor(() => expect(item().description).toBe(`X${whole.slice(1)}`));

      // Cleared, the field replaces the whole description.
      await openEdit();
      fireEvent.click(descriptionField().closest('.ant-input-textarea-affix-wrapper, .ant-input-affix-wrapper')!.querySelector('.ant-input-clear-icon') as HTMLElement);
      await waitFor(() => expect(descriptionField().value).toBe(''));
      fireEvent.change(descriptionField(), { target: { value: 'Short\ntext' } });
      await save();
      await waitFor(() => expect(item().description).toBe('Short\ntext'));
    });

    it('is drawn a part at a time in its Info dialog, a short one whole with its lines', async () => {
      const { store } = await setup();
      fireEvent.click(menu() as HTMLElement);
      fireEvent.click(await menuEntry(info));
      const drawn = await waitFor(() => document.querySelector('.ant-modal .info-description') as HTMLElement);
      const parts = [...drawn.querySelectorAll<HTMLElement>('[data-start]')];
      expect(parts.length).toBeGreaterThan(10);
      const laidOut = parts.filter((p) => p.style.display !== 'none');
      expect(laidOut.length).toBeLessThanOrEqual(3);
      expect(laidOut.reduce((n, p) => n + p.textContent!.length, 0)).toBeLessThan(20_000);
      expect(drawn.textContent).toBe(whole);
      fireEvent.click(screen.getByText('Close', { selector: '.ant-modal-footer button span' }));
      await waitFor(() => expect(document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal')).toBeNull());

      await openEdit();
      fireEvent.click(descriptionField().closest('.ant-input-textarea-affix-wrapper, .ant-input-affix-wrapper')!.querySelector('.ant-input-clear-icon') as HTMLElement);
      await waitFor(() => expect(descriptionField().value).toBe(''));
      fireEvent.change(descriptionField(), { target: { value: 'First line\nsecond line' } });
      await save();
      await waitFor(() => expect(stored(store.getState().collection.collections[0]).description).toBe('First line\nsecond line'));
      fireEvent.click(menu() as HTMLElement);
      fireEvent.click(await menuEntry(info));
      const short = await waitFor(() => {
        const el = document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .info-description') as HTMLElement;
        expect(el?.textContent).toBe('First line\nsecond line');
        return el;
      });
      expect(short.style.whiteSpace).toBe('pre-wrap');
      expect(short.querySelector('[data-start]')).toBeNull();
    });
  });

  it('shows the active collection open, folders on click, and loads a clicked request into the editor', async () => {
    const { store } = renderWithStore(<CollectionTree />, storeWith([shop(), pets()]));
    await waitFor(() => expect(rowNames()).toEqual(['Orders', 'Ping']));
    expect(document.querySelectorAll('.collection-tree .collection')).toHaveLength(2);

    fireEvent.click(row('Orders'));
    await waitFor(() => expect(rowNames()).toEqual(['Orders', 'List orders', 'Create order', 'Ping']));
    expect(row('Create order').style.paddingLeft).toBe('24px');
    expect(store.getState().collection.activeItemId).toBe('orders');

    fireEvent.click(row('Create order'));
    await waitFor(() => expect(store.getState().request.url).toBe('https://h.test/make'));
    expect(store.getState().request.sourceInfo).toEqual({ collectionId: 'shop', requestId: 'make', requestName: 'Create order' });
    expect(row('Create order')).toHaveClass('active');
    expect(row('Create order').querySelector('.tree-method-tag')?.textContent).toBe('POST');

    // The chevron only toggles: the folder closes and nothing else changes.
    fireEvent.click(row('Orders').querySelector('[aria-label="Collapse folder"]') as HTMLElement);
    await waitFor(() => expect(rowNames()).toEqual(['Orders', 'Ping']));
    expect(store.getState().collection.activeItemId).toBe('make');

    // A closed collection opens from its chevron; its header click makes it active.
    const header = screen.getByText('Pets').closest('.collection-header') as HTMLElement;
    fireEvent.click(header.querySelector('[aria-label="Expand collection"]') as HTMLElement);
    await waitFor(() => expect(rowNames()).toContain('Get cat'));
    expect(store.getState().collection.activeCollectionId).toBe('shop');
    fireEvent.click(header);
    expect(store.getState().collection.activeCollectionId).toBe('pets');
  });

  it('draws the latest request of an edited row, and clicking it loads that request', async () => {
    const { store } = renderWithStore(<CollectionTree />, storeWith([pets()]));
    await waitFor(() => expect(rowNames()).toEqual(['Get cat']));
    act(() => {
      store.dispatch(updateRequest({ collectionId: 'pets', requestId: 'cat', name: 'Get cat', request: { ...req('cat', '').request, method: 'delete' as HttpMethod, url: 'https://h.test/v2/cat' } }));
    });
    await waitFor(() => expect(row('Get cat').querySelector('.tree-method-tag')?.textContent).toBe('DELETE'));
    fireEvent.click(row('Get cat'));
    await waitFor(() => expect(store.getState().request.url).toBe('https://h.test/v2/cat'));
  });

  it('menus of items and collections reach the store for the collection they belong to', async () => {
    const { store } = renderWithStore(<CollectionTree />, storeWith([shop(), pets()]));
    await waitFor(() => expect(rowNames()).toContain('Ping'));

    fireEvent.click(row('Ping').querySelector('[aria-label="Item menu"]') as HTMLElement);
    fireEvent.click(await menuEntry('Duplicate'));
    await waitFor(() => expect(store.getState().collection.collections[0].items.map((i) => i.name)).toEqual(['Orders', 'Ping', 'Ping (Copy)']));
    expect(message.success).toHaveBeenCalledWith('Request duplicated successfully');
    await waitFor(() => expect(rowNames()).toContain('Ping (Copy)'));

    fireEvent.click(row('Ping').querySelector('[aria-label="Add to Favorites"]') as HTMLElement);
    expect(store.getState().collection.favorites).toEqual(['ping']);
    await waitFor(() => expect(row('Ping').querySelector('[aria-label="Remove from Favorites"]')).not.toBeNull());

    // "Add Request" from the menu of the collection that is not active.
    const petsHeader = screen.getByText('Pets').closest('.collection-header') as HTMLElement;
    fireEvent.click(petsHeader.querySelector('[aria-label="Collection menu"]') as HTMLElement);
    fireEvent.click(await menuEntry('Add Request'));
    expect(store.getState().collection.collections[1].items.map((i) => i.name)).toEqual(['Get cat', 'New Request']);
    expect(store.getState().collection.activeCollectionId).toBe('shop');

    fireEvent.click(row('Ping (Copy)').querySelector('[aria-label="Item menu"]') as HTMLElement);
    fireEvent.click(await menuEntry('Delete'));
    fireEvent.click((await screen.findAllByText('Delete', { selector: '.ant-modal-confirm-btns button span' }))[0]);
    await waitFor(() => expect(store.getState().collection.collections[0].items.map((i) => i.name)).toEqual(['Orders', 'Ping']));
    expect(message.success).toHaveBeenCalledWith('request "Ping (Copy)" deleted successfully');
  });

  it('shows the empty states and their actions', async () => {
    const listener = vi.fn();
    window.addEventListener('addCollection', listener);
    try {
      const { store } = renderWithStore(<CollectionTree />, storeWith([{ id: 'e', name: 'Empty', items: [] }]));
      fireEvent.click(await screen.findByText('Add Folder', { selector: 'button span' }));
      expect(store.getState().collection.collections[0].items.map((i) => i.name)).toEqual(['New Folder']);
      cleanup();
      renderWithStore(<CollectionTree searchTerm="zzz" />, storeWith([pets()]));
      expect(await screen.findByText('No collections matching "zzz"')).toBeInTheDocument();
      cleanup();
      renderWithStore(<CollectionTree />, storeWith([]));
      fireEvent.click(screen.getByText('Create Collection', { selector: 'button span' }));
      expect(listener).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('addCollection', listener);
    }
  });
});

describe('CollectionTree with thousands of open requests', () => {
  // jsdom lays nothing out: the tree's box and each drawn row get the heights a window gives them.
  const TREE_HEIGHT = 320;
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('tree-row') ? 32 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('collection-tree') || this.classList.contains('rc-virtual-list-holder') ? TREE_HEIGHT : 0;
    });
  });

  const big = (id: string, n: number): Collection => ({ id, name: id, items: Array.from({ length: n }, (_, i) => req(`${id}-${i}`, `${id} request ${i}`)) });

  it('draws only the rows in view, and scrolls a newly active item into view', async () => {
    const { store } = renderWithStore(<CollectionTree />, storeWith([big('one', 2000), big('two', 2000)]));
    await waitFor(() => expect(rowNames()[0]).toBe('one request 0'));
    const drawn = document.querySelectorAll('.tree-row').length;
    expect(drawn).toBeGreaterThanOrEqual(TREE_HEIGHT / 32);
    expect(drawn).toBeLessThan(30);

    // Chosen elsewhere (the search palette): the other collection opens and the row comes into view.
    act(() => {
      store.dispatch(setActiveCollection('two'));
      store.dispatch(setActiveItem('two-1500'));
    });
    await waitFor(() => expect(rowNames()).toContain('two request 1500'));
    expect(row('two request 1500')).toHaveClass('active');
    expect(document.querySelectorAll('.tree-row').length).toBeLessThan(30);
  });
});
