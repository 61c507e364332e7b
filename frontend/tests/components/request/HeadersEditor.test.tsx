import { act, fireEvent, screen, within } from '@testing-library/react';
import { HeadersEditor } from '../../../components/request/HeadersEditor';
import { setRequest } from '../../../store/requestSlice';
import type { KeyValue } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

function setup(headers: KeyValue[], method: 'GET' | 'POST' = 'GET') {
  const store = makeStore();
  store.dispatch(setRequest({ headers, method }));
  const view = renderWithStore(<HeadersEditor />, store);
  return { ...view, store };
}

const valueFields = () => screen.getAllByLabelText('Header value') as HTMLInputElement[];

describe('HeadersEditor', () => {
  it('shows a secret masked and read-only until its eye button is pressed', () => {
    setup([{ key: 'my-token', value: 'abcdefghijklmnop', enabled: true }]);
    let [field] = valueFields();
    expect(field.value).toBe(`abcd${'\u2022'.repeat(8)}mnop`);
    expect(field.readOnly).toBe(true);
    fireEvent.click(screen.getByLabelText('Show value'));
    [field] = valueFields();
    expect(field.value).toBe('abcdefghijklmnop');
    expect(field.readOnly).toBe(false);
    expect(field.type).toBe('text');
  });

  it('gives an empty secret an editable password field without an eye button', () => {
    const { store } = setup([{ key: 'Authorization', value: '', enabled: true }]);
    const [field] = valueFields();
    expect(field.type).toBe('password');
    expect(field.getAttribute('autocomplete')).toBe('new-password');
    expect(screen.queryByLabelText('Show value')).toBeNull();
    fireEvent.change(field, { target: { value: 'Bearer x' } });
    expect(store.getState().request.headers[0]).toEqual({ key: 'Authorization', value: 'Bearer x', enabled: true });
  });

  it('keeps a secret being typed editable, and masks it once the field is left', () => {
    const { store } = setup([{ key: 'X-Auth-Token', value: '', enabled: true }]);
    const field = valueFields()[0];
    field.focus();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'a' } });
    fireEvent.change(valueFields()[0], { target: { value: 'abcdefghijklmnop' } });
    expect(valueFields()[0]).toBe(field);
    expect(field.readOnly).toBe(false);
    expect(field.type).toBe('password');
    expect(store.getState().request.headers[0].value).toBe('abcdefghijklmnop');
    fireEvent.blur(field);
    expect(valueFields()[0].readOnly).toBe(true);
    expect(valueFields()[0].value).toBe(`abcd${'\u2022'.repeat(8)}mnop`);
  });

  it('never shows another row\'s secret in clear after a row is deleted', () => {
    setup([
      { key: 'X-Api-Key', value: 'first-secret-value', enabled: true },
      { key: 'X-Api-Key', value: 'second-secret-value', enabled: true },
    ]);
    fireEvent.click(screen.getAllByLabelText('Show value')[0]);
    expect(valueFields()[0].value).toBe('first-secret-value');
    fireEvent.click(screen.getAllByLabelText('Delete header')[0]);
    const [left] = valueFields();
    expect(left.value).not.toContain('second-secret');
    expect(left.readOnly).toBe(true);
    expect(screen.getByLabelText('Show value')).toBeInTheDocument();
  });

  it('keeps a revealed row revealed when a row before it is deleted', () => {
    setup([
      { key: 'Accept', value: '*/*', enabled: true },
      { key: 'Cookie', value: 'session=abcdefghijkl', enabled: true },
    ]);
    fireEvent.click(screen.getByLabelText('Show value'));
    fireEvent.click(screen.getAllByLabelText('Delete header')[0]);
    expect(valueFields()[0].value).toBe('session=abcdefghijkl');
  });

  it.each([
    ['GET', ['Accept', 'User-Agent']],
    ['POST', ['Content-Type', 'Accept', 'User-Agent']],
  ] as const)('"Add Common Headers" on %s adds %j, again on a second press', (method, names) => {
    const { store } = setup([], method);
    fireEvent.click(screen.getByText('Add Common Headers'));
    expect(store.getState().request.headers.map((h) => h.key)).toEqual(names);
    fireEvent.click(screen.getByText('Add Common Headers'));
    expect(store.getState().request.headers).toHaveLength(names.length * 2);
  });

  it('adds an empty enabled row and edits names and the switch through the slice', () => {
    const { store } = setup([]);
    fireEvent.click(screen.getByText('Add Header'));
    expect(store.getState().request.headers).toEqual([{ key: '', value: '', enabled: true }]);
    const name = screen.getByPlaceholderText('Header name (e.g., X-Custom-Header)');
    expect(name.getAttribute('autocapitalize')).toBe('off');
    fireEvent.change(name, { target: { value: 'X-Trace' } });
    fireEvent.click(within(document.querySelector('.headers-table')!).getByRole('switch'));
    expect(store.getState().request.headers).toEqual([{ key: 'X-Trace', value: '', enabled: false }]);
  });

  it('forgets revealed rows when another request is loaded', () => {
    const { store } = setup([{ key: 'Authorization', value: 'Bearer abcdefghijkl', enabled: true }]);
    fireEvent.click(screen.getByLabelText('Show value'));
    act(() => {
      store.dispatch(setRequest({ id: 'other', headers: [{ key: 'Authorization', value: 'Bearer zyxwvutsrqpo', enabled: true }] }));
    });
    expect(valueFields()[0].readOnly).toBe(true);
  });
});
