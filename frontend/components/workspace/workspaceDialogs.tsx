// The questions the workspace link steps ask, shared by the sidebar's indicator and the settings dialog.

import { Button, Modal } from 'antd';

export function UnsavedUnlinkDialog({ open, onCancel, onDiscard, onSave }: { open: boolean; onCancel: () => void; onDiscard: () => void; onSave: () => void }) {
  return (
    <Modal
      title="Unsaved Changes"
      open={open}
      onCancel={onCancel}
      footer={[
        <Button key="cancel" onClick={onCancel}>
          Cancel
        </Button>,
        <Button key="discard" danger onClick={onDiscard}>
          Discard &amp; Unlink
        </Button>,
        <Button key="save" type="primary" onClick={onSave}>
          Save &amp; Unlink
        </Button>,
      ]}
    >
      <p>You have unsaved changes. What would you like to do?</p>
    </Modal>
  );
}

export function InitializeWorkspaceDialog({ open, onCancel, onCreate }: { open: boolean; onCancel: () => void; onCreate: () => void }) {
  return (
    <Modal
      title="Initialize New Workspace"
      open={open}
      onCancel={onCancel}
      footer={[
        <Button key="cancel" onClick={onCancel}>
          Cancel
        </Button>,
        <Button key="create" type="primary" onClick={onCreate}>
          Create Workspace
        </Button>,
      ]}
    >
      <p>This folder is not a Korvanex workspace.</p>
      <p>Would you like to create a new workspace here? Your current collections and environments will be exported to this folder.</p>
    </Modal>
  );
}
