// "Import from Folder": checks a workspace folder, then reads its collections and environments
// once and merges them into the store by id. Nothing is linked.

import { useState } from 'react';
import { Alert, Button, Divider, Modal, Progress, Typography } from 'antd';
import { CheckCircleFilled, ImportOutlined, WarningFilled } from '@ant-design/icons';
import { useStore } from 'react-redux';
import type { RootState } from '../../store/store';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { selectImportFolder, type WorkspaceImportResult, type WorkspaceValidation } from '../../services/workspace/workspaceReader';
import { applyFolderImport, failedImport, failedValidation, readWorkspaceFolder, validateFolder } from '../../services/workspace/folderTransfer';
import { ENV_VALUES_NOTE, IMPORT_PROGRESS, IMPORT_TREE_LINES, canImportFolder } from './folderDialogRules';
import { FailedView, FolderField, TreeBlock, folderDialogFooter, useWaitProgress } from './folderDialogParts';

const { Text } = Typography;

type Status = 'idle' | 'validating' | 'importing' | 'success' | 'error';

export interface FolderImportDialogProps {
  visible: boolean;
  onClose: () => void;
}

export function FolderImportDialog({ visible, onClose }: FolderImportDialogProps) {
  const store = useStore<RootState>();
  const dispatch = useAppDispatch();
  const dark = useAppSelector(selectTheme) === 'dark';

  const [folder, setFolder] = useState<string | null>(null);
  const [status, setStatus] = useState<Status>('idle');
  const [result, setResult] = useState<WorkspaceImportResult | null>(null);
  const [validation, setValidation] = useState<WorkspaceValidation | null>(null);
  const { progress, start, finish, reset } = useWaitProgress(IMPORT_PROGRESS);
  const busy = status === 'validating' || status === 'importing';

  const close = () => {
    setFolder(null);
    setStatus('idle');
    setResult(null);
    setValidation(null);
    reset();
    onClose();
  };

  const browse = async () => {
    const picked = await selectImportFolder();
    if (!picked) return;
    setFolder(picked);
    setValidation(null);
    setStatus('validating');
    let checked: WorkspaceValidation;
    try {
      checked = await validateFolder(picked);
    } catch (err) {
      checked = failedValidation(err);
    }
    setValidation(checked);
    setStatus('idle');
  };

  const runImport = async () => {
    if (!folder) return;
    setStatus('importing');
    start();
    let read: WorkspaceImportResult;
    try {
      read = await readWorkspaceFolder(folder);
    } catch (err) {
      read = failedImport(err);
    }
    finish();
    if (read.success) {
      try {
        applyFolderImport(dispatch, store.getState(), read);
      } catch (err) {
        read = failedImport(err);
      }
    }
    setResult(read);
    setStatus(read.success ? 'success' : 'error');
  };

  const counts = validation ? validation.collectionCount + validation.environmentCount : 0;
  const box = validation?.valid
    ? { background: dark ? 'rgba(82, 196, 26, 0.1)' : '#f6ffed', border: dark ? 'rgba(82, 196, 26, 0.3)' : '#b7eb8f' }
    : { background: dark ? 'rgba(250, 173, 20, 0.1)' : '#fff7e6', border: dark ? 'rgba(250, 173, 20, 0.3)' : '#ffd591' };

  const idleView = (
    <div>
      <Text type="secondary">
        Import collections and environments from a git-friendly folder structure. Select a folder that was previously exported from Korvanex or cloned from a
        Git repository.
      </Text>
      <div style={{ marginTop: 16 }}>
        <FolderField
          label="Workspace Folder"
          ariaLabel="Workspace folder"
          value={folder}
          placeholder="Select a workspace folder..."
          onBrowse={() => void browse()}
        />
      </div>
      {validation && (
        <div className="folder-validation" style={{ borderRadius: 8, padding: 16, marginBottom: 16, background: box.background, border: `1px solid ${box.border}` }}>
          <div style={{ marginBottom: 8 }}>
            {validation.valid ? (
              <Text strong>
                <CheckCircleFilled style={{ color: '#52c41a' }} /> {`Valid Workspace: ${validation.workspaceName}`}
              </Text>
            ) : (
              <Text strong>
                <WarningFilled style={{ color: '#faad14' }} /> Workspace Issues Found
              </Text>
            )}
          </div>
          {validation.errors.length > 0 && <Alert type="warning" showIcon style={{ marginBottom: 8 }} message={validation.errors.join(', ')} />}
          <div style={{ display: 'flex', justifyContent: 'space-between' }}>
            <Text>Collections</Text>
            <Text strong>{validation.collectionCount}</Text>
          </div>
          <div style={{ display: 'flex', justifyContent: 'space-between' }}>
            <Text>Environments</Text>
            <Text strong>{validation.environmentCount}</Text>
          </div>
        </div>
      )}
      {counts > 0 && (
        <Alert
          type="info"
          showIcon
          style={{ marginBottom: 16 }}
          message="Import Behavior"
          description={
            <span>
              Items are matched by their unique ID. Existing items with the same ID will be<strong> updated</strong>, and new items will be <strong>added</strong>.
            </span>
          }
        />
      )}
      <Divider />
      <Text strong>Expected Folder Structure</Text>
      <TreeBlock lines={IMPORT_TREE_LINES} />
      <Alert
        type="info"
        showIcon
        message="Environment Variables"
        description={ENV_VALUES_NOTE}
      />
    </div>
  );

  const waitView = (percent: number, title: string, text: string, active = false) => (
    <div style={{ textAlign: 'center', padding: '24px 0' }}>
      <Progress type="circle" percent={percent} status={active ? 'active' : undefined} />
      <div style={{ marginTop: 16 }}>
        <Text strong>{title}</Text>
      </div>
      <Text type="secondary">{text}</Text>
    </div>
  );

  const successView = result && (
    <div style={{ textAlign: 'center' }}>
      <CheckCircleFilled style={{ fontSize: 64, color: '#52c41a' }} />
      <h3>Import Successful!</h3>
      <Text>{`Workspace "${result.workspaceName}" has been imported`}</Text>
      <div className="folder-import-stats" style={{ textAlign: 'left', background: dark ? '#262626' : '#f5f5f5', borderRadius: 8, padding: 16, margin: '16px 0' }}>
        <div>{`${result.stats.collections} collections imported`}</div>
        <div>{`${result.stats.requests} requests imported`}</div>
        <div>{`${result.stats.environments} environments imported`}</div>
      </div>
      {result.warnings.length > 0 && (
        <Alert
          type="warning"
          showIcon
          style={{ textAlign: 'left', marginBottom: 16 }}
          message="Import Warnings"
          description={
            <ul style={{ margin: 0, paddingLeft: 20 }}>
              {result.warnings.map((w, i) => (
                <li key={i}>{w}</li>
              ))}
            </ul>
          }
        />
      )}
      <Alert type="success" showIcon style={{ textAlign: 'left' }} message="Ready to Use!" description="Your imported collections and environments are now available in the sidebar." />
    </div>
  );

  const retry = () => {
    setStatus('idle');
    setResult(null);
    reset();
  };

  const footer = folderDialogFooter(
    busy ? 'busy' : status,
    close,
    <Button key="import" type="primary" icon={<ImportOutlined />} disabled={!canImportFolder(folder, validation)} onClick={() => void runImport()}>
      Import
    </Button>,
  );

  return (
    <Modal
      title="Import from Folder"
      open={visible}
      width={600}
      className="folder-import-dialog"
      maskClosable={status === 'idle'}
      closable={!busy}
      keyboard={!busy}
      onCancel={() => {
        if (!busy) close();
      }}
      footer={footer}
    >
      {status === 'idle' && idleView}
      {status === 'validating' && waitView(50, 'Validating Workspace...', 'Checking folder structure', true)}
      {status === 'importing' && waitView(progress, 'Importing...', 'Please wait while your collections are being imported')}
      {status === 'success' && successView}
      {status === 'error' && <FailedView title="Import Failed" error={result?.error} onRetry={retry} />}
    </Modal>
  );
}

export default FolderImportDialog;
