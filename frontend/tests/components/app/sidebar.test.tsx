import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { ResizableSidebar } from '../../../components/app/ResizableSidebar';
import { toggleSidebar } from '../../../store/uiSlice';
import { setUrl } from '../../../store/requestSlice';
import { addRequest } from '../../../store/collectionSlice';
import { newRequestHint } from '../../../components/app/shortcuts';
import { installDomStubs } from './domStubs';
import { makeStore, renderWithStore } from './renderWithStore';

// The hint under "New Request" is worked out at each drawing of the full panel's header: its calls
// count the drawings.
vi.mock('../../../components/app/shortcuts', async (original) => {
  const actual = await original<typeof import('../../../components/app/shortcuts')>();
  return { ...actual, newRequestHint: vi.fn(actual.newRequestHint) };
});

beforeAll(() => installDomStubs());
beforeEach(() => {
  vi.spyOn(message, 'info').mockImplementation((() => {}) as never);
  vi.spyOn(message, 'success').mockImplementation((() => {}) as never);
  vi.spyOn(message, 'error').mockImplementation((() => {}) as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.body.className = '';
});

/** A button by its visible text (role queries are slow over the library's large trees). */
const button = (text: string, index = 0) => screen.getAllByText(text, { selector: 'button span' })[index].closest('button') as HTMLElement;
/** The last button with this text: a dialog renders at the end of the document. */
const dialogButton = (text: string) => {
  const all = screen.getAllByText(text, { selector: 'button span' });
  return all[all.length - 1].closest('button') as HTMLElement;
};
/** An icon button by its accessible label. */
const iconButton = (label: string) => screen.getByLabelText(label, { selector: 'button' });

const sidebar = () => <ResizableSidebar minWidth={60} maxWidth={600} defaultWidth={300} className="app-sidebar" />;

describe('sidebar drag', () => {
  it('follows the pointer within 60..600 and marks the body only while dragging', () => {
    const { store } = renderWithStore(sidebar());
    const handle = screen.getByTestId('sidebar-resizer');
    fireEvent.mouseDown(handle, { clientX: 300 });
    expect(document.body).toHaveClass('sidebar-resizing');
    expect(screen.getByTestId('resizable-sidebar')).toHaveClass('resizing');
    const widths: number[] = [];
    for (const x of [250, 700, 10, 599]) {
      fireEvent.mouseMove(document, { clientX: x });
      widths.push(store.getState().ui.sidebarWidth);
    }
    expect(widths).toEqual([250, 600, 60, 599]);
    fireEvent.mouseUp(document);
    expect(document.body).not.toHaveClass('sidebar-resizing');
    fireEvent.mouseMove(document, { clientX: 420 });
    expect(store.getState().ui.sidebarWidth).toBe(599);
    expect(screen.getByTestId('resizable-sidebar').style.width).toBe('599px');
  });

  it('drops its listeners and the body class when unmounted mid-drag', () => {
    const { store, unmount } = renderWithStore(sidebar());
    fireEvent.mouseDown(screen.getByTestId('sidebar-resizer'), { clientX: 300 });
    unmount();
    expect(document.body).not.toHaveClass('sidebar-resizing');
    fireEvent.mouseMove(document, { clientX: 444 });
    expect(store.getState().ui.sidebarWidth).toBe(300);
  });

  it('collapses to a 60px rail without a handle', () => {
    const store = makeStore();
    renderWithStore(sidebar(), store);
    act(() => {
      store.dispatch(toggleSidebar());
    });
    expect(screen.getByTestId('resizable-sidebar').style.width).toBe('60px');
    expect(screen.queryByTestId('sidebar-resizer')).toBeNull();
    expect(document.querySelector('.side-navigation.collapsed')).not.toBeNull();
  });
});

describe('side navigation', () => {
  it('keeps the full panel through a collapse, hidden after the rail, and shows it again as it was', () => {
    const store = makeStore();
    renderWithStore(sidebar(), store);
    fireEvent.change(screen.getByLabelText('Filter'), { target: { value: 'pets' } });
    const panel = document.querySelector('.side-navigation') as HTMLElement;

    act(() => void store.dispatch(toggleSidebar()));
    const navigations = [...document.querySelectorAll<HTMLElement>('.side-navigation')];
    expect(navigations).toEqual([document.querySelector('.side-navigation.collapsed'), panel]);
    expect(panel.style.display).toBe('none');
    expect(document.querySelector('.sidebar-toggle')).toHaveAttribute('aria-label', 'Expand sidebar');

    act(() => void store.dispatch(toggleSidebar()));
    // The same panel, not a new one: what was typed in it is still there.
    expect(document.querySelector('.side-navigation')).toBe(panel);
    expect(document.querySelector('.side-navigation.collapsed')).toBeNull();
    expect(panel.style.display).toBe('flex');
    expect(screen.getByLabelText('Filter')).toHaveValue('pets');
    expect(screen.getByText('No collections matching "pets"')).toBeInTheDocument();
  });

  it('draws neither the header again for a request added nor for a collapse, and keeps the rail between collapses', async () => {
    const store = makeStore((s) => ({
      ...s,
      collection: { ...s.collection, collections: [{ id: 'c1', name: 'Orders', description: '', items: [] }], activeCollectionId: 'c1' },
    }));
    renderWithStore(sidebar(), store);
    await screen.findByText('Orders');
    const drawings = () => vi.mocked(newRequestHint).mock.calls.length;
    const before = drawings();

    act(() => void store.dispatch(addRequest({ collectionId: 'c1', name: 'New Request', request: { id: 'r1', method: 'GET', url: '' } as never })));
    await screen.findByText('New Request', { selector: '.item-name' });
    expect(drawings()).toBe(before);
    act(() => void store.dispatch(toggleSidebar()));
    const rail = document.querySelector('.side-navigation.collapsed');
    expect(rail).not.toBeNull();
    act(() => void store.dispatch(toggleSidebar()));
    // Hidden, the rail is not what a lookup of the sidebar or of its toggle finds.
    expect(document.querySelector('.side-navigation.collapsed')).toBeNull();
    expect(document.querySelector('.sidebar-toggle')).toHaveAttribute('aria-label', 'Collapse sidebar');
    act(() => void store.dispatch(toggleSidebar()));
    expect(document.querySelector('.side-navigation.collapsed')).toBe(rail);
    expect(document.querySelector('.sidebar-toggle')).toHaveAttribute('aria-label', 'Expand sidebar');
    expect(drawings()).toBe(before);
  });

  it('Ctrl+N and Cmd+N start a new request, asking first about a typed URL; Shift+N does not', async () => {
    const { store } = renderWithStore(sidebar());
    const typeUrl = () => act(() => void store.dispatch(setUrl('http://127.0.0.1/x')));
    for (const mods of [{ ctrlKey: true }, { metaKey: true }]) {
      typeUrl();
      const event = new KeyboardEvent('keydown', { key: 'n', cancelable: true, ...mods });
      act(() => void window.dispatchEvent(event));
      expect(event.defaultPrevented).toBe(true);
      await screen.findByText('You have unsaved changes to this request. What would you like to do?');
      fireEvent.click(screen.getByRole('button', { name: 'Discard' }));
      await waitFor(() => expect(store.getState().request.url).toBe(''));
      await waitFor(() => expect(screen.queryByText('Unsaved Changes')).toBeNull());
    }
    expect(message.info).toHaveBeenCalledWith('New request created');
    typeUrl();
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'N', ctrlKey: true, shiftKey: true })));
    expect(store.getState().request.url).toBe('http://127.0.0.1/x');
  });

  it('renders the help dialog only once it is first opened, then shows it', async () => {
    renderWithStore(sidebar());
    expect(document.querySelector('.help-dialog')).toBeNull();
    fireEvent.click(screen.getAllByLabelText('Help', { selector: 'button' })[0]);
    await waitFor(() => expect(document.querySelector('.help-dialog')).not.toBeNull(), { timeout: 20000 });
  });

  it('creates a collection through its dialog and counts it on the tab badge', async () => {
    const { store } = renderWithStore(sidebar());
    fireEvent.click(button('Create Collection')); // the empty state's button
    // The dialog loads when first opened.
    fireEvent.change(await screen.findByLabelText('Name'), { target: { value: ' Orders ' } });
    fireEvent.click(dialogButton('Create Collection'));
    expect(store.getState().collection.collections.map((c) => [c.name, c.description])).toEqual([['Orders', 'A collection of API requests']]);
    const tab = iconButton('Collections');
    expect(tab.closest('.ant-badge')).toHaveTextContent('1');
    // The same name in another case is refused by the dialog.
    fireEvent.click(screen.getAllByLabelText('Add Collection', { selector: 'button' })[0]);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'ORDERS' } });
    fireEvent.click(dialogButton('Create Collection'));
    expect(message.error).toHaveBeenCalledWith('A collection with the name "ORDERS" already exists');
    expect(store.getState().collection.collections).toHaveLength(1);
  });

  it('creates an environment without its description and keeps "__proto__" as a variable', async () => {
    const { store } = renderWithStore(sidebar());
    fireEvent.click(iconButton('Environments'));
    fireEvent.click(await screen.findByText('Create Environment', { selector: 'button span' }));
    fireEvent.change((await screen.findAllByLabelText('Variable name'))[0], { target: { value: '__proto__' } });
    fireEvent.change(screen.getAllByLabelText('Value')[0], { target: { value: 'polluted' } });
    fireEvent.click(dialogButton('Create Environment'));
    const envs = store.getState().environment.environments;
    expect(envs).toHaveLength(1);
    expect(envs[0].name).toBe('Development');
    expect(envs[0]).not.toHaveProperty('description');
    expect(Object.keys(envs[0].variables)).toEqual(['__proto__']);
    expect(Object.getOwnPropertyDescriptor(envs[0].variables, '__proto__')?.value).toBe('polluted');
    expect(Object.getPrototypeOf(envs[0].variables)).toBe(Object.prototype);
  });

  it('opens the create-collection dialog on the "addCollection" event, even over the rail', async () => {
    const store = makeStore((s) => ({ ...s, ui: { ...s.ui, sidebarCollapsed: true } }));
    renderWithStore(sidebar(), store);
    expect(screen.queryByText('Create New Collection')).toBeNull();
    act(() => void window.dispatchEvent(new Event('addCollection')));
    expect(await screen.findByText('Create New Collection')).toBeInTheDocument();
  });

  it('highlights a rail tab without showing a panel', () => {
    const store = makeStore((s) => ({ ...s, ui: { ...s.ui, sidebarCollapsed: true } }));
    renderWithStore(sidebar(), store);
    fireEvent.click(iconButton('Favorites'));
    expect(store.getState().ui.activeSidebarPanel).toBe('favorites');
    expect(iconButton('Favorites')).toHaveClass('ant-btn-primary');
    expect(iconButton('Collections')).not.toHaveClass('ant-btn-primary');
    expect(document.querySelector('.sidebar-panel')).toBeNull();
  });

  it('names the active panel in the filter and reports an empty match', () => {
    renderWithStore(sidebar());
    const filter = screen.getByLabelText('Filter');
    expect(filter).toHaveAttribute('placeholder', 'Search collections...');
    expect(filter).toHaveAttribute('spellcheck', 'false');
    fireEvent.change(filter, { target: { value: 'pets' } });
    expect(screen.getByText('No collections matching "pets"')).toBeInTheDocument();
    fireEvent.click(iconButton('History'));
    expect(screen.getByLabelText('Filter')).toHaveAttribute('placeholder', 'Search history...');
  });

  it('shows the welcome block only while nothing exists yet', async () => {
    renderWithStore(sidebar());
    expect(screen.getByText('Welcome to Korvanex')).toBeInTheDocument();
    expect(screen.queryByText('Recent Items')).toBeNull();
    // Creating a collection ends the welcome block, as the block needs an empty workspace.
    fireEvent.click(button('Create New Collection'));
    await screen.findByLabelText('Name');
    fireEvent.click(dialogButton('Create Collection'));
    expect(screen.queryByText('Welcome to Korvanex')).toBeNull();
  });

  it('falls back to the static navigation on a render failure and retries on toggle', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = makeStore((s) => ({ ...s, collection: { ...s.collection, collections: null as never } }));
    renderWithStore(sidebar(), store);
    expect(document.querySelector('.simple-side-navigation')).not.toBeNull();
    expect(within(document.querySelector('.simple-side-navigation') as HTMLElement).getByText('Documentation')).toBeInTheDocument();
    // Repair the state behind the scenes, then toggle twice: the real navigation comes back.
    act(() => {
      store.dispatch({ type: 'collection/applyCollectionsSnapshot', payload: { collections: [], mode: 'replace' } });
      store.dispatch(toggleSidebar());
    });
    act(() => void store.dispatch(toggleSidebar()));
    expect(document.querySelector('.simple-side-navigation')).toBeNull();
    expect(screen.getByText('New Request')).toBeInTheDocument();
  });
});
