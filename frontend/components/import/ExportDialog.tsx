// "Export": an environment saved as the app's own environment file or as a Postman environment
// file, and the entry to the folder export.

import { useState } from 'react';
import { Button, Modal, Radio, Select, Tabs, Tag, Typography, message } from 'antd';
import { DownloadOutlined, EnvironmentOutlined } from '@ant-design/icons';
import type { Environment } from '../../store/records';
import {
  environmentExportFileName,
  environmentExportText,
  postmanEnvironmentFileName,
  postmanEnvironmentText,
} from '../../formats/environmentExport';
import { downloadTextFile } from '../../services/download';
import { FOLDER_TAB_LABEL, FolderTab } from './dialogParts';

export interface ExportDialogProps {
  open: boolean;
  onClose: () => void;
  environments: Environment[];
  /** Opens the folder export; the folder tab's button is disabled without it. */
  onOpenFolderExport?: () => void;
}

const { Text } = Typography;

export function ExportDialog({ open, onClose, environments, onOpenFolderExport }: ExportDialogProps) {
  const [environmentId, setEnvironmentId] = useState<string | undefined>(undefined);
  const [envFormat, setEnvFormat] = useState<'pelmora' | 'postman'>('pelmora');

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
    message.success('Environment exported successfully');
    onClose();
  };

  const environmentTab = (
    <div className="export-form">
      <div className="form-item">
        <Text strong>Choose environment to export</Text>
        <Select
          aria-label="Environment to export"
          style={{ width: '100%', marginTop: 8 }}
          placeholder="Select environment"
          value={environmentId}
          onChange={setEnvironmentId}
          options={environments.map((e) => ({
            value: e.id,
            label: (
              <span>
                <EnvironmentOutlined style={{ color: '#52c41a' }} /> {e.name}
              </span>
            ),
          }))}
        />
      </div>
      <div className="form-item" style={{ marginTop: 16 }}>
        <Text strong>Export format</Text>
        <Radio.Group value={envFormat} onChange={(e) => setEnvFormat(e.target.value)} style={{ display: 'flex', flexDirection: 'column', gap: 4, marginTop: 8 }}>
          <Radio value="pelmora">
            Korvanex Format (.json)
            <Tag color="blue" style={{ marginLeft: 8 }}>
              Recommended
            </Tag>
          </Radio>
          <Radio value="postman">Postman Format (.json)</Radio>
        </Radio.Group>
      </div>
      <div className="form-actions" style={{ display: 'flex', gap: 8, marginTop: 16 }}>
        <Button type="primary" icon={<DownloadOutlined />} disabled={!environmentId} onClick={() => void exportEnvironment()}>
          Export
        </Button>
        <Button onClick={onClose}>Cancel</Button>
      </div>
    </div>
  );

  const folderTab = (
    <FolderTab
      title="Export for Git / Version Control"
      text="Export all your collections and environments to a folder structure that you can commit to Git for version control and team collaboration."
      bullets={['Each collection saved as a separate JSON file', 'Environments saved in their own folder', 'Perfect for Git commits and team sharing']}
      button="Export to Folder"
      hint="Choose a folder to save your collections and environments"
      onOpen={onOpenFolderExport}
      onClose={onClose}
    />
  );

  return (
    <Modal title="Export" open={open} width={600} footer={null} onCancel={onClose} className="export-dialog">
      <Tabs
        defaultActiveKey="environment"
        items={[
          { key: 'environment', label: 'Environment', children: environmentTab },
          {
            key: 'folder',
            label: FOLDER_TAB_LABEL,
            children: folderTab,
          },
        ]}
      />
    </Modal>
  );
}

export default ExportDialog;
