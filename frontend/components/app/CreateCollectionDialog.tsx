import { useEffect, useRef, useState } from 'react';
import { Alert, Button, Input, Modal, Space, message } from 'antd';
import type { InputRef } from 'antd';
import { checkCollectionName } from './createDialogRules';

export interface CreateCollectionDialogProps {
  open: boolean;
  onClose: () => void;
  onCreateCollection: (name: string, description: string) => void;
  existingNames: string[];
}

const INITIAL_NAME = 'My Collection';
const INITIAL_DESCRIPTION = 'A collection of API requests';

export function CreateCollectionDialog({ open, onClose, onCreateCollection, existingNames }: CreateCollectionDialogProps) {
  const [name, setName] = useState(INITIAL_NAME);
  const [description, setDescription] = useState(INITIAL_DESCRIPTION);
  const nameRef = useRef<InputRef>(null);

  useEffect(() => {
    if (!open) return;
    // The dialog mounts its content on the next frame; focus once it is there.
    const timer = setTimeout(() => nameRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  const reset = () => {
    setName(INITIAL_NAME);
    setDescription(INITIAL_DESCRIPTION);
  };

  const handleCancel = () => {
    reset();
    onClose();
  };

  const handleCreate = () => {
    const check = checkCollectionName(name, existingNames);
    if (!check.ok) {
      if (check.level === 'warning') message.warning(check.message);
      else message.error(check.message);
      return;
    }
    onCreateCollection(check.name, description);
    message.success(`Collection "${check.name}" created successfully`);
    reset();
    onClose();
  };

  return (
    <Modal title="Create New Collection" open={open} onCancel={handleCancel} footer={null} width={500}>
      <div className="collection-form">
        <div className="form-item" style={{ marginBottom: 16 }}>
          <label htmlFor="create-collection-name" style={{ display: 'block', marginBottom: 8 }}>
            Name
          </label>
          <Input
            id="create-collection-name"
            ref={nameRef}
            value={name}
            placeholder="Enter collection name"
            onChange={(e) => setName(e.target.value)}
            onPressEnter={handleCreate}
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
          />
        </div>
        <div className="form-item" style={{ marginBottom: 16 }}>
          <label htmlFor="create-collection-description" style={{ display: 'block', marginBottom: 8 }}>
            Description (optional)
          </label>
          <Input.TextArea
            id="create-collection-description"
            rows={4}
            value={description}
            placeholder="Enter collection description"
            onChange={(e) => setDescription(e.target.value)}
          />
        </div>
        <Alert type="info" showIcon message="Tip: You can organize requests into collections to keep your workspace tidy" style={{ marginBottom: 16 }} />
        <div className="form-actions" style={{ display: 'flex', justifyContent: 'flex-end' }}>
          <Space>
            <Button type="primary" onClick={handleCreate}>
              Create Collection
            </Button>
            <Button onClick={handleCancel}>Cancel</Button>
          </Space>
        </div>
      </div>
    </Modal>
  );
}

export default CreateCollectionDialog;
