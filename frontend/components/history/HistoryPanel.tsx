// The sidebar's history page: filters, rows with their actions, favourites, notes, bulk deletion,
// the details dialog, and loading or replaying an entry in the request editor.
import { useMemo, useState, type MouseEvent, type ReactNode } from 'react';
import { Alert, Badge, Button, Checkbox, DatePicker, Divider, Dropdown, Empty, Modal, Select, Space, Tabs, Tag, Typography } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import { NoteTextArea } from '../editor/NoteTextArea';
import {
  CheckOutlined,
  CopyOutlined,
  DeleteOutlined,
  DiffOutlined,
  EditOutlined,
  EllipsisOutlined,
  EnvironmentOutlined,
  ExclamationCircleOutlined,
  EyeOutlined,
  FilterOutlined,
  HistoryOutlined,
  ImportOutlined,
  MoreOutlined,
  PlayCircleOutlined,
  SortAscendingOutlined,
  SortDescendingOutlined,
  StarFilled,
  StarOutlined,
} from '@ant-design/icons';
import dayjs, { type Dayjs } from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { bulkDeleteEntries, clearHistory, deleteHistoryEntry, toggleHistoryFavorite, updateEntryNotes, selectHistoryEntries } from '../../store/historySlice';
import { clearCache, removeBodies, removeBody, selectCachedBodies } from '../../store/responseBodyCacheSlice';
import { loadRequest } from '../../store/requestSlice';
import { useEditorLoader } from '../request/useEditorLoader';
import { HTTP_METHODS, type HistoryEntry } from '../../store/records';
import { statusTagColor, timeTagColor } from '../panels/responseView';
import { CompareResponsesModal, Deferred } from '../app/deferredDialogs';
import {
  STATUS_FILTER_OPTIONS,
  answeredStatus,
  bodySizeKb,
  collectHistoryTags,
  favoriteCount,
  filterHistoryEntries,
  hasActiveFilter,
  historyEntryToRequest,
  type HistoryTab,
  type SortOrder,
  type StatusFilter,
} from './historyRules';
import { shownText } from '../app/shownText';
import { WHOLE_TEXT_UP_TO, WrappedText } from '../request/WrappedText';
import { confirmInBox, useAppModal, useDialogContainer } from '../app/appDialogs';

dayjs.extend(relativeTime);

const { Text } = Typography;

export const REPLAY_REQUEST_EVENT = 'replay-request';

export interface HistoryPanelProps {
  className?: string;
  searchTerm?: string;
}

function stop(e: MouseEvent) {
  e.stopPropagation();
}

function HeaderLines({ headers }: { headers: Record<string, string> | undefined }) {
  const entries = Object.entries(headers ?? {});
  if (entries.length === 0) return <Text type="secondary">No headers</Text>;
  return (
    <div>
      {entries.map(([name, value]) => (
        <div key={name}>
          <Text code>{`${name}:`}</Text> {String(value)}
        </div>
      ))}
    </div>
  );
}

function RelativeTime({ timestamp }: { timestamp: number }) {
  return (
    <HoverTooltip title={new Date(timestamp).toLocaleString()}>
      <Text type="secondary" style={{ fontSize: 12 }}>
        {dayjs(timestamp).fromNow()}
      </Text>
    </HoverTooltip>
  );
}

export function HistoryPanel({ className, searchTerm = '' }: HistoryPanelProps) {
  const dispatch = useAppDispatch();
  const entries = useAppSelector(selectHistoryEntries);
  const cache = useAppSelector(selectCachedBodies);
  const dark = useAppSelector(selectTheme) === 'dark';

  const [tab, setTab] = useState<HistoryTab>('all');
  const [method, setMethod] = useState<string | null>(null);
  const [status, setStatus] = useState<StatusFilter | null>(null);
  const [dateRange, setDateRange] = useState<[Dayjs, Dayjs] | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [sortOrder, setSortOrder] = useState<SortOrder>('desc');
  const [bulkMode, setBulkMode] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const [showFilters, setShowFilters] = useState(false);
  const [shownEntry, setShownEntry] = useState<HistoryEntry | null>(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [notesOpen, setNotesOpen] = useState(false);
  const [notes, setNotes] = useState('');
  const [compareOpen, setCompareOpen] = useState(false);
  const [compareId, setCompareId] = useState<string | undefined>(undefined);

  const allTags = useMemo(() => collectHistoryTags(entries), [entries]);
  const filters = {
    searchTerm,
    tab,
    method,
    status,
    dateRange: dateRange ? ([dateRange[0].toDate(), dateRange[1].toDate()] as const) : null,
    tags,
    sortOrder,
  };
  const shown = filterHistoryEntries(entries, filters);
  const favourites = favoriteCount(entries);

  const byId = (id: string) => entries.find((e) => e.id === id);

  const loadIntoEditor = useEditorLoader();
  const modal = useAppModal();
  const notesBox = useDialogContainer();
  const detailsBox = useDialogContainer();
  const load = async (id: string) => {
    const entry = byId(id);
    if (!entry) return false;
    return loadIntoEditor(loadRequest(historyEntryToRequest(entry)));
  };

  const replay = async (id: string) => {
    if (!(await load(id))) return;
    // Let the loaded request reach the editor before the request panel sends it.
    requestAnimationFrame(() => setTimeout(() => window.dispatchEvent(new Event(REPLAY_REQUEST_EVENT)), 100));
  };

  const remove = (id: string) => {
    dispatch(deleteHistoryEntry(id));
    dispatch(removeBody(id));
  };

  const openDetails = (entry: HistoryEntry) => {
    setShownEntry(entry);
    setDetailsOpen(true);
  };

  const openNotes = (entry: HistoryEntry) => {
    setShownEntry(entry);
    setNotes(entry.notes ?? '');
    setNotesOpen(true);
  };

  const saveNotes = () => {
    if (shownEntry && byId(shownEntry.id)) dispatch(updateEntryNotes({ id: shownEntry.id, notes }));
    setNotesOpen(false);
  };

  const toggleSelected = (id: string) => setSelected((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));

  const leaveBulk = () => {
    setSelected([]);
    setBulkMode(false);
  };

  const confirmClear = () =>
    confirmInBox(modal, {
      title: 'Clear Request History',
      content: 'Are you sure you want to clear all request history? This action cannot be undone.',
      okText: 'Clear',
      okType: 'danger',
      cancelText: 'Cancel',
      onOk: () => {
        dispatch(clearHistory());
        dispatch(clearCache());
      },
    });

  const confirmBulkDelete = () => {
    const ids = [...selected];
    confirmInBox(modal, {
      title: `Delete ${ids.length} Selected Entries`,
      content: 'Are you sure you want to delete the selected entries? This action cannot be undone.',
      okText: 'Delete',
      okType: 'danger',
      cancelText: 'Cancel',
      onOk: () => {
        dispatch(bulkDeleteEntries(ids));
        dispatch(removeBodies(ids));
        leaveBulk();
      },
    });
  };

  const openCompare = (id: string) => {
    setCompareId(id);
    setCompareOpen(true);
  };

  const rowBackground = dark ? '#1f1f1f' : '#fff';
  const selectedBorder = dark ? '#177ddc' : '#1890ff';

  const row = (entry: HistoryEntry) => {
    const isSelected = selected.includes(entry.id);
    const st = answeredStatus(entry.status);
    return (
      <div
        key={entry.id}
        className="history-entry"
        data-entry-id={entry.id}
        onClick={() => (bulkMode ? toggleSelected(entry.id) : openDetails(entry))}
        style={{
          background: rowBackground,
          borderRadius: 4,
          boxShadow: '0 1px 2px rgba(0,0,0,0.08)',
          padding: '8px 10px',
          marginBottom: 8,
          cursor: 'pointer',
          opacity: bulkMode && isSelected ? 0.7 : 1,
          border: bulkMode && isSelected ? `2px solid ${selectedBorder}` : '2px solid transparent',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
          {bulkMode && (
            <span onClick={stop}>
              <Checkbox checked={isSelected} aria-label="Select entry" onChange={() => toggleSelected(entry.id)} />
            </span>
          )}
          <span
            role="button"
            aria-label={entry.isFavorite ? 'Unstar entry' : 'Star entry'}
            className="history-star"
            onClick={(e) => {
              stop(e);
              dispatch(toggleHistoryFavorite(entry.id));
            }}
          >
            {entry.isFavorite ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
          </span>
          <Tag color="blue" style={{ marginRight: 0 }}>
            {entry.request?.method}
          </Tag>
          <Text ellipsis style={{ flex: 1, minWidth: 0 }} title={shownText(entry.request?.url)}>
            {shownText(entry.request?.url)}
          </Text>
          {!bulkMode && (
            <span onClick={stop} style={{ display: 'flex', gap: 2 }}>
              <HoverTooltip title="Replay Request">
                <Button type="text" size="small" aria-label="Replay Request" icon={<PlayCircleOutlined />} onClick={() => void replay(entry.id)} />
              </HoverTooltip>
              <HoverTooltip title="Use Request">
                <Button type="text" size="small" aria-label="Use Request" icon={<ImportOutlined />} onClick={() => void load(entry.id)} />
              </HoverTooltip>
              <Dropdown
                trigger={['click']}
                menu={{
                  items: [
                    { key: 'details', label: 'View Details', icon: <EyeOutlined />, onClick: () => openDetails(entry) },
                    { key: 'notes', label: 'Add Notes', icon: <EditOutlined />, onClick: () => openNotes(entry) },
                    { key: 'compare', label: 'Compare Response', icon: <DiffOutlined />, disabled: !entry.response, onClick: () => openCompare(entry.id) },
                    { key: 'delete', label: 'Delete', icon: <DeleteOutlined />, danger: true, onClick: () => remove(entry.id) },
                  ],
                }}
              >
                <Button type="text" size="small" aria-label="More actions" icon={<MoreOutlined />} />
              </Dropdown>
            </span>
          )}
        </div>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 4 }}>
          <RelativeTime timestamp={entry.timestamp} />
          <span>
            {st === null ? <Tag color="error">Failed</Tag> : <Tag color={statusTagColor(st)}>{st}</Tag>}
            {entry.duration !== null && entry.duration !== undefined && (
              <Tag color={timeTagColor(entry.duration)} style={{ marginRight: 0 }}>{`${entry.duration} ms`}</Tag>
            )}
          </span>
        </div>
      </div>
    );
  };

  let list: ReactNode;
  if (shown.length > 0) list = shown.map(row);
  else if (hasActiveFilter(filters)) list = <Empty description="No matching requests found" />;
  else
    list = (
      <div style={{ textAlign: 'center', padding: 24 }}>
        <HistoryOutlined style={{ fontSize: 40, color: '#bfbfbf' }} />
        <div style={{ fontWeight: 600, marginTop: 8 }}>No Request History</div>
        <Text type="secondary">Make API requests to see your history here</Text>
      </div>
    );

  const tabBarExtra = (
    <Space size={2}>
      <HoverTooltip title="Bulk select">
        <Button
          size="small"
          aria-label="Bulk select"
          type={bulkMode ? 'primary' : 'default'}
          icon={bulkMode ? <CheckOutlined /> : <EllipsisOutlined />}
          onClick={() => (bulkMode ? leaveBulk() : setBulkMode(true))}
        />
      </HoverTooltip>
      <HoverTooltip title="Filters">
        <Button size="small" aria-label="Filters" type={showFilters ? 'primary' : 'default'} icon={<FilterOutlined />} onClick={() => setShowFilters((v) => !v)} />
      </HoverTooltip>
      <HoverTooltip title="Sort">
        <Button
          size="small"
          aria-label="Sort"
          icon={sortOrder === 'desc' ? <SortDescendingOutlined /> : <SortAscendingOutlined />}
          onClick={() => setSortOrder((o) => (o === 'desc' ? 'asc' : 'desc'))}
        />
      </HoverTooltip>
      <Button size="small" danger onClick={confirmClear}>
        Clear
      </Button>
    </Space>
  );

  const detailsEntry = shownEntry ? (byId(shownEntry.id) ?? shownEntry) : null;

  return (
    <div className={['history-panel', className].filter(Boolean).join(' ')} style={{ padding: 8 }}>
      <Tabs
        type="card"
        size="small"
        activeKey={tab}
        onChange={(k) => setTab(k as HistoryTab)}
        tabBarExtraContent={tabBarExtra}
        items={[
          { key: 'all', label: 'All' },
          {
            key: 'favorites',
            label: (
              <span>
                Favorites <Badge count={favourites} size="small" />
              </span>
            ),
          },
        ]}
      />
      {showFilters && (
        <div className="history-filters" style={{ background: dark ? '#1f1f1f' : '#f5f5f5', padding: 8, borderRadius: 4, marginBottom: 8, display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Select
            allowClear
            placeholder="HTTP Method"
            aria-label="HTTP Method"
            style={{ width: 120 }}
            value={method ?? undefined}
            onChange={(v) => setMethod(v ?? null)}
            options={HTTP_METHODS.map((m) => ({ value: m, label: m }))}
          />
          <Select
            allowClear
            placeholder="Status"
            aria-label="Status"
            style={{ width: 130 }}
            value={status ?? undefined}
            onChange={(v) => setStatus(v ?? null)}
            options={STATUS_FILTER_OPTIONS.map((o) => ({ value: o.value, label: o.label }))}
          />
          <DatePicker.RangePicker
            style={{ width: 240 }}
            value={dateRange}
            onChange={(values) => setDateRange(values && values[0] && values[1] ? [values[0], values[1]] : null)}
          />
          {allTags.length > 0 && (
            <Select
              mode="multiple"
              allowClear
              placeholder="Filter by tags"
              style={{ width: '100%' }}
              value={tags}
              onChange={(v) => setTags(v)}
              options={allTags.map((t) => ({ value: t, label: t }))}
            />
          )}
        </div>
      )}
      {bulkMode && selected.length > 0 && (
        <Alert
          type="info"
          style={{ marginBottom: 8 }}
          message={`${selected.length} items selected`}
          action={
            <Space>
              <Button size="small" danger onClick={confirmBulkDelete}>
                Delete Selected
              </Button>
              <Button size="small" onClick={leaveBulk}>
                Cancel
              </Button>
            </Space>
          }
        />
      )}
      <div className="history-list">{list}</div>

      <Modal
        title="Add Notes"
        open={notesOpen}
        onCancel={() => setNotesOpen(false)}
        destroyOnHidden
        getContainer={notesBox}
        footer={[
          <Button key="cancel" onClick={() => setNotesOpen(false)}>
            Cancel
          </Button>,
          <Button key="save" type="primary" onClick={saveNotes}>
            Save
          </Button>,
        ]}
      >
        <NoteTextArea autoFocus rows={6} placeholder="Add notes about this request..." value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Modal>

      <Modal
        title="Request Details"
        width={700}
        open={detailsOpen}
        onCancel={() => setDetailsOpen(false)}
        destroyOnHidden
        getContainer={detailsBox}
        footer={[
          <Button key="close" onClick={() => setDetailsOpen(false)}>
            Close
          </Button>,
        ]}
      >
        {detailsEntry && (
          <EntryDetails
            entry={detailsEntry}
            body={Object.prototype.hasOwnProperty.call(cache, detailsEntry.id) ? cache[detailsEntry.id] : null}
            dark={dark}
            onUse={() => {
              const id = detailsEntry.id;
              setDetailsOpen(false);
              void load(id);
            }}
          />
        )}
      </Modal>

      <Deferred opened={compareOpen}>
        {compareOpen ? <CompareResponsesModal open onCancel={() => setCompareOpen(false)} selectedEntryId={compareId} /> : null}
      </Deferred>
    </div>
  );
}

function EntryDetails({ entry, body, dark, onUse }: { entry: HistoryEntry; body: string | null; dark: boolean; onUse: () => void }) {
  const st = answeredStatus(entry.status);
  const params = entry.request?.params;
  const paramHeaders = Array.isArray(params) ? Object.fromEntries(params.map((p) => [p.key, p.value])) : (params ?? {});
  const hasParams = Object.keys(paramHeaders).length > 0;
  const pre = (text: string, maxHeight: number) => (
    <pre style={{ background: dark ? '#1f1f1f' : '#f6f8fa', padding: 8, borderRadius: 4, maxHeight, overflow: 'auto', whiteSpace: 'pre-wrap', wordBreak: 'break-all' }}>{text}</pre>
  );
  const response = entry.response;
  let responsePart: ReactNode;
  if (entry.error) {
    responsePart = (
      <div className="error-message" style={{ color: '#ff4d4f' }}>
        <ExclamationCircleOutlined /> {entry.error}
      </div>
    );
  } else if (response) {
    let bodyPart: ReactNode;
    if (body) bodyPart = pre(body, 300);
    else if ((entry.bodySize ?? 0) > 0)
      bodyPart = (
        <Alert
          type="warning"
          showIcon
          message="Response body not available"
          description={
            <div>
              <div>{`Body was ${bodySizeKb(entry.bodySize)} KB. Re-send the request to view the response.`}</div>
              <Button size="small" style={{ marginTop: 8 }} onClick={onUse}>
                Re-send Request
              </Button>
            </div>
          }
        />
      );
    else bodyPart = <Text type="secondary">No body content</Text>;
    responsePart = (
      <div className="response-details">
        <div>
          Status: <Tag color={statusTagColor(st ?? 0)}>{st ?? 0}</Tag> Time: <Tag color={timeTagColor(entry.duration ?? 0)}>{`${entry.duration ?? 0} ms`}</Tag> Size:{' '}
          {`${response.metadata?.size_bytes ?? 0} bytes`}
        </div>
        <div style={{ marginTop: 8 }}>
          <Text strong>Headers:</Text>
          <HeaderLines headers={response.metadata?.headers as Record<string, string> | undefined} />
        </div>
        <div style={{ marginTop: 8 }}>
          <Text strong>Body:</Text>
          {bodyPart}
        </div>
      </div>
    );
  } else {
    responsePart = <Text type="secondary">No response data available</Text>;
  }
  return (
    <div className="history-entry-details">
      <div className="entry-header" style={{ display: 'flex', justifyContent: 'space-between', gap: 8 }}>
        <div style={{ minWidth: 0 }}>
          <Tag color="blue">{entry.request?.method}</Tag>
          {(entry.request?.url ?? '').length > WHOLE_TEXT_UP_TO ? (
            // A very long URL is read in a box that lays out only what is in view; Copy URL gives it whole.
            <WrappedText className="history-details-url" text={entry.request.url} />
          ) : (
            <Text strong style={{ wordBreak: 'break-all' }}>
              {entry.request?.url}
            </Text>
          )}
        </div>
        <div>
          {st === null ? <Tag>N/A</Tag> : <Tag color={statusTagColor(st)}>{st}</Tag>}
          {(entry.duration ?? 0) > 0 && <Tag color={timeTagColor(entry.duration)}>{`${entry.duration} ms`}</Tag>}
        </div>
      </div>
      <div style={{ marginTop: 4 }}>
        <RelativeTime timestamp={entry.timestamp} />{' '}
        {entry.environment?.name ? (
          <Tag color="cyan" icon={<EnvironmentOutlined />}>
            {shownText(entry.environment.name)}
          </Tag>
        ) : (
          <Tag>No Environment</Tag>
        )}
      </div>
      <Divider orientation="left">Request Details</Divider>
      <div className="request-details">
        <Text strong>Headers:</Text>
        <HeaderLines headers={entry.request?.headers} />
        {hasParams && (
          <div style={{ marginTop: 8 }}>
            <Text strong>Query Parameters:</Text>
            <HeaderLines headers={paramHeaders as Record<string, string>} />
          </div>
        )}
        {entry.request?.body && (
          <div style={{ marginTop: 8 }}>
            <Text strong>Body:</Text>
            {pre(entry.request.body, 200)}
          </div>
        )}
      </div>
      <Divider orientation="left">Response Details</Divider>
      {responsePart}
      <div className="details-actions" style={{ marginTop: 16, display: 'flex', gap: 8 }}>
        <Button type="primary" onClick={onUse}>
          Use This Request
        </Button>
        <Button icon={<CopyOutlined />} onClick={() => void navigator.clipboard?.writeText(entry.request?.url ?? '').catch(() => {})}>
          Copy URL
        </Button>
      </div>
    </div>
  );
}

export default HistoryPanel;
