import { useState } from 'react';
import { Alert, Modal, message } from 'antd';
import { checkCollectionName } from './createDialogRules';
import { CreateDialogActions, NameAndDescription, acceptedName, useFocusOnOpen } from './CreateDialogParts';
import { shownText } from './shownText';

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
  const nameRef = useFocusOnOpen(open);

  const reset = () => {
    setName(INITIAL_NAME);
    setDescription(INITIAL_DESCRIPTION);
  };

  const handleCancel = () => {
    reset();
    onClose();
  };

  const handleCreate = () => {
    const accepted = acceptedName(checkCollectionName(name, existingNames));
    if (accepted === null) return;
    onCreateCollection(accepted, description);
    message.success(`Collection "${shownText(accepted)}" created successfully`);
    reset();
    onClose();
  };

  return (
    <Modal title="Create New Collection" open={open} onCancel={handleCancel} footer={null} width={500}>
      <div className="collection-form">
        <NameAndDescription
          noun="collection"
          nameRef={nameRef}
          name={name}
          onNameChange={setName}
          onPressEnter={handleCreate}
          description={description}
          onDescriptionChange={setDescription}
          descriptionRows={4}
        />
        <Alert type="info" showIcon message="Tip: You can organize requests into collections to keep your workspace tidy" style={{ marginBottom: 16 }} />
        <CreateDialogActions createLabel="Create Collection" onCreate={handleCreate} onCancel={handleCancel} />
      </div>
    </Modal>
  );
}

export default CreateCollectionDialog;
