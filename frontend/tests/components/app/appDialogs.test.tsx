import { useState, type ReactElement, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { Modal, message } from 'antd';
import { App } from '../../../components/app/App';
import { AppModalContext } from '../../../components/app/appDialogs';
import { CollectionTree } from '../../../components/collections/CollectionTree';
import { deleteCollectionConfirmText, deleteItemConfirmText } from '../../../components/collections/treeRules';
import { HistoryPanel } from '../../../components/history/HistoryPanel';
import { SavedRequestsList } from '../../../components/history/SavedRequestsList';
import { SaveToCollectionModal } from '../../../components/history/SaveToCollectionModal';
import { SaveRequestModal } from '../../../components/request/SaveRequestModal';
import { setUrl } from '../../../store/requestSlice';
import { createRequest, type CollectionItem, type HistoryEntry, type RequestItem, type SavedRequest } from '../../../store/records';
import * as collectionExport from '../../../services/collectionExport';
import { installDomStubs } from './domStubs';
import { makeStore, renderWithStore, type TestState } from './renderWithStore';
import { ONBOARDING_KEYS } from '../../../components/onboarding/onboardingRules';

beforeEach(() => {
  installDomStubs(false);
  // Onboarding done: its welcome dialog would open in the middle of a case.
  for (const key of Object.values(ONBOARDING_KEYS)) localStorage.setItem(key, 'true');
  vi.spyOn(message, 'info').mockImplementation((() => {}) as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

// Style sheets taken out of the page while `during` runs. The web view answers each removal with a
// rebuild of every style rule of the page, done at once by the next layout read.
async function sheetsRemovedDuring(during: () => Promise<void>): Promise<number> {
  let removed = 0;
  const observer = new MutationObserver((records) => {
    for (const r of records) for (const node of r.removedNodes) if (node instanceof HTMLStyleElement) removed++;
  });
  observer.observe(document.head, { childList: true, subtree: true });
  observer.observe(document.body, { childList: true, subtree: true });
  await during();
  await new Promise((r) => setTimeout(r, 0));
  observer.disconnect();
  return removed;
}

const question = () => document.querySelector('.unsaved-edits-dialog');

describe('the unsaved-changes question in the app', () => {
  it.each([
    ['Cancel', 'https://typed.test/edited'],
    ['Discard', ''],
  ])('opens and closes (%s) without taking a style sheet out of the page, and leaves no box behind', async (choice, urlAfter) => {
    const { store } = renderWithStore(<App />);
    const boxes = document.body.children.length;
    act(() => void store.dispatch(setUrl('https://typed.test/edited')));
    const removed = await sheetsRemovedDuring(async () => {
      fireEvent.click(screen.getByRole('button', { name: /New Request/ }));
      await waitFor(() => expect(question()?.textContent).toContain('You have unsaved changes to this request'));
      fireEvent.click([...question()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === choice)!);
      await waitFor(() => expect(question()).toBeNull(), { timeout: 5000 });
    });
    expect(store.getState().request.url).toBe(urlAfter);
    expect(removed).toBe(0);
    await waitFor(() => expect(document.body.children.length).toBe(boxes));
  });
});

// A dialog is closed when its box is hidden (the library keeps a closed dialog's box).
const shownDialog = (title: string) =>
  [...document.querySelectorAll<HTMLElement>('.ant-modal-wrap')].find((w) => w.style.display !== 'none' && w.querySelector('.ant-modal-title')?.textContent === title);

describe('the import dialogs', () => {
  it.each([
    ['Import Request', 'Import Request'],
    ['Import', 'Import'],
  ])('"%s" opens and closes without taking a style sheet out of the page', async (button, title) => {
    renderWithStore(<App />);
    const removed = await sheetsRemovedDuring(async () => {
      fireEvent.click(screen.getAllByRole('button', { name: button }).find((b) => b.getAttribute('aria-label') === button)!);
      await waitFor(() => expect(shownDialog(title)).toBeTruthy(), { timeout: 10000 });
      fireEvent.click(shownDialog(title)!.querySelector('.ant-modal-close')!);
      await waitFor(() => expect(shownDialog(title)).toBeUndefined(), { timeout: 5000 });
    });
    expect(removed).toBe(0);
  });
});

// A button that opens the dialog `dialog` draws (given whether it is open and how to close it).
function Opener({ dialog }: { dialog: (open: boolean, close: () => void) => ReactElement | null }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open the dialog</button>
      {dialog(open, () => setOpen(false))}
    </>
  );
}

describe('the save dialogs', () => {
  const withCollection = () =>
    makeStore((s) => ({
      ...s,
      request: createRequest({ url: 'https://h.test/items?a=1' }),
      collection: { ...s.collection, collections: [{ id: 'shop', name: 'Shop', items: [] }], activeCollectionId: 'shop' },
    }));
  const shownSaveDialog = () =>
    [...document.querySelectorAll<HTMLElement>('.ant-modal-wrap')].find((w) => w.style.display !== 'none' && w.querySelector('.ant-modal-title')?.textContent?.trim() === 'Save Request to Collection');
  it.each<[string, (open: boolean, close: () => void) => ReactElement | null]>([
    ['of the editor', (open, close) => <SaveRequestModal open={open} onCancel={close} />],
    // The response pane mounts its dialog only while it is open.
    ['of the response pane', (open, close) => (open ? <SaveToCollectionModal open onCancel={close} request={createRequest({ url: 'https://h.test/sent' })} /> : null)],
  ])('%s opens and closes without taking a style sheet out of the page', async (_name, dialog) => {
    renderWithStore(<Opener dialog={dialog} />, withCollection());
    const removed = await sheetsRemovedDuring(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Open the dialog' }));
      await waitFor(() => expect(shownSaveDialog()).toBeTruthy(), { timeout: 10000 });
      fireEvent.click(shownSaveDialog()!.querySelector('.ant-modal-close')!);
      await waitFor(() => expect(shownSaveDialog()).toBeUndefined(), { timeout: 5000 });
    });
    expect(removed).toBe(0);
  });
});

// The questions asked before a deletion, drawn by the app's holder as in the app.
function WithAppHolder({ children }: { children: ReactNode }) {
  const [modal, holder] = Modal.useModal();
  return (
    <AppModalContext.Provider value={modal}>
      {children}
      {holder}
    </AppModalContext.Provider>
  );
}

const treeRequest = (id: string, name: string): RequestItem => ({ id, name, request: createRequest({ id: `q-${id}`, url: `https://h.test/${id}` }) });
const historyEntry = (id: string): HistoryEntry => ({
  id,
  timestamp: 0,
  request: { method: 'GET', url: `https://h.test/${id}`, headers: {}, params: [] },
  response: null,
  bodySize: 0,
  duration: 1,
  status: 200,
});
const savedRequest = (id: string, name: string): SavedRequest => ({ id, name, description: '', isFavorite: false, lastUsed: 0, createdAt: 0, tags: [], request: createRequest({ url: `https://h.test/${id}` }) });

function questionStore(moreTreeItems: CollectionItem[] = []) {
  return makeStore((s) => ({
    ...s,
    collection: {
      ...s.collection,
      collections: [
        { id: 'shop', name: 'Shop', items: [{ id: 'orders', name: 'Orders', description: '', items: [treeRequest('list', 'List orders')] } as CollectionItem, treeRequest('ping', 'Ping'), ...moreTreeItems] },
        { id: 'pets', name: 'Pets', items: [] },
      ],
      activeCollectionId: 'shop',
      activeItemId: null,
      favorites: [],
    },
    history: { ...s.history, entries: [historyEntry('h1'), historyEntry('h2')] },
    favorites: { savedRequests: [savedRequest('s1', 'Saved one'), savedRequest('s2', 'Saved two')], favorites: [] },
  }));
}

const openTreeMenu = async (button: HTMLElement, entry: string) => {
  fireEvent.click(button);
  const entries = await screen.findAllByText(entry, { selector: '.ant-dropdown-menu-title-content, .ant-dropdown-menu-title-content *' });
  fireEvent.click(entries[entries.length - 1]);
};
const treeRow = (name: string) => screen.getByText(name, { selector: '.item-name' }).closest('.collection-item') as HTMLElement;
const historyButton = (text: string) => [...document.querySelectorAll<HTMLElement>('.history-panel button')].find((b) => b.textContent?.trim() === text)!;

interface QuestionCase {
  what: string;
  ui: ReactElement;
  ready: () => Promise<unknown>;
  open: () => Promise<void>;
  title: string;
  content: string;
  ok: string;
  state: (s: TestState) => unknown;
  before: unknown;
  after: unknown;
}

const questions: QuestionCase[] = [
  {
    what: 'a tree item',
    ui: <CollectionTree />,
    ready: () => screen.findByText('Ping', { selector: '.item-name' }),
    open: () => openTreeMenu(treeRow('Orders').querySelector('[aria-label="Item menu"]')!, 'Delete'),
    title: 'Delete folder',
    content: deleteItemConfirmText('folder', 'Orders'),
    ok: 'Delete',
    state: (s) => s.collection.collections[0].items.map((i) => i.name),
    before: ['Orders', 'Ping'],
    after: ['Ping'],
  },
  {
    what: 'a collection',
    ui: <CollectionTree />,
    ready: () => screen.findByText('Pets'),
    open: () => openTreeMenu(screen.getByText('Pets').closest('.collection-header')!.querySelector('[aria-label="Collection menu"]')!, 'Delete Collection'),
    title: 'Delete Collection',
    content: deleteCollectionConfirmText('Pets'),
    ok: 'Delete',
    state: (s) => s.collection.collections.map((c) => c.name),
    before: ['Shop', 'Pets'],
    after: ['Shop'],
  },
  {
    what: 'the whole history',
    ui: <HistoryPanel />,
    ready: () => waitFor(() => expect(document.querySelectorAll('.history-entry')).toHaveLength(2)),
    open: async () => void fireEvent.click(historyButton('Clear')),
    title: 'Clear Request History',
    content: 'Are you sure you want to clear all request history? This action cannot be undone.',
    ok: 'Clear',
    state: (s) => s.history.entries.map((e) => e.id),
    before: ['h1', 'h2'],
    after: [],
  },
  {
    what: 'selected history entries',
    ui: <HistoryPanel />,
    ready: () => waitFor(() => expect(document.querySelectorAll('.history-entry')).toHaveLength(2)),
    open: async () => {
      if (!historyButton('Delete Selected')) {
        fireEvent.click(screen.getByRole('button', { name: 'Bulk select' }));
        fireEvent.click(document.querySelector('.history-entry[data-entry-id="h2"]')!);
      }
      await waitFor(() => expect(historyButton('Delete Selected')).toBeTruthy());
      fireEvent.click(historyButton('Delete Selected'));
    },
    title: 'Delete 1 Selected Entries',
    content: 'Are you sure you want to delete the selected entries? This action cannot be undone.',
    ok: 'Delete',
    state: (s) => s.history.entries.map((e) => e.id),
    before: ['h1', 'h2'],
    after: ['h1'],
  },
  {
    what: 'a saved request',
    ui: <SavedRequestsList />,
    ready: () => waitFor(() => expect(document.querySelectorAll('.saved-request-card')).toHaveLength(2)),
    open: async () => void fireEvent.click(screen.getAllByRole('button', { name: 'Delete request' })[0]),
    title: 'Delete Request',
    content: 'Are you sure you want to delete "Saved one"?',
    ok: 'Delete',
    state: (s) => s.favorites.savedRequests.map((r) => r.name),
    before: ['Saved one', 'Saved two'],
    after: ['Saved two'],
  },
];

const confirmation = () => [...document.querySelectorAll<HTMLElement>('.ant-modal-confirm')].find((d) => !d.closest('[style*="display: none"]'));

describe('the questions before a deletion', () => {
  beforeEach(() => vi.spyOn(message, 'success').mockImplementation((() => {}) as never));

  it.each(questions)(
    'about $what are drawn by the app holder in a box of their own, with their texts; Cancel keeps, "$ok" deletes',
    async ({ ui, ready, open, title, content, ok, state, before, after }) => {
      const { store } = renderWithStore(<WithAppHolder>{ui}</WithAppHolder>, questionStore());
      await ready();
      const dialogBoxes = () => document.querySelectorAll('.kvx-dialog-box').length;
      const boxes = dialogBoxes();
      const answer = async (choice: string) => {
        await open();
        await waitFor(() => expect(confirmation()?.querySelector('.ant-modal-confirm-title')?.textContent).toBe(title));
        const dialog = confirmation()!;
        expect(dialog.closest('.kvx-dialog-box')).not.toBeNull();
        expect(dialog.querySelector('.ant-modal-confirm-content')?.textContent).toBe(content);
        const buttons = [...dialog.querySelectorAll<HTMLButtonElement>('.ant-modal-confirm-btns button')];
        expect(buttons.map((b) => b.textContent?.trim())).toEqual(['Cancel', ok]);
        expect(buttons[1].className).toContain('ant-btn-dangerous');
        fireEvent.click(buttons.find((b) => b.textContent?.trim() === choice)!);
        await waitFor(() => expect(confirmation()).toBeUndefined(), { timeout: 5000 });
        // The dialog's box goes with it.
        await waitFor(() => expect(dialogBoxes()).toBe(boxes));
      };
      const removed = await sheetsRemovedDuring(async () => {
        await answer('Cancel');
        expect(state(store.getState())).toEqual(before);
        await answer(ok);
        await waitFor(() => expect(state(store.getState())).toEqual(after));
      });
      expect(removed).toBe(0);
    },
  );
});

// The dialogs of the tree and the history that ask more than a yes or no: each drawn into a box of
// its own, with its texts, buttons and outcomes.
interface DialogCase {
  what: string;
  ui: ReactElement;
  ready: () => Promise<unknown>;
  open: () => Promise<void>;
  title: string;
  text: string;
  buttons: string[];
  // Done in the open dialog before a choice.
  fill?: (dialog: HTMLElement) => void;
  state: (s: TestState) => unknown;
  // The button that leaves things as they were, and the one that acts, with what it does.
  keep: string;
  act: string;
  before: unknown;
  after: unknown;
}

// A request whose URL holds a key: exporting it asks first.
const keyedItem: RequestItem = { id: 'keyed', name: 'Keyed', request: createRequest({ id: 'q-keyed', url: 'https://h.test/keyed?api_key=abc123' }) };
const exported = vi.fn();

const dialogCases: DialogCase[] = [
  {
    what: 'the warning before exporting a request holding a secret',
    ui: <CollectionTree />,
    ready: () => screen.findByText('Keyed', { selector: '.item-name' }),
    open: async () => {
      fireEvent.click(treeRow('Keyed').querySelector('[aria-label="Item menu"]')!);
      const exportEntry = await screen.findByText('Export', { selector: '.ant-dropdown-menu-submenu-title *' });
      fireEvent.mouseEnter(exportEntry.closest('.ant-dropdown-menu-submenu-title')!);
      fireEvent.click(await screen.findByText('Export as Korvanex JSON'));
    },
    title: 'Potential secrets detected',
    text: 'This request may contain sensitive data:Sensitive URL parameters detected',
    buttons: ['Cancel', 'Export Anyway'],
    state: () => exported.mock.calls.map(([item]) => (item as RequestItem).name),
    keep: 'Cancel',
    act: 'Export Anyway',
    before: [],
    after: ['Keyed'],
  },
  {
    what: 'the notes of a history entry',
    ui: <HistoryPanel />,
    ready: () => waitFor(() => expect(document.querySelectorAll('.history-entry')).toHaveLength(2)),
    open: async () => {
      fireEvent.click(document.querySelector('.history-entry[data-entry-id="h2"] [aria-label="More actions"]')!);
      const entries = await screen.findAllByText('Add Notes', { selector: '.ant-dropdown-menu-title-content' });
      fireEvent.click(entries[entries.length - 1]);
    },
    title: 'Add Notes',
    text: '',
    buttons: ['Cancel', 'Save'],
    fill: (dialog) => fireEvent.change(dialog.querySelector('textarea')!, { target: { value: 'Checked by hand' } }),
    state: (s) => s.history.entries.map((e) => e.notes ?? null),
    keep: 'Cancel',
    act: 'Save',
    before: [null, null],
    after: [null, 'Checked by hand'],
  },
  {
    what: 'the details of a history entry',
    ui: <HistoryPanel />,
    ready: () => waitFor(() => expect(document.querySelectorAll('.history-entry')).toHaveLength(2)),
    open: async () => void fireEvent.click(document.querySelector('.history-entry[data-entry-id="h2"]')!),
    title: 'Request Details',
    text: 'https://h.test/h2',
    buttons: ['Use This Request', 'Copy URL', 'Close'],
    state: (s) => s.request.url,
    keep: 'Close',
    act: 'Use This Request',
    before: '',
    after: 'https://h.test/h2',
  },
];

describe('the dialogs of the tree and the history', () => {
  beforeEach(() => {
    exported.mockReset();
    vi.spyOn(collectionExport, 'exportRequest').mockImplementation(async (item) => {
      exported(item);
      return { success: true };
    });
    vi.spyOn(message, 'success').mockImplementation((() => {}) as never);
  });

  const shown = () => [...document.querySelectorAll<HTMLElement>('.ant-modal-wrap')].find((w) => w.style.display !== 'none');

  it.each(dialogCases)(
    '$what is drawn in a box of its own with its texts; "$keep" changes nothing, "$act" does its part',
    async ({ ui, ready, open, title, text, buttons, fill, state, keep, act: choice, before, after }) => {
      const store = questionStore([keyedItem]);
      const { unmount } = renderWithStore(<WithAppHolder>{ui}</WithAppHolder>, store);
      await ready();
      const answer = async (button: string) => {
        await open();
        await waitFor(() => expect(shown()?.querySelector('.ant-modal-title')?.textContent?.trim()).toBe(title));
        const dialog = shown()!;
        expect(dialog.closest('.kvx-dialog-box')).not.toBeNull();
        expect(dialog.querySelector('.ant-modal-body')?.textContent).toContain(text);
        const names = [...dialog.querySelectorAll<HTMLButtonElement>('.ant-modal-body button, .ant-modal-footer button')].map((b) => b.textContent?.trim());
        expect(names).toEqual(buttons);
        fill?.(dialog);
        fireEvent.click([...dialog.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === button)!);
        await waitFor(() => expect(shown()).toBeUndefined(), { timeout: 5000 });
      };
      const removed = await sheetsRemovedDuring(async () => {
        await answer(keep);
        expect(state(store.getState())).toEqual(before);
        await answer(choice);
        await waitFor(() => expect(state(store.getState())).toEqual(after));
      });
      expect(removed).toBe(0);
      // The boxes go with the component.
      unmount();
      expect(document.querySelectorAll('.kvx-dialog-box')).toHaveLength(0);
    },
  );
});
