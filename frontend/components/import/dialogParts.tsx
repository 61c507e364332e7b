// Pieces the import and export dialogs share: a tab's error and success notices, and the tab
// that leads to the workspace folder dialogs.

import type { ReactNode } from 'react';
import { Alert, Button, Typography } from 'antd';
import { FolderOpenOutlined } from '@ant-design/icons';
import { formatLabel } from './importDialogRules';

const { Text } = Typography;

export function TabNotices({ error, onClearError, success, detected, successText }: {
  error: string | null;
  onClearError: () => void;
  success: boolean;
  detected: string | null;
  successText: string;
}) {
  return (
    <>
      {error && <Alert type="error" showIcon closable message="Import Error" description={error} onClose={onClearError} style={{ marginBottom: 16 }} />}
      {success && (
        <Alert
          type="success"
          showIcon
          message="Import Successful"
          description={
            <>
              {detected && <div>{`Format detected: ${formatLabel(detected)}`}</div>}
              <div>{successText}</div>
            </>
          }
          style={{ marginBottom: 16 }}
        />
      )}
    </>
  );
}

/** A right-aligned "Close" row. */
export function CloseRow({ onClose, disabled = false }: { onClose: () => void; disabled?: boolean }) {
  return (
    <div className="form-actions" style={{ display: 'flex', justifyContent: 'flex-end', marginTop: 16 }}>
      <Button disabled={disabled} onClick={onClose}>
        Close
      </Button>
    </div>
  );
}

/** The "Folder (Git)" tab: what the folder dialog does, and the button that opens it. */
export function FolderTab({ title, text, bullets, button, hint, onOpen, onClose, closeDisabled }: {
  title: string;
  text: string;
  bullets: string[];
  button: string;
  hint: string;
  onOpen?: () => void;
  onClose: () => void;
  closeDisabled?: boolean;
}): ReactNode {
  return (
    <div>
      <Alert
        type="info"
        icon={<FolderOpenOutlined />}
        showIcon
        message={title}
        description={
          <>
            <div>{text}</div>
            <ul style={{ margin: '8px 0 0', paddingLeft: 20 }}>
              {bullets.map((b) => (
                <li key={b}>{b}</li>
              ))}
            </ul>
          </>
        }
        style={{ marginBottom: 16 }}
      />
      <div style={{ textAlign: 'center' }}>
        <Button type="primary" size="large" icon={<FolderOpenOutlined />} disabled={!onOpen} onClick={onOpen}>
          {button}
        </Button>
        <div style={{ marginTop: 8 }}>
          <Text type="secondary">{hint}</Text>
        </div>
      </div>
      <CloseRow onClose={onClose} disabled={closeDisabled} />
    </div>
  );
}

export const FOLDER_TAB_LABEL = (
  <span>
    <FolderOpenOutlined /> Folder (Git)
  </span>
);
