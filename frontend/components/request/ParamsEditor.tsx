// The "Params" tab: query parameter rows and the URL they make.

import { memo, useDeferredValue, useMemo } from 'react';
import { Button, Input, Table, Tooltip } from 'antd';
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { useAppDispatch } from '../../store/hooks';
import type { KeyValue } from '../../store/records';
import { addQueryParam, removeQueryParam, updateQueryParam } from '../../store/requestSlice';
import { useTabSelector } from './tabPane';
import { rowTableProps, switchEnabledColumn } from './rowColumns';
import { paramsPreview } from './urlBarRules';

type Row = KeyValue & { index: number };

/**
 * The "Preview URL:" block, drawn in a render of its own after the rows: with thousands of rows its
 * text is tens of kilobytes, and building and laying it out with the rows made a load hold the
 * window that much longer. While another request is being loaded, the preview of the one before is
 * not shown.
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
      <div className="preview-content" style={{ wordBreak: 'break-all', fontFamily: 'monospace' }}>
        {preview}
      </div>
    </div>
  );
});

export function ParamsEditor() {
  const dispatch = useAppDispatch();
  const requestId = useTabSelector((s) => s.request.id);
  const url = useTabSelector((s) => s.request.url);
  const params = useTabSelector((s) => s.request.params);

  const rows: Row[] = useMemo(() => params.map((p, index) => ({ ...p, index })), [params]);
  const update = ({ index, ...param }: Row) => dispatch(updateQueryParam({ index, param }));

  const columns = [
    switchEnabledColumn(update),
    {
      title: 'Key',
      key: 'key',
      render: (_: unknown, row: Row) => (
        <Input placeholder="Parameter name" value={row.key} onChange={(e) => update({ ...row, key: e.target.value })} />
      ),
    },
    {
      title: 'Value',
      key: 'value',
      render: (_: unknown, row: Row) => (
        <Input placeholder="Parameter value" value={row.value} onChange={(e) => update({ ...row, value: e.target.value })} />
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
