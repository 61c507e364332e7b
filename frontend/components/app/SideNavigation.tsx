import { Suspense, useCallback, useEffect, useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { Alert, Badge, Button, Card, Input, Tooltip, Typography, message } from 'antd';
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
import { setActiveSidebarPanel, toggleSidebar } from '../../store/uiSlice';
import { resetRequest } from '../../store/requestSlice';
import { addCollection } from '../../store/collectionSlice';
import { addEnvironment } from '../../store/environmentSlice';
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

/** The sidebar's navigation: a rail of icon buttons when collapsed, else the full panel with its tabs. */
export function SideNavigation({ className }: SideNavigationProps) {
  const dispatch = useAppDispatch();
  const collapsed = useAppSelector((s) => s.ui.sidebarCollapsed);
  const activePanel = useAppSelector((s) => s.ui.activeSidebarPanel);
  const dark = useAppSelector((s) => s.ui.theme) === 'dark';
  const collections = useAppSelector((s) => s.collection.collections);
  const environments = useAppSelector((s) => s.environment.environments);

  const [filter, setFilter] = useState('');
  const [open, setOpen] = useState<Record<DialogKey, boolean>>(CLOSED);
  // Dialogs opened at least once in this navigation; the others are not even loaded yet.
  const [opened, setOpened] = useState<Record<DialogKey, boolean>>(CLOSED);
  const [recent, setRecent] = useState<RecentCreation[]>([]);
  // The full panel stays mounted once shown and is only hidden under the rail: mounting it again
  // (its tree, inputs and buttons) made every expand block the page for a long frame.
  const [expandedOnce, setExpandedOnce] = useState(!collapsed);
  if (!collapsed && !expandedOnce) setExpandedOnce(true);
  // Kept between renders, so that a collapse (which only hides the panel) does not draw the lists again.
  const collectionTree = useMemo(() => <CollectionTree searchTerm={filter} />, [filter]);
  const environmentPanel = useMemo(() => <EnvironmentPanel searchTerm={filter} />, [filter]);
  const historyPanel = useMemo(() => <HistoryPanel searchTerm={filter} />, [filter]);

  const openDialog = useCallback((key: DialogKey) => {
    setOpen((o) => ({ ...o, [key]: true }));
    setOpened((o) => (o[key] ? o : { ...o, [key]: true }));
  }, []);
  const closeDialog = useCallback((key: DialogKey) => setOpen((o) => ({ ...o, [key]: false })), []);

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

  const collectionNames = useMemo(() => collections.map((c) => c.name), [collections]);
  const environmentNames = useMemo(() => environments.map((e) => e.name), [environments]);

  const onCreateCollection = (name: string, description: string) => {
    dispatch(addCollection({ name, description: description || '' }));
    setRecent((list) => pushRecentCreation(list, { id: newId(), name, type: 'collection', date: Date.now() }));
  };

  const onCreateEnvironment = (name: string, _description: string, variables: Record<string, string>) => {
    // Environments carry no description.
    dispatch(addEnvironment({ name, variables }));
    setRecent((list) => pushRecentCreation(list, { id: newId(), name, type: 'environment', date: Date.now() }));
  };

  const selectPanel = (panel: SidebarPanel) => dispatch(setActiveSidebarPanel(panel));

  const colors = {
    bar: dark ? '#1f1f1f' : '#fff',
    border: dark ? '#303030' : '#f0f0f0',
    headerIcon: dark ? 'rgba(255, 255, 255, 0.65)' : undefined,
  };

  const addButton = (placement: 'top' | 'right' = 'top') => {
    if (activePanel === 'collections') {
      return (
        <Tooltip title="Add Collection" placement={placement}>
          <Button type="text" size="small" icon={<PlusOutlined />} aria-label="Add Collection" onClick={() => openDialog('createCollection')} />
        </Tooltip>
      );
    }
    if (activePanel === 'environments') {
      return (
        <Tooltip title="Add Environment" placement={placement}>
          <Button type="text" size="small" icon={<PlusOutlined />} aria-label="Add Environment" onClick={() => openDialog('createEnvironment')} />
        </Tooltip>
      );
    }
    return null;
  };

  const tabButtons = (placement: 'top' | 'right') => {
    const tab = (key: string, label: string, icon: ReactNode, onClick: () => void, active: boolean, count?: number) => {
      const button = (
        <Button shape="circle" type={active ? 'primary' : 'text'} icon={icon} aria-label={label} onClick={onClick} />
      );
      return (
        <Tooltip key={key} title={label} placement={placement}>
          {count !== undefined && count > 0 ? (
            <Badge count={count} size="small">
              {button}
            </Badge>
          ) : (
            button
          )}
        </Tooltip>
      );
    };
    return [
      tab('collections', 'Collections', <AppstoreOutlined />, () => selectPanel('collections'), activePanel === 'collections', collections.length),
      tab('environments', 'Environments', <EnvironmentOutlined />, () => selectPanel('environments'), activePanel === 'environments', environments.length),
      tab('history', 'History', <HistoryOutlined />, () => selectPanel('history'), activePanel === 'history'),
      tab('import', 'Import', <ImportOutlined />, () => openImport(), false),
      tab('export', 'Export', <ExportOutlined />, () => openDialog('export'), false),
      tab('favorites', 'Favorites', <StarOutlined />, () => selectPanel('favorites'), activePanel === 'favorites'),
    ];
  };

  const dialogs = (
    <>
      <Deferred opened={opened.createCollection}>
        <CreateCollectionDialog
          open={open.createCollection}
          onClose={() => closeDialog('createCollection')}
          onCreateCollection={onCreateCollection}
          existingNames={collectionNames}
        />
      </Deferred>
      <Deferred opened={opened.createEnvironment}>
        <CreateEnvironmentDialog
          open={open.createEnvironment}
          onClose={() => closeDialog('createEnvironment')}
          onCreateEnvironment={onCreateEnvironment}
          existingNames={environmentNames}
        />
      </Deferred>
      <Deferred opened={opened.import}>
        <ImportDialog key={importTab} defaultTab={importTab} open={open.import} onClose={() => closeDialog('import')} />
      </Deferred>
      <Deferred opened={opened.export}>
        <ExportDialog open={open.export} onClose={() => closeDialog('export')} collections={collections} environments={environments} />
      </Deferred>
      <Deferred opened={opened.settings}>
        <SettingsDialog open={open.settings} onClose={() => closeDialog('settings')} />
      </Deferred>
      <Deferred opened={opened.help}>
        <HelpDialog open={open.help} onClose={() => closeDialog('help')} onStartTour={() => window.showTour?.()} />
      </Deferred>
    </>
  );

  const rail = collapsed && (
    <div
      className={['side-navigation', 'collapsed', className].filter(Boolean).join(' ')}
      style={{
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        background: dark ? '#141414' : '#f0f2f5',
        boxShadow: dark ? '0 2px 8px rgba(0,0,0,0.15)' : '0 2px 8px rgba(0,0,0,0.05)',
      }}
    >
      <div style={{ display: 'flex', justifyContent: 'center', padding: '12px 0', borderBottom: `1px solid ${colors.border}`, background: colors.bar }}>
        <button type="button" className="sidebar-toggle" aria-label="Expand sidebar" onClick={() => dispatch(toggleSidebar())}>
          <MenuUnfoldOutlined />
        </button>
      </div>
      <div className="sidebar-tabs" style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 16, padding: '16px 0' }}>
        {tabButtons('right')}
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, padding: '12px 0', borderTop: `1px solid ${colors.border}` }}>
        <WorkspaceStatus compact />
        <Tooltip title="Settings" placement="right">
          <Button shape="circle" type="text" icon={<SettingOutlined />} aria-label="Settings" onClick={() => openDialog('settings')} />
        </Tooltip>
        <Tooltip title="Help" placement="right">
          <Button shape="circle" type="text" icon={<QuestionCircleOutlined />} aria-label="Help" onClick={() => openDialog('help')} />
        </Tooltip>
      </div>
    </div>
  );

  if (!expandedOnce) {
    return (
      <>
        {rail}
        {null}
        {dialogs}
      </>
    );
  }

  const rowStyle: CSSProperties = { background: colors.bar, borderBottom: `1px solid ${colors.border}` };

  let panel: ReactNode;
  if (activePanel === 'collections') {
    if (collections.length > 0) {
      panel = (
        <ErrorBoundary fallback={<PanelFallback text="Failed to load collections" />}>
          {collectionTree}
        </ErrorBoundary>
      );
    } else if (filter) {
      panel = <Text type="secondary" style={{ display: 'block', padding: 16 }}>{`No collections matching "${filter}"`}</Text>;
    } else {
      panel = (
        <EmptyPanel
          icon={<AppstoreOutlined />}
          title="No collections yet"
          text="Collections help you organize your API requests"
          button="Create Collection"
          onClick={() => openDialog('createCollection')}
        />
      );
    }
  } else if (activePanel === 'environments') {
    if (environments.length > 0) {
      panel = (
        <ErrorBoundary fallback={<PanelFallback text="Failed to load environments" />}>
          {environmentPanel}
        </ErrorBoundary>
      );
    } else if (filter) {
      panel = <Text type="secondary" style={{ display: 'block', padding: 16 }}>{`No environments matching "${filter}"`}</Text>;
    } else {
      panel = (
        <EmptyPanel
          icon={<EnvironmentOutlined />}
          title="No environments yet"
          text="Environments let you set and use variables across requests"
          button="Create Environment"
          onClick={() => openDialog('createEnvironment')}
        />
      );
    }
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

  const showWelcome = collections.length === 0 && environments.length === 0 && activePanel === 'collections' && filter === '';

  // The rail comes first in the document while it shows, so that it is what a lookup of the sidebar finds.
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
        <div className="sidebar-header" style={{ ...rowStyle, gap: 8 }}>
          <button type="button" className="sidebar-toggle" aria-label="Collapse sidebar" onClick={() => dispatch(toggleSidebar())}>
            <MenuFoldOutlined />
          </button>
          <Title level={5} style={{ margin: 0, flex: 1, display: 'flex', alignItems: 'center', gap: 8, minWidth: 0 }}>
            <img src={LOGO_DATA_URL} width={20} height={20} alt="Korvanex" />
            Korvanex
          </Title>
          <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
            {addButton()}
            <Tooltip title="Settings">
              <Button type="text" size="small" icon={<SettingOutlined style={{ color: colors.headerIcon }} />} aria-label="Settings" onClick={() => openDialog('settings')} />
            </Tooltip>
            <Tooltip title="Help">
              <Button type="text" size="small" icon={<QuestionCircleOutlined style={{ color: colors.headerIcon }} />} aria-label="Help" onClick={() => openDialog('help')} />
            </Tooltip>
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
          <div style={{ ...rowStyle, display: 'flex', justifyContent: 'space-evenly', padding: '12px 8px' }}>{tabButtons('top')}</div>
          <div style={{ ...rowStyle, display: 'flex', justifyContent: 'space-between', alignItems: 'center', padding: '8px 16px' }}>
            <span style={{ fontSize: 16, fontWeight: 'bold' }}>{PANEL_TITLES[activePanel] ?? ''}</span>
            {addButton()}
          </div>
          <div className="sidebar-panel" style={{ flex: 1, minHeight: 0, overflow: 'auto' }}>
            <Suspense fallback={null}>{panel}</Suspense>
          </div>
          <div className="sidebar-footer" style={{ background: colors.bar, borderTop: `1px solid ${colors.border}`, minHeight: 8, padding: '4px 8px' }}>
            {/* One workspace indicator at a time: each one syncs the folder when the window gains focus. */}
            {!collapsed && <WorkspaceStatus />}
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
                      {item.type === 'collection' ? (
                        <AppstoreOutlined style={{ color: '#1890ff' }} />
                      ) : (
                        <EnvironmentOutlined style={{ color: '#52c41a' }} />
                      )}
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
      </div>
      {dialogs}
    </>
  );
}

export default SideNavigation;
