import { useState, type ReactNode } from 'react';
import { Badge, Button, Dropdown, Modal, Typography, message, type MenuProps } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import {
  CheckCircleOutlined,
  CloudSyncOutlined,
  DisconnectOutlined,
  ExclamationCircleOutlined,
  FolderOpenOutlined,
  FolderViewOutlined,
  LinkOutlined,
  LoadingOutlined,
  SaveOutlined,
  SyncOutlined,
  WarningOutlined,
} from '@ant-design/icons';
import { useAppSelector } from '../../store/hooks';
import { selectEnvironments } from '../../store/environmentSlice';
import { selectCollections } from '../../store/collectionSlice';
import { selectTheme } from '../../store/uiSlice';
import { selectWorkspaceChanges } from '../../store/workspaceSyncSlice';
import { invoke } from '../../services/shell';
import { open as openPicker } from '../../services/shellDialog';
import { createWorkspaceIn, linkPickedFolder, WORKSPACE_FOLDER_PICKER_TITLE, type Toast } from './linkFlow';
import { useWorkspaceSync } from './useWorkspaceSync';
import { InitializeWorkspaceDialog, UnsavedUnlinkDialog } from './workspaceDialogs';
import { MountWhenOpened } from '../app/deferredDialogs';
import { folderNameOf, readWarningsText, relativeSyncTime, unsavedRecordNames } from './workspaceStatusRules';

const { Text } = Typography;

/** A question whose answer loses something: Cancel, or one dangerous primary button. */
function DangerConfirm(props: { title: string; open: boolean; okText: string; onOk: () => void; onCancel: () => void; children: ReactNode }) {
  return (
    <Modal
      title={props.title}
      open={props.open}
      onCancel={props.onCancel}
      footer={[
        <Button key="cancel" onClick={props.onCancel}>
          Cancel
        </Button>,
        <Button key="ok" danger type="primary" onClick={props.onOk}>
          {props.okText}
        </Button>,
      ]}
    >
      {props.children}
    </Modal>
  );
}

type DialogName = 'unsaved' | 'initialize' | 'notFound' | 'discard' | 'overwrite' | null;

function show(toast: Toast) {
  if (!toast) return;
  if (toast.kind === 'success') message.success(toast.text);
  else message.error(toast.text);
}

/** The sidebar's workspace indicator and the menu of every workspace-folder action. */
export function WorkspaceStatus({ compact = false }: { compact?: boolean }) {
  const theme = useAppSelector(selectTheme);
  const collections = useAppSelector(selectCollections);
  const environments = useAppSelector(selectEnvironments);
  const marks = useAppSelector(selectWorkspaceChanges);
  const ws = useWorkspaceSync();
  const [dialog, setDialog] = useState<DialogName>(null);
  const [pendingFolder, setPendingFolder] = useState<string | null>(null);

  const folderName = ws.linkedPath ? folderNameOf(ws.linkedPath) : '';
  const lastSync = relativeSyncTime(ws.lastSyncTime);
  const idleColor = theme === 'dark' ? '#6b6b6b' : '#bfbfbf';

  const runLink = async () => {
    try {
      const folder = await openPicker({ directory: true, multiple: false, title: WORKSPACE_FOLDER_PICKER_TITLE });
      if (!folder) return;
      const outcome = await linkPickedFolder(ws.link, folder);
      if (outcome.needsInitialization) {
        setPendingFolder(folder);
        setDialog('initialize');
      }
      show(outcome.toast);
    } catch {
      message.error('Failed to open folder picker');
    }
  };

  const createWorkspace = async () => {
    const folder = pendingFolder;
    setDialog(null);
    setPendingFolder(null);
    if (folder) show(await createWorkspaceIn(ws.link, folder));
  };

  const runSync = async () => {
    const result = await ws.sync();
    if (result.success) {
      message.success('Synced from workspace');
      const warning = readWarningsText(result.warnings);
      if (warning) message.warning(warning);
    } else if (result.errorCode === 'FOLDER_NOT_FOUND') setDialog('notFound');
    else message.error(result.error || 'Sync failed');
  };

  const runSave = async (overwrite = false) => {
    const result = await ws.saveNow({ overwrite });
    if (result.success) message.success('Saved to workspace');
    else message.error(`Save failed: ${result.errors.join(', ')}`);
  };

  const runUnlink = async (toast = true) => {
    const result = await ws.unlink();
    setDialog(null);
    if (!toast) return;
    if (result.success) message.success('Unlinked from workspace');
    else message.error(result.error || 'Failed to unlink');
  };

  const saveAndUnlink = async () => {
    const result = await ws.saveNow();
    if (result.success) await runUnlink();
    else message.error(`Failed to save: ${result.errors.join(', ')}`);
  };

  const openFolder = async () => {
    if (!ws.linkedPath) return;
    try {
      await invoke('open_folder', { path: ws.linkedPath });
    } catch {
      message.error('Failed to open folder');
    }
  };

  const onMenu: MenuProps['onClick'] = ({ key }) => {
    switch (key) {
      case 'link':
        void runLink();
        break;
      case 'sync':
        // Reading the folder replaces the records it holds; unsaved edits of those would be lost.
        if (ws.hasUnsavedChanges) setDialog('discard');
        else void runSync();
        break;
      case 'save':
        if (ws.folderConflict) setDialog('overwrite');
        else void runSave();
        break;
      case 'openFolder':
        void openFolder();
        break;
      case 'autosave':
        ws.setAutosave(!ws.autosaveEnabled);
        message.info(ws.autosaveEnabled ? 'Autosave disabled' : 'Autosave enabled');
        break;
      case 'unlink':
        if (ws.hasUnsavedChanges) setDialog('unsaved');
        else void runUnlink();
        break;
      default:
        break;
    }
  };

  const items: MenuProps['items'] = ws.isLinked
    ? [
        {
          key: 'status',
          disabled: true,
          label: (
            <div style={{ maxWidth: 220 }}>
              <div style={{ fontWeight: 'bold' }}>Linked Workspace</div>
              <Text type="secondary" style={{ fontSize: 12 }}>
                {folderName}
              </Text>
              <div>
                <Text type="secondary" style={{ fontSize: 11 }}>{`Last synced: ${lastSync}`}</Text>
              </div>
              {ws.folderConflict && (
                <div>
                  <Text type="warning" style={{ fontSize: 11 }}>
                    Folder changed on disk
                  </Text>
                </div>
              )}
            </div>
          ),
        },
        { type: 'divider' },
        { key: 'sync', label: 'Sync from Folder', icon: <SyncOutlined />, disabled: ws.isSyncing },
        {
          key: 'save',
          label: ws.hasUnsavedChanges ? 'Save Changes' : 'Save (no changes)',
          icon: <SaveOutlined />,
          disabled: !ws.hasUnsavedChanges || ws.isSyncing,
        },
        { key: 'openFolder', label: 'Open Folder in File Manager', icon: <FolderViewOutlined /> },
        { type: 'divider' },
        { key: 'autosave', label: ws.autosaveEnabled ? 'Disable Autosave' : 'Enable Autosave' },
        { type: 'divider' },
        { key: 'unlink', label: 'Unlink Workspace', icon: <DisconnectOutlined />, danger: true },
      ]
    : [
        { key: 'link', label: 'Link to Workspace Folder', icon: <LinkOutlined /> },
        {
          key: 'hint',
          disabled: true,
          label: (
            <div style={{ maxWidth: 200, whiteSpace: 'normal' }}>
              <Text type="secondary" style={{ fontSize: 12 }}>
                Link to a folder to enable workspace sync. Changes sync automatically and can be versioned with Git.
              </Text>
            </div>
          ),
        },
      ];

  let statusIcon: ReactNode;
  if (ws.isSyncing) statusIcon = <LoadingOutlined spin style={{ color: '#1890ff' }} />;
  else if (ws.syncStatus === 'error') statusIcon = <ExclamationCircleOutlined style={{ color: '#ff4d4f' }} />;
  else if (ws.folderConflict) statusIcon = <WarningOutlined style={{ color: '#faad14' }} />;
  else if (ws.hasUnsavedChanges)
    statusIcon = (
      <Badge dot status="warning">
        <CloudSyncOutlined />
      </Badge>
    );
  else statusIcon = <CheckCircleOutlined style={{ color: '#52c41a' }} />;

  const tooltip = ws.isLinked ? (
    <div>
      <div>{folderName}</div>
      <div>{`Last sync: ${lastSync}`}</div>
      <div>{ws.folderConflict ? 'Folder changed on disk' : ws.hasUnsavedChanges ? 'Unsaved changes' : 'All changes saved'}</div>
    </div>
  ) : (
    'Click to link to a workspace folder'
  );

  const trigger = compact ? (
    <HoverTooltip title={tooltip} placement="right">
      <Button
        shape="circle"
        type="text"
        aria-label="Workspace"
        className="workspace-status"
        icon={
          ws.isLinked ? (
            <Badge dot={ws.hasUnsavedChanges} status="warning">
              <FolderOpenOutlined style={{ color: '#52c41a' }} />
            </Badge>
          ) : (
            <FolderOpenOutlined style={{ color: idleColor }} />
          )
        }
      />
    </HoverTooltip>
  ) : (
    <Button
      type="text"
      block
      className="workspace-status"
      aria-label="Workspace"
      style={{ display: 'flex', alignItems: 'center', justifyContent: 'flex-start', gap: 6, padding: '4px 8px', height: 'auto' }}
    >
      {ws.isLinked ? (
        <>
          {statusIcon}
          <span style={{ fontSize: 12, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            {ws.isSyncing ? 'Syncing...' : folderName}
          </span>
          {ws.hasUnsavedChanges && !ws.isSyncing && (
            <Text type="warning" style={{ fontSize: 10 }} className="workspace-unsaved">
              (unsaved)
            </Text>
          )}
        </>
      ) : (
        <>
          <FolderOpenOutlined style={{ color: idleColor }} />
          <Text type="secondary" style={{ fontSize: 12 }}>
            Link Workspace
          </Text>
        </>
      )}
    </Button>
  );

  const unsavedNames = unsavedRecordNames(marks, collections, environments);

  return (
    <>
      <Dropdown menu={{ items, onClick: onMenu }} trigger={['click']} placement={compact ? 'topLeft' : 'top'}>
        {trigger}
      </Dropdown>
      <MountWhenOpened open={dialog === 'unsaved'}>
        <UnsavedUnlinkDialog open={dialog === 'unsaved'} onCancel={() => setDialog(null)} onDiscard={() => void runUnlink()} onSave={() => void saveAndUnlink()} />
      </MountWhenOpened>
      <MountWhenOpened open={dialog === 'initialize'}>
        <InitializeWorkspaceDialog
          open={dialog === 'initialize'}
          onCancel={() => {
            setDialog(null);
            setPendingFolder(null);
          }}
          onCreate={() => void createWorkspace()}
        />
      </MountWhenOpened>
      <MountWhenOpened open={dialog === 'notFound'}>
        <Modal
          title="Workspace Folder Not Found"
          open={dialog === 'notFound'}
          onCancel={() => setDialog(null)}
          footer={[
            <Button key="cancel" onClick={() => setDialog(null)}>
              Cancel
            </Button>,
            <Button key="unlink" danger onClick={() => void runUnlink()}>
              Unlink
            </Button>,
            <Button
              key="relink"
              type="primary"
              onClick={() => {
                setDialog(null);
                void runUnlink(false).then(runLink);
              }}
            >
              Link to New Folder
            </Button>,
          ]}
        >
          <p>The linked workspace folder no longer exists.</p>
          <p>It may have been moved, renamed, or deleted.</p>
          <Text type="secondary">{`Previous path: ${ws.linkedPath ?? ''}`}</Text>
        </Modal>
      </MountWhenOpened>
      <MountWhenOpened open={dialog === 'discard'}>
        <DangerConfirm
          title="Discard Unsaved Changes?"
          open={dialog === 'discard'}
          okText="Discard & Sync"
          onCancel={() => setDialog(null)}
          onOk={() => {
            setDialog(null);
            void runSync();
          }}
        >
          <p>Syncing from the folder replaces these records with the folder&apos;s version; their unsaved changes will be lost:</p>
          <ul className="workspace-unsaved-list">
            {unsavedNames.map((n) => (
              <li key={n}>{n}</li>
            ))}
          </ul>
        </DangerConfirm>
      </MountWhenOpened>
      <MountWhenOpened open={dialog === 'overwrite'}>
        <DangerConfirm
          title="Overwrite Workspace Folder?"
          open={dialog === 'overwrite'}
          okText="Overwrite"
          onCancel={() => setDialog(null)}
          onOk={() => {
            setDialog(null);
            void runSave(true);
          }}
        >
          <p>The workspace folder changed on disk since it was last read (for example by a pull).</p>
          <p>Saving writes your unsaved changes over those files. Sync from the folder instead to take its version.</p>
        </DangerConfirm>
      </MountWhenOpened>
    </>
  );
}
