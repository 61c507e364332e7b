// The variables tab: the active environment's variables as a table, with the `.env` exchange.

import { memo, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type RefObject } from 'react';
import { Button, Empty, Space, Table, Tooltip, Typography } from 'antd';
import { shownText } from '../app/shownText';
import { CopyOutlined, DeleteOutlined, DownloadOutlined, EditOutlined, EnvironmentOutlined, PlusOutlined, UploadOutlined } from '@ant-design/icons';
import type { Environment } from '../../store/records';
import { filterVariableRows, isHighlightedValue, variableReference, type EnvironmentPanelColors, type VariableRow } from './environmentPanelRules';

const { Text } = Typography;

// From this many rows the table draws only the rows in view, so a large environment opens and
// filters without delay.
const VIRTUAL_FROM_ROWS = 100;
const TABLE_HEADER_HEIGHT = 40;
const MIN_TABLE_BODY_HEIGHT = 160;

/** The height of an element, followed as it is resized (0 until it is laid out). */
function useHeight<T extends HTMLElement>(): [RefObject<T>, number] {
  const ref = useRef<T>(null);
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => {
    const node = ref.current;
    if (!node) return undefined;
    setHeight(node.clientHeight);
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => setHeight(node.clientHeight));
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return [ref, height];
}

export interface EnvironmentVariablesProps {
  environment: Environment | null;
  searchTerm: string;
  colors: EnvironmentPanelColors;
  onImportFile: (file: File) => void;
  onExport: () => void;
  onAdd: () => void;
  onEdit: (name: string, value: string) => void;
  onDelete: (name: string) => void;
  onCopy: (name: string) => void;
}

export const EnvironmentVariables = memo(function EnvironmentVariables({
  environment,
  searchTerm,
  colors,
  onImportFile,
  onExport,
  onAdd,
  onEdit,
  onDelete,
  onCopy,
}: EnvironmentVariablesProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  const [tableBox, boxHeight] = useHeight<HTMLDivElement>();
  const rows = useMemo(() => (environment ? filterVariableRows(environment.variables, searchTerm) : []), [environment, searchTerm]);

  const columns = useMemo(
    () => [
      { title: 'Name', dataIndex: 'name', key: 'name', render: (name: string) => <Text strong>{shownText(name)}</Text> },
      {
        title: 'Value',
        dataIndex: 'value',
        key: 'value',
        ellipsis: { showTitle: false },
        render: (value: string) => (
          <Tooltip title={shownText(value)} placement="topLeft">
            <span style={{ display: 'block', maxWidth: 200, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', color: isHighlightedValue(value) ? '#1890ff' : undefined }}>
              {shownText(value)}
            </span>
          </Tooltip>
        ),
      },
      {
        title: 'Actions',
        key: 'actions',
        width: 120,
        render: (_: unknown, row: VariableRow) => (
          <Space size={0}>
            <Tooltip title="Edit Variable">
              <Button type="text" size="small" icon={<EditOutlined />} aria-label="Edit Variable" onClick={() => onEdit(row.name, row.value)} />
            </Tooltip>
            <Tooltip title="Delete Variable">
              <Button type="text" size="small" danger icon={<DeleteOutlined />} aria-label="Delete Variable" onClick={() => onDelete(row.name)} />
            </Tooltip>
            <Tooltip title={`Copy as ${shownText(variableReference(row.name))}`}>
              <Button type="text" size="small" icon={<CopyOutlined />} aria-label={`Copy as ${shownText(variableReference(row.name))}`} onClick={() => onCopy(row.name)} />
            </Tooltip>
          </Space>
        ),
      },
    ],
    [onEdit, onDelete, onCopy],
  );

  if (!environment) {
    return (
      <div className="no-environment-selected" style={{ textAlign: 'center', padding: 24 }}>
        <EnvironmentOutlined style={{ fontSize: 32, color: '#8c8c8c' }} />
        <div style={{ marginTop: 8 }}>
          <Text type="secondary">Select an environment to view variables</Text>
        </div>
      </div>
    );
  }

  const onFileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared so that choosing the same file again is noticed.
    event.target.value = '';
    if (file) onImportFile(file);
  };

  const noMatch = searchTerm !== '' && rows.length === 0;
  const virtual = rows.length >= VIRTUAL_FROM_ROWS;

  return (
    <div className="variable-list" style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
      <div className="variable-header" style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', justifyContent: 'space-between', gap: 8, marginBottom: 8 }}>
        <Text strong style={{ minWidth: 0 }} ellipsis>{`${shownText(environment.name)} Variables`}</Text>
        <Space size={4} wrap>
          <Tooltip title="Import from .env file">
            <Button size="small" icon={<UploadOutlined />} onClick={() => fileInput.current?.click()}>
              Import .env
            </Button>
          </Tooltip>
          <Tooltip title="Export to .env file">
            <Button size="small" icon={<DownloadOutlined />} onClick={onExport}>
              Export .env
            </Button>
          </Tooltip>
          <Button size="small" type="primary" icon={<PlusOutlined />} onClick={onAdd}>
            Add Variable
          </Button>
        </Space>
        <input
          ref={fileInput}
          type="file"
          accept=".env,.env.*,text/plain"
          aria-label="Import .env file"
          style={{ display: 'none' }}
          onChange={onFileChosen}
        />
      </div>
      <div ref={tableBox} style={{ flex: 1, minHeight: 0 }}>
        {noMatch ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={`No variables matching "${shownText(searchTerm)}" in ${shownText(environment.name)}`} />
        ) : (
          <Table
            size="small"
            bordered
            rowKey="name"
            pagination={false}
            dataSource={rows}
            columns={columns}
            virtual={virtual}
            scroll={virtual ? { y: Math.max(MIN_TABLE_BODY_HEIGHT, boxHeight - TABLE_HEADER_HEIGHT) } : undefined}
            style={{ background: colors.tableBackground }}
          />
        )}
      </div>
    </div>
  );
});
