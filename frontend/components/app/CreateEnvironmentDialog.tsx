import { useState } from 'react';
import { Alert, Button, Input, Modal, Space, Typography, message } from 'antd';
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { buildVariables, checkEnvironmentName, type VariableRow } from './createDialogRules';
import { CreateDialogActions, NameAndDescription, acceptedName, useFocusOnOpen } from './CreateDialogParts';
import { shownText } from './shownText';

export interface CreateEnvironmentDialogProps {
  open: boolean;
  onClose: () => void;
  onCreateEnvironment: (name: string, description: string, variables: Record<string, string>) => void;
  existingNames: string[];
}

const INITIAL_NAME = 'Development';
const INITIAL_DESCRIPTION = 'Environment variables for development';
const initialRows = (): VariableRow[] => [{ key: 'baseUrl', value: 'https://api.example.com/v1' }];

export function CreateEnvironmentDialog({ open, onClose, onCreateEnvironment, existingNames }: CreateEnvironmentDialogProps) {
  const [name, setName] = useState(INITIAL_NAME);
  const [description, setDescription] = useState(INITIAL_DESCRIPTION);
  const [rows, setRows] = useState<VariableRow[]>(initialRows);
  const nameRef = useFocusOnOpen(open);

  const reset = () => {
    setName(INITIAL_NAME);
    setDescription(INITIAL_DESCRIPTION);
    setRows(initialRows());
  };

  const handleCancel = () => {
    reset();
    onClose();
  };

  const handleCreate = () => {
    const accepted = acceptedName(checkEnvironmentName(name, existingNames));
    if (accepted === null) return;
    onCreateEnvironment(accepted, description, buildVariables(rows));
    message.success(`Environment "${shownText(accepted)}" created successfully`);
    reset();
    onClose();
  };

  const updateRow = (index: number, patch: Partial<VariableRow>) =>
    setRows((prev) => prev.map((row, i) => (i === index ? { ...row, ...patch } : row)));

  return (
    <Modal title="Create New Environment" open={open} onCancel={handleCancel} footer={null} width={600}>
      <div className="environment-form">
        <NameAndDescription
          noun="environment"
          nameRef={nameRef}
          name={name}
          onNameChange={setName}
          description={description}
          onDescriptionChange={setDescription}
          descriptionRows={2}
        />
        <div className="form-item" style={{ marginBottom: 16 }}>
          <Typography.Text strong>Initial Variables (Optional)</Typography.Text>
          <div>
            <Typography.Text type="secondary">You can add more variables later</Typography.Text>
          </div>
          <div className="variables-list" style={{ marginTop: 8 }}>
            {rows.map((row, index) => (
              <Space key={index} style={{ display: 'flex', marginBottom: 8 }} align="center">
                <Input
                  aria-label="Variable name"
                  placeholder="Variable name"
                  value={row.key}
                  style={{ width: 200 }}
                  onChange={(e) => updateRow(index, { key: e.target.value })}
                  autoCapitalize="off"
                  autoCorrect="off"
                  spellCheck={false}
                />
                <Input
                  aria-label="Value"
                  placeholder="Value"
                  value={row.value}
                  style={{ width: 200 }}
                  onChange={(e) => updateRow(index, { value: e.target.value })}
                />
                {rows.length > 1 && (
                  <Button
                    type="text"
                    danger
                    aria-label="Delete variable"
                    icon={<DeleteOutlined />}
                    onClick={() => setRows((prev) => prev.filter((_, i) => i !== index))}
                  />
                )}
              </Space>
            ))}
          </div>
          <Button type="dashed" block icon={<PlusOutlined />} onClick={() => setRows((prev) => [...prev, { key: '', value: '' }])}>
            Add Variable
          </Button>
        </div>
        <Alert
          type="info"
          showIcon
          message="Tip: Use environments to easily switch between development, staging, and production APIs"
          style={{ marginBottom: 16 }}
        />
        <CreateDialogActions createLabel="Create Environment" onCreate={handleCreate} onCancel={handleCancel} />
      </div>
    </Modal>
  );
}

export default CreateEnvironmentDialog;
