import { Suspense, memo, useCallback, useEffect, useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { Alert, Badge, Button, Card, Input, Typography, message } from 'antd';
import { HoverTooltip } from './HoverTooltip';
import {
  AppstoreOutlined,
  EnvironmentOutlined,
  ExportOutlined,
  HistoryOutlined,
  ImportOutlined,
  MenuFoldOutlined,
  MenuUnfoldOutlined,
  PlusOutlined,
  QuestionCircleOutlined,
  SearchOutlined,
  SettingOutlined,
  StarOutlined,
} from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { setActiveSidebarPanel, toggleSidebar, selectActiveSidebarPanel, selectSidebarCollapsed, selectTheme } from '../../store/uiSlice';
import { resetRequest } from '../../store/requestSlice';
import { addCollection, selectCollectionCount, selectCollections } from '../../store/collectionSlice';
import { addEnvironment, selectEnvironmentCount, selectEnvironments } from '../../store/environmentSlice';
import { newId } from '../../store/records';
import type { SidebarPanel } from '../../store/records';
import { ErrorBoundary } from './ErrorBoundary';
import {
  CollectionTree,
  CreateCollectionDialog,
  CreateEnvironmentDialog,
  Deferred,
  EnvironmentPanel,
  ExportDialog,
  HelpDialog,
  HistoryPanel,
  ImportDialog,
  SavedRequestsPage,
  SettingsDialog,
} from './deferredDialogs';
import { LOGO_DATA_URL } from './logo';
import { OPEN_IMPORT_EVENT, type ImportTab } from './importRequest';
import { isNewRequestShortcut, newRequestHint } from './shortcuts';
import { useEditorLoader } from '../request/useEditorLoader';
import { isMacPlatform } from './platform';
import { PANEL_TITLES, pushRecentCreation, type RecentCreation } from './sidebarRules';
import { WorkspaceStatus } from '../workspace/WorkspaceStatus';

export interface SideNavigationProps {
  className?: string;
}

type DialogKey = 'createCollection' | 'createEnvironment' | 'import' | 'export' | 'settings' | 'help';

const CLOSED: Record<DialogKey, boolean> = {
  createCollection: false,
  createEnvironment: false,
  import: false,
  export: false,
  settings: false,
  help: false,
};

const { Text, Title, Paragraph } = Typography;

function PanelFallback({ text }: { text: string }) {
  return (
    <div style={{ textAlign: 'center', padding: 20 }}>
      <Text type="danger">{text}</Text>
    </div>
  );
}

function EmptyPanel({ icon, title, text, button, onClick }: { icon: ReactNode; title: string; text: string; button: string; onClick: () => void }) {
  return (
    <div className="empty-state">
      <div style={{ fontSize: 64, color: '#d9d9d9' }}>{icon}</div>
      <Title level={4}>{title}</Title>
      <Paragraph type="secondary">{text}</Paragraph>
      <Button type="primary" icon={<PlusOutlined />} onClick={onClick}>
        {button}
      </Button>
    </div>
  );
}

type Colors = { bar: string; border: string; headerIcon: string | undefined };

const colorsFor = (dark: boolean): Colors => ({
  bar: dark ? '#1f1f1f' : '#fff',
  border: dark ? '#303030' : '#f0f0f0',
  headerIcon: dark ? 'rgba(255, 255, 255, 0.65)' : undefined,
});

/**
 * The toggle of the rail or of the full panel. Both stay mounted; only the one of the side shown
 * carries the `sidebar-toggle` class, so that a lookup of the sidebar's toggle finds the one shown.
 */
function SidebarToggle({ expand }: { expand: boolean }) {
  const dispatch = useAppDispatch();
  const shown = useAppSelector(selectSidebarCollapsed) === expand;
  return (
    <button type="button" className={shown ? 'sidebar-toggle' : 'sidebar-toggle-hidden'} aria-label={expand ? 'Expand sidebar' : 'Collapse sidebar'} onClick={() => dispatch(toggleSidebar())}>
      {expand ? <MenuUnfoldOutlined /> : <MenuFoldOutlined />}
    </button>
  );
}

/** One workspace indicator at a time: each one syncs the folder when the window gains focus. */
function SideWorkspaceStatus({ compact }: { compact: boolean }) {
  const collapsed = useAppSelector(selectSidebarCollapsed);
  return collapsed === compact ? <WorkspaceStatus compact={compact} /> : null;
}

interface TabsProps {
  placement: 'top' | 'right';
  activePanel: SidebarPanel;
  collectionCount: number;
  environmentCount: number;
  selectPanel: (panel: SidebarPanel) => void;
  openImport: () => void;
  openDialog: (key: DialogKey) => void;
}

function TabButtons({ placement, activePanel, collectionCount, environmentCount, selectPanel, openImport, openDialog }: TabsProps) {
  const tab = (key: string, label: string, icon: ReactNode, onClick: () => void, active: boolean, count?: number) => {
    const button = <Button shape="circle" type={active ? 'primary' : 'text'} icon={icon} aria-label={label} onClick={onClick} />;
    return (
      <HoverTooltip key={key} title={label} placement={placement}>
        {count !== undefined && count > 0 ? (
          <Badge count={count} size="small">
            {button}
          </Badge>
        ) : (
          button
        )}
      </HoverTooltip>
    );
  };
  return (
    <>
      {tab('collections', 'Collections', <AppstoreOutlined />, () => selectPanel('collections'), activePanel === 'collections', collectionCount)}
      {tab('environments', 'Environments', <EnvironmentOutlined />, () => selectPanel('environments'), activePanel === 'environments', environmentCount)}
      {tab('history', 'History', <HistoryOutlined />, () => selectPanel('history'), activePanel === 'history')}
      {tab('import', 'Import', <ImportOutlined />, () => openImport(), false)}
      {tab('export', 'Export', <ExportOutlined />, () => openDialog('export'), false)}
      {tab('favorites', 'Favorites', <StarOutlined />, () => selectPanel('favorites'), activePanel === 'favorites')}
    </>
  );
}

function AddButton({ activePanel, openDialog, placement = 'top' }: { activePanel: SidebarPanel; openDialog: (key: DialogKey) => void; placement?: 'top' | 'right' }) {
  if (activePanel === 'collections') {
    return (
      <HoverTooltip title="Add Collection" placement={placement}>
        <Button type="text" size="small" icon={<PlusOutlined />} aria-label="Add Collection" onClick={() => openDialog('createCollection')} />
      </HoverTooltip>
    );
  }
  if (activePanel === 'environments') {
    return (
      <HoverTooltip title="Add Environment" placement={placement}>
        <Button type="text" size="small" icon={<PlusOutlined />} aria-label="Add Environment" onClick={() => openDialog('createEnvironment')} />
      </HoverTooltip>
    );
  }
  return null;
}

interface RailProps extends Omit<TabsProps, 'placement'> {
  dark: boolean;
}

/** The collapsed sidebar's buttons. Kept mounted once shown: building it again made every collapse slower. */
const RailContent = memo(function RailContent({ dark, openDialog, ...tabs }: RailProps) {
  const colors = colorsFor(dark);
  return (
    <>
      <div style={{ display: 'flex', justifyContent: 'center', padding: '12px 0', borderBottom: `1px solid ${colors.border}`, background: colors.bar }}>
        <SidebarToggle expand />
      </div>
      <div className="sidebar-tabs" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 16, padding: '16px 0' }}>
        <TabButtons placement="right" openDialog={openDialog} {...tabs} />
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, padding: '12px 0', borderTop: `1px solid ${colors.border}` }}>
        <SideWorkspaceStatus compact />
        <HoverTooltip title="Settings" placement="right">
          <Button shape="circle" type="text" icon={<SettingOutlined />} aria-label="Settings" onClick={() => openDialog('settings')} />
        </HoverTooltip>
        <HoverTooltip title="Help" placement="right">
          <Button shape="circle" type="text" icon={<QuestionCircleOutlined />} aria-label="Help" onClick={() => openDialog('help')} />
        </HoverTooltip>
      </div>
    </>
  );
});

interface PanelProps extends Omit<TabsProps, 'placement'> {
  dark: boolean;
  filter: string;
  setFilter: (text: string) => void;
  newRequest: () => void;
  recent: RecentCreation[];
}

/**
 * The full panel's content. It takes nothing that a collapse changes, so that a collapse (which
 * only hides the panel) draws none of it again; and only counts of the collections and
 * environments, so that an edit of a request draws only the tree.
 */
const PanelContent = memo(function PanelContent(props: PanelProps) {
  const { dark, filter, setFilter, newRequest, recent, activePanel, collectionCount, environmentCount, selectPanel, openImport, openDialog } = props;
  // Kept between renders, so that the lists are drawn again only for what they show.
  const collectionTree = useMemo(() => <CollectionTree searchTerm={filter} />, [filter]);
  const environmentPanel = useMemo(() => <EnvironmentPanel searchTerm={filter} />, [filter]);
  const historyPanel = useMemo(() => <HistoryPanel searchTerm={filter} />, [filter]);
  const colors = colorsFor(dark);
  const rowStyle: CSSProperties = { background: colors.bar, borderBottom: `1px solid ${colors.border}` };
  const tabs = { activePanel, collectionCount, environmentCount, selectPanel, openImport, openDialog };

  // A list panel: its list, or when it has nothing, what the filter found or how to make the first one.
  const listPanel = (count: number, list: ReactNode, kind: string, empty: ReactNode) => {
    if (count > 0) return <ErrorBoundary fallback={<PanelFallback text={`Failed to load ${kind}`} />}>{list}</ErrorBoundary>;
    if (filter) return <Text type="secondary" style={{ display: 'block', padding: 16 }}>{`No ${kind} matching "${filter}"`}</Text>;
    return empty;
  };

  let panel: ReactNode;
  if (activePanel === 'collections') {
    panel = listPanel(
      collectionCount,
      collectionTree,
      'collections',
      <EmptyPanel
        icon={<AppstoreOutlined />}
        title="No collections yet"
        text="Collections help you organize your API requests"
        button="Create Collection"
        onClick={() => openDialog('createCollection')}
      />,
    );
  } else if (activePanel === 'environments') {
    panel = listPanel(
      environmentCount,
      environmentPanel,
      'environments',
      <EmptyPanel
        icon={<EnvironmentOutlined />}
        title="No environments yet"
        text="Environments let you set and use variables across requests"
        button="Create Environment"
        onClick={() => openDialog('createEnvironment')}
      />,
    );
  } else if (activePanel === 'history') {
    panel = (
      <ErrorBoundary fallback={<PanelFallback text="Failed to load history" />}>
        {historyPanel}
      </ErrorBoundary>
    );
  } else {
    panel = (
      <ErrorBoundary fallback={<PanelFallback text="Failed to load favorites" />}>
        <SavedRequestsPage onRequestSelect={() => selectPanel('collections')} />
      </ErrorBoundary>
    );
  }

  const showWelcome = collectionCount === 0 && environmentCount === 0 && activePanel === 'collections' && filter === '';

  return (
    <>
      <div className="sidebar-header" style={{ ...rowStyle, gap: 8 }}>
        <SidebarToggle expand={false} />
        <Title level={5} style={{ margin: 0, flex: 1, display: 'flex', alignItems: 'center', gap: 8, minWidth: 0 }}>
          <img src={LOGO_DATA_URL} width={20} height={20} alt="Korvanex" />
          Korvanex
        </Title>
        <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
          <AddButton activePanel={activePanel} openDialog={openDialog} />
          <HoverTooltip title="Settings">
            <Button type="text" size="small" icon={<SettingOutlined style={{ color: colors.headerIcon }} />} aria-label="Settings" onClick={() => openDialog('settings')} />
          </HoverTooltip>
          <HoverTooltip title="Help">
            <Button type="text" size="small" icon={<QuestionCircleOutlined style={{ color: colors.headerIcon }} />} aria-label="Help" onClick={() => openDialog('help')} />
          </HoverTooltip>
        </div>
      </div>

      <div style={{ ...rowStyle, padding: '8px 16px' }}>
        <Input
          aria-label="Filter"
          placeholder={`Search ${activePanel}...`}
          prefix={<SearchOutlined style={{ color: dark ? '#6b6b6b' : '#bfbfbf' }} />}
          allowClear
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          style={dark ? { background: '#141414', borderColor: '#434343', color: '#fff' } : { background: '#fff', borderColor: '#d9d9d9' }}
        />
      </div>

      <div style={{ ...rowStyle, padding: '8px 16px' }}>
        <Button type="primary" block icon={<PlusOutlined />} style={{ borderRadius: 6, fontWeight: 500 }} onClick={() => void newRequest()}>
          New Request
        </Button>
        <div style={{ fontSize: 11, textAlign: 'center', marginTop: 4 }}>
          <Text type="secondary" style={{ fontSize: 11 }}>
            {newRequestHint(isMacPlatform())}
          </Text>
        </div>
      </div>

      <div className="sidebar-navigation" style={{ display: 'flex', flexDirection: 'column', flex: 1, minHeight: 0 }}>
        <div style={{ ...rowStyle, display: 'flex', justifyContent: 'space-evenly', padding: '12px 8px' }}>
          <TabButtons placement="top" {...tabs} />
        </div>
        <div style={{ ...rowStyle, display: 'flex', justifyContent: 'space-between', alignItems: 'center', padding: '8px 16px' }}>
          <span style={{ fontSize: 16, fontWeight: 'bold' }}>{PANEL_TITLES[activePanel] ?? ''}</span>
          <AddButton activePanel={activePanel} openDialog={openDialog} />
        </div>
        <div className="sidebar-panel" style={{ flex: 1, minHeight: 0, overflow: 'auto' }}>
          <Suspense fallback={null}>{panel}</Suspense>
        </div>
        <div className="sidebar-footer" style={{ background: colors.bar, borderTop: `1px solid ${colors.border}`, minHeight: 8, padding: '4px 8px' }}>
          <SideWorkspaceStatus compact={false} />
        </div>
      </div>

      {showWelcome && (
        <div style={{ padding: 16 }}>
          <Alert
            type="info"
            closable
            showIcon
            message="Welcome to Korvanex"
            description="Get started by creating a collection or importing existing API definitions."
            style={{ marginBottom: 12 }}
          />
          {recent.length > 0 && (
            <>
              <Title level={5}>Recent Items</Title>
              {recent.map((item) => (
                <Card key={item.id} size="small" style={{ marginBottom: 8 }}>
                  <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
                    {item.type === 'collection' ? <AppstoreOutlined style={{ color: '#1890ff' }} /> : <EnvironmentOutlined style={{ color: '#52c41a' }} />}
                    <div style={{ minWidth: 0 }}>
                      <Text strong>{item.name}</Text>
                      <div>
                        <Text type="secondary" style={{ fontSize: 12 }}>
                          {`${item.type} · ${new Date(item.date).toLocaleDateString()}`}
                        </Text>
                      </div>
                    </div>
                  </div>
                </Card>
              ))}
            </>
          )}
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            <Button type="primary" block icon={<PlusOutlined />} onClick={() => openDialog('createCollection')}>
              Create New Collection
            </Button>
            <Button block icon={<ImportOutlined />} onClick={() => openImport()}>
              Import Collection
            </Button>
            <Button block icon={<EnvironmentOutlined />} onClick={() => openDialog('createEnvironment')}>
              Create Environment
            </Button>
          </div>
        </div>
      )}
    </>
  );
});

interface DialogsProps {
  open: Record<DialogKey, boolean>;
  opened: Record<DialogKey, boolean>;
  importTab: ImportTab;
  closeDialog: (key: DialogKey) => void;
  onCreated: (item: RecentCreation) => void;
}

/** The sidebar's dialogs; they read the names and records they need themselves, once opened. */
const SidebarDialogs = memo(function SidebarDialogs({ open, opened, importTab, closeDialog, onCreated }: DialogsProps) {
  return (
    <>
      <Deferred opened={opened.createCollection}>
        <NewCollectionDialog open={open.createCollection} onClose={() => closeDialog('createCollection')} onCreated={onCreated} />
      </Deferred>
      <Deferred opened={opened.createEnvironment}>
        <NewEnvironmentDialog open={open.createEnvironment} onClose={() => closeDialog('createEnvironment')} onCreated={onCreated} />
      </Deferred>
      <Deferred opened={opened.import}>
        <ImportDialog key={importTab} defaultTab={importTab} open={open.import} onClose={() => closeDialog('import')} />
      </Deferred>
      <Deferred opened={opened.export}>
        <StoreExportDialog open={open.export} onClose={() => closeDialog('export')} />
      </Deferred>
      <Deferred opened={opened.settings}>
        <SettingsDialog open={open.settings} onClose={() => closeDialog('settings')} />
      </Deferred>
      <Deferred opened={opened.help}>
        <HelpDialog open={open.help} onClose={() => closeDialog('help')} onStartTour={() => window.showTour?.()} />
      </Deferred>
    </>
  );
});

function NewCollectionDialog({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: (item: RecentCreation) => void }) {
  const dispatch = useAppDispatch();
  const collections = useAppSelector(selectCollections);
  const names = useMemo(() => collections.map((c) => c.name), [collections]);
  const onCreateCollection = (name: string, description: string) => {
    dispatch(addCollection({ name, description: description || '' }));
    onCreated({ id: newId(), name, type: 'collection', date: Date.now() });
  };
  return <CreateCollectionDialog open={open} onClose={onClose} onCreateCollection={onCreateCollection} existingNames={names} />;
}

function NewEnvironmentDialog({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: (item: RecentCreation) => void }) {
  const dispatch = useAppDispatch();
  const environments = useAppSelector(selectEnvironments);
  const names = useMemo(() => environments.map((e) => e.name), [environments]);
  const onCreateEnvironment = (name: string, _description: string, variables: Record<string, string>) => {
    // Environments carry no description.
    dispatch(addEnvironment({ name, variables }));
    onCreated({ id: newId(), name, type: 'environment', date: Date.now() });
  };
  return <CreateEnvironmentDialog open={open} onClose={onClose} onCreateEnvironment={onCreateEnvironment} existingNames={names} />;
}

function StoreExportDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const collections = useAppSelector(selectCollections);
  const environments = useAppSelector(selectEnvironments);
  return <ExportDialog open={open} onClose={onClose} collections={collections} environments={environments} />;
}

/** The sidebar's navigation: a rail of icon buttons when collapsed, else the full panel with its tabs. */
export function SideNavigation({ className }: SideNavigationProps) {
  const dispatch = useAppDispatch();
  const collapsed = useAppSelector(selectSidebarCollapsed);
  const activePanel = useAppSelector(selectActiveSidebarPanel);
  const dark = useAppSelector(selectTheme) === 'dark';
  const collectionCount = useAppSelector(selectCollectionCount);
  const environmentCount = useAppSelector(selectEnvironmentCount);

  const [filter, setFilter] = useState('');
  const [open, setOpen] = useState<Record<DialogKey, boolean>>(CLOSED);
  // Dialogs opened at least once in this navigation; the others are not even loaded yet.
  const [opened, setOpened] = useState<Record<DialogKey, boolean>>(CLOSED);
  const [recent, setRecent] = useState<RecentCreation[]>([]);
  // Each side stays mounted once shown and is only hidden while the other shows: mounting the full
  // panel again (its tree, inputs and buttons) or the rail made every toggle block the page longer.
  const [expandedOnce, setExpandedOnce] = useState(!collapsed);
  if (!collapsed && !expandedOnce) setExpandedOnce(true);
  const [collapsedOnce, setCollapsedOnce] = useState(collapsed);
  if (collapsed && !collapsedOnce) setCollapsedOnce(true);

  const openDialog = useCallback((key: DialogKey) => {
    setOpen((o) => ({ ...o, [key]: true }));
    setOpened((o) => (o[key] ? o : { ...o, [key]: true }));
  }, []);
  const closeDialog = useCallback((key: DialogKey) => setOpen((o) => ({ ...o, [key]: false })), []);
  const onCreated = useCallback((item: RecentCreation) => setRecent((list) => pushRecentCreation(list, item)), []);

  const loadIntoEditor = useEditorLoader();
  const newRequest = useCallback(async () => {
    if (await loadIntoEditor(resetRequest())) message.info('New request created');
  }, [loadIntoEditor]);

  // Other parts of the page (the welcome's import choices) ask for the import dialog on a given tab.
  const [importTab, setImportTab] = useState<ImportTab>('collection');
  const openImport = useCallback(
    (tab: ImportTab = 'collection') => {
      setImportTab(tab);
      openDialog('import');
    },
    [openDialog],
  );
  const openImportTab = useCallback(() => openImport(), [openImport]);
  useEffect(() => {
    const onOpenImport = (event: Event) => {
      event.preventDefault();
      openImport((event as CustomEvent<{ tab: ImportTab }>).detail?.tab);
    };
    window.addEventListener(OPEN_IMPORT_EVENT, onOpenImport);
    return () => window.removeEventListener(OPEN_IMPORT_EVENT, onOpenImport);
  }, [openImport]);

  useEffect(() => {
    const onAddCollection = () => openDialog('createCollection');
    window.addEventListener('addCollection', onAddCollection);
    return () => window.removeEventListener('addCollection', onAddCollection);
  }, [openDialog]);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!isNewRequestShortcut(e)) return;
      e.preventDefault();
      void newRequest();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [newRequest]);

  const selectPanel = useCallback((panel: SidebarPanel) => dispatch(setActiveSidebarPanel(panel)), [dispatch]);
  const colors = colorsFor(dark);
  const tabs = { activePanel, collectionCount, environmentCount, selectPanel, openImport: openImportTab, openDialog };

  // The rail comes first in the document, and while it is hidden it drops the navigation's class,
  // so that a lookup of the sidebar finds the side shown.
  const rail = collapsedOnce && (
    <div
      className={collapsed ? ['side-navigation', 'collapsed', className].filter(Boolean).join(' ') : 'side-navigation-rail'}
      style={{
        height: '100%',
        display: collapsed ? 'flex' : 'none',
        flexDirection: 'column',
        background: dark ? '#141414' : '#f0f2f5',
        boxShadow: dark ? '0 2px 8px rgba(0,0,0,0.15)' : '0 2px 8px rgba(0,0,0,0.05)',
      }}
    >
      <RailContent dark={dark} {...tabs} />
    </div>
  );

  const dialogs = <SidebarDialogs open={open} opened={opened} importTab={importTab} closeDialog={closeDialog} onCreated={onCreated} />;

  if (!expandedOnce) {
    return (
      <>
        {rail}
        {null}
        {dialogs}
      </>
    );
  }

  return (
    <>
      {rail}
      <div
        className={['side-navigation', className].filter(Boolean).join(' ')}
        style={{
          height: '100%',
          display: collapsed ? 'none' : 'flex',
          flexDirection: 'column',
          background: dark ? '#141414' : '#f5f5f5',
          borderRight: `1px solid ${colors.border}`,
        }}
      >
        <PanelContent dark={dark} filter={filter} setFilter={setFilter} newRequest={newRequest} recent={recent} {...tabs} />
      </div>
      {dialogs}
    </>
  );
}

export default SideNavigation;
