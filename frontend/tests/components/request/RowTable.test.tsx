import { act, fireEvent, render, screen } from '@testing-library/react';
import { RowTable, WINDOWED_ROWS_FROM, type RowColumn } from '../../../components/request/RowTable';
import { ParamsEditor } from '../../../components/request/ParamsEditor';
import { HEADER_HEIGHT, ROW_HEIGHT, WINDOW_HEIGHT } from '../../../components/request/rowWindow';
import { loadRequest } from '../../../store/requestSlice';
import { createRequest, type KeyValue } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

const ROWS = 250_000;
const MOST_DRAWN = Math.ceil(WINDOW_HEIGHT / ROW_HEIGHT) + 8;

// A list that counts the reads of its rows by place.
function counted<T>(list: T[]) {
  const reads = { count: 0 };
  const proxy = new Proxy(list, {
    get(target, prop, receiver) {
      if (typeof prop === 'string' && /^\d+$/.test(prop)) reads.count++;
      return Reflect.get(target, prop, receiver);
    },
  });
  return { list: proxy, reads };
}

const names = () => (screen.queryAllByPlaceholderText('name') as HTMLInputElement[]).map((i) => i.value);

function scrollTo(box: Element, top: number) {
  Object.defineProperty(box, 'scrollTop', { configurable: true, value: top });
  fireEvent.scroll(box);
}

describe('RowTable', () => {
  const columns = (rows: { key: string }[]): RowColumn[] => [
    { key: 'key', title: 'Key', render: (i) => <input placeholder="name" value={rows[i].key} readOnly /> },
    { key: 'other', title: 'Other', width: 80, render: (i) => <input placeholder="other" defaultValue={`o${i}`} /> },
  ];
  const many = (n: number) => Array.from({ length: n }, (_, i) => ({ key: `k${i}` }));

  it(`draws only the rows in view of ${ROWS}, reading no others, at each draw and scroll`, () => {
    const { list, reads } = counted(many(ROWS));
    const { container, rerender } = render(<RowTable rows={list} columns={columns(list)} />);
    expect(names()[0]).toBe('k0');
    expect(names().length).toBeLessThanOrEqual(MOST_DRAWN);
    expect(reads.count).toBeLessThan(MOST_DRAWN * 4);
    // The header row stays in the scroll box, above the rows.
    const box = container.querySelector('.row-table-body')!;
    expect(box.querySelector('thead')?.textContent).toBe('KeyOther');

    reads.count = 0;
    rerender(<RowTable rows={list} columns={columns(list)} />);
    scrollTo(box, 200_000 * ROW_HEIGHT);
    expect(reads.count).toBeLessThan(MOST_DRAWN * 8);
    expect(names()).toContain('k200000');
    expect(names().length).toBeLessThanOrEqual(MOST_DRAWN);
    // The space above and below stands for the rows not drawn: the drawn ones are in their places.
    const gaps = [...box.querySelectorAll<HTMLElement>('.row-table-gap')].map((g) => parseFloat(g.style.height));
    const first = Number(box.querySelector('tr.ant-table-row')!.getAttribute('data-index'));
    expect(gaps[0]).toBe(first * ROW_HEIGHT);
    expect(gaps.reduce((a, b) => a + b, 0) + names().length * ROW_HEIGHT).toBe(ROWS * ROW_HEIGHT);

    scrollTo(box, ROWS * ROW_HEIGHT);
    expect(names()).toContain(`k${ROWS - 1}`);
    expect(names()).not.toContain('k200000');
  });

  it('keeps the row holding the focus drawn while it is scrolled out of view, until the focus leaves it', () => {
    const rows = many(5000);
    const { container } = render(<RowTable rows={rows} columns={columns(rows)} />);
    const box = container.querySelector('.row-table-body')!;
    const field = screen.getAllByPlaceholderText('other')[1] as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: 'typed' } });
    scrollTo(box, 3000 * ROW_HEIGHT);
    expect(names()).toContain('k3000');
    expect(names()).toContain('k1');
    expect(document.activeElement).toBe(field);
    expect(field.value).toBe('typed');
    // Left for a field in view: the row goes with the others.
    act(() => (screen.getAllByPlaceholderText('other').at(-1) as HTMLInputElement).focus());
    expect(names()).not.toContain('k1');
  });

  it('draws a short list whole, without a scroll box, and an empty one with the empty notice', () => {
    const rows = many(WINDOWED_ROWS_FROM);
    const { container, rerender } = render(<RowTable className="params-table" rows={rows} columns={columns(rows)} />);
    expect(names()).toHaveLength(WINDOWED_ROWS_FROM);
    expect(container.querySelector('.row-table-body')).toBeNull();
    expect(container.querySelector('.params-table.ant-table-wrapper .ant-table.ant-table-small thead.ant-table-thead')).not.toBeNull();
    rerender(<RowTable className="params-table" rows={[]} columns={columns([])} />);
    expect(container.querySelector('.ant-table-placeholder')?.textContent).toContain('No data');
  });

  it('draws again only the row whose record changed', () => {
    const rows = many(1000);
    let draws = 0;
    const cols = (list: { key: string }[]): RowColumn[] => [{ key: 'key', render: (i) => (draws++, <input placeholder="name" value={list[i].key} readOnly />) }];
    const { rerender } = render(<RowTable rows={rows} columns={cols(rows)} />);
    draws = 0;
    const next = rows.slice();
    next[2] = { key: 'changed' };
    rerender(<RowTable rows={next} columns={cols(next)} />);
    expect(draws).toBe(1);
    expect(names()[2]).toBe('changed');
    rerender(<RowTable rows={next} columns={cols(next)} deps="other" />);
    expect(draws).toBe(1 + names().length);
  });
});

describe(`the Params tab over ${ROWS} parameters`, () => {
  it('edits, switches and removes the row scrolled to, by its place', () => {
    const params: KeyValue[] = Array.from({ length: ROWS }, (_, i) => Object.freeze({ key: `k${i}`, value: `v${i}`, enabled: true }));
    const store = makeStore();
    store.dispatch(loadRequest(Object.freeze({ ...createRequest({ id: 'big', url: 'https://h.test/p' }), params })));
    const { container } = renderWithStore(<ParamsEditor />, store);
    const box = container.querySelector('.params-table .row-table-body')!;
    act(() => scrollTo(box, 200_000 * ROW_HEIGHT + HEADER_HEIGHT));
    const field = (screen.getAllByPlaceholderText('Parameter name') as HTMLInputElement[]).find((i) => i.value === 'k200000')!;
    const row = field.closest('tr')!;
    fireEvent.change(row.querySelector('input[placeholder="Parameter value"]')!, { target: { value: 'edited' } });
    fireEvent.click(row.querySelector('[role="switch"]')!);
    expect(store.getState().request.params[200_000]).toEqual({ key: 'k200000', value: 'edited', enabled: false });
    expect(store.getState().request.params[199_999]).toBe(params[199_999]);
    fireEvent.click(row.querySelector('button[aria-label="Delete parameter"]')!);
    expect(store.getState().request.params).toHaveLength(ROWS - 1);
    expect(store.getState().request.params[200_000]).toBe(params[200_001]);
  });
});
