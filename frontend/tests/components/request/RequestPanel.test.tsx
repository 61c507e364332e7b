import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { configureStore } from '@reduxjs/toolkit';
import { message } from 'antd';
import { rootReducer } from '../../../store/createAppStore';
import { addEnvironment } from '../../../store/environmentSlice';
import { OPEN_ROW_LIST_LENGTH, loadRequestFromCollection, setRequest } from '../../../store/requestSlice';
import { addCollection, addRequest, deleteItem } from '../../../store/collectionSlice';
import { createRequest, type KeyValue } from '../../../store/records';
import { RequestPanel } from '../../../components/request/RequestPanel';
import { ParamsEditor } from '../../../components/request/ParamsEditor';
import { requestRateLimiter } from '../../../components/request/rateLimiter';
import { sendRequest, type SendResult } from '../../../services/sendRequest';
import type { WireOptions } from '../../../services/wireRequest';
import { installDomStubs } from '../app/domStubs';

const sent: WireOptions[] = [];
vi.mock('../../../services/sendRequest', () => ({
  sendRequest: vi.fn(async (options: WireOptions): Promise<SendResult> => {
    sent.push(options);
    return { body: 'pong', metadata: { status: 200, time_ms: 1, headers: {}, size_bytes: 4 } };
  }),
  invokeSaveEnvironment: vi.fn(),
  invokeDeleteEnvironment: vi.fn(),
}));

// Rendering the component library in jsdom is slow, and slower still beside other suites.
vi.setConfig({ testTimeout: 120000 });

beforeAll(() => installDomStubs());

let toasts: [string, string][] = [];
beforeEach(() => {
  sent.length = 0;
  toasts = [];
  requestRateLimiter.reset();
  for (const kind of ['success', 'error', 'info', 'warning'] as const) {
    vi.spyOn(message, kind).mockImplementation(((content: unknown) => {
      toasts.push([kind, String(content)]);
      return Promise.resolve(true) as never;
    }) as never);
  }
});
afterEach(() => vi.restoreAllMocks());

function setup(url = '', env?: Record<string, string>) {
  const store = configureStore({ reducer: rootReducer, middleware: (g) => g({ serializableCheck: false, immutableCheck: false }) });
  store.dispatch(setRequest({ url }));
  if (env) store.dispatch(addEnvironment({ name: 'Local', variables: env }));
  const responses: (SendResult | null)[] = [];
  const view = render(
    <Provider store={store}>
      <RequestPanel className="request-section" onResponse={(r) => responses.push(r)} />
    </Provider>,
  );
  const field = screen.getByLabelText('URL') as HTMLInputElement;
  return { store, responses, field, ...view };
}

function paste(field: HTMLInputElement, text: string) {
  field.focus();
  field.setSelectionRange(field.value.length, field.value.length);
  return fireEvent.paste(field, { clipboardData: { getData: () => text } });
}

describe('RequestPanel', () => {
  it('adds its class after "request-panel"', () => {
    const { container } = setup();
    expect(container.firstElementChild).toHaveClass('request-panel', 'request-section');
  });

  it('sends the typed URL on Enter without leaving the field, and hands the response over', async () => {
    const { field, store, responses } = setup('https://old.test/a');
    fireEvent.change(field, { target: { value: 'https://new.test/b' } });
    fireEvent.keyDown(field, { key: 'Enter', code: 'Enter', keyCode: 13 });
    await waitFor(() => expect(responses).toHaveLength(1));
    expect(sent.map((o) => o.url)).toEqual(['https://new.test/b']);
    expect(store.getState().request.url).toBe('https://new.test/b');
    const [entry] = store.getState().history.entries;
    expect(entry.request.url).toBe('https://new.test/b');
    expect(store.getState().responseBodyCache.cache[entry.id]).toBe('pong');
    expect(responses[0]?.metadata.status).toBe(200);
  });

  it('lets the request go out before drawing the sending state, and tells of the start and the end in order', async () => {
    const events: string[] = [];
    const sendButton = () => screen.getByRole('button', { name: /Send/ });
    vi.mocked(sendRequest).mockImplementationOnce(async () => {
      // The transport reaches the host a few promise steps in.
      await Promise.resolve();
      await Promise.resolve();
      events.push(`sent while Send looks ${sendButton().classList.contains('ant-btn-loading') ? 'busy' : 'idle'}`);
      return { body: 'pong', metadata: { status: 200, time_ms: 1, headers: {}, size_bytes: 4 } };
    });
    const store = configureStore({ reducer: rootReducer, middleware: (g) => g({ serializableCheck: false, immutableCheck: false }) });
    store.dispatch(setRequest({ url: 'https://a.test/' }));
    render(
      <Provider store={store}>
        <RequestPanel onResponse={() => events.push('response')} onSendingChange={(on, request) => events.push(`${on ? 'sending' : 'done'} ${request.url}`)} />
      </Provider>,
    );
    fireEvent.click(sendButton());
    await waitFor(() => expect(events).toContain('done https://a.test/'));
    expect(events).toEqual(['sent while Send looks idle', 'sending https://a.test/', 'response', 'done https://a.test/']);
  });

  it('sends a GET with query parameters and variables from the environment', async () => {
    const { field, store } = setup('', { base: 'https://api.test' });
    fireEvent.change(field, { target: { value: '{{base}}/users' } });
    fireEvent.blur(field);
    fireEvent.click(screen.getByRole('button', { name: /Add Parameter/ }));
    const key = screen.getByPlaceholderText('Parameter name');
    fireEvent.change(key, { target: { value: 'q' } });
    fireEvent.change(screen.getByPlaceholderText('Parameter value'), { target: { value: 'a&b' } });
    expect(screen.getByText('{{base}}/users?q=a%26b')).toHaveClass('preview-content');
    fireEvent.click(screen.getByRole('button', { name: /Send/ }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]).toMatchObject({ method: 'GET', url: 'https://api.test/users', params: [{ key: 'q', value: 'a%26b' }] });
    expect(toasts).toContainEqual(['info', 'Using environment: Local']);
    await waitFor(() => expect(store.getState().history.entries[0]?.request.url).toBe('{{base}}/users'));
  });

  it('takes a pasted URL with a query apart into rows', () => {
    const { field, store } = setup();
    paste(field, 'https://h.test/a?x=1&y=2');
    expect(field.value).toBe('https://h.test/a');
    expect(store.getState().request.url).toBe('https://h.test/a');
    expect(store.getState().request.params).toEqual([
      { key: 'x', value: '1', enabled: true },
      { key: 'y', value: '2', enabled: true },
    ]);
    expect(toasts).toEqual([['success', 'Extracted 2 query params to Params tab']]);
  });

  it.each([
    ['a query with a placeholder', '{{base}}/a?x=1'],
    ['a text without a query', 'https://h.test/a'],
  ])('leaves the paste of %s to the field', (_name, text) => {
    const { field, store } = setup();
    const notCancelled = paste(field, text);
    expect(notCancelled).toBe(true);
    expect(store.getState().request.params).toEqual([]);
  });

  it('inserts nothing when the pasted query holds a malformed escape', () => {
    const { field, store } = setup('https://h.test/');
    paste(field, '?a=%E0%A4%A');
    expect(field.value).toBe('https://h.test/');
    expect(store.getState().request.params).toEqual([]);
    expect(toasts).toEqual([]);
  });

  it('highlights known and unknown placeholders over the field', () => {
    const { container } = setup('{{base}}/{{missing}}/{{empty}}', { base: 'https://api.test', empty: '' });
    const pieces = [...container.querySelectorAll('.url-highlight-overlay .env-variable')] as HTMLElement[];
    expect(pieces.map((p) => [p.textContent, p.title])).toEqual([
      ['{{base}}', 'Will be replaced with: https://api.test'],
      ['{{missing}}', 'Variable not found in active environment'],
      ['{{empty}}', 'Variable not found in active environment'],
    ]);
    expect(pieces[0].style.color).toBe('rgb(82, 196, 26)');
    expect(pieces[1].style.color).toBe('rgb(255, 77, 79)');
  });

  it('disables the Body tab for GET and HEAD', () => {
    const { store } = setup('https://h.test/');
    const bodyTab = () => screen.getByRole('tab', { name: /Body/ });
    expect(bodyTab()).toHaveAttribute('aria-disabled', 'true');
    act(() => void store.dispatch(setRequest({ method: 'POST' })));
    expect(bodyTab()).toHaveAttribute('aria-disabled', 'false');
  });

  it('draws the rows of a hidden tab when the tab is shown, not at each load', async () => {
    const { store } = setup('https://h.test/');
    const tab = (name: RegExp) => fireEvent.click(screen.getByRole('tab', { name }));
    const valuesIn = (table: string) => [...document.querySelectorAll<HTMLInputElement>(`${table} input`)].map((i) => i.value);
    // Both editors have been shown once, and stay mounted.
    tab(/Headers/);
    await waitFor(() => expect(document.querySelector('.headers-table')).not.toBeNull());
    tab(/Params/);
    const rows = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => ({ key: `${prefix}${i}`, value: `v${i}`, enabled: true }));
    act(() => void store.dispatch(setRequest({ id: 'loaded', url: 'https://h.test/b', headers: rows('X-Row-', 5000), params: rows('p', 3) })));

    expect(valuesIn('.params-table')).toEqual(expect.arrayContaining(['p0', 'p2']));
    expect(valuesIn('.headers-table')).not.toContain('X-Row-0');
    tab(/Headers/);
    expect(valuesIn('.headers-table')).toContain('X-Row-0');
    // The rows left behind keep following the request: an edit made elsewhere is there when shown.
    act(() => void store.dispatch(setRequest({ params: rows('q', 2) })));
    tab(/Params/);
    expect(valuesIn('.params-table')).toEqual(expect.arrayContaining(['q0', 'q1']));
    expect(valuesIn('.params-table')).not.toContain('p2');
  });

  it('resets the request from the Actions tab without asking', () => {
    const { store } = setup('https://h.test/');
    const id = store.getState().request.id;
    fireEvent.click(screen.getByRole('tab', { name: /Actions/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Reset Request' }));
    expect(store.getState().request.url).toBe('');
    expect(store.getState().request.id).not.toBe(id);
  });

  it('saves changes back to the collection the request came from', () => {
    const { store } = setup();
    store.dispatch(addCollection({ name: 'C' }));
    const collection = store.getState().collection.collections[0];
    store.dispatch(addRequest({ collectionId: collection.id, name: 'Get user', request: createRequest({ url: 'https://h.test/u' }) }));
    const item = store.getState().collection.collections[0].items[0];
    act(() => {
      store.dispatch(
        loadRequestFromCollection({
          request: { ...createRequest({ url: 'https://h.test/changed' }) },
          sourceInfo: { collectionId: collection.id, requestId: item.id, requestName: 'Get user' },
        }),
      );
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const saved = store.getState().collection.collections[0].items[0] as { request: { url: string; sourceInfo?: unknown } };
    expect(saved.request.url).toBe('https://h.test/changed');
    expect(saved.request.sourceInfo).toBeUndefined();
    expect(toasts).toEqual([['success', 'Request "Get user" updated successfully']]);
  });

  it('reports no save when the stored request is gone, and saves under the name the item has now', () => {
    const { store } = setup();
    store.dispatch(addCollection({ name: 'C' }));
    const collection = store.getState().collection.collections[0];
    store.dispatch(addRequest({ collectionId: collection.id, name: 'Renamed', request: createRequest({ url: 'https://h.test/u' }) }));
    const item = store.getState().collection.collections[0].items[0];
    act(() => {
      store.dispatch(
        loadRequestFromCollection({
          request: createRequest({ url: 'https://h.test/changed' }),
          sourceInfo: { collectionId: collection.id, requestId: item.id, requestName: 'Old name' },
        }),
      );
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(store.getState().collection.collections[0].items[0].name).toBe('Renamed');
    expect(toasts).toEqual([['success', 'Request "Renamed" updated successfully']]);

    act(() => {
      store.dispatch(deleteItem({ collectionId: collection.id, itemId: item.id }));
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(store.getState().collection.collections[0].items).toEqual([]);
    expect(toasts).toHaveLength(1);
  });

  it('switches the environment from the popover', async () => {
    const { store } = setup('', { base: 'x' });
    store.dispatch(addEnvironment({ name: 'Prod', variables: {} }));
    fireEvent.click(screen.getByRole('button', { name: /Local/ }));
    const prod = await screen.findByText('Prod');
    fireEvent.click(prod);
    const active = store.getState().environment;
    expect(active.environments.find((e) => e.id === active.activeEnvironmentId)?.name).toBe('Prod');
    expect(toasts).toEqual([['success', 'Switched to "Prod" environment']]);
    expect(within(document.body).getByText('No variables defined in this environment')).toBeInTheDocument();
  });
});

// A list the store copies at each change of a row: its fields hold what is typed until it is read.
describe('keys typed into a row of a long list, the field not left', () => {
  const n = OPEN_ROW_LIST_LENGTH + 1;
  const rows = (): KeyValue[] => Array.from({ length: n }, (_, i) => ({ key: `k${i}`, value: `v${i}`, enabled: true }));
  const typeIntoSecondValue = (text: string) => fireEvent.change(screen.getAllByPlaceholderText('Parameter value')[1], { target: { value: text } });

  it('are sent', async () => {
    const { store } = setup();
    act(() => {
      store.dispatch(setRequest({ url: 'https://h.test/q', params: rows() }));
    });
    typeIntoSecondValue('v1');
    typeIntoSecondValue('v1x');
    fireEvent.click(screen.getByRole('button', { name: /Send/ }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].params).toHaveLength(n);
    expect(sent[0].params?.[1]).toEqual({ key: 'k1', value: 'v1x' });
    expect(store.getState().request.params[1].value).toBe('v1x');
  });

  it('are saved to the item the request came from, which keeps the rows as they are', () => {
    const { store } = setup();
    store.dispatch(addCollection({ name: 'C' }));
    const collection = store.getState().collection.collections[0];
    store.dispatch(addRequest({ collectionId: collection.id, name: 'Many', request: createRequest({ url: 'https://h.test/q' }) }));
    const item = store.getState().collection.collections[0].items[0];
    act(() => {
      store.dispatch(
        loadRequestFromCollection({
          request: createRequest({ url: 'https://h.test/q', params: rows() }),
          sourceInfo: { collectionId: collection.id, requestId: item.id, requestName: 'Many' },
        }),
      );
    });
    typeIntoSecondValue('v1y');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const saved = store.getState().collection.collections[0].items[0] as { request: { params: KeyValue[]; sourceInfo?: unknown } };
    expect(saved.request.params[1].value).toBe('v1y');
    expect(saved.request.sourceInfo).toBeUndefined();
    // The editor's own list, not walked to be frozen row by row (a million rows held the window).
    expect(saved.request.params).toBe(store.getState().request.params);
    expect(Object.isFrozen(saved.request.params)).toBe(false);
    expect(toasts).toEqual([['success', 'Request "Many" updated successfully']]);
  });
});

describe('ParamsEditor', () => {
  it('numbers new parameters after the row count and hides the preview without enabled rows', () => {
    const store = configureStore({ reducer: rootReducer, middleware: (g) => g({ serializableCheck: false, immutableCheck: false }) });
    store.dispatch(setRequest({ url: '/users' }));
    const { container } = render(
      <Provider store={store}>
        <ParamsEditor />
      </Provider>,
    );
    const add = screen.getByRole('button', { name: /Add Parameter/ });
    for (let i = 0; i < 4; i++) fireEvent.click(add);
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete parameter' })[1]);
    fireEvent.click(add);
    expect(store.getState().request.params.map((p) => p.key)).toEqual(['param_1', 'param_3', 'param_4', 'param_4']);
    expect(screen.getByText('/users?param_1=&param_3=&param_4=&param_4=')).toHaveClass('preview-content');
    for (const sw of screen.getAllByRole('switch')) fireEvent.click(sw);
    expect(store.getState().request.params.every((p) => !p.enabled)).toBe(true);
    expect(container.querySelector('.params-preview')).toBeNull();
  });
});

describe('RequestPanel window events', () => {
  it('sends at once on "replay-request" and stops listening when unmounted', async () => {
    const { responses, unmount } = setup('https://h.test/replay');
    act(() => void window.dispatchEvent(new Event('replay-request')));
    await waitFor(() => expect(responses).toHaveLength(1));
    unmount();
    requestRateLimiter.reset();
    window.dispatchEvent(new Event('replay-request'));
    await new Promise((r) => setTimeout(r, 20));
    expect(sent).toHaveLength(1);
  });

  it('auto-send waits 100 ms, needs a URL, and shows its notice on success', async () => {
    vi.useFakeTimers();
    try {
      const { store } = setup('');
      act(() => void window.dispatchEvent(new Event('korvanex:auto-send-request')));
      await act(async () => void (await vi.advanceTimersByTimeAsync(150)));
      expect(sent).toHaveLength(0);

      act(() => void store.dispatch(setRequest({ url: 'https://h.test/auto' })));
      act(() => void window.dispatchEvent(new Event('korvanex:auto-send-request')));
      await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
      expect(sent).toHaveLength(0);
      await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
      expect(sent).toHaveLength(1);
      await vi.waitFor(() =>
        expect(toasts).toContainEqual(['success', 'You just called a real API! Explore the response below.']),
      );
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('URL bar preview', () => {
  it('shows the cURL command of the resolved request in the drawer', async () => {
    setup('{{base}}/items', { base: 'https://api.test' });
    fireEvent.click(screen.getByRole('button', { name: 'View full request details' }));
    const pre = await screen.findByText((_, el) => el?.classList.contains('request-preview-curl') ?? false);
    expect(pre.textContent).toBe("curl -X GET \\\n  'https://api.test/items' \\\n  --compressed");
  });
});
