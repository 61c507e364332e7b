// The "Params" tab: query parameter rows and the URL they make.

import { memo, useDeferredValue, useMemo } from 'react';
import { Button, Input, Table, Tooltip } from 'antd';
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { useAppDispatch } from '../../store/hooks';
import type { KeyValue } from '../../store/records';
import { addQueryParam, removeQueryParam, updateQueryParam } from '../../store/requestSlice';
import { useTabSelector } from './tabPane';
import { enabledColumn, rowTableProps } from './rowColumns';
import { paramsPreview } from './urlBarRules';
import { WrappedText } from './WrappedText';

/** A row as the table holds it: the store's own record and its place, by which it is edited. */
interface Row {
  param: KeyValue;
  index: number;
}

interface TableLists {
  rows: Row[];
  params: KeyValue[];
}

// The table's lists for each list of the store, made once however often the tab is drawn.
const tableLists = new WeakMap<readonly KeyValue[], TableLists>();

/**
 * The rows as the table and the preview read them, in lists of the page's own made in one pass. The
 * store's lists are frozen, and in the web view every walk of a frozen list of a quarter of a million
 * rows took 20-40 ms where a plain one takes 2: the table walks its list several times at each load
 * and on every scroll, and the preview walks it too. The rows keep the store's records as they are:
 * a copy of each with its place added took some 60 ms at every load.
 */
function tableListsOf(list: readonly KeyValue[]): TableLists {
  let made = tableLists.get(list);
  if (!made) {
    const rows = new Array<Row>(list.length);
    const params = new Array<KeyValue>(list.length);
    for (let index = 0; index < list.length; index++) {
      const param = list[index];
      params[index] = param;
      rows[index] = { param, index };
    }
    made = { rows, params };
    tableLists.set(list, made);
  }
  return made;
}

/**
 * The "Preview URL:" block, drawn in a render of its own after the rows: with thousands of rows its
 * text is tens of kilobytes, and building and laying it out with the rows made a load hold the
 * window that much longer. While another request is being loaded, the preview of the one before is
 * not shown. A long preview is laid out only as far as it is in view.
 */
const ParamsPreview = memo(function ParamsPreview({ requestId, url, params }: { requestId: string; url: string; params: KeyValue[] }) {
  const shownId = useDeferredValue(requestId);
  const shownUrl = useDeferredValue(url);
  const shownParams = useDeferredValue(params);
  const preview = useMemo(() => paramsPreview(shownUrl, shownParams), [shownUrl, shownParams]);
  if (shownId !== requestId || !shownParams.some((p) => p.enabled)) return null;
  return (
    <div className="params-preview" style={{ marginTop: 8 }}>
      <div className="preview-title">Preview URL:</div>
      <WrappedText className="preview-content" text={preview} />
    </div>
  );
});

export function ParamsEditor() {
  const dispatch = useAppDispatch();
  const requestId = useTabSelector((s) => s.request.id);
  const url = useTabSelector((s) => s.request.url);
  const { rows, params } = tableListsOf(useTabSelector((s) => s.request.params));

  const update = (index: number, param: KeyValue) => dispatch(updateQueryParam({ index, param }));

  const columns = [
    enabledColumn<Row>(
      ({ param }) => param.enabled,
      ({ param, index }, enabled) => update(index, { ...param, enabled }),
    ),
    {
      title: 'Key',
      key: 'key',
      render: (_: unknown, { param, index }: Row) => (
        <Input placeholder="Parameter name" value={param.key} onChange={(e) => update(index, { ...param, key: e.target.value })} />
      ),
    },
    {
      title: 'Value',
      key: 'value',
      render: (_: unknown, { param, index }: Row) => (
        <Input placeholder="Parameter value" value={param.value} onChange={(e) => update(index, { ...param, value: e.target.value })} />
      ),
    },
    {
      title: 'Actions',
      key: 'actions',
      width: 80,
      render: (_: unknown, { index }: Row) => (
        <Tooltip title="Delete parameter">
          <Button aria-label="Delete parameter" danger type="text" icon={<DeleteOutlined />} onClick={() => dispatch(removeQueryParam(index))} />
        </Tooltip>
      ),
    },
  ];

  return (
    <div className="params-editor">
      <div className="params-toolbar" style={{ marginBottom: 8 }}>
        <Button
          type="primary"
          icon={<PlusOutlined />}
          onClick={() => dispatch(addQueryParam({ key: `param_${params.length + 1}`, value: '', enabled: true }))}
        >
          Add Parameter
        </Button>
      </div>
      <Table<Row>
        className="params-table"
        size="small"
        pagination={false}
        rowKey="index"
        dataSource={rows}
        columns={columns}
        {...rowTableProps(rows.length)}
      />
      <ParamsPreview requestId={requestId} url={url} params={params} />
    </div>
  );
}

export default ParamsEditor;
