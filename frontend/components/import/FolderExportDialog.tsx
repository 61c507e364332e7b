// "Export to Folder": writes every collection and environment once into a new workspace folder
// below a chosen folder. Nothing is linked; a folder there that is not ours is refused, one of
// ours is replaced only after the user agrees.

import { useState } from 'react';
import { Alert, Button, Checkbox, Divider, Modal, Progress, Typography } from 'antd';
import { CheckCircleFilled, ExportOutlined } from '@ant-design/icons';
import { useAppSelector } from '../../store/hooks';
import { selectEnvironments } from '../../store/environmentSlice';
import { selectCollections } from '../../store/collectionSlice';
import { selectTheme } from '../../store/uiSlice';
import type { WorkspaceExportResult } from '../../services/workspace/workspaceWriter';
import { selectExportFolder } from '../../services/workspace/workspaceWriter';
import { exportToFolder, failedExport } from '../../services/workspace/folderTransfer';
import { ask } from '../../services/shellDialog';
import { EXPORT_PROGRESS, canExportFolder, exportSummary, exportTreeLines } from './folderDialogRules';
import { FailedView, FolderField, TreeBlock, folderDialogFooter, useWaitProgress } from './folderDialogParts';

const { Text } = Typography;

type Status = 'idle' | 'exporting' | 'success' | 'error';

export interface FolderExportDialogProps {
  visible: boolean;
  onClose: () => void;
}

function confirmReplace(question: string): Promise<boolean> {
  return ask(question, { title: 'Replace Workspace', kind: 'warning', okLabel: 'Replace', cancelLabel: 'Cancel' });
}

export function FolderExportDialog({ visible, onClose }: FolderExportDialogProps) {
  const theme = useAppSelector(selectTheme);
  const collections = useAppSelector(selectCollections);
  const environments = useAppSelector(selectEnvironments);
  const dark = theme === 'dark';

  const [folder, setFolder] = useState<string | null>(null);
  const [includeValues, setIncludeValues] = useState(true);
  const [status, setStatus] = useState<Status>('idle');
  const [result, setResult] = useState<WorkspaceExportResult | null>(null);
  const { progress, start, finish, reset } = useWaitProgress(EXPORT_PROGRESS);
  const summary = exportSummary(collections, environments);

  const close = () => {
    setFolder(null);
    setStatus('idle');
    setResult(null);
    reset();
    onClose();
  };

  const browse = async () => {
    const picked = await selectExportFolder();
    if (picked) setFolder(picked);
  };

  const runExport = async () => {
    if (!folder) return;
    setStatus('exporting');
    start();
    let outcome;
    try {
      outcome = await exportToFolder(collections, environments, folder, includeValues, confirmReplace);
    } catch (err) {
      outcome = { result: failedExport(folder, err), declined: false };
    }
    finish();
    if (outcome.declined) {
      // Nothing was written: back to the choice of folder.
      reset();
      setStatus('idle');
      return;
    }
    setResult(outcome.result);
    setStatus(outcome.result.success ? 'success' : 'error');
    if (outcome.result.warnings.length) console.warn('[Workspace Export] Warnings:', outcome.result.warnings);
  };

  const idleView = (
    <div>
      <Text type="secondary">
        Export your collections and environments to a git-friendly folder structure. Each request is saved as an individual JSON file for easy version
        control and collaboration.
      </Text>
      <div style={{ background: dark ? '#262626' : '#f5f5f5', borderRadius: 8, padding: 16, margin: '16px 0' }}>
        <Text strong>Export Summary</Text>
        {(
          [
            ['Collections', summary.collections],
            ['Requests', summary.requests],
            ['Environments', summary.environments],
          ] as const
        ).map(([label, n]) => (
          <div key={label} style={{ display: 'flex', justifyContent: 'space-between', marginTop: 4 }}>
            <Text>{label}</Text>
            <Text strong>{n}</Text>
          </div>
        ))}
      </div>
      <FolderField label="Export Location" ariaLabel="Export location" value={folder} placeholder="Select a folder..." onBrowse={() => void browse()} />
      <Checkbox checked={includeValues} onChange={(e) => setIncludeValues(e.target.checked)}>
        Include environment variable values (.env files)
      </Checkbox>
      {includeValues && (
        <Alert type="info" showIcon style={{ marginTop: 8 }} message="Environment values will be saved in .env files that are automatically gitignored" />
      )}
      <Divider />
      <Text strong>Folder Structure</Text>
      <TreeBlock lines={exportTreeLines(folder)} />
    </div>
  );

  const waitView = (
    <div style={{ textAlign: 'center', padding: '24px 0' }}>
      <Progress type="circle" percent={progress} />
      <div style={{ marginTop: 16 }}>
        <Text strong>Exporting...</Text>
      </div>
      <Text type="secondary">Please wait while your collections are being exported</Text>
    </div>
  );

  const written = result?.path ?? '';
  const successView = result && (
    <div style={{ textAlign: 'center' }}>
      <CheckCircleFilled style={{ fontSize: 64, color: '#52c41a' }} />
      <h3>Export Successful!</h3>
      <Text>Your collections have been exported to:</Text>
      <div>
        <Text code style={{ fontSize: 14 }}>
          {written}
        </Text>
      </div>
      <div className="folder-export-stats" style={{ textAlign: 'left', background: dark ? '#262626' : '#f5f5f5', borderRadius: 8, padding: 16, margin: '16px 0' }}>
        <div>{`✓ ${result.stats.collections} collections exported`}</div>
        <div>{`✓ ${result.stats.requests} requests exported`}</div>
        <div>{`✓ ${result.stats.folders} folders created`}</div>
        <div>{`✓ ${result.stats.environments} environments exported`}</div>
      </div>
      {result.warnings.length > 0 && (
        // What the folder could not hold (such as variable names no .env line can carry) is named, not dropped silently.
        <Alert
          type="warning"
          showIcon
          style={{ textAlign: 'left', marginBottom: 16 }}
          message="Export Warnings"
          description={
            <ul style={{ margin: 0, paddingLeft: 20 }}>
              {result.warnings.map((w) => (
                <li key={w}>{w}</li>
              ))}
            </ul>
          }
        />
      )}
      <Alert
        type="success"
        showIcon
        style={{ textAlign: 'left' }}
        message="Next Steps"
        description={
          <>
            <div>Your workspace is ready for version control:</div>
            <pre style={{ background: dark ? '#1e1e1e' : '#f5f5f5', color: dark ? '#d4d4d4' : '#333333', padding: 8, borderRadius: 4, margin: '8px 0 0' }}>
              {[`cd ${written}`, 'git init', 'git add .', 'git commit -m "Initial commit"'].join('\n')}
            </pre>
          </>
        }
      />
    </div>
  );

  const retry = () => {
    setStatus('idle');
    setResult(null);
    reset();
  };

  const footer = folderDialogFooter(
    status === 'exporting' ? 'busy' : status,
    close,
    <Button key="export" type="primary" icon={<ExportOutlined />} disabled={!canExportFolder(folder, summary.collections)} onClick={() => void runExport()}>
      Export
    </Button>,
  );

  return (
    <Modal
      title="Export to Folder"
      open={visible}
      width={600}
      className="folder-export-dialog"
      maskClosable={status === 'idle'}
      closable={status !== 'exporting'}
      keyboard={status !== 'exporting'}
      onCancel={() => {
        if (status !== 'exporting') close();
      }}
      footer={footer}
    >
      {status === 'idle' && idleView}
      {status === 'exporting' && waitView}
      {status === 'success' && successView}
      {status === 'error' && <FailedView title="Export Failed" error={result?.error} onRetry={retry} />}
    </Modal>
  );
}

export default FolderExportDialog;
