// The environment panel's three dialogs: edit an environment, add or edit a variable, and review
// the variables of a `.env` file before importing them.

import { useMemo } from 'react';
import { Button, Table, Tooltip, Typography } from 'antd';
import { ImportOutlined } from '@ant-design/icons';
import { DraggableModal } from '../panels/DraggableModal';
import { LongTextInput } from '../app/LongTextInput';
import { shownText } from '../app/shownText';
import { previewValue, type EnvironmentPanelColors } from './environmentPanelRules';

const { Text } = Typography;

interface LabeledInputProps {
  label: string;
  ariaLabel: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  onPressEnter?: () => void;
}

// Names and values are code-like: no capitals, corrections or suggestions from the web view.
function LabeledInput({ label, ariaLabel, placeholder, value, onChange, onPressEnter }: LabeledInputProps) {
  return (
    <div className="form-item" style={{ marginBottom: 16 }}>
      <Text strong>{label}</Text>
      <LongTextInput
        aria-label={ariaLabel}
        placeholder={placeholder}
        value={value}
        onChange={onChange}
        onPressEnter={onPressEnter}
        style={{ marginTop: 8 }}
        autoCapitalize="off"
        autoCorrect="off"
        autoComplete="off"
        spellCheck={false}
      />
    </div>
  );
}

export interface EnvironmentEditDialogProps {
  open: boolean;
  name: string;
  variables: Record<string, string>;
  colors: EnvironmentPanelColors;
  onNameChange: (name: string) => void;
  onOk: () => void;
  onCancel: () => void;
  onManageVariables: () => void;
}

export function EnvironmentEditDialog({ open, name, variables, colors, onNameChange, onOk, onCancel, onManageVariables }: EnvironmentEditDialogProps) {
  const entries = Object.entries(variables);
  return (
    <DraggableModal title="Edit Environment" open={open} onOk={onOk} onCancel={onCancel} width={600} destroyOnHidden>
      <div className="modal-form">
        <LabeledInput label="Name" ariaLabel="Environment name" placeholder="Enter environment name" value={name} onChange={onNameChange} onPressEnter={onOk} />
        <div className="form-item">
          <Text strong>{`Variables (${entries.length})`}</Text>
          {entries.length > 0 ? (
            <div className="variable-list" style={{ marginTop: 8, maxHeight: 200, overflow: 'auto', border: `1px solid ${colors.itemBorder}`, borderRadius: 4 }}>
              {entries.map(([key, value], index) => (
                <div
                  key={key}
                  style={{ padding: '4px 8px', borderTop: index > 0 ? `1px solid ${colors.itemBorder}` : undefined, display: 'flex', gap: 8, minWidth: 0 }}
                >
                  <Text strong>{shownText(key)}</Text>
                  <Text ellipsis style={{ color: '#1890ff', minWidth: 0 }}>
                    {shownText(String(value ?? ''))}
                  </Text>
                </div>
              ))}
            </div>
          ) : (
            <div style={{ marginTop: 8 }}>
              <Text type="secondary">No variables defined</Text>
            </div>
          )}
          <Button type="link" style={{ padding: 0, marginTop: 8 }} onClick={onManageVariables}>
            Manage Variables →
          </Button>
        </div>
      </div>
    </DraggableModal>
  );
}

export interface VariableDialogProps {
  open: boolean;
  editing: boolean;
  name: string;
  value: string;
  onNameChange: (name: string) => void;
  onValueChange: (value: string) => void;
  onOk: () => void;
  onCancel: () => void;
}

export function VariableDialog({ open, editing, name, value, onNameChange, onValueChange, onOk, onCancel }: VariableDialogProps) {
  return (
    <DraggableModal title={editing ? 'Edit Variable' : 'Add Variable'} open={open} onOk={onOk} onCancel={onCancel} destroyOnHidden>
      <div className="modal-form">
        <LabeledInput label="Name" ariaLabel="Variable name" placeholder="Enter variable name" value={name} onChange={onNameChange} />
        <LabeledInput label="Value" ariaLabel="Variable value" placeholder="Enter variable value" value={value} onChange={onValueChange} onPressEnter={onOk} />
      </div>
    </DraggableModal>
  );
}

export interface EnvImportDialogProps {
  open: boolean;
  variables: Record<string, string>;
  overwrite: boolean;
  colors: EnvironmentPanelColors;
  onOverwriteChange: (overwrite: boolean) => void;
  onOk: () => void;
  onCancel: () => void;
}

export function EnvImportDialog({ open, variables, overwrite, colors, onOverwriteChange, onOk, onCancel }: EnvImportDialogProps) {
  const rows = useMemo(() => Object.entries(variables).map(([name, value]) => ({ name, value })), [variables]);
  return (
    <DraggableModal
      title={
        <span>
          <ImportOutlined style={{ color: '#1890ff', marginRight: 8 }} />
          Import Environment Variables
        </span>
      }
      open={open}
      okText="Import"
      onOk={onOk}
      onCancel={onCancel}
      width={600}
      destroyOnHidden
    >
      <p>{`Found ${rows.length} variables in the .env file:`}</p>
      <Table
        size="small"
        rowKey="name"
        dataSource={rows}
        pagination={false}
        scroll={{ y: 300 }}
        virtual={rows.length > 100}
        columns={[
          { title: 'Variable', dataIndex: 'name', key: 'name', render: (name: string) => <Text code>{name}</Text> },
          {
            title: 'Value',
            dataIndex: 'value',
            key: 'value',
            render: (value: string) => (
              <Tooltip title={value}>
                <span style={{ color: '#1890ff' }}>{previewValue(value)}</span>
              </Tooltip>
            ),
          },
        ]}
      />
      <div style={{ marginTop: 16, padding: 12, borderRadius: 4, background: colors.sectionBackground }}>
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
          <Text strong>Overwrite existing variables with same name?</Text>
          <Button type={overwrite ? 'primary' : 'default'} size="small" onClick={() => onOverwriteChange(!overwrite)}>
            {overwrite ? 'Yes, overwrite' : 'No, skip duplicates'}
          </Button>
        </div>
        <Text type="secondary" style={{ fontSize: 12 }}>
          {overwrite ? 'Existing variables will be replaced with values from the .env file' : 'Only new variables will be added, existing ones will be kept unchanged'}
        </Text>
      </div>
    </DraggableModal>
  );
}
