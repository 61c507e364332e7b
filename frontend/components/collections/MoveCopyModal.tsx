import { useEffect, useMemo, useState } from 'react';
import { Modal, Radio, Select, TreeSelect, Typography, message } from 'antd';
import { FileOutlined, FolderOutlined, HomeOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppSelector } from '../../store/hooks';
import { findItem, selectCollections } from '../../store/collectionSlice';
import { isFolder } from '../../store/records';
import { folderTargetTree, ROOT_TARGET, type FolderTargetNode } from './treeRules';
import { transferTreeItem, type TreeStore } from './treeOperations';
import { shownText } from '../app/shownText';

const { Text } = Typography;

export interface MoveCopyModalProps {
  open: boolean;
  onCancel: () => void;
  sourceCollectionId: string;
  itemId: string;
  itemName: string;
  isFolder: boolean;
}

interface TreeSelectNode {
  title: string;
  value: string;
  disabled?: boolean;
  icon: React.ReactNode;
  children: TreeSelectNode[];
}

const toTreeData = (nodes: FolderTargetNode[]): TreeSelectNode[] =>
  nodes.map((n) => ({
    title: n.title,
    value: n.value,
    disabled: n.disabled,
    icon: n.isFolder ? <FolderOutlined /> : <HomeOutlined />,
    children: toTreeData(n.children),
  }));

/** Moves or copies a folder or request to the top level or a folder of any collection. */
export function MoveCopyModal({ open, onCancel, sourceCollectionId, itemId, itemName, isFolder: folder }: MoveCopyModalProps) {
  const store = useStore() as unknown as TreeStore;
  const collections = useAppSelector(selectCollections);
  const [operation, setOperation] = useState<'move' | 'copy'>('move');
  const [targetCollectionId, setTargetCollectionId] = useState<string | undefined>(sourceCollectionId);
  const [location, setLocation] = useState<string>(ROOT_TARGET);

  useEffect(() => {
    if (!open) return;
    setOperation('move');
    setTargetCollectionId(sourceCollectionId);
    setLocation(ROOT_TARGET);
  }, [open, sourceCollectionId, itemId]);

  const source = collections.find((c) => c.id === sourceCollectionId);
  const target = collections.find((c) => c.id === targetCollectionId);
  const treeData = useMemo(() => {
    if (!target) return [];
    // Only a folder moved within its own collection blocks itself and what lies inside it.
    const blocked = operation === 'move' && folder && target.id === sourceCollectionId ? itemId : null;
    return toTreeData(folderTargetTree(target, blocked));
  }, [target, operation, folder, sourceCollectionId, itemId]);

  const onOk = () => {
    const stillThere = source && findItem(source.items, itemId);
    const result = transferTreeItem(store, {
      operation,
      sourceCollectionId,
      itemId,
      itemName: stillThere ? stillThere.item.name : itemName,
      targetCollectionId,
      targetFolderId: location,
    });
    if (!result.ok) {
      if (result.text === 'Please select a target collection') message.warning(result.text);
      else message.error(result.text);
      return;
    }
    message.success(result.text);
    onCancel();
  };

  const sourceItem = source ? findItem(source.items, itemId) : null;
  const showsFolderNote = folder || (sourceItem ? isFolder(sourceItem.item) : false);

  return (
    <Modal
      open={open}
      width={500}
      title={
        <span>
          {folder ? <FolderOutlined /> : <FileOutlined />} {`Move or Copy: ${shownText(itemName)}`}
        </span>
      }
      okText={operation === 'move' ? 'Move' : 'Copy'}
      onOk={onOk}
      onCancel={onCancel}
      destroyOnHidden
    >
      <div className="move-copy-source" style={{ background: '#fafafa', padding: 12, borderRadius: 6, marginBottom: 16 }}>
        <div>
          From: <Text strong>{source ? source.name : 'Unknown'}</Text>
        </div>
        {showsFolderNote && (
          <Text type="secondary" style={{ fontSize: 12 }}>
            Note: Moving/copying a folder will include all its contents
          </Text>
        )}
      </div>

      <div className="form-item" style={{ marginBottom: 16 }}>
        <div style={{ marginBottom: 6 }}>Operation</div>
        <Radio.Group buttonStyle="solid" value={operation} onChange={(e) => setOperation(e.target.value)}>
          <Radio.Button value="move">Move</Radio.Button>
          <Radio.Button value="copy">Copy</Radio.Button>
        </Radio.Group>
        <div>
          <Text type="secondary" style={{ fontSize: 12 }}>
            {operation === 'move' ? 'Move removes the item from its current location' : 'Copy creates a duplicate in the target location'}
          </Text>
        </div>
      </div>

      <div className="form-item" style={{ marginBottom: 16 }}>
        <div style={{ marginBottom: 6 }}>Target Collection</div>
        <Select
          aria-label="Target Collection"
          style={{ width: '100%' }}
          placeholder="Select target collection"
          value={targetCollectionId}
          onChange={(id: string) => {
            setTargetCollectionId(id);
            setLocation(ROOT_TARGET);
          }}
          options={collections.map((c) => ({
            value: c.id,
            label: (
              <span>
                {c.name}
                {c.id === sourceCollectionId && <Text type="secondary"> (current)</Text>}
              </span>
            ),
          }))}
        />
      </div>

      <div className="form-item">
        <div style={{ marginBottom: 6 }}>Target Location</div>
        <TreeSelect
          aria-label="Target Location"
          style={{ width: '100%' }}
          placeholder="Select target folder"
          disabled={!targetCollectionId}
          value={location}
          onChange={(v: string) => setLocation(v ?? ROOT_TARGET)}
          treeData={treeData}
          treeIcon
          treeLine
          treeDefaultExpandAll
        />
        <Text type="secondary" style={{ fontSize: 12 }}>
          Select a folder or leave at root to place at collection level
        </Text>
      </div>
    </Modal>
  );
}

export default MoveCopyModal;
