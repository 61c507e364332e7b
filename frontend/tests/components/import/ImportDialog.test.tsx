import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';
import { ImportDialog } from '../../../components/import/ImportDialog';
import { createCollection, createEnvironment, isFolder } from '../../../store/records';

beforeAll(() => installDomStubs());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function toasts() {
  return {
    success: vi.spyOn(message, 'success').mockImplementation((() => {}) as never),
    info: vi.spyOn(message, 'info').mockImplementation((() => {}) as never),
  };
}

const postman = JSON.stringify({
  info: { name: 'shop', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
  item: [{ name: 'F', item: [{ name: 'Get', request: { method: 'GET', url: 'https://h.test/a' } }] }],
});

function drop(text: string, name: string, tab: HTMLElement = document.body) {
  const input = tab.querySelector('input[type="file"]') as HTMLInputElement;
  fireEvent.change(input, { target: { files: [new File([text], name)] } });
}

const activePane = () => document.querySelector('.ant-tabs-tabpane-active') as HTMLElement;

function setup(patch = makeStore()) {
  const onClose = vi.fn();
  const onImportSuccess = vi.fn();
  const t = toasts();
  const view = renderWithStore(<ImportDialog open onClose={onClose} onImportSuccess={onImportSuccess} />, patch);
  return { ...view, onClose, onImportSuccess, t };
}

describe('collection import', () => {
  it('a collection with a very long name is stored whole and named by its start in the toast', async () => {
    const name = 'n'.repeat(900_000);
    const { store, t } = setup();
    drop(JSON.stringify({ info: { name, schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' }, item: [] }), 'long.json', activePane());
    await waitFor(() => expect(store.getState().collection.collections).toHaveLength(1));
    expect(store.getState().collection.collections[0].name).toBe(name);
    expect(t.success).toHaveBeenCalledWith(`Collection "${'n'.repeat(300)}…" imported successfully`);
  });

  it('a name clash offers a copy, which is added as " (1)", made active, and the dialog closes', async () => {
    const existing = createCollection('Shop');
    const store = makeStore((s) => ({ ...s, collection: { ...s.collection, collections: [existing] }, ui: { ...s.ui, activeSidebarPanel: 'history' } }));
    const { onClose, onImportSuccess, t } = setup(store);
    drop(postman, 'shop.json', activePane());
    const clash = await screen.findByText('Collection Already Exists');
    const box = clash.closest('.ant-modal') as HTMLElement;
    expect(within(box).getByText('A collection named "Shop" already exists.')).toBeInTheDocument();
    fireEvent.click(within(box).getByText('Create a copy'));

    await waitFor(() => expect(store.getState().collection.collections).toHaveLength(2));
    const [, added] = store.getState().collection.collections;
    expect(added.name).toBe('shop (1)');
    expect(isFolder(added.items[0]) && added.items[0].items[0].name).toBe('Get');
    expect(store.getState().collection.activeCollectionId).toBe(added.id);
    expect(store.getState().ui.activeSidebarPanel).toBe('collections');
    expect(t.success).toHaveBeenCalledWith('Collection "shop" imported successfully');
    expect(onImportSuccess).toHaveBeenCalledWith(expect.objectContaining({ name: 'shop' }));
    expect(screen.getByText('Format detected: Postman')).toBeInTheDocument();
    await waitFor(() => expect(onClose).toHaveBeenCalled(), { timeout: 4000 });
  });

  it('replace keeps one collection of that name with the new items and id; cancel adds nothing', async () => {
    const existing = createCollection('Shop');
    const store = makeStore((s) => ({ ...s, collection: { ...s.collection, collections: [existing, createCollection('Other')] } }));
    const { t } = setup(store);
    drop(postman, 'shop.json', activePane());
    fireEvent.click(await screen.findByText('Cancel'));
    await waitFor(() => expect(t.info).toHaveBeenCalledWith('Import cancelled'));
    expect(store.getState().collection.collections).toHaveLength(2);

    drop(postman, 'shop.json', activePane());
    fireEvent.click(await screen.findByText('Replace existing collection'));
    await waitFor(() => expect(store.getState().collection.collections[0].id).not.toBe(existing.id));
    const [replaced] = store.getState().collection.collections;
    expect(replaced.name).toBe('shop');
    expect(store.getState().collection.collections).toHaveLength(2);
    expect(store.getState().collection.activeCollectionId).toBe(replaced.id);
  });

  it.each([
    ['an unknown file', 'hello there', 'unknown', 'Unknown file format. Supported formats: Postman Collection (JSON) or Korvanex Collection (JSON).'],
    ['a Swagger 2.0 document', JSON.stringify({ swagger: '2.0', paths: {} }), 'unknown', 'Import failed: Invalid OpenAPI specification format'],
  ])('shows the error for %s', async (_name, text, _format, error) => {
    const { store } = setup();
    drop(text, 'x.json', activePane());
    expect(await screen.findByText(error)).toBeInTheDocument();
    expect(store.getState().collection.collections).toHaveLength(0);
  });

  it('a second file chosen just after a success is not closed by the timer of the first', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { store, onClose } = setup();
    drop(postman, 'shop.json', activePane());
    await waitFor(() => expect(store.getState().collection.collections).toHaveLength(1));
    // The same file again clashes with what the first import added, and asks.
    drop(postman, 'shop.json', activePane());
    await screen.findByText('Collection Already Exists');
    act(() => vi.advanceTimersByTime(5000));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByText('Collection Already Exists')).toBeInTheDocument();
    fireEvent.click(screen.getByText('Create a copy'));
    await waitFor(() => expect(store.getState().collection.collections).toHaveLength(2));
    act(() => vi.advanceTimersByTime(2000));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('imports cURL commands from a text file when cURL is chosen, though detection cannot tell', async () => {
    const { store } = setup();
    fireEvent.click(screen.getByLabelText('cURL commands'));
    drop('# requests\n\ncurl https://h.test/a\ncurl -X POST https://h.test/b', 'cmds.txt', activePane());
    await waitFor(() => expect(store.getState().collection.collections).toHaveLength(1));
    expect(store.getState().collection.collections[0].items.map((i) => i.name)).toEqual(['cURL Request 1', 'cURL Request 2']);
  });

  it('says what a command of an imported file did not read, once the collection is stored', async () => {
    const warning = vi.spyOn(message, 'warning').mockImplementation((() => {}) as never);
    const { store, t } = setup();
    drop('curl https://h.test/a?k=1&z=2\ncurl https://h.test/b', 'cmds.sh', activePane());
    await waitFor(() => expect(store.getState().collection.collections).toHaveLength(1));
    expect(store.getState().collection.collections[0].items).toHaveLength(2);
    expect(t.success).toHaveBeenCalledWith('Collection "cURL Import" imported successfully');
    expect(warning).toHaveBeenCalledWith(expect.stringContaining('cURL Request 1: The command ends at the unquoted "&", as a shell reads it; not read: &z=2'), 8);
  });

  it('fetches a URL and reports a failed status', async () => {
    const fetch = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('nope', { status: 404, statusText: 'Not Found' }));
    setup();
    fireEvent.change(screen.getByLabelText('Collection URL'), { target: { value: 'https://h.test/c.json' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import from URL' }));
    expect(await screen.findByText('Import failed: Failed to fetch: 404 Not Found')).toBeInTheDocument();
    expect(fetch).toHaveBeenCalledWith('https://h.test/c.json', expect.objectContaining({ method: 'GET' }));
  });

  it('Cancel stops a URL import that has not answered, and the dialog can close', async () => {
    vi.spyOn(globalThis, 'fetch').mockImplementation((_url, init) => new Promise((_resolve, reject) => {
      init?.signal?.addEventListener('abort', () => reject(new Error('aborted')));
    }));
    const { t, onClose, store } = setup();
    fireEvent.change(screen.getByLabelText('Collection URL'), { target: { value: 'https://h.test/slow.json' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import from URL' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(t.info).toHaveBeenCalledWith('Import cancelled'));
    expect(screen.queryByText(/Import failed/)).not.toBeInTheDocument();
    fireEvent.click(within(activePane()).getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
    expect(store.getState().collection.collections).toHaveLength(0);
  });

  it.each([
    ['declared JSON that does not parse fails the import', 'application/json; charset=utf-8', /^Import failed: .+/],
    ['the same text without a JSON type is a format not known', 'text/plain', /^Unknown file format\. Please try a supported format\.$/],
  ])('%s', async (_name, type, shown) => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('name: [unclosed', { status: 200, headers: { 'Content-Type': type } }));
    setup();
    fireEvent.change(screen.getByLabelText('Collection URL'), { target: { value: 'https://h.test/c.json' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import from URL' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
  });
});

describe('environment import', () => {
  const openEnvironmentTab = () => fireEvent.click(screen.getByRole('tab', { name: 'Environment' }));

  it('adds a taken name as " (2)" and shows the environments', async () => {
    const store = makeStore((s) => ({ ...s, environment: { ...s.environment, environments: [createEnvironment('Dev'), createEnvironment('dev (1)')] } }));
    const { t } = setup(store);
    openEnvironmentTab();
    await act(async () => drop(JSON.stringify({ id: 'e1', name: 'Dev', variables: { a: '1', b: '2' } }), 'dev.json', activePane()));
    await waitFor(() => expect(store.getState().environment.environments).toHaveLength(3));
    expect(store.getState().environment.environments[2]).toMatchObject({ name: 'Dev (2)', variables: { a: '1', b: '2' } });
    expect(store.getState().ui.activeSidebarPanel).toBe('environments');
    expect(t.success).toHaveBeenCalledWith('Environment "Dev (2)" imported with 2 variables');
  });

  it('refuses an environment with a blank name', async () => {
    setup();
    openEnvironmentTab();
    drop(JSON.stringify({ name: '  ', variables: {} }), 'x.json', activePane());
    expect(await screen.findByText('Environment must have a name')).toBeInTheDocument();
  });
});
