// The saved requests: search, sort, tag and favourite filters, and per card load, star and delete.
import { useMemo, useState } from 'react';
import { Badge, Button, Card, Dropdown, Empty, Input, Space, Tag, Tooltip, Typography, message } from 'antd';
import { ClockCircleOutlined, DeleteOutlined, SearchOutlined, SortAscendingOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { deleteSavedRequest, markRequestUsed, toggleSavedRequestFavorite } from '../../store/favoritesSlice';
import { loadRequest } from '../../store/requestSlice';
import { useEditorLoader } from '../request/useEditorLoader';
import type { SavedRequest } from '../../store/records';
import { filterSavedRequests, hasSavedRequestFilter, savedMethodColor, savedRequestTags, type SavedRequestSort } from './savedRequestRules';
import { shownText } from '../app/shownText';
import { confirmInBox, useAppModal } from '../app/appDialogs';

const { Text, Title } = Typography;

export interface SavedRequestsListProps {
  className?: string;
  onSelect?: (saved: SavedRequest) => void;
}

const SORT_LABELS: Record<SavedRequestSort, string> = {
  name: 'Sort by name',
  lastUsed: 'Sort by last used',
  createdAt: 'Sort by created date',
};

export function SavedRequestsList({ className, onSelect }: SavedRequestsListProps) {
  const dispatch = useAppDispatch();
  const savedRequests = useAppSelector((s) => s.favorites.savedRequests);
  const favoriteIds = useAppSelector((s) => s.favorites.favorites);
  const dark = useAppSelector((s) => s.ui.theme) === 'dark';

  const [searchText, setSearchText] = useState('');
  const [tag, setTag] = useState<string | null>(null);
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [sortBy, setSortBy] = useState<SavedRequestSort>('lastUsed');

  const tags = useMemo(() => savedRequestTags(savedRequests), [savedRequests]);
  const filters = { searchText, tag, favoritesOnly, sortBy };
  const shown = filterSavedRequests(savedRequests, filters);

  const modal = useAppModal();
  const loadIntoEditor = useEditorLoader();
  // Loaded unlinked, as from history: a Save then never writes over the item opened before.
  const load = async (saved: SavedRequest) => {
    const loaded = await loadIntoEditor(() => {
      dispatch(markRequestUsed(saved.id));
      dispatch(loadRequest(saved.request));
    });
    if (!loaded) return;
    onSelect?.(saved);
    void message.success(`Loaded request: ${shownText(saved.name)}`);
  };

  const confirmDelete = (saved: SavedRequest) =>
    confirmInBox(modal, {
      title: 'Delete Request',
      content: `Are you sure you want to delete "${shownText(saved.name)}"?`,
      okText: 'Delete',
      okType: 'danger',
      onOk: () => {
        dispatch(deleteSavedRequest(saved.id));
        void message.success(`Request "${shownText(saved.name)}" deleted`);
      },
    });

  const cardStyle = { borderColor: dark ? '#424242' : '#f0f0f0', background: dark ? '#1f1f1f' : '#fff', marginBottom: 8 };

  return (
    <div className={['favorites-panel', className].filter(Boolean).join(' ')} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <Title level={5} style={{ margin: 0 }}>
          {favoritesOnly ? 'Favorites' : 'Saved Requests'}
        </Title>
        <Dropdown
          trigger={['click']}
          menu={{
            selectable: true,
            selectedKeys: [sortBy],
            items: (Object.keys(SORT_LABELS) as SavedRequestSort[]).map((k) => ({ key: k, label: SORT_LABELS[k] })),
            onClick: ({ key }) => setSortBy(key as SavedRequestSort),
          }}
        >
          <Button type="text" size="small" aria-label="Sort" icon={<SortAscendingOutlined />} />
        </Dropdown>
      </div>
      <Input placeholder="Search requests..." prefix={<SearchOutlined />} allowClear value={searchText} onChange={(e) => setSearchText(e.target.value)} />
      <div style={{ display: 'flex', gap: 6, overflowX: 'auto', paddingBottom: 2 }}>
        <Badge count={favoriteIds.length} size="small">
          <Button size="small" type={favoritesOnly ? 'primary' : 'default'} icon={<StarOutlined />} onClick={() => setFavoritesOnly((v) => !v)}>
            Favorites
          </Button>
        </Badge>
        <Button size="small" type={tag === null ? 'primary' : 'default'} onClick={() => setTag(null)}>
          All Tags
        </Button>
        {tags.map((t) => (
          <Button key={t} size="small" type={tag === t ? 'primary' : 'default'} onClick={() => setTag(t)}>
            {t}
          </Button>
        ))}
      </div>
      {shown.length === 0 ? (
        <Empty description={hasSavedRequestFilter(filters) ? 'No requests match your filters' : 'No saved requests found'} />
      ) : (
        shown.map((saved) => (
          <Card key={saved.id} size="small" className="saved-request-card" style={cardStyle}>
            <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
                  <Tag color={savedMethodColor(saved.request?.method)}>{saved.request?.method}</Tag>
                  <Text strong ellipsis>
                    {shownText(saved.name)}
                  </Text>
                  {saved.isFavorite && <StarFilled style={{ color: '#faad14' }} />}
                </div>
                <Text ellipsis style={{ display: 'block', color: '#888' }} title={shownText(saved.request?.url)}>
                  {shownText(saved.request?.url)}
                </Text>
                {saved.description && (
                  <Text type="secondary" style={{ display: 'block' }}>
                    {shownText(saved.description)}
                  </Text>
                )}
                {(saved.tags ?? []).length > 0 && (
                  <div style={{ marginTop: 4 }}>
                    {saved.tags.map((t) => (
                      <Tag key={t} className="clickable-tag" style={{ cursor: 'pointer' }} onClick={() => setTag(t)}>
                        {t}
                      </Tag>
                    ))}
                  </div>
                )}
                <Text style={{ fontSize: 12, color: '#888' }}>
                  <ClockCircleOutlined /> Last used: {new Date(saved.lastUsed).toLocaleString()}
                </Text>
              </div>
              <Space direction="vertical" size={4}>
                <Tooltip title="Load this request">
                  <Button type="primary" size="small" onClick={() => void load(saved)}>
                    Load
                  </Button>
                </Tooltip>
                <Tooltip title={saved.isFavorite ? 'Remove from favorites' : 'Add to favorites'}>
                  <Button
                    size="small"
                    aria-label={saved.isFavorite ? 'Remove from favorites' : 'Add to favorites'}
                    icon={saved.isFavorite ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
                    onClick={() => dispatch(toggleSavedRequestFavorite(saved.id))}
                  />
                </Tooltip>
                <Tooltip title="Delete request">
                  <Button size="small" danger aria-label="Delete request" icon={<DeleteOutlined />} onClick={() => confirmDelete(saved)} />
                </Tooltip>
              </Space>
            </div>
          </Card>
        ))
      )}
    </div>
  );
}

export default SavedRequestsList;
