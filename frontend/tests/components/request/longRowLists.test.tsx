import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { HeadersEditor } from '../../../components/request/HeadersEditor';
import { ParamsEditor } from '../../../components/request/ParamsEditor';
import { BodyEditor } from '../../../components/request/BodyEditor';
import { WINDOWED_ROWS_FROM } from '../../../components/request/RowTable';
import { WHOLE_TEXT_UP_TO } from '../../../components/request/WrappedText';
import { OPEN_ROW_LIST_LENGTH, setRequest } from '../../../store/requestSlice';
import { COMMIT_AFTER_MS, commitHeldEdits } from '../../../components/request/heldEdits';
import type { KeyValue, Request } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

// The preview records whether the rows were in the document when it was built for them.
const previews = vi.hoisted(() => ({ builtWithRowsShown: [] as boolean[], slicedWithRowsShown: [] as boolean[] }));
vi.mock('../../../components/request/urlBarRules', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../../components/request/urlBarRules')>();
  return {
    ...original,
    paramsPreview: (url: string, params: KeyValue[]) => {
      if (params.length > 0) previews.builtWithRowsShown.push([...document.querySelectorAll('input')].some((i) => i.value === params[0].key));
      return original.paramsPreview(url, params);
    },
    paramsPreviewSteps: (url: string, params: KeyValue[], ...rest: [number?]) => {
      if (params.length > 0) previews.slicedWithRowsShown.push([...document.querySelectorAll('input')].some((i) => i.value === params[0].key));
      return original.paramsPreviewSteps(url, params, ...rest);
    },
  };
});

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

const ROWS = 5000;
const many = (prefix: string, n = ROWS): KeyValue[] => Array.from({ length: n }, (_, i) => ({ key: `${prefix}${i}`, value: `v${i}`, enabled: true }));

// Each row editor: how its rows are loaded, read back, and found on screen.
const EDITORS = [
  {
    name: 'headers',
    ui: <HeadersEditor />,
    load: (rows: KeyValue[]): Partial<Request> => ({ headers: rows }),
    rows: (r: Request) => r.headers,
    table: '.headers-table',
    nameField: 'Header name (e.g., X-Custom-Header)',
    remove: 'Delete header',
  },
  {
    name: 'parameters',
    ui: <ParamsEditor />,
    load: (rows: KeyValue[]): Partial<Request> => ({ params: rows }),
    rows: (r: Request) => r.params,
    table: '.params-table',
    nameField: 'Parameter name',
    remove: 'Delete parameter',
  },
  {
    name: 'URL-encoded body fields',
    ui: <BodyEditor />,
    load: (rows: KeyValue[]): Partial<Request> => ({ method: 'POST', bodyType: 'x-www-form-urlencoded', body: { json: '{}', raw: '', formData: [], urlencoded: rows, binaryPath: '' } }),
    rows: (r: Request) => r.body.urlencoded,
    table: '.urlencoded-editor',
    nameField: 'Parameter name',
    remove: 'Delete parameter',
  },
];

describe.each(EDITORS)('a long list of $name', (editor) => {
  function setup(rows: KeyValue[]) {
    const store = makeStore();
    store.dispatch(setRequest(editor.load(rows)));
    renderWithStore(editor.ui, store);
    const names = () => screen.getAllByPlaceholderText(editor.nameField) as HTMLInputElement[];
    return { store, names };
  }

  it(`lays out only the rows in view of ${ROWS}, and edits, switches and removes them by their place`, () => {
    const { store, names } = setup(many('k'));
    const shown = names();
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.length).toBeLessThan(WINDOWED_ROWS_FROM);
    expect(shown[0].value).toBe('k0');

    fireEvent.change(names()[1], { target: { value: 'renamed' } });
    const table = document.querySelector(editor.table) as HTMLElement;
    const toggles = within(table).queryAllByRole('switch');
    fireEvent.click(toggles.length > 0 ? toggles[2] : within(table).getAllByRole('checkbox')[2]);
    fireEvent.click(screen.getAllByLabelText(editor.remove)[0]);

    const rows = editor.rows(store.getState().request);
    expect(rows).toHaveLength(ROWS - 1);
    expect(rows.slice(0, 3)).toEqual([
      { key: 'renamed', value: 'v1', enabled: true },
      { key: 'k2', value: 'v2', enabled: false },
      { key: 'k3', value: 'v3', enabled: true },
    ]);
    expect(rows[ROWS - 2]).toEqual({ key: `k${ROWS - 1}`, value: `v${ROWS - 1}`, enabled: true });
    expect(names()[0].value).toBe('renamed');
  });

  it('draws a short list whole', () => {
    const { names } = setup(many('k', WINDOWED_ROWS_FROM));
    expect(names()).toHaveLength(WINDOWED_ROWS_FROM);
  });
});

describe('a load of thousands of parameters', () => {
  it('draws the rows in a render of their own, then the URL preview they make', () => {
    const store = makeStore();
    store.dispatch(setRequest({ id: 'before', url: 'https://h.test/a', params: [{ key: 'old', value: '1', enabled: true }] }));
    renderWithStore(<ParamsEditor />, store);
    expect(document.querySelector('.preview-content')?.textContent).toBe('https://h.test/a?old=1');
    previews.builtWithRowsShown = [];

    act(() => {
      store.dispatch(setRequest({ id: 'loaded', url: 'https://h.test/b', params: many('k') }));
    });

    expect(previews.builtWithRowsShown).toEqual([true]);
    const preview = document.querySelector('.preview-content')?.textContent ?? '';
    expect(preview.startsWith('https://h.test/b?k0=v0&k1=v1&')).toBe(true);
    expect(preview.endsWith(`&k${ROWS - 1}=v${ROWS - 1}`)).toBe(true);
  });
});

describe('the Params tab over thousands of parameters', () => {
  it('reads only the rows it draws', () => {
    let reads = 0;
    const counted = (i: number): KeyValue => {
      const row = { enabled: false } as KeyValue;
      for (const [field, text] of [['key', `k${i}`], ['value', `v${i}`]] as const) {
        Object.defineProperty(row, field, { enumerable: true, get: () => (reads++, text) });
      }
      return row;
    };
    const store = makeStore();
    store.dispatch(setRequest({ id: 'loaded', url: 'https://h.test/b', params: Array.from({ length: ROWS }, (_, i) => counted(i)) }));
    reads = 0;

    renderWithStore(<ParamsEditor />, store);

    expect((screen.getAllByPlaceholderText('Parameter name')[0] as HTMLInputElement).value).toBe('k0');
    expect(reads).toBeLessThan(ROWS);
  });

  it('puts a long preview in the page in parts no longer than a short one, the whole URL in order', () => {
    const store = makeStore();
    store.dispatch(setRequest({ id: 'loaded', url: 'https://h.test/b', params: many('k') }));
    renderWithStore(<ParamsEditor />, store);

    const preview = document.querySelector('.preview-content') as HTMLElement;
    expect(preview.textContent!.length).toBeGreaterThan(WHOLE_TEXT_UP_TO * 5);
    expect(preview.textContent!.startsWith('https://h.test/b?k0=v0&k1=v1&')).toBe(true);
    expect(preview.textContent!.endsWith(`&k${ROWS - 1}=v${ROWS - 1}`)).toBe(true);
    const texts = [preview, ...preview.querySelectorAll('*')].flatMap((e) => [...e.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE));
    for (const t of texts) expect(t.textContent!.length).toBeLessThanOrEqual(WHOLE_TEXT_UP_TO);
    expect(texts.length).toBeGreaterThan(5);
  });
});

describe('the preview of a list longer than the store keeps frozen', () => {
  it('is built a part at a time after the rows are drawn, and again after an edit of a row', async () => {
    const n = OPEN_ROW_LIST_LENGTH * 2;
    const store = makeStore();
    store.dispatch(setRequest({ id: 'loaded', url: 'https://h.test/b', params: many('k', n) }));
    previews.builtWithRowsShown = [];
    previews.slicedWithRowsShown = [];
    renderWithStore(<ParamsEditor />, store);
    expect((screen.getAllByPlaceholderText('Parameter name')[0] as HTMLInputElement).value).toBe('k0');
    const preview = () => document.querySelector('.preview-content')?.textContent ?? '';
    await waitFor(() => expect(preview().endsWith(`&k${n - 1}=v${n - 1}`)).toBe(true));
    expect(preview().startsWith('https://h.test/b?k0=v0&k1=v1&')).toBe(true);
    // Not built in the rows' render: the build in slices began once the rows were in the page, and
    // the whole build was never used.
    expect(previews.slicedWithRowsShown.length).toBeGreaterThan(0);
    expect(previews.slicedWithRowsShown.every(Boolean)).toBe(true);
    expect(previews.builtWithRowsShown).toEqual([]);

    const field = screen.getAllByPlaceholderText('Parameter value')[1];
    fireEvent.change(field, { target: { value: 'a b' } });
    fireEvent.blur(field);
    await waitFor(() => expect(preview().startsWith('https://h.test/b?k0=v0&k1=a+b&k2=v2&')).toBe(true));
    expect(previews.builtWithRowsShown).toEqual([]);
  });
});

describe.each(EDITORS)('typing into a row of a list of $name longer than the store keeps frozen', (editor) => {
  const n = OPEN_ROW_LIST_LENGTH + 1;
  function typed(keys: string[]) {
    const store = makeStore();
    store.dispatch(setRequest(editor.load(many('k', n))));
    renderWithStore(editor.ui, store);
    const before = editor.rows(store.getState().request);
    const field = () => screen.getAllByPlaceholderText(editor.nameField)[1] as HTMLInputElement;
    for (const key of keys) fireEvent.change(field(), { target: { value: key } });
    return { store, before, field };
  }
  const rowsOf = (store: ReturnType<typeof makeStore>) => editor.rows(store.getState().request);

  it('holds the keys in the field, then commits the last one, once, when the field is left', () => {
    const { store, before, field } = typed(['k1a', 'k1ab', 'k1abc']);
    // Not a copy of the list per key: the store has not been touched.
    expect(rowsOf(store)).toBe(before);
    expect(field().value).toBe('k1abc');

    fireEvent.blur(field());
    const after = rowsOf(store);
    expect(after).not.toBe(before);
    expect(after).toHaveLength(n);
    expect(after[1]).toEqual({ key: 'k1abc', value: 'v1', enabled: true });
    expect(after[0]).toBe(before[0]);
    expect(after[n - 1]).toBe(before[n - 1]);
    expect(field().value).toBe('k1abc');
  });

  it('a row switched or removed meanwhile, without leaving the field, keeps the keys typed', () => {
    const { store, field } = typed(['held']);
    const table = document.querySelector(editor.table) as HTMLElement;
    const toggles = within(table).queryAllByRole('switch');
    fireEvent.click(toggles.length > 0 ? toggles[1] : within(table).getAllByRole('checkbox')[1]);
    expect(rowsOf(store)[1]).toEqual({ key: 'held', value: 'v1', enabled: false });

    fireEvent.change(field(), { target: { value: 'held again' } });
    fireEvent.click(screen.getAllByLabelText(editor.remove)[0]);
    expect(rowsOf(store)).toHaveLength(n - 1);
    expect(rowsOf(store)[0]).toEqual({ key: 'held again', value: 'v1', enabled: false });
  });

  it('commits when typing pauses, and when the request is about to be read', async () => {
    const { store, before, field } = typed(['paused']);
    await waitFor(() => expect(rowsOf(store)[1].key).toBe('paused'), { timeout: COMMIT_AFTER_MS * 10 });
    expect(rowsOf(store)[2]).toBe(before[2]);

    fireEvent.change(field(), { target: { value: 'read' } });
    act(() => commitHeldEdits());
    expect(rowsOf(store)[1].key).toBe('read');
    expect(field().value).toBe('read');
  });
});
