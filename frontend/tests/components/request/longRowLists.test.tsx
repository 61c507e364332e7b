import { fireEvent, screen, within } from '@testing-library/react';
import { HeadersEditor } from '../../../components/request/HeadersEditor';
import { ParamsEditor } from '../../../components/request/ParamsEditor';
import { BodyEditor } from '../../../components/request/BodyEditor';
import { WINDOWED_ROWS_FROM } from '../../../components/request/rowColumns';
import { setRequest } from '../../../store/requestSlice';
import type { KeyValue, Request } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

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
