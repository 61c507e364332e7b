import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { Empty, Input, Modal, Typography, theme, type InputRef } from 'antd';
import {
  ApiOutlined,
  ClockCircleOutlined,
  FileOutlined,
  FolderOutlined,
  GlobalOutlined,
  HistoryOutlined,
  SearchOutlined,
} from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectHistoryEntries } from '../../store/historySlice';
import { addRecentItem, selectRecentItems } from '../../store/recentsSlice';
import { shownText } from '../app/shownText';
import { setActiveCollection, setActiveItem, selectCollections } from '../../store/collectionSlice';
import { loadRequest, loadRequestFromCollection } from '../../store/requestSlice';
import { useEditorLoader } from '../request/useEditorLoader';
import { setActiveEnvironment, selectEnvironments } from '../../store/environmentSlice';
import type { HistoryEntry, RequestItem } from '../../store/records';
import { HighlightedText } from './HighlightedText';
import {
  SEARCH_DEBOUNCE_MS,
  createDebouncedQuery,
  displayOrder,
  groupResults,
  methodColor,
  moveHighlight,
  normalizeQuery,
  recentTypeOf,
  resolveRecent,
  rowAt,
  searchAll,
  type DebouncedQuery,
  type SearchResult,
  type SearchSources,
} from './searchRules';
import { historyEntryToRequest } from '../../formats/historyRequest';

export interface GlobalSearchProps {
  open: boolean;
  onClose: () => void;
}

const { Text } = Typography;

function rowIcon(row: SearchResult, recent: boolean): ReactNode {
  switch (row.type) {
    case 'collection':
      return <ApiOutlined style={{ color: '#1890ff' }} />;
    case 'request': {
      // A recent row carries no method to show.
      if (recent) return <FileOutlined style={{ color: '#52c41a' }} />;
      const method = (row.data as RequestItem | undefined)?.request?.method ?? '';
      return (
        <span className="method-tag" style={{ ...methodTag, background: methodColor(method) }}>
          {method}
        </span>
      );
    }
    case 'folder':
      // Folders are recorded among the recent items as collections.
      return recent ? <ApiOutlined style={{ color: '#1890ff' }} /> : <FolderOutlined style={{ color: '#faad14' }} />;
    case 'history':
      return <HistoryOutlined style={{ color: '#722ed1' }} />;
    case 'environment':
      return <GlobalOutlined style={{ color: '#52c41a' }} />;
    default:
      return <FileOutlined />;
  }
}

// Rows are plain elements styled here: up to 50 of them are rebuilt for each new text, and the
// component library's tags and texts cost several times more each.
const oneLine = { whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' } as const;
const methodTag = { color: '#fff', borderRadius: 4, fontSize: 10, lineHeight: '16px', padding: '0 4px', display: 'inline-block' } as const;

const groupHeader = { fontSize: 11, letterSpacing: 0.5, textTransform: 'uppercase', padding: '4px 12px', color: '#8c8c8c' } as const;

/**
 * The text field keeps the typed text itself, so a key press re-renders only the field: the list
 * follows the debounced text.
 */
function SearchField({ inputRef, debouncer }: { inputRef: RefObject<InputRef>; debouncer: DebouncedQuery }) {
  const [typed, setTyped] = useState('');
  // Each opening mounts a fresh field; the focus goes to this one, 100 ms after it is mounted. A timer
  // started at the opening instead could fire (on a busy page) before the fresh field replaced the
  // old one, and the focus was lost with the old field.
  useEffect(() => {
    const timer = setTimeout(() => inputRef.current?.focus(), 100);
    return () => clearTimeout(timer);
  }, [inputRef]);
  return (
    <Input
      ref={inputRef}
      size="large"
      variant="borderless"
      aria-label="Search"
      prefix={<SearchOutlined />}
      suffix={searchHint}
      placeholder="Search collections, requests, history, environments..."
      value={typed}
      onChange={(e) => {
        setTyped(e.target.value);
        debouncer.set(e.target.value);
      }}
      autoCapitalize="off"
      autoCorrect="off"
      spellCheck={false}
      style={{ fontSize: 16, padding: '12px 16px', borderBottom: '1px solid #f0f0f0', borderRadius: 0 }}
    />
  );
}

const searchHint = (
  <Text type="secondary" style={{ fontSize: 12 }}>
    ESC to close
  </Text>
);

/** The search palette: finds collections, requests, folders, history entries and environments. */
export function GlobalSearch({ open, onClose }: GlobalSearchProps) {
  const dispatch = useAppDispatch();
  const collections = useAppSelector(selectCollections);
  const history = useAppSelector(selectHistoryEntries);
  const environments = useAppSelector(selectEnvironments);
  const recentItems = useAppSelector(selectRecentItems);

  const secondary = theme.useToken().token.colorTextSecondary;
  // Counts openings: each one mounts a fresh, empty field.
  const [openings, setOpenings] = useState(0);
  const [settled, setSettled] = useState('');
  const [highlight, setHighlight] = useState(0);
  const inputRef = useRef<InputRef>(null);
  const debouncer = useMemo(
    () =>
      createDebouncedQuery(SEARCH_DEBOUNCE_MS, (text) => {
        setSettled(text);
        setHighlight(0);
      }),
    [],
  );
  useEffect(() => () => debouncer.cancel(), [debouncer]);

  const sources: SearchSources = useMemo(() => ({ collections, history, environments }), [collections, history, environments]);

  useEffect(() => {
    if (!open) return;
    debouncer.set('');
    debouncer.flush();
    setOpenings((n) => n + 1);
    setSettled('');
    setHighlight(0);
  }, [open, debouncer]);

  const query = normalizeQuery(settled);
  const found = useMemo(() => (query ? searchAll(settled, sources) : []), [query, settled, sources]);
  const recentRows = useMemo(() => recentItems.map((item) => resolveRecent(item, sources)), [recentItems, sources]);
  const shown = query ? displayOrder(found) : recentRows;

  const loadIntoEditor = useEditorLoader();
  const choose = useCallback(
    (row: SearchResult) => {
      dispatch(addRecentItem({ id: row.id, type: recentTypeOf(row.type), name: row.name, subtitle: shownText(row.subtitle) }));
      switch (row.type) {
        case 'collection':
          dispatch(setActiveCollection(row.id));
          break;
        case 'request': {
          const item = row.data as RequestItem | undefined;
          void loadIntoEditor(() => {
            if (row.parentId) dispatch(setActiveCollection(row.parentId));
            dispatch(setActiveItem(row.id));
            if (item?.request) {
              dispatch(
                loadRequestFromCollection({
                  request: item.request,
                  sourceInfo: { collectionId: row.parentId ?? '', requestId: row.id, requestName: row.name },
                }),
              );
            }
          });
          break;
        }
        case 'folder':
          if (row.parentId) dispatch(setActiveCollection(row.parentId));
          dispatch(setActiveItem(row.id));
          break;
        case 'history': {
          const entry = row.data as HistoryEntry | undefined;
          if (entry?.request) void loadIntoEditor(loadRequest(historyEntryToRequest(entry)));
          break;
        }
        case 'environment':
          dispatch(setActiveEnvironment(row.id));
          break;
      }
      onClose();
    },
    [dispatch, onClose, loadIntoEditor],
  );

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setHighlight((i) => moveHighlight(i, 1, shown.length));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((i) => moveHighlight(i, -1, shown.length));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (debouncer.typed !== debouncer.settled) {
        // The list is still showing an older text: search what was typed and take its first row.
        const text = debouncer.flush();
        const rows = normalizeQuery(text) ? displayOrder(searchAll(text, sources)) : recentRows;
        const row = rowAt(rows, 0);
        if (row) choose(row);
        return;
      }
      const row = rowAt(shown, highlight);
      if (row) choose(row);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };

  // Built only when the list itself changes: typing alone re-renders the field, not 50 rows.
  const list = useMemo(() => {
    const renderRow = (row: SearchResult, index: number, recent: boolean) => {
      const active = index === highlight;
      return (
        <div
          key={`${row.type}:${row.id}:${index}`}
          className={`search-result-item${active ? ' selected' : ''}`}
          role="option"
          aria-selected={active}
          onMouseEnter={() => setHighlight(index)}
          onClick={() => choose(row)}
          style={{
            padding: '8px 12px',
            cursor: 'pointer',
            display: 'flex',
            alignItems: 'flex-start',
            gap: 10,
            background: active ? '#e6f7ff' : undefined,
            borderLeft: `3px solid ${active ? '#1890ff' : 'transparent'}`,
          }}
        >
          <span style={{ flex: 'none', paddingTop: 2 }}>{rowIcon(row, recent)}</span>
          <div style={{ minWidth: 0, flex: 1 }}>
            <div className="search-result-name" style={{ fontWeight: 500 }}>
              <HighlightedText text={row.name} query={settled} />
            </div>
            {row.subtitle && (
              <div style={{ ...oneLine, fontSize: 12, color: secondary }}>
                <HighlightedText text={row.subtitle} query={settled} />
              </div>
            )}
            {row.parentName && (
              <div style={{ ...oneLine, fontSize: 11, color: secondary }}>{`in ${shownText(row.parentName)}`}</div>
            )}
          </div>
        </div>
      );
    };

    let content: ReactNode;
    if (!query) {
      if (recentRows.length === 0) {
        content = (
          <div style={{ textAlign: 'center', padding: '24px 16px' }}>
            <ClockCircleOutlined style={{ fontSize: 32, color: '#bfbfbf' }} />
            <div style={{ marginTop: 8 }}>
              <Text type="secondary">Start typing to search...</Text>
            </div>
            <Text type="secondary" style={{ fontSize: 12 }}>
              Search across collections, requests, history, and more
            </Text>
          </div>
        );
      } else {
        content = (
          <>
            <div style={groupHeader}>Recent</div>
            {recentRows.map((row, i) => renderRow(row, i, true))}
          </>
        );
      }
    } else if (found.length === 0) {
      content = <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={`No results for "${settled}"`} />;
    } else {
      let index = 0;
      content = groupResults(found).map((group) => (
        <div key={group.type}>
          <div style={groupHeader}>{group.title}</div>
          {group.rows.map((row) => renderRow(row, index++, false))}
        </div>
      ));
    }
    return content;
  }, [query, settled, found, recentRows, highlight, choose, secondary]);

  return (
    <Modal
      open={open}
      onCancel={onClose}
      footer={null}
      closable={false}
      title={null}
      width={600}
      centered
      maskClosable
      keyboard={false}
      destroyOnHidden={false}
      className="global-search-modal"
      styles={{ body: { padding: 0 }, mask: { background: 'rgba(0, 0, 0, 0.45)' } }}
    >
      <div onKeyDown={onKeyDown} className="global-search">
        <SearchField key={openings} inputRef={inputRef} debouncer={debouncer} />
        <div role="listbox" style={{ maxHeight: 400, overflowY: 'auto', padding: '8px 0' }}>
          {list}
        </div>
        <div
          style={{
            borderTop: '1px solid #f0f0f0',
            padding: '8px 16px',
            display: 'flex',
            justifyContent: 'space-between',
            fontSize: 12,
          }}
        >
          <Text type="secondary" style={{ fontSize: 12 }}>
            <Text keyboard>↑</Text>
            <Text keyboard>↓</Text> to navigate <Text keyboard>Enter</Text> to select
          </Text>
          <Text type="secondary" style={{ fontSize: 12 }}>{`${shown.length} results`}</Text>
        </div>
      </div>
    </Modal>
  );
}

export default GlobalSearch;
