// The response viewer's dialog that saves the edited request both as a saved request and as a
// request item of a collection (an existing one or one created here).
import { useMemo, useState } from 'react';
import { Button, Checkbox, Divider, Input, Modal, Select, Space, Tag, Typography, message } from 'antd';
import { NoteTextArea } from '../editor/NoteTextArea';
import { FolderOutlined, PlusOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { addCollection, addRequest, selectCollections } from '../../store/collectionSlice';
import { saveRequest, selectSavedRequests } from '../../store/favoritesSlice';
import type { Request } from '../../store/records';
import { addTag, initialCollectionId, planSave, proposeRequestName, requestToSave, savedRequestTags, tagChoices } from './savedRequestRules';
import { shownText } from '../app/shownText';
import { LongTextInput } from '../app/LongTextInput';
import { useDialogContainer } from '../app/appDialogs';

const { Text } = Typography;

export interface SaveToCollectionModalProps {
  open: boolean;
  onCancel: () => void;
  request: Request;
  suggestedName?: string;
}

export function SaveToCollectionModal({ open, onCancel, request, suggestedName }: SaveToCollectionModalProps) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const collections = useAppSelector(selectCollections);
  const savedRequests = useAppSelector(selectSavedRequests);

  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [isFavorite, setIsFavorite] = useState(false);
  const [collectionId, setCollectionId] = useState<string | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [tagText, setTagText] = useState('');
  const [newCollectionName, setNewCollectionName] = useState('');
  const [creating, setCreating] = useState(false);
  // Drawn into a box of its own, so that opening it does not lock the page's scrolling (see appDialogs).
  const container = useDialogContainer();

  // Every opening starts from fresh fields, set before the dialog first shows.
  const [shownOpen, setShownOpen] = useState(false);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      const state = store.getState();
      const cols = state.collection.collections;
      setName(suggestedName ?? proposeRequestName(request));
      setDescription('');
      setIsFavorite(false);
      setCollectionId(initialCollectionId(cols, state.collection.activeCollectionId));
      setTags([]);
      setTagText('');
      setNewCollectionName('');
      setCreating(cols.length === 0);
    }
  }

  const allTags = useMemo(() => savedRequestTags(savedRequests), [savedRequests]);
  const choices = tagChoices(allTags, tagText);

  const onAddTag = () => {
    setTags((list) => addTag(list, tagText));
    setTagText('');
  };

  const onOk = () => {
    const plan = planSave({ name, description, isFavorite, tags, newCollection: creating, newCollectionName, collectionId }, store.getState().collection.collections);
    if (!plan.ok) {
      void message.error(plan.error);
      return;
    }
    try {
      const saved = requestToSave(request);
      let targetId = plan.collectionId;
      if (plan.createCollection !== null) {
        dispatch(addCollection({ name: plan.createCollection }));
        targetId = store.getState().collection.collections.find((c) => c.name === plan.createCollection)?.id ?? null;
        if (targetId === null) throw new Error('collection was not created');
      }
      dispatch(saveRequest({ name: plan.name, description: plan.description, request: saved, isFavorite, tags }));
      dispatch(addRequest({ collectionId: targetId!, name: plan.name, request: saved }));
      void message.success(
        plan.createCollection !== null
          ? `Request "${shownText(plan.name)}" saved to new collection "${shownText(plan.collectionName)}"`
          : `Request "${shownText(plan.name)}" saved to "${shownText(plan.collectionName)}"`,
      );
      onCancel();
    } catch (error) {
      console.error('Error saving request:', error);
      void message.error('Failed to save request. Please try again.');
    }
  };

  return (
    <Modal title="Save Request to Collection" okText="Save to Collection" width={550} open={open} getContainer={container} onOk={onOk} onCancel={onCancel} destroyOnHidden>
      <div className="save-to-collection" style={{ border: '1px solid #d9d9d9', borderRadius: 6, padding: 12 }}>
        <Text strong>Save to Collection</Text>
        <div style={{ marginTop: 8 }}>
          {creating ? (
            <>
              <Input
                size="large"
                aria-label="New collection name"
                placeholder="Enter new collection name"
                prefix={<PlusOutlined />}
                value={newCollectionName}
                onChange={(e) => setNewCollectionName(e.target.value)}
              />
              {collections.length > 0 && (
                <Button type="link" style={{ padding: 0 }} onClick={() => setCreating(false)}>
                  Select existing collection
                </Button>
              )}
            </>
          ) : (
            <>
              <Select
                size="large"
                aria-label="Collection"
                placeholder="Select a collection"
                style={{ width: '100%' }}
                value={collectionId ?? undefined}
                onChange={(v) => setCollectionId(v)}
                options={collections.map((c) => ({
                  value: c.id,
                  label: (
                    <span>
                      <FolderOutlined /> {c.name}
                    </span>
                  ),
                }))}
              />
              <Button type="link" style={{ padding: 0 }} onClick={() => setCreating(true)}>
                Create new collection
              </Button>
            </>
          )}
        </div>
      </div>
      <Divider />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <label>
          <div>Request Name</div>
          <LongTextInput aria-label="Request Name" placeholder="Enter request name" value={name} onChange={setName} />
        </label>
        <label>
          <div>Description (optional)</div>
          <NoteTextArea aria-label="Description" rows={2} placeholder="Enter description" value={description} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <Checkbox checked={isFavorite} onChange={(e) => setIsFavorite(e.target.checked)}>
          <Space size={4}>
            {isFavorite ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
            Also add to favorites
          </Space>
        </Checkbox>
        <div>
          <div>Tags (optional)</div>
          <div style={{ marginBottom: 6 }}>
            {tags.map((t) => (
              <Tag key={t} closable onClose={() => setTags((list) => list.filter((x) => x !== t))}>
                {t}
              </Tag>
            ))}
          </div>
          <Space.Compact>
            <Select
              size="small"
              showSearch
              aria-label="Tag"
              placeholder="Select or enter a tag"
              style={{ width: 220 }}
              searchValue={tagText}
              value={null}
              onSearch={setTagText}
              filterOption={false}
              onSelect={(v: string | null) => {
                setTags((list) => addTag(list, v ?? ''));
                setTagText('');
              }}
              options={[
                ...choices.options.map((t) => ({ value: t, label: t })),
                ...(choices.canCreate
                  ? [
                      {
                        value: tagText,
                        label: (
                          <span>
                            <PlusOutlined /> Create {`"${tagText}"`}
                          </span>
                        ),
                      },
                    ]
                  : []),
              ]}
            />
            <Button size="small" disabled={!tagText} onClick={onAddTag}>
              Add
            </Button>
          </Space.Compact>
        </div>
      </div>
    </Modal>
  );
}

export default SaveToCollectionModal;
