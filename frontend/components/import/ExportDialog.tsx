// "Export": a collection saved as the app's own collection file or as a cURL script, an
// environment saved as the app's own environment file or as a Postman environment file, and the
// entry to the folder export. Both single exports warn about likely secrets before saving.

import { useMemo, useState, type ReactNode } from 'react';
import { Alert, Button, Modal, Radio, Select, Tabs, Tag, Typography, message } from 'antd';
import { AppstoreOutlined, DownloadOutlined, EnvironmentOutlined, WarningOutlined } from '@ant-design/icons';
import type { Collection, Environment } from '../../store/records';
import { scanCollectionForSensitiveData, scanEnvironmentForSensitiveData, type SensitiveDataReport } from '../../formats/sensitiveDataScanner';
import {
  environmentExportFileName,
  environmentExportText,
  postmanEnvironmentFileName,
  postmanEnvironmentText,
} from '../../formats/environmentExport';
import { downloadTextFile, savedToText } from '../../services/download';
import { FOLDER_TAB_LABEL, FolderTab } from './dialogParts';
import { FolderExportDialog } from './FolderExportDialog';

export interface ExportDialogProps {
  open: boolean;
  onClose: () => void;
  collections: Collection[];
  environments: Environment[];
}

const { Text } = Typography;

function SecretsWarning({ report, note }: { report: SensitiveDataReport | null; note: string }) {
  if (!report?.hasSensitiveData) return null;
  return (
    <Alert
      type="warning"
      showIcon
      icon={<WarningOutlined />}
      className="export-secrets-warning"
      style={{ marginTop: 16 }}
      message="Potential secrets detected"
      description={
        <>
          <ul style={{ margin: '4px 0', paddingLeft: 20 }}>
            {report.summary.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          <Text type="secondary" style={{ fontSize: 12 }}>
            {note}
          </Text>
        </>
      }
    />
  );
}

/** One tab of a single export: the record to export, the format (ours first), the warning, the buttons. */
function ExportForm<F extends string>({ what, choices, icon, chosen, onChoose, format, onFormat, second, warning, onExport, onCancel }: {
  what: 'collection' | 'environment';
  choices: readonly { id: string; name: string }[];
  icon: ReactNode;
  chosen: string | undefined;
  onChoose: (id: string) => void;
  format: F | 'pelmora';
  onFormat: (format: F | 'pelmora') => void;
  second: { value: F; label: string };
  warning: ReactNode;
  onExport: () => void;
  onCancel: () => void;
}) {
  return (
    <div className="export-form">
      <div className="form-item">
        <Text strong>{`Choose ${what} to export`}</Text>
        <Select
          aria-label={`${what === 'collection' ? 'Collection' : 'Environment'} to export`}
          style={{ width: '100%', marginTop: 8 }}
          placeholder={`Select ${what}`}
          value={chosen}
          onChange={onChoose}
          options={choices.map((c) => ({
            value: c.id,
            label: (
              <span>
                {icon} {c.name}
              </span>
            ),
          }))}
        />
      </div>
      <div className="form-item" style={{ marginTop: 16 }}>
        <Text strong>Export format</Text>
        <Radio.Group value={format} onChange={(e) => onFormat(e.target.value)} style={{ display: 'flex', flexDirection: 'column', gap: 4, marginTop: 8 }}>
          <Radio value="pelmora">
            Korvanex Format (.json)
            <Tag color="blue" style={{ marginLeft: 8 }}>
              Recommended
            </Tag>
          </Radio>
          <Radio value={second.value}>{second.label}</Radio>
        </Radio.Group>
      </div>
      {warning}
      <div className="form-actions" style={{ display: 'flex', gap: 8, marginTop: 16 }}>
        <Button type="primary" icon={<DownloadOutlined />} disabled={!chosen} onClick={onExport}>
          Export
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
    </div>
  );
}

export function ExportDialog({ open, onClose, collections, environments }: ExportDialogProps) {
  const [collectionId, setCollectionId] = useState<string | undefined>(undefined);
  const [collectionFormat, setCollectionFormat] = useState<'pelmora' | 'curl'>('pelmora');
  const [environmentId, setEnvironmentId] = useState<string | undefined>(undefined);
  const [envFormat, setEnvFormat] = useState<'pelmora' | 'postman'>('pelmora');
  const [folderExportOpen, setFolderExportOpen] = useState(false);

  const chosenCollection = collections.find((c) => c.id === collectionId) ?? null;
  const chosenEnvironment = environments.find((e) => e.id === environmentId) ?? null;
  const collectionReport = useMemo(() => (chosenCollection ? scanCollectionForSensitiveData(chosenCollection) : null), [chosenCollection]);
  const environmentReport = useMemo(() => (chosenEnvironment ? scanEnvironmentForSensitiveData(chosenEnvironment) : null), [chosenEnvironment]);

  const exportCollection = async () => {
    if (!collectionId) {
      message.warning('Please select a collection to export');
      return;
    }
    const collection = collections.find((c) => c.id === collectionId);
    if (!collection) {
      message.error('Collection not found');
      return;
    }
    try {
      // The export module is loaded when first used.
      const { exportCollectionToCurl, exportToTolvan } = await import('../../services/collectionExport');
      const asCurl = collectionFormat === 'curl';
      const result = asCurl ? await exportCollectionToCurl(collection) : await exportToTolvan(collection);
      if (!result.success) {
        // A collection without any request URL has nothing to write; say so rather than report a save.
        if (result.empty) {
          message.warning(result.error ?? 'Nothing to export');
          return;
        }
        throw new Error(result.error ?? 'Unknown error');
      }
      message.success(savedToText(asCurl ? 'Collection exported as cURL commands' : 'Collection exported as Korvanex format', result));
      onClose();
    } catch (err) {
      console.error('Export failed:', err);
      message.error('Failed to export collection');
    }
  };

  const exportEnvironment = async () => {
    if (!environmentId) {
      message.warning('Please select an environment to export');
      return;
    }
    const env = environments.find((e) => e.id === environmentId);
    if (!env) {
      message.error('Environment not found');
      return;
    }
    const result =
      envFormat === 'postman'
        ? await downloadTextFile(postmanEnvironmentText(env), postmanEnvironmentFileName(env.name), 'application/json')
        : await downloadTextFile(environmentExportText(env), environmentExportFileName(env.name), 'application/json');
    if (!result.success) {
      console.error('Export failed:', result.error);
      message.error('Failed to export environment');
      return;
    }
    message.success(savedToText('Environment exported successfully', result));
    onClose();
  };

  const environmentTab = (
    <ExportForm
      what="environment"
      choices={environments}
      icon={<EnvironmentOutlined style={{ color: '#52c41a' }} />}
      chosen={environmentId}
      onChoose={setEnvironmentId}
      format={envFormat}
      onFormat={setEnvFormat}
      second={{ value: 'postman', label: 'Postman Format (.json)' }}
      warning={<SecretsWarning report={environmentReport} note="Environment variables often contain secrets. Review before sharing." />}
      onExport={() => void exportEnvironment()}
      onCancel={onClose}
    />
  );

  const collectionTab = (
    <ExportForm
      what="collection"
      choices={collections}
      icon={<AppstoreOutlined style={{ color: '#1890ff' }} />}
      chosen={collectionId}
      onChoose={setCollectionId}
      format={collectionFormat}
      onFormat={setCollectionFormat}
      second={{ value: 'curl', label: 'cURL commands (.sh)' }}
      warning={<SecretsWarning report={collectionReport} note="Review before sharing. Other secrets may exist that weren't detected." />}
      onExport={() => void exportCollection()}
      onCancel={onClose}
    />
  );

  const folderTab = (
    <FolderTab
      title="Export for Git / Version Control"
      text="Export all your collections and environments to a folder structure that you can commit to Git for version control and team collaboration."
      bullets={['Each collection saved as a separate JSON file', 'Environments saved in their own folder', 'Perfect for Git commits and team sharing']}
      button="Export to Folder"
      hint="Choose a folder to save your collections and environments"
      onOpen={() => setFolderExportOpen(true)}
      onClose={onClose}
    />
  );

  return (
    <>
      <Modal title="Export" open={open} width={600} footer={null} onCancel={onClose} className="export-dialog">
        <Tabs
          defaultActiveKey="collection"
          items={[
            { key: 'collection', label: 'Collection', children: collectionTab },
            { key: 'environment', label: 'Environment', children: environmentTab },
            {
              key: 'folder',
              label: FOLDER_TAB_LABEL,
              children: folderTab,
            },
          ]}
        />
      </Modal>
      <FolderExportDialog visible={folderExportOpen} onClose={() => setFolderExportOpen(false)} />
    </>
  );
}

export default ExportDialog;
