// Asks what to do when an imported collection is named like one that exists.

import { Alert, Button, Modal, Space, Typography } from 'antd';
import { CloseOutlined, CopyOutlined, SwapOutlined, WarningOutlined } from '@ant-design/icons';
import { shownText } from '../app/shownText';

export interface CollectionExistsDialogProps {
  open: boolean;
  collectionName: string;
  onReplace: () => void;
  onCreateCopy: () => void;
  onCancel: () => void;
}

const { Text } = Typography;

export function CollectionExistsDialog({ open, collectionName, onReplace, onCreateCopy, onCancel }: CollectionExistsDialogProps) {
  const choice = { height: 'auto', padding: '8px 16px', textAlign: 'left' as const, whiteSpace: 'normal' as const };
  return (
    <Modal
      centered
      width={480}
      footer={null}
      open={open}
      onCancel={onCancel}
      title={
        <span>
          <WarningOutlined style={{ color: '#faad14' }} /> Collection Already Exists
        </span>
      }
    >
      <Alert type="warning" showIcon message={`A collection named "${shownText(collectionName)}" already exists.`} description="What would you like to do?" style={{ marginBottom: 16 }} />
      <Space direction="vertical" size={8} style={{ width: '100%' }}>
        <Button block style={choice} onClick={onReplace}>
          <SwapOutlined />
          <span>
            <Text strong>Replace existing collection</Text>
            <br />
            <Text type="secondary" style={{ fontSize: 12 }}>
              The existing collection will be overwritten with the imported data
            </Text>
          </span>
        </Button>
        <Button block style={choice} onClick={onCreateCopy}>
          <CopyOutlined />
          <span>
            <Text strong>Create a copy</Text>
            <br />
            <Text type="secondary" style={{ fontSize: 12 }}>
              {`Import as a new collection with a different name (e.g., "${shownText(collectionName)} (1)")`}
            </Text>
          </span>
        </Button>
        <Button block icon={<CloseOutlined />} onClick={onCancel}>
          Cancel
        </Button>
      </Space>
    </Modal>
  );
}

export default CollectionExistsDialog;
