import { memo, useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import VirtualList, { type ListRef } from 'rc-virtual-list';
import { Badge, Button, Collapse, Dropdown, Empty, Modal, Typography, message, type MenuProps } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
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
import { selectTheme } from '../../store/uiSlice';
import { savedToText } from '../../services/download';
import { findItem, setActiveCollection, setActiveItem, toggleFavorite, selectActiveCollectionId, selectActiveItemId, selectCollectionFavorites, selectCollections } from '../../store/collectionSlice';
import { loadRequestFromCollection } from '../../store/requestSlice';
import { useEditorLoader } from '../request/useEditorLoader';
import { isFolder, type Collection, type RequestItem } from '../../store/records';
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
import { loadLaterStyles } from '../../styles/laterStyles';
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
import { flattenTree, rowIndexOf, rowMethod, sameRowInputs, type RowInputs, type TreeRow } from './treeRows';
import { shownText } from '../app/shownText';
import { LongTextArea, LongTextInput } from '../app/LongTextInput';
import { confirmInBox, useAppModal, useDialogContainer } from '../app/appDialogs';
import { FIELD_HEAD_CHARS } from '../app/longField';
import { WrappedText } from '../request/WrappedText';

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

// The rows last flattened, kept outside the component: the panel's first mount (a large import
// opens the sidebar on its new collection) may be rendered twice before it is shown, the first
// render thrown away while a script chunk loads, and flattening 50,000 rows in each held the
// window twice as long.
let lastRows: { inputs: RowInputs; rows: TreeRow[] } | null = null;
function rowsOf(inputs: RowInputs): TreeRow[] {
  if (lastRows && sameRowInputs(lastRows.inputs, inputs)) return lastRows.rows;
  const rows = flattenTree(inputs.shown, inputs.expandedCollections, inputs.expandedFolders, inputs.searching);
  // The sets are copied: the tree's own sets may be changed in place later.
  lastRows = { inputs: { ...inputs, expandedCollections: new Set(inputs.expandedCollections), expandedFolders: new Set(inputs.expandedFolders) }, rows };
  return rows;
}

/** The sidebar's collections: one card per collection with its folders and requests. */
export function CollectionTree({ className, searchTerm = '' }: CollectionTreeProps) {
  const dispatch = useAppDispatch();
  const store = useStore() as unknown as TreeStore;
  const collections = useAppSelector(selectCollections);
  const activeCollectionId = useAppSelector(selectActiveCollectionId);
  const activeItemId = useAppSelector(selectActiveItemId);
  const favoriteList = useAppSelector(selectCollectionFavorites);
  const dark = useAppSelector(selectTheme) === 'dark';
  const favorites = useMemo(() => new Set(favoriteList ?? []), [favoriteList]);

  // Filtering follows the typed text a render late, so typing stays responsive on large trees.
  const term = useDeferredValue(searchTerm);
  const shown = useMemo(() => filterCollections(collections, term), [collections, term]);

  // The active collection is open from the first drawing: the list measures its first rows
  // together (a lone first row measured later would shift the list off its top).
  const [expandedCollections, setExpandedCollections] = useState<string[]>(() => (activeCollectionId ? [activeCollectionId] : []));
  const [expandedFolders, setExpandedFolders] = useState<Set<string>>(() => new Set());
  const [edit, setEdit] = useState<EditState | null>(null);
  const [info, setInfo] = useState<InfoState | null>(null);
  const [runFor, setRunFor] = useState<Collection | null>(null);
  const [move, setMove] = useState<MoveState | null>(null);
  const [warning, setWarning] = useState<WarningState | null>(null);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const modal = useAppModal();
  const editBox = useDialogContainer();
  const infoBox = useDialogContainer();
  const warningBox = useDialogContainer();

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
    confirmInBox(modal, {
      title: `Delete ${kind}`,
      content: deleteItemConfirmText(kind, shownText(found.item.name)),
      okText: 'Delete',
      okType: 'danger',
      cancelText: 'Cancel',
      onOk: () => show(deleteTreeItem(store, collectionId, itemId)),
    });
  };

  const confirmDeleteCollection = (collection: Collection) => {
    confirmInBox(modal, {
      title: 'Delete Collection',
      content: deleteCollectionConfirmText(shownText(collection.name)),
      okText: 'Delete',
      okType: 'danger',
      cancelText: 'Cancel',
      onOk: () => show(deleteTreeCollection(store, collection.id)),
    });
  };

  const runExport = async (type: 'collection' | 'request', format: ExportFormat, target: Collection | RequestItem) => {
    if (type === 'collection') {
      const c = target as Collection;
      if (format === 'tolvan') showExportResult(await exportToPelmora(c), `Collection "${shownText(c.name)}" exported as Korvanex JSON`);
      else showExportResult(await exportCollectionToCurl(c), `Collection "${shownText(c.name)}" exported as cURL commands`);
    } else {
      const r = target as RequestItem;
      if (format === 'tolvan') showExportResult(await exportRequest(r), `Request "${shownText(r.name)}" exported as Korvanex JSON`);
      else showExportResult(await exportRequestToCurl(r), `Request "${shownText(r.name)}" exported as cURL`);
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

  const itemById = (collectionId: string, itemId: string) => {
    const collection = collectionById(collectionId);
    return collection ? findItem(collection.items, itemId)?.item ?? null : null;
  };

  const onItemMenu = (key: string, collectionId: string, itemId: string) => {
    setMenuFor(null);
    const item = itemById(collectionId, itemId);
    if (!item) {
      if (key === 'delete') message.error('Cannot find item to delete');
      return;
    }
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
  };

  const onCollectionMenu = (key: string, collectionId: string) => {
    const collection = collectionById(collectionId);
    if (!collection) return;
    switch (key) {
      case 'run':
        // The runner's component rules come in a sheet linked after start-up.
        return void loadLaterStyles().then(() => setRunFor(collection));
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
  };

  const loadIntoEditor = useEditorLoader();
  const onItemClick = (collectionId: string, itemId: string) => {
    // The row's item as stored now: the row may have been drawn before the latest edit.
    const item = itemById(collectionId, itemId);
    if (!item) return;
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
  };

  // Rows get one handler object for the tree's whole life, so that only a change of a row's own
  // data draws it again; each call goes to the operation of the latest render.
  const latest = useRef({ onItemClick, onItemMenu, onCollectionMenu, addItem, toggleCollection });
  latest.current = { onItemClick, onItemMenu, onCollectionMenu, addItem, toggleCollection };
  const handlers = useMemo<TreeHandlers>(
    () => ({
      setMenuFor,
      onClick: (collectionId, itemId) => latest.current.onItemClick(collectionId, itemId),
      onToggleFolder: toggleFolder,
      onFavorite: (id) => dispatch(toggleFavorite(id)),
      onMenu: (key, collectionId, itemId) => latest.current.onItemMenu(key, collectionId, itemId),
      onCollectionMenu: (key, collectionId) => latest.current.onCollectionMenu(key, collectionId),
      onActivateCollection: (collectionId) => dispatch(setActiveCollection(collectionId)),
      onToggleCollection: (collectionId) => latest.current.toggleCollection(collectionId),
      onAdd: (kind, collectionId) => latest.current.addItem(kind, collectionId),
    }),
    [dispatch, toggleFolder],
  );

  const openCollections = useMemo(() => new Set(expandedCollections), [expandedCollections]);
  const rows = useMemo(() => rowsOf({ shown, expandedCollections: openCollections, expandedFolders, searching: !!term }), [shown, openCollections, expandedFolders, term]);

  // The list's height follows the tree's box; it is known before the first paint.
  const rootRef = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  const empty = shown.length === 0;
  useLayoutEffect(() => {
    const root = rootRef.current;
    if (!root || empty) return;
    const measure = () => setHeight(listHeight(root));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    // A tree hidden with the collapsed sidebar keeps its height: drawing its rows for an empty box
    // and again when it shows would only slow both toggles down.
    const observer = new ResizeObserver(() => {
      if (root.getClientRects().length > 0) measure();
    });
    observer.observe(root);
    return () => observer.disconnect();
  }, [empty]);

  // A newly active item or collection (opened from the search palette, imported, created) is
  // scrolled into view once its row exists; an item inside a closed folder has none.
  const listRef = useRef<ListRef>(null);
  const reveal = useRef<{ collectionId: string | null; itemId: string | null } | null>(null);
  useEffect(() => {
    reveal.current = activeCollectionId || activeItemId ? { collectionId: activeCollectionId, itemId: activeItemId } : null;
  }, [activeCollectionId, activeItemId]);
  useEffect(() => {
    const target = reveal.current;
    if (!target || !height) return;
    const index = rowIndexOf(rows, target.collectionId, target.itemId);
    if (index >= 0) listRef.current?.scrollTo({ index, align: 'auto' });
    // Until the active collection has opened, its items have no rows yet.
    if (index >= 0 || !target.collectionId || openCollections.has(target.collectionId)) reveal.current = null;
  }, [rows, height, openCollections]);

  const rootClass = ['collection-tree', className].filter(Boolean).join(' ');

  if (empty) {
    return (
      <div className={rootClass} ref={rootRef}>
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

  const renderRow = (row: TreeRow) => {
    let content: ReactNode;
    let card = 'tree-card collection-content';
    let collectionId: string | undefined;
    if (row.kind === 'collection') {
      const active = row.collectionId === activeCollectionId;
      card = ['tree-card', 'tree-card-top', 'collection', active ? 'active' : ''].filter(Boolean).join(' ');
      collectionId = row.collectionId;
      content = (
        <CollectionHeader
          collectionId={row.collectionId}
          name={row.collection.name}
          count={row.collection.items?.length ?? 0}
          active={active}
          expanded={row.expanded}
          favorite={favorites.has(row.collectionId)}
          dark={dark}
          handlers={handlers}
        />
      );
    } else if (row.kind === 'empty') {
      content = <EmptyCollection collectionId={row.collectionId} handlers={handlers} />;
    } else {
      const { item } = row;
      content = (
        <TreeItemRow
          collectionId={row.collectionId}
          id={item.id}
          name={item.name}
          method={row.folder ? '' : rowMethod(item)}
          folder={row.folder}
          depth={row.depth}
          active={item.id === activeItemId}
          favorite={favorites.has(item.id)}
          expanded={row.expanded}
          menuOpen={menuFor === `${row.collectionId}:${item.id}`}
          handlers={handlers}
        />
      );
    }
    return (
      <div className={row.last ? 'tree-row tree-row-end' : 'tree-row'}>
        <div className={row.last ? `${card} tree-card-bottom` : card} data-collection-id={collectionId}>
          {content}
        </div>
      </div>
    );
  };

  return (
    <div className={`${rootClass} tree-windowed`} ref={rootRef}>
      {height > 0 && (
        <VirtualList<TreeRow>
          ref={listRef}
          data={rows}
          height={height}
          itemHeight={ROW_HEIGHT}
          itemKey="key"
          // The list scrolls with the window's own scroll bar (see collectionTree.css).
          showScrollBar={false}
        >
          {renderRow}
        </VirtualList>
      )}

      <Modal
        open={!!edit}
        title={edit ? `Edit ${edit.kind}` : ''}
        onOk={saveEdit}
        onCancel={() => setEdit(null)}
        destroyOnHidden
        getContainer={editBox}
      >
        {edit && (
          <div className="edit-form">
            <div className="form-item" style={{ marginBottom: 12 }}>
              <div style={{ marginBottom: 4 }}>Name</div>
              <LongTextInput aria-label="Name" placeholder="Enter name" value={edit.name} onChange={(name) => setEdit({ ...edit, name })} onPressEnter={saveEdit} />
            </div>
            {edit.kind !== 'request' && (
              <div className="form-item">
                <div style={{ marginBottom: 4 }}>Description</div>
                <LongTextArea
                  aria-label="Description"
                  rows={4}
                  placeholder="Enter description (optional)"
                  value={edit.description}
                  onChange={(description) => setEdit({ ...edit, description })}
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
        getContainer={infoBox}
      >
        {info && (
          <div>
            <div style={{ fontWeight: 'bold', fontSize: 16 }}>{shownText(info.name)}</div>
            {info.description && <DescriptionText text={info.description} />}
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
        getContainer={warningBox}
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

/**
 * A collection's or folder's description in its Info dialog: whole with its line breaks when the
 * edit dialog's field would hold it whole, else laid out a part at a time (an imported file can
 * hold a description of a megabyte).
 */
function DescriptionText({ text }: { text: string }) {
  if (text.length > FIELD_HEAD_CHARS) {
    return (
      <div style={{ marginTop: 8 }}>
        <WrappedText className="info-description" text={text} />
      </div>
    );
  }
  return (
    <div className="info-description" style={{ whiteSpace: 'pre-wrap', marginTop: 8 }}>
      {text}
    </div>
  );
}

/** The estimated height of a row until it has been drawn (an item row is this high). */
const ROW_HEIGHT = 32;
/** Where the box cannot be measured (no layout), the list still shows a screenful. */
const FALLBACK_HEIGHT = 600;

function listHeight(root: HTMLElement): number {
  const style = getComputedStyle(root);
  const inner = root.clientHeight - (parseFloat(style.paddingTop) || 0) - (parseFloat(style.paddingBottom) || 0);
  return inner > 0 ? Math.floor(inner) : FALLBACK_HEIGHT;
}

interface TreeHandlers {
  setMenuFor: (id: string | null) => void;
  onClick: (collectionId: string, itemId: string) => void;
  onToggleFolder: (id: string) => void;
  onFavorite: (id: string) => void;
  onMenu: (key: string, collectionId: string, itemId: string) => void;
  onCollectionMenu: (key: string, collectionId: string) => void;
  onActivateCollection: (collectionId: string) => void;
  onToggleCollection: (collectionId: string) => void;
  onAdd: (kind: 'folder' | 'request', collectionId: string) => void;
}

const COLLECTION_MENU: MenuProps['items'] = [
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
];

interface CollectionHeaderProps {
  collectionId: string;
  name: string;
  count: number;
  active: boolean;
  expanded: boolean;
  favorite: boolean;
  dark: boolean;
  handlers: TreeHandlers;
}

const CollectionHeader = memo(function CollectionHeader(props: CollectionHeaderProps) {
  const { collectionId, name, count, active, expanded, favorite, dark, handlers } = props;
  const shown = shownText(name);
  const menu = useMemo<MenuProps>(
    () => ({
      items: COLLECTION_MENU,
      onClick: ({ key, domEvent }) => {
        domEvent.stopPropagation();
        handlers.onCollectionMenu(key, collectionId);
      },
    }),
    [handlers, collectionId],
  );
  return (
    <div
      className="collection-header"
      style={{ background: dark ? (active ? '#262626' : '#1f1f1f') : active ? '#f5f5f5' : '#fafafa', display: 'flex', alignItems: 'center', gap: 6, padding: '6px 8px', cursor: 'pointer' }}
      onClick={() => handlers.onActivateCollection(collectionId)}
    >
      <span
        role="button"
        aria-label={expanded ? 'Collapse collection' : 'Expand collection'}
        onClick={(e) => {
          stop(e);
          handlers.onToggleCollection(collectionId);
        }}
      >
        {expanded ? <DownOutlined /> : <RightOutlined />}
      </span>
      <AppstoreOutlined style={{ color: '#1890ff' }} />
      <HoverTooltip title={shown}>
        <Text strong ellipsis style={{ flex: 1, minWidth: 0 }}>
          {shown}
        </Text>
      </HoverTooltip>
      {count > 0 && <Badge count={count} color="#8c8c8c" size="small" />}
      <span className="collection-actions" onClick={stop} style={{ display: 'flex', gap: 2 }}>
        <HoverTooltip title="Run Collection">
          <Button type="text" size="small" aria-label="Run Collection" icon={<PlayCircleOutlined />} onClick={() => handlers.onCollectionMenu('run', collectionId)} />
        </HoverTooltip>
        <HoverTooltip title={favorite ? 'Remove from Favorites' : 'Add to Favorites'}>
          <Button
            type="text"
            size="small"
            aria-label={favorite ? 'Remove from Favorites' : 'Add to Favorites'}
            icon={favorite ? <StarFilled style={{ color: '#faad14' }} /> : <StarOutlined />}
            onClick={() => handlers.onFavorite(collectionId)}
          />
        </HoverTooltip>
        <HoverTooltip title="Add Request">
          <Button type="text" size="small" aria-label="Add Request" icon={<PlusOutlined />} onClick={() => handlers.onAdd('request', collectionId)} />
        </HoverTooltip>
        <Dropdown menu={menu} trigger={['click']}>
          <Button type="text" size="small" aria-label="Collection menu" icon={<MoreOutlined />} />
        </Dropdown>
      </span>
    </div>
  );
});

const EmptyCollection = memo(function EmptyCollection({ collectionId, handlers }: { collectionId: string; handlers: TreeHandlers }) {
  return (
    <div style={{ padding: 12, textAlign: 'center' }}>
      <Text type="secondary">No requests in this collection</Text>
      <div style={{ display: 'flex', gap: 8, justifyContent: 'center', marginTop: 8 }}>
        <Button type="primary" size="small" icon={<PlusOutlined />} onClick={() => handlers.onAdd('request', collectionId)}>
          Add Request
        </Button>
        <Button size="small" icon={<FolderOutlined />} onClick={() => handlers.onAdd('folder', collectionId)}>
          Add Folder
        </Button>
      </div>
    </div>
  );
});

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

interface TreeItemRowProps {
  collectionId: string;
  id: string;
  name: string;
  /** Upper-cased; empty for a folder. */
  method: string;
  folder: boolean;
  depth: number;
  active: boolean;
  favorite: boolean;
  expanded: boolean;
  menuOpen: boolean;
  handlers: TreeHandlers;
}

// Rows are plain elements (native tooltips; the menu is built only for the row whose menu is open)
// and take only plain values, so an edit draws again only the rows it changed.
const TreeItemRow = memo(function TreeItemRow(props: TreeItemRowProps) {
  const { collectionId, id, name, method, folder, depth, active, favorite, expanded, menuOpen, handlers } = props;
  const shown = shownText(name);
  const { setMenuFor, onClick, onToggleFolder, onFavorite, onMenu } = handlers;
  const color = folder ? '#1890ff' : methodColor(method);
  const menuKey = `${collectionId}:${id}`;
  const moreButton = (
    <button type="button" className="tree-icon-button" aria-label="Item menu" onClick={() => setMenuFor(menuKey)}>
      <PlainIcon icon={TREE_ICONS.more} />
    </button>
  );
  const favoriteText = favorite ? 'Remove from Favorites' : 'Add to Favorites';
  return (
    <div
      className={['collection-item', folder ? 'folder' : 'request', active ? 'active' : ''].filter(Boolean).join(' ')}
      data-item-id={id}
      style={{
        // 16 px per level, and 8 px more for each nested list.
        marginLeft: depth > 0 ? depth * 8 : undefined,
        paddingLeft: 8 + depth * 16,
        background: active ? 'var(--tree-active-row, #e6f7ff)' : undefined,
        borderLeft: `3px solid ${active ? '#1890ff' : 'transparent'}`,
        fontWeight: active ? 500 : undefined,
      }}
      onClick={() => onClick(collectionId, id)}
    >
      {folder && (
        <span
          role="button"
          className="tree-chevron"
          aria-label={expanded ? 'Collapse folder' : 'Expand folder'}
          onClick={(e) => {
            stop(e);
            onToggleFolder(id);
          }}
        >
          <PlainIcon icon={expanded ? TREE_ICONS.down : TREE_ICONS.right} />
        </span>
      )}
      <PlainIcon icon={folder ? TREE_ICONS.folder : TREE_ICONS.file} color={color} />
      <span className="item-name" title={shown}>
        {shown}
      </span>
      {!folder && (
        <span className="tree-method-tag" style={{ color, borderColor: color }}>
          {method}
        </span>
      )}
      <span className="item-actions" onClick={stop}>
        <button type="button" className="tree-icon-button" title={favoriteText} aria-label={favoriteText} onClick={() => onFavorite(id)}>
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
                onMenu(key, collectionId, id);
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
  );
});

export default CollectionTree;
