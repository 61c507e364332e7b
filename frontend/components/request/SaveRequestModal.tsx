// "Save Request to Collection": stores the edited request as a new item of a collection, at its
// root or in one of its folders.

import { useEffect, useMemo, useState } from 'react';
import { Modal, Select, Space, TreeSelect, Typography, message } from 'antd';
import { FolderOutlined, SaveOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { noteEditorLoaded } from './editorLoad';
import { addRequest, selectCollections } from '../../store/collectionSlice';
import { unlinkedRequest, selectRequest } from '../../store/requestSlice';
import { commitHeldEdits } from './heldEdits';
import { ROOT_FOLDER, defaultSaveName, folderTree, nameTakenIn, nameTakenMessage, type FolderNode } from './importRequestRules';
import { shownText } from '../app/shownText';
import { LongTextInput } from '../app/LongTextInput';
import { useDialogContainer } from '../app/appDialogs';

export interface SaveRequestModalProps {
  open: boolean;
  onCancel: () => void;
}

const { Text } = Typography;

function withIcons(nodes: FolderNode[]): (FolderNode & { icon?: React.ReactNode })[] {
  return nodes.map((n) => ({ ...n, icon: <FolderOutlined />, ...(n.children ? { children: withIcons(n.children) } : {}) }));
}

export function SaveRequestModal({ open, onCancel }: SaveRequestModalProps) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const request = useAppSelector(selectRequest);
  const collections = useAppSelector(selectCollections);

  const [collectionId, setCollectionId] = useState<string | undefined>(undefined);
  const [folderId, setFolderId] = useState<string>(ROOT_FOLDER);
  const [name, setName] = useState('');
  // Drawn into a box of its own: a dialog drawn into the page's body locks its scrolling, which
  // restyles the whole page (with a long request in the editor, for a few hundred milliseconds).
  const container = useDialogContainer();

  // Fresh choices each time the dialog opens (and when the collections change while it is open).
  useEffect(() => {
    if (!open) return;
    setName(defaultSaveName(request));
    setCollectionId(collections[0]?.id);
    setFolderId(ROOT_FOLDER);
    // The request is read as it is when the dialog opens; it cannot be edited while the dialog is up.
  }, [open, collections]);

  const collection = collections.find((c) => c.id === collectionId);
  const tree = useMemo(() => (collection ? withIcons(folderTree(collection)) : []), [collection]);
  const blankUrl = !request.url || request.url.trim() === '';

  const save = () => {
    if (blankUrl) {
      message.error('Cannot save a request without a URL');
      return;
    }
    if (!collection) {
      message.error('Please select a collection');
      return;
    }
    if (!name.trim()) {
      message.error('Please enter a request name');
      return;
    }
    if (nameTakenIn(collection, folderId, name.trim())) {
      message.error(nameTakenMessage(name.trim()));
      return;
    }
    try {
      // Every key typed into the rows is saved (the dialog's own fields have the focus by now).
      commitHeldEdits();
      const plain = unlinkedRequest(store.getState().request);
      dispatch(
        addRequest({
          collectionId: collection.id,
          ...(folderId !== ROOT_FOLDER ? { parentFolderId: folderId } : {}),
          name: name.trim(),
          request: plain,
        }),
      );
      // What the editor holds is stored now: loading another request need not ask about it.
      noteEditorLoaded(store);
      message.success(`Request "${shownText(name)}" saved to "${shownText(collection.name)}"`);
      onCancel();
    } catch (err) {
      console.error('Error saving request:', err);
      message.error('Failed to save request. Please try again.');
    }
  };

  let content: React.ReactNode;
  if (collections.length === 0) {
    content = <Text type="secondary">No collections available. Please create a collection first.</Text>;
  } else if (blankUrl) {
    content = <Text style={{ color: '#faad14' }}>Cannot save a request without a URL. Please enter a URL first.</Text>;
  } else {
    content = (
      <Space direction="vertical" style={{ width: '100%' }} size="middle">
        <div>
          <Text strong>Request Name</Text>
          <LongTextInput aria-label="Request Name" autoFocus value={name} placeholder="Enter request name" onChange={setName} />
        </div>
        <div>
          <Text strong>Collection</Text>
          <Select
            aria-label="Collection"
            style={{ width: '100%' }}
            placeholder="Select collection"
            value={collectionId}
            onChange={(id: string) => {
              setCollectionId(id);
              setFolderId(ROOT_FOLDER);
            }}
            options={collections.map((c) => ({
              value: c.id,
              label: (
                <span>
                  <FolderOutlined /> {shownText(c.name)}
                </span>
              ),
            }))}
          />
        </div>
        <div>
          <Text strong>Folder</Text> <Text type="secondary">(optional)</Text>
          <TreeSelect
            aria-label="Folder"
            style={{ width: '100%' }}
            placeholder="Select folder"
            treeLine
            treeDefaultExpandAll
            treeIcon
            disabled={!collection}
            value={folderId}
            onChange={(v: string) => setFolderId(v ?? ROOT_FOLDER)}
            treeData={tree}
          />
          <Text type="secondary" style={{ fontSize: 12 }}>
            Select a folder or leave at root to save at collection level
          </Text>
        </div>
        <div style={{ padding: 8, borderRadius: 4, border: '1px dashed #d9d9d9' }}>
          Request: <Text code>{request.method}</Text> {shownText(request.url) || '(no URL)'}
        </div>
      </Space>
    );
  }

  return (
    <Modal
      title={
        <span>
          <SaveOutlined /> Save Request to Collection
        </span>
      }
      open={open}
      getContainer={container}
      width={480}
      okText="Save"
      okButtonProps={{ disabled: collections.length === 0 || blankUrl }}
      onOk={save}
      onCancel={onCancel}
    >
      {content}
    </Modal>
  );
}

export default SaveRequestModal;
