import { useEffect, useState, type ReactNode } from 'react';
import { Alert, Button, Divider, InputNumber, Modal, message, Progress, Radio, Select, Slider, Switch, Tabs, Tooltip, Typography } from 'antd';
import {
  ApiOutlined,
  ClockCircleOutlined,
  CloudDownloadOutlined,
  CloudUploadOutlined,
  DeleteOutlined,
  EnvironmentOutlined,
  FileTextOutlined,
  FolderOutlined,
  InfoCircleOutlined,
  LinkOutlined,
  QuestionCircleOutlined,
  SafetyCertificateOutlined,
  SwapOutlined,
  TeamOutlined,
  UndoOutlined,
  WarningOutlined,
  CheckCircleOutlined,
  DisconnectOutlined,
  FolderOpenOutlined,
} from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectEnvironments } from '../../store/environmentSlice';
import { selectCollections } from '../../store/collectionSlice';
import {
  resetGlobalRequestSettings,
  selectGlobalRequestSettings,
  setEditorFontSize,
  setSidebarWidth,
  setTheme,
  updateGlobalRequestSettings,
  selectEditorFontSize,
  selectSidebarWidth,
  selectTheme,
} from '../../store/uiSlice';
import { clearCache, setEnabled, setMaxCacheBytes, setMaxCachedBodies, selectResponseBodyCache } from '../../store/responseBodyCacheSlice';
import { PERSIST_STORAGE_KEY } from '../../store/persistence';
import { utf8ByteLength } from '../../store/byteLength';
import { apiClient } from '../../services/apiClient';
import { DOCUMENTATION_URL, openExternalLink } from '../help/faq';
import { open as openPicker } from '../../services/shellDialog';
import { useWorkspaceSync } from '../workspace/useWorkspaceSync';
import { InitializeWorkspaceDialog, UnsavedUnlinkDialog } from '../workspace/workspaceDialogs';
import { createWorkspaceIn, linkPickedFolder, WORKSPACE_FOLDER_PICKER_TITLE, type Toast } from '../workspace/linkFlow';

function showToast(toast: Toast) {
  if (!toast) return;
  if (toast.kind === 'success') message.success(toast.text);
  else message.error(toast.text);
}
import {
  CACHED_BODY_CHOICES,
  CACHE_SIZE_CHOICES_MB,
  FONT_SIZES,
  MB,
  SLIDER_RANGE,
  cacheAlert,
  cacheFigures,
  cachedLine,
  countRequests,
  fontSizeChoice,
  formatBytes,
  parseMaxRedirects,
  parseTimeout,
  sliderPosition,
  timeoutSeconds,
} from './settingsRules';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

const { Text, Title, Paragraph } = Typography;

function Item({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="form-item" style={{ marginBottom: 20 }}>
      <div style={{ fontWeight: 500, marginBottom: 8 }}>{label}</div>
      {children}
    </div>
  );
}

/**
 * A number field that stores each change through `parse`, but keeps showing what is being typed
 * until it loses the focus: otherwise clearing it to type a new number would refill it at once
 * with the stored default. It has no bounds of its own: they would hold back a typed 0 or refit it
 * on blur, while `parse` gives 0, empty and out-of-range texts their documented meaning.
 */
function SettingNumber({ label, width, stored, parse, onStore, addonAfter }: {
  label: string;
  width: number;
  stored: number;
  parse: (v: number | null) => number;
  onStore: (v: number) => void;
  addonAfter?: string;
}) {
  const [draft, setDraft] = useState<{ value: number | null } | null>(null);
  return (
    <InputNumber
      aria-label={label}
      style={{ width }}
      addonAfter={addonAfter}
      value={draft ? draft.value : stored}
      onChange={(v) => {
        const value = typeof v === 'number' ? v : null;
        setDraft({ value });
        onStore(parse(value));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

function HelpMark({ text }: { text: string }) {
  return (
    <Tooltip title={text}>
      <InfoCircleOutlined style={{ color: '#1890ff', cursor: 'pointer', marginLeft: 6 }} />
    </Tooltip>
  );
}

function AppearanceTab() {
  const dispatch = useAppDispatch();
  const theme = useAppSelector(selectTheme);
  const width = useAppSelector(selectSidebarWidth);
  const fontSize = useAppSelector(selectEditorFontSize);
  return (
    <div className="settings-form">
      <Item label="Theme">
        <Radio.Group value={theme === 'system' ? undefined : theme} onChange={(e) => dispatch(setTheme(e.target.value))}>
          <Radio.Button value="light">Light</Radio.Button>
          <Radio.Button value="dark">Dark</Radio.Button>
        </Radio.Group>
      </Item>
      <Item label="Sidebar Width">
        <div style={{ display: 'flex', alignItems: 'center', gap: 12, maxWidth: 300 }}>
          <Text type="secondary">Narrow</Text>
          <Slider
            style={{ flex: 1 }}
            min={SLIDER_RANGE.min}
            max={SLIDER_RANGE.max}
            step={1}
            value={sliderPosition(width)}
            onChange={(v: number) => dispatch(setSidebarWidth(v * 10))}
            aria-label="Sidebar Width"
          />
          <Text type="secondary">Wide</Text>
        </div>
      </Item>
      <Item label="Font Size">
        <Radio.Group value={fontSizeChoice(fontSize)} onChange={(e) => dispatch(setEditorFontSize(FONT_SIZES[e.target.value as keyof typeof FONT_SIZES]))}>
          <Radio.Button value="small">Small</Radio.Button>
          <Radio.Button value="medium">Medium</Radio.Button>
          <Radio.Button value="large">Large</Radio.Button>
        </Radio.Group>
      </Item>
    </div>
  );
}

function GeneralTab() {
  const dispatch = useAppDispatch();
  const settings = useAppSelector(selectGlobalRequestSettings);
  const update = (patch: Parameters<typeof updateGlobalRequestSettings>[0]) => dispatch(updateGlobalRequestSettings(patch));
  const onOff = (checked: boolean, onChange: (v: boolean) => void, label: string) => (
    <Switch checked={checked} onChange={onChange} checkedChildren="On" unCheckedChildren="Off" aria-label={label} />
  );
  return (
    <div className="settings-form">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <Title level={5} style={{ margin: 0 }}>
            Default Request Settings
          </Title>
          <Text type="secondary" style={{ fontSize: 12 }}>
            These defaults apply to all requests unless overridden per-request
          </Text>
        </div>
        <Button size="small" icon={<UndoOutlined />} onClick={() => dispatch(resetGlobalRequestSettings())}>
          Reset to Defaults
        </Button>
      </div>
      <Divider />
      <Item
        label={
          <>
            <ClockCircleOutlined /> Request Timeout
          </>
        }
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <SettingNumber
            label="Request Timeout"
            width={120}
            addonAfter="ms"
            stored={settings.timeout_ms}
            parse={parseTimeout}
            onStore={(v) => update({ timeout_ms: v })}
          />
          <Text type="secondary" className="timeout-seconds">{`(${timeoutSeconds(settings.timeout_ms)} seconds)`}</Text>
        </div>
        <Text type="secondary" style={{ fontSize: 12 }}>
          Maximum time to wait for a response. Set to 0 for no timeout.
        </Text>
      </Item>
      <Item
        label={
          <>
            <SwapOutlined /> Follow Redirects
          </>
        }
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
          {onOff(settings.followRedirects, (v) => update({ followRedirects: v }), 'Follow Redirects')}
          {settings.followRedirects && (
            <>
              <Text>Max Redirects:</Text>
              <SettingNumber
                label="Max Redirects"
                width={80}
                stored={settings.maxRedirects}
                parse={parseMaxRedirects}
                onStore={(v) => update({ maxRedirects: v })}
              />
            </>
          )}
        </div>
        <Text type="secondary" style={{ fontSize: 12 }}>
          Automatically follow HTTP 3xx redirects
        </Text>
      </Item>
      <Item
        label={
          <>
            <LinkOutlined /> URL Encoding
          </>
        }
      >
        {onOff(settings.autoEncodeUrl, (v) => update({ autoEncodeUrl: v }), 'URL Encoding')}
        <div>
          <Text type="secondary" style={{ fontSize: 12 }}>
            Automatically encode special characters in URL query parameters
          </Text>
        </div>
      </Item>
      <Item
        label={
          <>
            <SafetyCertificateOutlined /> SSL Certificate Validation
          </>
        }
      >
        {onOff(settings.validateSsl, (v) => update({ validateSsl: v }), 'SSL Certificate Validation')}
        {!settings.validateSsl && (
          <Alert
            style={{ marginTop: 8 }}
            type="warning"
            showIcon
            message="Security Warning"
            description="Disabling SSL validation is insecure. Only use for local development."
          />
        )}
        <div>
          <Text type="secondary" style={{ fontSize: 12 }}>
            Verify SSL/TLS certificates for HTTPS requests
          </Text>
        </div>
      </Item>
    </div>
  );
}

/** The size of the stored page state, read afresh each time the tab is shown. */
function useStoredSize(active: boolean): number | null {
  const [size, setSize] = useState<number | null>(null);
  useEffect(() => {
    if (!active) return;
    let live = true;
    apiClient
      .invoke<string | null>('get_stored_data', { key: PERSIST_STORAGE_KEY })
      .then((text) => live && setSize(text ? utf8ByteLength(text) : 0))
      .catch(() => live && setSize(null));
    return () => {
      live = false;
    };
  }, [active]);
  return size;
}

function StorageTab({ active }: { active: boolean }) {
  const dispatch = useAppDispatch();
  const cache = useAppSelector(selectResponseBodyCache);
  const storedSize = useStoredSize(active);
  const figures = cacheFigures(cache.currentCacheBytes, cache.maxCacheBytes);
  const alert = cacheAlert(figures);
  const count = cache.cacheOrder.length;
  const barColor = figures.full ? '#ff4d4f' : figures.almostFull ? '#faad14' : '#1890ff';
  return (
    <div className="settings-form">
      <Title level={5}>Response Cache (Memory Only)</Title>
      <Paragraph type="secondary" style={{ fontSize: 12 }}>
        Response bodies are cached in memory for the Compare feature. Cache is cleared on app restart.
      </Paragraph>
      {alert && (
        <Alert
          style={{ marginBottom: 12 }}
          type={alert.type}
          icon={<WarningOutlined />}
          showIcon
          message={alert.title}
          description={alert.text}
          action={
            <Button size="small" danger onClick={() => dispatch(clearCache())}>
              Clear Cache
            </Button>
          }
        />
      )}
      <div style={{ marginBottom: 12 }}>
        <Text>Cache Response Bodies:</Text>{' '}
        <Switch checked={cache.enabled} onChange={(v) => dispatch(setEnabled(v))} aria-label="Cache Response Bodies" />
        <HelpMark text="Cached responses allow you to compare API responses from history" />
      </div>
      {cache.enabled && (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16, marginBottom: 12 }}>
          <span>
            <Text>Max Cached Bodies:</Text>{' '}
            <Select
              aria-label="Max Cached Bodies"
              style={{ width: 100 }}
              value={cache.maxCachedBodies}
              onChange={(v: number) => dispatch(setMaxCachedBodies(v))}
              options={CACHED_BODY_CHOICES.map((n) => ({ value: n, label: String(n) }))}
            />
            <HelpMark text="Maximum number of response bodies to keep. Oldest are evicted first." />
          </span>
          <span>
            <Text>Max Cache Size:</Text>{' '}
            <Select
              aria-label="Max Cache Size"
              style={{ width: 100 }}
              value={cache.maxCacheBytes}
              onChange={(v: number) => dispatch(setMaxCacheBytes(v))}
              options={CACHE_SIZE_CHOICES_MB.map((n) => ({ value: n * MB, label: `${n} MB` }))}
            />
          </span>
        </div>
      )}
      <div style={{ display: 'flex', justifyContent: 'space-between' }}>
        <Text type="secondary">{cachedLine(count, cache.maxCachedBodies)}</Text>
        <Text type="secondary">{`${figures.sizeMb.toFixed(2)} MB / ${figures.limitMb.toFixed(0)} MB`}</Text>
      </div>
      <Progress
        size="small"
        percent={Math.round(figures.use)}
        strokeColor={barColor}
        status={figures.full ? 'exception' : figures.almostFull ? 'active' : 'normal'}
      />
      <Button size="small" icon={<DeleteOutlined />} disabled={count === 0} onClick={() => dispatch(clearCache())}>
        Clear Cache
      </Button>

      <Divider />
      <Title level={5}>Local Storage (Persisted)</Title>
      <Paragraph type="secondary" style={{ fontSize: 12 }}>
        Collections, environments, and history metadata are stored locally.
      </Paragraph>
      <div style={{ marginBottom: 8 }}>
        <Text>Storage Usage: </Text>
        <Text strong className="stored-size">
          {storedSize == null ? '—' : formatBytes(storedSize)}
        </Text>
      </div>
      <div style={{ display: 'flex', gap: 8 }}>
        <Button size="small" icon={<CloudUploadOutlined />} disabled>
          Backup
        </Button>
        <Button size="small" icon={<CloudDownloadOutlined />} disabled>
          Restore
        </Button>
      </div>

      <Divider />
      <Title level={5}>Clear Data</Title>
      <Paragraph type="secondary" style={{ fontSize: 12 }}>
        This action cannot be undone.
      </Paragraph>
      <div style={{ display: 'flex', gap: 8 }}>
        <Button size="small" danger disabled>
          Clear All Data
        </Button>
        <Button size="small" disabled>
          Clear History Only
        </Button>
      </div>
    </div>
  );
}

function DataTab() {
  const collections = useAppSelector(selectCollections);
  const environments = useAppSelector(selectEnvironments);
  const ws = useWorkspaceSync();
  const linked = ws.isLinked ? { path: ws.linkedPath ?? '' } : null;
  // The same steps as the sidebar's workspace indicator: a folder without a workspace is set up
  // only after asking, and unlinking with unsaved changes asks first.
  const [pendingFolder, setPendingFolder] = useState<string | null>(null);
  const [askUnsaved, setAskUnsaved] = useState(false);

  const runLink = async () => {
    try {
      const folder = await openPicker({ directory: true, multiple: false, title: WORKSPACE_FOLDER_PICKER_TITLE });
      if (!folder) return;
      const outcome = await linkPickedFolder(ws.link, folder);
      if (outcome.needsInitialization) setPendingFolder(folder);
      showToast(outcome.toast);
    } catch {
      message.error('Failed to open folder picker');
    }
  };
  const createWorkspace = async () => {
    const folder = pendingFolder;
    setPendingFolder(null);
    if (folder) showToast(await createWorkspaceIn(ws.link, folder));
  };
  const runUnlink = async () => {
    setAskUnsaved(false);
    const result = await ws.unlink();
    if (result.success) message.success('Unlinked from workspace');
    else message.error(result.error || 'Failed to unlink');
  };
  const saveAndUnlink = async () => {
    const result = await ws.saveNow();
    if (result.success) await runUnlink();
    else message.error(`Failed to save: ${result.errors.join(', ')}`);
  };
  const row = (icon: ReactNode, label: string, value: number) => (
    <div style={{ display: 'flex', justifyContent: 'space-between', padding: '4px 0' }}>
      <span>
        {icon} {label}
      </span>
      <Text strong>{value}</Text>
    </div>
  );
  return (
    <div className="settings-form">
      <Title level={5}>Current Data</Title>
      <div className="data-counts" style={{ border: '1px solid #d9d9d9', borderRadius: 6, padding: 12, marginBottom: 16 }}>
        {row(<FolderOutlined />, 'Collections', collections.length)}
        {row(<FileTextOutlined />, 'Requests', countRequests(collections))}
        {row(<EnvironmentOutlined />, 'Environments', environments.length)}
      </div>
      <Title level={5}>
        <LinkOutlined /> Workspace Sync
      </Title>
      <Paragraph type="secondary" style={{ fontSize: 12 }}>
        Link to a folder to automatically sync your collections and environments. Changes are saved to disk and can be version controlled with
        Git.
      </Paragraph>
      <div style={{ border: '1px solid #d9d9d9', borderRadius: 6, padding: 12, marginBottom: 16 }}>
        {linked ? (
          <>
            <div>
              <CheckCircleOutlined style={{ color: '#52c41a' }} /> <Text strong>Linked to workspace</Text>
            </div>
            <div style={{ fontFamily: 'monospace', fontSize: 12, wordBreak: 'break-all', margin: '8px 0' }}>{linked.path}</div>
            <Text type="secondary" style={{ fontSize: 12 }}>
              Use the workspace indicator in the sidebar to sync, save, and toggle auto-save.
            </Text>
            <div style={{ marginTop: 8 }}>
              <Button danger icon={<DisconnectOutlined />} onClick={() => (ws.hasUnsavedChanges ? setAskUnsaved(true) : void runUnlink())}>
                Unlink Workspace
              </Button>
            </div>
          </>
        ) : (
          <>
            <Paragraph type="secondary">No workspace linked. Link to a folder to enable automatic syncing.</Paragraph>
            <Button type="primary" icon={<FolderOpenOutlined />} onClick={() => void runLink()}>
              Link to Folder
            </Button>
          </>
        )}
      </div>
      <Alert
        type="info"
        showIcon
        message="Import & Export"
        description="Use the Import and Export buttons in the sidebar to import from Postman, OpenAPI, or a Korvanex folder, or to export your data."
      />
      <UnsavedUnlinkDialog open={askUnsaved} onCancel={() => setAskUnsaved(false)} onDiscard={() => void runUnlink()} onSave={() => void saveAndUnlink()} />
      <InitializeWorkspaceDialog open={pendingFolder !== null} onCancel={() => setPendingFolder(null)} onCreate={() => void createWorkspace()} />
    </div>
  );
}

function AboutTab() {
  return (
    <div style={{ textAlign: 'center', padding: '24px 0' }}>
      <ApiOutlined style={{ fontSize: 48, color: '#1890ff' }} />
      <Title level={3}>Korvanex</Title>
      <Text type="secondary">Version 1.0.0</Text>
      <Paragraph style={{ marginTop: 12 }}>A lightweight, developer-friendly API client</Paragraph>
      <div style={{ display: 'flex', gap: 8, justifyContent: 'center' }}>
        <Button icon={<TeamOutlined />} disabled>
          Contributors
        </Button>
        <Button icon={<QuestionCircleOutlined />} onClick={() => openExternalLink(DOCUMENTATION_URL)}>
          Documentation
        </Button>
      </div>
    </div>
  );
}

/** The application's settings; every control writes to the store at once. */
export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  const [tab, setTab] = useState('appearance');
  return (
    <Modal
      open={open}
      title="Settings"
      width={600}
      onCancel={onClose}
      className="settings-dialog"
      footer={
        <Button key="close" onClick={onClose}>
          Close
        </Button>
      }
    >
      <Tabs
        activeKey={tab}
        onChange={setTab}
        items={[
          { key: 'appearance', label: 'Appearance', children: <AppearanceTab /> },
          { key: 'general', label: 'General', children: <GeneralTab /> },
          { key: 'storage', label: 'Storage', children: <StorageTab active={open && tab === 'storage'} /> },
          { key: 'data', label: 'Data', children: <DataTab /> },
          { key: 'about', label: 'About', children: <AboutTab /> },
        ]}
      />
    </Modal>
  );
}

export default SettingsDialog;
