// The table of the request's row editors (parameters, headers, form fields). It draws only the rows
// in view of a long list, and a few around them, with empty space standing for the others: every
// row has the same height, so what to draw follows from the scroll position and the number of rows
// alone, and a draw or a scroll never walks the list. A short list is drawn whole, as a plain table.
// The cells read their row by its place (`renderCell`), so the rows are never copied into a list of
// the table's own. The markup and class names are the component library's small table, with its
// style sheet, so that it looks as its other tables do, in both themes.

import { memo, useContext, useRef, useState, type FocusEvent, type ReactNode, type UIEvent } from 'react';
import { ConfigProvider, Empty } from 'antd';
import useCSSVarCls from 'antd/es/config-provider/hooks/useCSSVarCls';
import useTableStyle from 'antd/es/table/style';
import { ROW_HEIGHT, WINDOW_HEIGHT, rowWindow, type RowSpan } from './rowWindow';

/**
 * Row lists longer than this are drawn windowed, in a scroll box of their own; shorter ones are
 * drawn whole and scroll with the tab.
 */
export const WINDOWED_ROWS_FROM = 100;

export interface RowColumn {
  key: string;
  title?: ReactNode;
  width?: number;
  /** The cell of the row at `index`. */
  render: (index: number) => ReactNode;
}

export interface RowTableProps {
  /** Class of the table's outer box (`params-table`, `headers-table`). */
  className?: string;
  /** The rows, read only by their place: never walked. */
  rows: readonly unknown[];
  columns: readonly RowColumn[];
  /**
   * Anything besides its record that a row's cells show (which secrets are shown, say): a drawn row
   * is drawn again only when its record, its place, its key or this changes.
   */
  deps?: unknown;
  /** The row's key in the page (`data-row-key`); its place by default. */
  rowKey?: (index: number) => string;
}

interface TableRowProps {
  index: number;
  record: unknown;
  rowKey: string;
  deps: unknown;
  columns: readonly RowColumn[];
}

/**
 * The row at `index`: its cells, each drawn by its column. A key typed into one row of a long list
 * draws that row again, not every row in view: the columns are made afresh at each draw, but a row
 * whose record, place and key are the same draws the same cells.
 */
const TableRow = memo(
  function TableRow({ index, columns, rowKey }: TableRowProps) {
    return (
      <tr className="ant-table-row ant-table-row-level-0" data-row-key={rowKey} data-index={index} style={{ height: ROW_HEIGHT }}>
        {columns.map((column) => (
          <td key={column.key} className="ant-table-cell">
            {column.render(index)}
          </td>
        ))}
      </tr>
    );
  },
  (a, b) => a.index === b.index && a.record === b.record && a.rowKey === b.rowKey && a.deps === b.deps,
);

function Gap({ height, span }: { height: number; span: number }) {
  return (
    <tr className="row-table-gap" aria-hidden="true" style={{ height }}>
      <td colSpan={span} style={{ padding: 0, border: 0 }} />
    </tr>
  );
}

/** The place of the row holding the element, or null. */
function rowIndexOf(element: EventTarget | null): number | null {
  const row = element instanceof Element ? element.closest('tr[data-index]') : null;
  return row ? Number(row.getAttribute('data-index')) : null;
}

export function RowTable({ className, rows, columns, rowKey = String, deps }: RowTableProps) {
  const count = rows.length;
  const { getPrefixCls } = useContext(ConfigProvider.ConfigContext);
  const prefixCls = getPrefixCls('table');
  const rootCls = useCSSVarCls(prefixCls);
  const [wrapCSSVar, hashId, cssVarCls] = useTableStyle(prefixCls, rootCls);
  const windowed = count > WINDOWED_ROWS_FROM;
  const [scrollTop, setScrollTop] = useState(0);
  // The row holding the focus stays drawn when it is scrolled out of view, so that typing into it
  // goes on (a row taken out of the page would take the focus with it).
  const [focused, setFocused] = useState<number | null>(null);

  // A list drawn whole has no scroll box: a long one drawn next starts from the top.
  if (!windowed && scrollTop !== 0) setScrollTop(0);

  const box = useRef<HTMLDivElement>(null);

  const onScroll = (e: UIEvent<HTMLDivElement>) => setScrollTop(e.currentTarget.scrollTop);
  const onFocus = (e: FocusEvent) => {
    setFocused(rowIndexOf(e.target));
    // Focus moved by Tab has scrolled the box to the field already; the scroll event comes later.
    // The rows are drawn for the new place at once, so that the next Tab finds the next row drawn
    // however fast the keys come.
    if (box.current) setScrollTop(box.current.scrollTop);
  };
  const onBlur = (e: FocusEvent) => {
    // The window losing the focus keeps the field: it has the focus again when the window does.
    if (e.relatedTarget === null && !document.hasFocus()) return;
    if (rowIndexOf(e.relatedTarget) === null) setFocused(null);
  };

  let spans: RowSpan[];
  if (!windowed) spans = count > 0 ? [{ kind: 'rows', from: 0, to: count }] : [];
  else spans = rowWindow({ count, scrollTop, keep: focused }).spans;

  const body: ReactNode[] = [];
  for (const span of spans) {
    if (span.kind === 'gap') {
      body.push(<Gap key={`gap-${body.length}`} height={span.height} span={columns.length} />);
      continue;
    }
    for (let index = span.from; index < span.to; index++) body.push(<TableRow key={index} index={index} record={rows[index]} rowKey={rowKey(index)} deps={deps} columns={columns} />);
  }
  if (count === 0) {
    body.push(
      <tr key="empty" className="ant-table-placeholder">
        <td className="ant-table-cell" colSpan={columns.length}>
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} />
        </td>
      </tr>,
    );
  }

  const table = (
    <table style={{ tableLayout: 'fixed' }}>
      <colgroup>
        {columns.map((column) => (
          <col key={column.key} style={column.width ? { width: column.width } : undefined} />
        ))}
      </colgroup>
      <thead className="ant-table-thead">
        <tr>
          {columns.map((column) => (
            <th key={column.key} className="ant-table-cell" scope="col">
              {column.title}
            </th>
          ))}
        </tr>
      </thead>
      <tbody className="ant-table-tbody" onFocus={onFocus} onBlur={onBlur}>
        {body}
      </tbody>
    </table>
  );

  const wrapperClass = ['row-table', cssVarCls, rootCls, `${prefixCls}-wrapper`, className, hashId].filter(Boolean).join(' ');
  const tableClass = [prefixCls, `${prefixCls}-small`, count === 0 && `${prefixCls}-empty`, cssVarCls, rootCls, hashId].filter(Boolean).join(' ');
  return wrapCSSVar(
    <div className={wrapperClass}>
      <div className={tableClass}>
        <div className={`${prefixCls}-container`}>
          {windowed ? (
            <div ref={box} className="row-table-body" style={{ maxHeight: WINDOW_HEIGHT, overflowY: 'auto' }} onScroll={onScroll}>
              {table}
            </div>
          ) : (
            <div className={`${prefixCls}-content`}>{table}</div>
          )}
        </div>
      </div>
    </div>,
  );
}
