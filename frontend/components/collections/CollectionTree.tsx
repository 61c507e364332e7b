import { memo, useCallback, useDeferredValue, useEffect, useMemo, useState, type MouseEvent } from 'react';
import { Badge, Button, Collapse, Dropdown, Empty, Input, Modal, Tooltip, Typography, message, type MenuProps } from 'antd';
import {
  AppstoreOutlined,
  DownOutlined,
  FolderOutlined,
  MoreOutlined,
  PlayCircleOutlined,
  PlusOutlined,
  RightOutlined,
  StarFilled,
  StarOutlined,
  WarningOutlined,
} from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { savedToText } from '../../services/download';
import { findItem, setActiveCollection, setActiveItem, toggleFavorite } from '../../store/collectionSlice';
import { loadRequestFromCollection } from '../../store/requestSlice';
import { useEditorLoader } from '../request/useEditorLoader';
import { isFolder, type Collection, type CollectionItem, type RequestItem } from '../../store/records';
import { scanCollectionForSensitiveData, scanRequestForSensitiveData, type SensitiveDataReport } from '../../formats/sensitiveDataScanner';
import {
  exportCollectionToCurl,
  exportRequest,
  exportRequestToCurl,
  exportToPelmora,
  type ExportResult,
} from '../../services/collectionExport';
import { MoveCopyModal } from './MoveCopyModal';
import './collectionTree.css';
import { PlainIcon, TREE_ICONS } from './PlainIcon';
import { RunCollectionModal } from './RunCollectionModal';
import {
  addTreeItem,
  deleteTreeCollection,
  deleteTreeItem,
  duplicateTreeRequest,
  renameTreeItem,
  type OpResult,
  type TreeStore,
} from './treeOperations';
import { deleteCollectionConfirmText, deleteItemConfirmText, filterCollections, methodColor, type TreeItemKind } from './treeRules';

const { Text } = Typography;

export interface CollectionTreeProps {
  className?: string;
  searchTerm?: string;
}

type ExportFormat = 'tolvan' | 'curl';

interface EditState {
  kind: TreeItemKind;
  collectionId: string;
  itemId?: string;
  name: string;
  description: string;
}

interface InfoState {
  id: string;
  name: string;
  description?: string;
  type: TreeItemKind;
  items?: number;
}

interface MoveState {
  id: string;
  name: string;
  isFolder: boolean;
  collectionId: string;
}

interface WarningState {
  type: 'collection' | 'request';
  format: ExportFormat;
  item: Collection | RequestItem;
  report: SensitiveDataReport;
}

function show(result: OpResult) {
  if (result.text) message[result.level](result.text);
}

/** The toast of a finished export: success only when the file was written. */
export function showExportResult(result: ExportResult, successText: string) {
  if (result.success) message.success(savedToText(successText, result));
  else if (result.empty) message.warning(result.error ?? 'Nothing to export');
  else message.error(`Export failed: ${result.error ?? 'the file could not be written'}`);
}

const stop = (e: MouseEvent) => e.stopPropagation();

const EXPORT_SUBMENU = {
  key: 'export',
  label: 'Export',
  children: [
    { key: 'export-tolvan', label: 'Export as Korvanex JSON' },
    { key: 'export-curl', label: 'Export as cURL' },
  ],
};

/** The sidebar's collections: one card per collection with its folders and requests. */
export function CollectionTree({ className, searchTerm = '' }: CollectionTreeProps) {
  const dispatch = useAppDispatch();
  const store = useStore() as unknown as TreeStore;
  const collections = useAppSelector((s) => s.collection.collections);
  const activeCollectionId = useAppSelector((s) => s.collection.activeCollectionId);
  const activeItemId = useAppSelector((s) => s.collection.activeItemId);
  const favoriteList = useAppSelector((s) => s.collection.favorites);
  const dark = useAppSelector((s) => s.ui.theme) === 'dark';
  const favorites = useMemo(() => new Set(favoriteList ?? []), [favoriteList]);

  // Filtering follows the typed text a render late, so typing stays responsive on large trees.
  const term = useDeferredValue(searchTerm);
  const shown = useMemo(() => filterCollections(collections, term), [collections, term]);

  const [expandedCollections, setExpandedCollections] = useState<string[]>([]);
  const [expandedFolders, setExpandedFolders] = useState<Set<string>>(() => new Set());
  const [edit, setEdit] = useState<EditState | null>(null);
  const [info, setInfo] = useState<InfoState | null>(null);
  const [runFor, setRunFor] = useState<Collection | null>(null);
  const [move, setMove] = useState<MoveState | null>(null);
  const [warning, setWarning] = useState<WarningState | null>(null);
  const [menuFor, setMenuFor] = useState<string | null>(null);

  useEffect(() => {
    if (activeCollectionId) setExpandedCollections((list) => (list.includes(activeCollectionId) ? list : [...list, activeCollectionId]));
  }, [activeCollectionId]);

  const toggleCollection = (id: string) =>
    setExpandedCollections((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));
  const toggleFolder = useCallback(
    (id: string) =>
      setExpandedFolders((set) => {
        const next = new Set(set);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    [],
  );

  const collectionById = (id: string) => store.getState().collection.collections.find((c) => c.id === id);

  const addItem = (kind: 'folder' | 'request', collectionId: string, parentFolderId?: string) => {
    const result = addTreeItem(store, kind, collectionId, parentFolderId);
    if (result.ok && parentFolderId) setExpandedFolders((set) => new Set(set).add(parentFolderId));
    show(result);
  };

  const openEdit = (kind: TreeItemKind, collectionId: string, itemId?: string) => {
    const collection = collectionById(collectionId);
    if (!collection) return;
    if (kind === 'collection') {
      setEdit({ kind, collectionId, name: collection.name, description: collection.description ?? '' });
      return;
    }
    const found = itemId ? findItem(collection.items, itemId) : null;
    if (!found) return;
    const description = isFolder(found.item) ? found.item.description ?? '' : '';
    setEdit({ kind, collectionId, itemId, name: found.item.name, description });
  };

  const saveEdit = () => {
    if (!edit) return;
    const result = renameTreeItem(store, {
      kind: edit.kind,
      collectionId: edit.collectionId,
      itemId: edit.itemId,
      name: edit.name,
      description: edit.kind === 'request' ? undefined : edit.description,
    });
    show(result);
    if (result.ok) setEdit(null);
  };

  const confirmDeleteItem = (collectionId: string, itemId: string) => {
    const collection = collectionById(collectionId);
    const found = collection ? findItem(collection.items, itemId) : null;
    if (!found) {
      message.error('Cannot find item to delete');
      return;
    }
    const kind = isFolder(found.item) ? 'folder' : 'request';
    Modal.confirm({
      title: `Delete ${kind}`,
      content: deleteItemConfirmText(kind, found.item.name),
      okText: 'Delete',
      okType: 'danger',
      cancelText: 'Cancel',
      onOk: () => show(deleteTreeItem(store, collectionId, itemId)),
    });
  };

  const confirmDeleteCollection = (collection: Collection) => {
    Modal.confirm({
      title: 'Delete Collection',
      content: deleteCollectionConfirmText(collection.name),
      okText: 'Delete',
      okType: 'danger',
      cancelText: 'Cancel',
      onOk: () => show(deleteTreeCollection(store, collection.id)),
    });
  };

  const runExport = async (type: 'collection' | 'request', format: ExportFormat, target: Collection | RequestItem) => {
    if (type === 'collection') {
      const c = target as Collection;
      if (format === 'tolvan') showExportResult(await exportToPelmora(c), `Collection "${c.name}" exported as Korvanex JSON`);
      else showExportResult(await exportCollectionToCurl(c), `Collection "${c.name}" exported as cURL commands`);
    } else {
      const r = target as RequestItem;
      if (format === 'tolvan') showExportResult(await exportRequest(r), `Request "${r.name}" exported as Korvanex JSON`);
      else showExportResult(await exportRequestToCurl(r), `Request "${r.name}" exported as cURL`);
    }
  };

  const startExport = (type: 'collection' | 'request', format: ExportFormat, collectionId: string, itemId?: string) => {
    const collection = collectionById(collectionId);
    if (!collection) return;
    let target: Collection | RequestItem = collection;
    let report: SensitiveDataReport;
    if (type === 'collection') {
      report = scanCollectionForSensitiveData(collection);
    } else {
      const found = itemId ? findItem(collection.items, itemId) : null;
      if (!found || isFolder(found.item)) return;
      target = found.item as RequestItem;
      report = scanRequestForSensitiveData(target.request, target.name);
    }
    if (report.hasSensitiveData) setWarning({ type, format, item: target, report });
    else void runExport(type, format, target);
  };

  const openInfo = (kind: TreeItemKind, collectionId: string, itemId?: string) => {
    const collection = collectionById(collectionId);
    if (!collection) return;
    if (kind === 'collection') {
      setInfo({ id: collection.id, name: collection.name, description: collection.description, type: 'collection', items: collection.items.length });
      return;
    }
    const found = itemId ? findItem(collection.items, itemId) : null;
    if (!found) return;
    setInfo({
      id: found.item.id,
      name: found.item.name,
      description: isFolder(found.item) ? found.item.description : undefined,
      type: isFolder(found.item) ? 'folder' : 'request',
    });
  };

  const onItemMenu = useCallback(
    (key: string, collectionId: string, item: CollectionItem) => {
      setMenuFor(null);
      const folder = isFolder(item);
      switch (key) {
        case 'rename':
          return openEdit(folder ? 'folder' : 'request', collectionId, item.id);
        case 'info':
          return openInfo(folder ? 'folder' : 'request', collectionId, item.id);
        case 'move':
          return setMove({ id: item.id, name: item.name, isFolder: folder, collectionId });
        case 'duplicate':
          return show(duplicateTreeRequest(store, collectionId, item.id));
        case 'export-tolvan':
          return startExport('request', 'tolvan', collectionId, item.id);
        case 'export-curl':
          return startExport('request', 'curl', collectionId, item.id);
        case 'delete':
          return confirmDeleteItem(collectionId, item.id);
        case 'add-folder':
          return addItem('folder', collectionId, item.id);
        case 'add-request':
          return addItem('request', collectionId, item.id);
      }
    },
    // The handlers read the store when they run.
    [store],
  );

  const loadIntoEditor = useEditorLoader();
  const onItemClick = useCallback(
    (collectionId: string, item: CollectionItem) => {
      if (isFolder(item)) {
        dispatch(setActiveCollection(collectionId));
        dispatch(setActiveItem(item.id));
        toggleFolder(item.id);
        return;
      }
      void loadIntoEditor(() => {
        dispatch(setActiveCollection(collectionId));
        dispatch(setActiveItem(item.id));
        dispatch(
          loadRequestFromCollection({
            request: (item as RequestItem).request,
            sourceInfo: { collectionId, requestId: item.id, requestName: item.name },
          }),
        );
      });
    },
    [dispatch, toggleFolder, loadIntoEditor],
  );

  const onFavorite = useCallback((id: string) => dispatch(toggleFavorite(id)), [dispatch]);
  const handlers = useMemo<TreeHandlers>(
    () => ({ setMenuFor, onClick: onItemClick, onToggleFolder: toggleFolder, onFavorite, onMenu: onItemMenu }),
    [onItemClick, toggleFolder, onFavorite, onItemMenu],
  );
  const treeState = useMemo<TreeState>(
    () => ({ activeItemId, favorites, expandedFolders, menuFor }),
    [activeItemId, favorites, expandedFolders, menuFor],
  );

  const collectionMenu = (collection: Collection): MenuProps => ({
    items: [
      { key: 'run', label: <span style={{ fontWeight: 'bold', color: '#1890ff' }}>Run Collection</span>, icon: <PlayCircleOutlined /> },
      { type: 'divider' },
      { key: 'rename', label: 'Rename' },
      { key: 'info', label: 'Collection Info' },
      EXPORT_SUBMENU,
      { key: 'share', label: 'Share' },
      { type: 'divider' },
      { key: 'add-folder', label: 'Add Folder' },
      { key: 'add-request', label: 'Add Request' },
      { type: 'divider' },
      { key: 'delete', label: 'Delete Collection', danger: true },
    ],
    onClick: ({ key, domEvent }) => {
      domEvent.stopPropagation();
      switch (key) {
        case 'run':
          return setRunFor(collection);
        case 'rename':
          return openEdit('collection', collection.id);
        case 'info':
          return openInfo('collection', collection.id);
        case 'export-tolvan':
          return startExport('collection', 'tolvan', collection.id);
        case 'export-curl':
          return startExport('collection', 'curl', collection.id);
        case 'add-folder':
          return addItem('folder', collection.id);
        case 'add-request':
          return addItem('request', collection.id);
        case 'delete':
          return confirmDeleteCollection(collection);
      }
    },
  });

  const rootClass = ['collection-tree', className].filter(Boolean).join(' ');

  if (shown.length === 0) {
    return (
      <div className={rootClass}>
        {term ? (
          <Empty className="no-collections" description={`No collections matching "${term}"`} />
        ) : (
          <Empty className="no-collections" description="No collections yet">
            <Button type="primary" icon={<PlusOutlined />} onClick={() => window.dispatchEvent(new Event('addCollection'))}>
              Create Collection
            </Button>
          </Empty>
        )}
      </div>
    );
  }

  return (
    <div className={rootClass}>
      {shown.map(({ collection, items }) => {
        const expanded = expandedCollections.includes(collection.id);
        const active = collection.id === activeCollectionId;
        const favorite = favorites.has(collection.id);
        return (
          <div key={collection.id} className={['collection', active ? 'active' : ''].filter(Boolean).join(' ')} data-collection-id={collection.id}>
            <div
              className="collection-header"
              style={{ background: dark ? (active ? '#262626' : '#1f1f1f') : active ? '#f5f5f5' : '#fafafa', display: 'flex', alignItems: 'center', gap: 6, padding: '6px 8px', cursor: 'pointer' }}
              onClick={() => dispatch(setActiveCollection(collection.id))}
            >
              <span
                role="button"
                aria-label={expanded ? 'Collapse collection' : 'Expand collection'}
                onClick={(e) => {
                  stop(e);
                  toggleCollection(collection.id);
                }}
              >
                {expanded ? <DownOutlined /> : <RightOutlined />}
              </span>
              <AppstoreOutlined style={{ color: '#1890ff' }} />
              <Tooltip title={collection.name}>
                <Text strong ellipsis style={{ flex: 1, minWidth: 0 }}>
                  {collection.name}
                </Text>
              </Tooltip>
              {collection.items.length > 0 && <Badge count={collection.items.length} color="#8c8c8c" size="small" />}
              <span className="collection-actions" onClick={stop} style={{ display: 'flex', gap: 2 }}>
                <Tooltip title="Run Collection">
                  <Button type="text" size="small" aria-label="Run Collection" icon={<PlayCircleOutlined />} onClick={() => setRunFor(collection)} />
                </Tooltip>
                <Tooltip title={favorite ? 'Remove from Favorites' : 'Add to Favorites'}>
                  <Button
                    type="text"
                    size="small"
                    aria-label={favorite ? 'Remove from Favorites' : 'Add to Favorites'}
                    icon={favorite ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
                    onClick={() => onFavorite(collection.id)}
                  />
                </Tooltip>
                <Tooltip title="Add Request">
                  <Button type="text" size="small" aria-label="Add Request" icon={<PlusOutlined />} onClick={() => addItem('request', collection.id)} />
                </Tooltip>
                <Dropdown menu={collectionMenu(collection)} trigger={['click']}>
                  <Button type="text" size="small" aria-label="Collection menu" icon={<MoreOutlined />} />
                </Dropdown>
              </span>
            </div>
            {expanded && (
              <div className="collection-content">
                {items.length > 0 ? (
                  <ItemList items={items} depth={0} collectionId={collection.id} state={treeState} handlers={handlers} />
                ) : (
                  !term && (
                    <div style={{ padding: 12, textAlign: 'center' }}>
                      <Text type="secondary">No requests in this collection</Text>
                      <div style={{ display: 'flex', gap: 8, justifyContent: 'center', marginTop: 8 }}>
                        <Button type="primary" size="small" icon={<PlusOutlined />} onClick={() => addItem('request', collection.id)}>
                          Add Request
                        </Button>
                        <Button size="small" icon={<FolderOutlined />} onClick={() => addItem('folder', collection.id)}>
                          Add Folder
                        </Button>
                      </div>
                    </div>
                  )
                )}
              </div>
            )}
          </div>
        );
      })}

      <Modal
        open={!!edit}
        title={edit ? `Edit ${edit.kind}` : ''}
        onOk={saveEdit}
        onCancel={() => setEdit(null)}
        destroyOnHidden
      >
        {edit && (
          <div className="edit-form">
            <div className="form-item" style={{ marginBottom: 12 }}>
              <div style={{ marginBottom: 4 }}>Name</div>
              <Input aria-label="Name" placeholder="Enter name" value={edit.name} onChange={(e) => setEdit({ ...edit, name: e.target.value })} onPressEnter={saveEdit} />
            </div>
            {edit.kind !== 'request' && (
              <div className="form-item">
                <div style={{ marginBottom: 4 }}>Description</div>
                <Input.TextArea
                  aria-label="Description"
                  rows={4}
                  placeholder="Enter description (optional)"
                  value={edit.description}
                  onChange={(e) => setEdit({ ...edit, description: e.target.value })}
                />
              </div>
            )}
          </div>
        )}
      </Modal>

      <Modal
        open={!!info}
        title={info ? (info.type === 'collection' ? 'Collection Info' : `${info.type === 'folder' ? 'Folder' : 'Request'} Info`) : ''}
        onCancel={() => setInfo(null)}
        footer={<Button onClick={() => setInfo(null)}>Close</Button>}
      >
        {info && (
          <div>
            <div style={{ fontWeight: 'bold', fontSize: 16 }}>{info.name}</div>
            {info.description && <div style={{ whiteSpace: 'pre-wrap', marginTop: 8 }}>{info.description}</div>}
            <Collapse
              style={{ marginTop: 12 }}
              items={[
                {
                  key: 'details',
                  label: 'Details',
                  children: (
                    <div>
                      <div>
                        ID: <Text code>{info.id}</Text>
                      </div>
                      <div>Type: {info.type}</div>
                      {info.type === 'collection' && <div>Items: {info.items ?? 0}</div>}
                    </div>
                  ),
                },
              ]}
            />
          </div>
        )}
      </Modal>

      <Modal
        open={!!warning}
        title={
          <span>
            <WarningOutlined style={{ color: '#faad14' }} /> Potential secrets detected
          </span>
        }
        onCancel={() => setWarning(null)}
        footer={[
          <Button key="cancel" onClick={() => setWarning(null)}>
            Cancel
          </Button>,
          <Button
            key="export"
            type="primary"
            onClick={() => {
              const w = warning;
              setWarning(null);
              if (w) void runExport(w.type, w.format, w.item);
            }}
          >
            Export Anyway
          </Button>,
        ]}
      >
        {warning && (
          <div className="secret-warning">
            <p>{`This ${warning.type} may contain sensitive data:`}</p>
            <ul>
              {warning.report.summary.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
            <Text type="secondary" style={{ fontSize: 12 }}>
              Review the exported file before sharing. Other secrets may exist that weren&apos;t detected.
            </Text>
          </div>
        )}
      </Modal>

      <RunCollectionModal visible={!!runFor} collection={runFor} onClose={() => setRunFor(null)} />

      {move && (
        <MoveCopyModal
          open
          onCancel={() => setMove(null)}
          sourceCollectionId={move.collectionId}
          itemId={move.id}
          itemName={move.name}
          isFolder={move.isFolder}
        />
      )}
    </div>
  );
}

// What rows read from the tree. A row gets it only while it is an open folder (its own rows need
// it); other rows get plain flags, so a change re-renders only the rows it concerns.
interface TreeState {
  activeItemId: string | null;
  favorites: Set<string>;
  expandedFolders: Set<string>;
  menuFor: string | null;
}

interface TreeHandlers {
  setMenuFor: (id: string | null) => void;
  onClick: (collectionId: string, item: CollectionItem) => void;
  onToggleFolder: (id: string) => void;
  onFavorite: (id: string) => void;
  onMenu: (key: string, collectionId: string, item: CollectionItem) => void;
}

interface ItemListProps {
  items: CollectionItem[];
  depth: number;
  collectionId: string;
  state: TreeState;
  handlers: TreeHandlers;
}

interface TreeRowProps {
  item: CollectionItem;
  depth: number;
  collectionId: string;
  active: boolean;
  favorite: boolean;
  expanded: boolean;
  menuOpen: boolean;
  state: TreeState | null;
  handlers: TreeHandlers;
}

/** Rows drawn at once when a list opens; the rest follow a batch per frame. */
const FIRST_ROWS = 150;
const ROWS_PER_FRAME = 300;

function ItemList(props: ItemListProps) {
  const { items, depth, collectionId, state, handlers } = props;
  // A folder of thousands of items opens at once with its first rows; drawing all of them in one
  // task would hold the window for seconds.
  const [limit, setLimit] = useState(FIRST_ROWS);
  useEffect(() => {
    if (limit >= items.length) return;
    const frame = requestAnimationFrame(() => setLimit((n) => n + ROWS_PER_FRAME));
    return () => cancelAnimationFrame(frame);
  }, [limit, items.length]);
  const shown = items.length > limit ? items.slice(0, limit) : items;
  return (
    <div className="collection-items" style={depth > 0 ? { marginLeft: 8 } : undefined}>
      {shown.map((item) => (
        <TreeRow key={item.id} {...rowFlags(item, collectionId, state)} item={item} depth={depth} collectionId={collectionId} handlers={handlers} />
      ))}
    </div>
  );
}

function itemMenu(folder: boolean): MenuProps['items'] {
  const items: MenuProps['items'] = [
    { key: 'rename', label: 'Rename' },
    { key: 'info', label: 'Info' },
    { key: 'move', label: 'Move/Copy to...' },
  ];
  if (!folder) {
    items.push(
      { key: 'duplicate', label: 'Duplicate' },
      EXPORT_SUBMENU,
    );
  }
  items.push({ key: 'delete', label: 'Delete', danger: true });
  if (folder) items.push({ type: 'divider' }, { key: 'add-folder', label: 'Add Folder' }, { key: 'add-request', label: 'Add Request' });
  return items;
}

// Rows are plain elements (native tooltips; the menu is built only for the row whose menu is open)
// so that folders of thousands of items open quickly.
function rowFlags(item: CollectionItem, collectionId: string, state: TreeState) {
  const expanded = isFolder(item) && state.expandedFolders.has(item.id);
  return {
    active: item.id === state.activeItemId,
    favorite: state.favorites.has(item.id),
    expanded,
    menuOpen: state.menuFor === `${collectionId}:${item.id}`,
    state: expanded ? state : null,
  };
}

const TreeRow = memo(function TreeRow(props: TreeRowProps) {
  const { item, depth, collectionId, active, favorite, expanded, menuOpen, state, handlers } = props;
  const { setMenuFor, onClick, onToggleFolder, onFavorite, onMenu } = handlers;
  const folder = isFolder(item);
  const method = folder ? '' : String((item as RequestItem).request?.method ?? 'GET').toUpperCase();
  const color = folder ? '#1890ff' : methodColor(method);
  const menuKey = `${collectionId}:${item.id}`;
  const moreButton = (
    <button type="button" className="tree-icon-button" aria-label="Item menu" onClick={() => setMenuFor(menuKey)}>
      <PlainIcon icon={TREE_ICONS.more} />
    </button>
  );
  const favoriteText = favorite ? 'Remove from Favorites' : 'Add to Favorites';
  return (
    <>
      <div
        className={['collection-item', folder ? 'folder' : 'request', active ? 'active' : ''].filter(Boolean).join(' ')}
        data-item-id={item.id}
        style={{
          paddingLeft: 8 + depth * 16,
          background: active ? 'var(--tree-active-row, #e6f7ff)' : undefined,
          borderLeft: `3px solid ${active ? '#1890ff' : 'transparent'}`,
          fontWeight: active ? 500 : undefined,
        }}
        onClick={() => onClick(collectionId, item)}
      >
        {folder && (
          <span
            role="button"
            className="tree-chevron"
            aria-label={expanded ? 'Collapse folder' : 'Expand folder'}
            onClick={(e) => {
              stop(e);
              onToggleFolder(item.id);
            }}
          >
            <PlainIcon icon={expanded ? TREE_ICONS.down : TREE_ICONS.right} />
          </span>
        )}
        <PlainIcon icon={folder ? TREE_ICONS.folder : TREE_ICONS.file} color={color} />
        <span className="item-name" title={item.name}>
          {item.name}
        </span>
        {!folder && (
          <span className="tree-method-tag" style={{ color, borderColor: color }}>
            {method}
          </span>
        )}
        <span className="item-actions" onClick={stop}>
          <button type="button" className="tree-icon-button" title={favoriteText} aria-label={favoriteText} onClick={() => onFavorite(item.id)}>
            {favorite ? <PlainIcon icon={TREE_ICONS.starFilled} color="#faad14" /> : <PlainIcon icon={TREE_ICONS.star} />}
          </button>
          {menuOpen ? (
            <Dropdown
              open
              trigger={['click']}
              onOpenChange={(open) => !open && setMenuFor(null)}
              menu={{
                items: itemMenu(folder),
                onClick: ({ key, domEvent }) => {
                  domEvent.stopPropagation();
                  onMenu(key, collectionId, item);
                },
              }}
            >
              {moreButton}
            </Dropdown>
          ) : (
            moreButton
          )}
        </span>
      </div>
      {expanded && state && isFolder(item) && item.items.length > 0 && (
        <ItemList items={item.items} depth={depth + 1} collectionId={collectionId} state={state} handlers={handlers} />
      )}
    </>
  );
});

export default CollectionTree;
