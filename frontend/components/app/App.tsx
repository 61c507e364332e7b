import { memo, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { Button, ConfigProvider, Layout, Modal, Typography, message } from 'antd';
import { HoverTooltip } from './HoverTooltip';
import { MenuFoldOutlined, MenuUnfoldOutlined, SearchOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { AppState } from '../../store/records';
import { registerCloseTriggers } from '../../services/workspace/closeGuard';
import { toggleSidebar, selectSidebarCollapsed, selectSidebarWidth, selectTheme } from '../../store/uiSlice';
import { initializeDefaultEnvironment, selectEnvironmentCount } from '../../store/environmentSlice';
import { STORAGE_QUOTA_ERROR_EVENT, STORAGE_READ_ERROR_EVENT } from '../../store/persistence';
import { uiLogger } from '../../services/logger';
import { WorkspacePanel } from '../panels/WorkspacePanel';
import { ResizableSidebar } from './ResizableSidebar';
import { isBenignErrorMessage } from './entry';
import { isMacPlatform } from './platform';
import { installDialogHelpers } from './dialogHelpers';
import { applyDocumentTheme, systemPrefersDark, themeConfigFor } from './theme';
import { useGlobalSearch } from './useGlobalSearch';
import { SIDEBAR_MIN_WIDTH } from './sidebarRules';
import { OnboardingProvider } from '../onboarding/OnboardingProvider';
import { cardStyle, shadowFrameStyle, shadowStripStyles } from './contentCard';
import { Deferred, GlobalSearch, useOpenedOnce } from './deferredDialogs';
import { loadLaterStylesAfterFirstFrame } from '../../styles/laterStyles';
import { AppModalContext } from './appDialogs';

const { Header, Content } = Layout;
const CONTENT_PADDING = 24;

/**
 * The content card and the workspace in it. Memoised on the theme alone: the sidebar's collapse and
 * width change only the column's margin, and drawing the request and response panes again for it
 * cost most of a toggle.
 */
const MainContent = memo(function MainContent({ dark }: { dark: boolean }) {
  return (
    <Content
      style={{
        position: 'relative',
        padding: CONTENT_PADDING,
        background: dark ? '#141414' : '#f5f5f5',
        display: 'flex',
        flexDirection: 'column',
        height: 'calc(100vh - 64px)',
        overflow: 'hidden',
      }}
    >
      <div className="content-card-shadow" aria-hidden="true" style={shadowFrameStyle(CONTENT_PADDING)}>
        {shadowStripStyles(dark).map((style, i) => (
          <div key={i} style={style} />
        ))}
      </div>
      <div className="content-card" style={cardStyle(dark)}>
        <WorkspacePanel />
      </div>
    </Content>
  );
});

/** The main layout and its page-wide duties: default environment, theme, store-write and error warnings. */
export function App() {
  const dispatch = useAppDispatch();
  const theme = useAppSelector(selectTheme);
  const sidebarCollapsed = useAppSelector(selectSidebarCollapsed);
  const sidebarWidth = useAppSelector(selectSidebarWidth);
  const environmentCount = useAppSelector(selectEnvironmentCount);
  const search = useGlobalSearch();
  const searchOpened = useOpenedOnce(search.isOpen);
  // Confirmations asked from code are drawn here, in the app's theme.
  const [modal, modalHolder] = Modal.useModal();

  const [hasError, setHasError] = useState(false);
  const [errorMessage, setErrorMessage] = useState('');

  useEffect(() => installDialogHelpers(), []);
  // This is the first screen: the rules of what comes later are linked once it is drawn.
  useEffect(() => loadLaterStylesAfterFirstFrame(), []);

  useEffect(() => {
    if (environmentCount === 0) {
      dispatch(initializeDefaultEnvironment());
      uiLogger.info('Created default environment for new user');
    }
  }, [environmentCount, dispatch]);

  useEffect(() => {
    uiLogger.debug('App mounted with Redux state:', { sidebarCollapsed, themeMode: theme });
    uiLogger.info('App component rendered successfully!');
    const onError = (event: ErrorEvent) => {
      // Layout observers report a harmless loop notice through the same event; it is not a crash.
      if (isBenignErrorMessage(event.message)) return;
      uiLogger.error('Uncaught error:', event);
      setHasError(true);
      setErrorMessage(event.message ?? '');
    };
    window.addEventListener('error', onError);
    return () => window.removeEventListener('error', onError);
    // Re-registered when the sidebar flips, as the log line reports that state.
  }, [sidebarCollapsed]);

  useEffect(() => {
    const onQuota = (event: Event) => {
      message.warning('Storage space is full. Some data may not be saved. Consider clearing your request history.', 8);
      uiLogger.warn('Storage quota exceeded:', (event as CustomEvent).detail);
    };
    // A stored record that could not be read names its own cause; it is not a full disk.
    const onReadError = (event: Event) => {
      const detail = (event as CustomEvent<{ message?: string }>).detail;
      message.warning(detail?.message ?? 'Your saved data could not be read.', 8);
      uiLogger.warn('Stored data could not be read:', detail);
    };
    window.addEventListener(STORAGE_QUOTA_ERROR_EVENT, onQuota);
    window.addEventListener(STORAGE_READ_ERROR_EVENT, onReadError);
    return () => {
      window.removeEventListener(STORAGE_QUOTA_ERROR_EVENT, onQuota);
      window.removeEventListener(STORAGE_READ_ERROR_EVENT, onReadError);
    };
  }, []);

  // A new theme object on every render would make every themed component below render again.
  const prefersDark = systemPrefersDark();
  const themeConfig = useMemo(() => themeConfigFor(theme, prefersDark), [theme, prefersDark]);

  const appStore = useStore<AppState>();
  useEffect(() => registerCloseTriggers({ getState: appStore.getState }), [appStore]);

  // Before paint, so a dark start does not flash light first.
  useLayoutEffect(() => {
    performance.mark('kvx:first-screen-committed');
    applyDocumentTheme(theme, systemPrefersDark());
  }, [theme]);

  if (hasError) {
    return (
      <div data-testid="app-root" style={{ padding: 20, textAlign: 'center' }}>
        <h1 style={{ color: 'red' }}>Something went wrong</h1>
        <p>{errorMessage || 'An unknown error occurred'}</p>
        <button type="button" style={{ padding: '8px 16px', marginTop: 20 }} onClick={() => window.location.reload()}>
          Reload page
        </button>
      </div>
    );
  }

  const dark = theme === 'dark';
  const mac = isMacPlatform();

  return (
    <ConfigProvider theme={themeConfig}>
      <AppModalContext.Provider value={modal}>
        <Layout data-testid="app-root" style={{ minHeight: '100vh' }}>
          <ResizableSidebar minWidth={60} maxWidth={600} defaultWidth={300} className="app-sidebar" />
          <Layout style={{ marginLeft: sidebarCollapsed ? SIDEBAR_MIN_WIDTH : sidebarWidth, transition: 'margin-left 0.2s' }}>
            <Header
              style={{
                padding: '0 16px',
                background: dark ? '#1f1f1f' : '#fff',
                display: 'flex',
                justifyContent: 'space-between',
                alignItems: 'center',
                boxShadow: dark ? '0 1px 4px rgba(0,0,0,.2)' : '0 1px 4px rgba(0,21,41,.08)',
                borderBottom: dark ? '1px solid #303030' : 'none',
              }}
            >
              <div style={{ display: 'flex', alignItems: 'center' }}>
                <Button
                  type="text"
                  aria-label="Toggle sidebar"
                  icon={sidebarCollapsed ? <MenuUnfoldOutlined /> : <MenuFoldOutlined />}
                  onClick={() => dispatch(toggleSidebar())}
                  style={{ marginRight: 16, fontSize: 16 }}
                />
                <Typography.Title level={4} style={{ margin: 0 }}>
                  Korvanex
                </Typography.Title>
              </div>
              <div>
                <HoverTooltip title={`Search (${mac ? '⌘' : 'Ctrl'}+K)`}>
                  <Button
                    type="text"
                    onClick={search.open}
                    style={{
                      padding: '4px 12px',
                      display: 'flex',
                      alignItems: 'center',
                      gap: 8,
                      borderRadius: 6,
                      border: dark ? '1px solid #434343' : '1px solid #d9d9d9',
                    }}
                  >
                    <SearchOutlined />
                    <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                      Search...
                    </Typography.Text>
                    <Typography.Text type="secondary" style={{ fontSize: 11, opacity: 0.5 }}>
                      {mac ? '⌘K' : 'Ctrl+K'}
                    </Typography.Text>
                  </Button>
                </HoverTooltip>
              </div>
            </Header>
            <MainContent dark={dark} />
          </Layout>
          <Deferred opened={searchOpened}>
            <GlobalSearch open={search.isOpen} onClose={search.close} />
          </Deferred>
          <OnboardingProvider />
        </Layout>
        {modalHolder}
      </AppModalContext.Provider>
    </ConfigProvider>
  );
}

export default App;
