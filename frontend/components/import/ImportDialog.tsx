// "Import": a whole collection from a file or a URL, an environment from a file, or a workspace
// folder (the folder import dialog). Converts with the collection and environment converters,
// resolves name clashes with the user, adds the result to the store and shows it in the sidebar.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Card, Divider, Input, Modal, Radio, Space, Spin, Tabs, Tag, Typography, Upload, message } from 'antd';
import { InboxOutlined, LinkOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import type { RootState } from '../../store/store';
import type { ImportTab } from '../app/importRequest';
import { useAppDispatch } from '../../store/hooks';
import { importCollection, namesClash, replaceCollection, setActiveCollection } from '../../store/collectionSlice';
import { addEnvironment } from '../../store/environmentSlice';
import { setActiveSidebarPanel } from '../../store/uiSlice';
import { newId, type Collection } from '../../store/records';
import { prepareCollectionRows } from '../collections/treeRows';
import {
  convertEnvironment,
  detectEnvironmentFormat,
  freeEnvironmentName,
  previewEnvironment,
  validateEnvironment,
  type CollectionFormat,
  type EnvironmentFormat,
} from '../../formats/collectionImport';
import { collectIds, freshenTakenIdsInSlices } from '../../formats/importText';
import { IMPORT_SLICE_MS, blobText, fetchImportUrl, freezeDeepInSlices, importCollectionInput, type UrlCheck } from '../../services/importService';
import { nextTask } from '../../store/partedStorage';
import { SecurityValidators } from '../request/urlValidator';
import { CollectionExistsDialog } from './CollectionExistsDialog';
import { FolderImportDialog } from './FolderImportDialog';
import { CloseRow, FOLDER_TAB_LABEL, FolderTab, TabNotices } from './dialogParts';
import { shownText } from '../app/shownText';
import { useDialogContainer } from '../app/appDialogs';
import { COLLECTION_FORMAT_CHOICES, ENVIRONMENT_FORMAT_CHOICES, MESSAGES, dropHint, formatLabel, importFailed } from './importDialogRules';

export interface ImportDialogProps {
  open: boolean;
  onClose: () => void;
  onImportSuccess?: (collection: Collection) => void;
  /** The tab shown when the dialog is mounted ("collection" unless given). */
  defaultTab?: ImportTab;
}

const { Text } = Typography;
const SUCCESS_CLOSE_MS = 1500;


// Redirects of an import URL to another server are held to the send path's URL rules.
const checkRedirect: UrlCheck = (url) => {
  const result = SecurityValidators.url(url);
  return result.valid ? null : result.error ?? 'URL not allowed';
};

function Ribbon() {
  return <Tag color="blue" style={{ marginLeft: 8 }}>Recommended</Tag>;
}

function FormatChoice<T extends string>({ value, onChange, choices, detected }: { value: T; onChange: (v: T) => void; choices: { value: T; label: string }[]; detected: T | null }) {
  return (
    <div className="form-item">
      <Text strong>Import format</Text>
      <Radio.Group value={value} onChange={(e) => onChange(e.target.value as T)} style={{ display: 'flex', flexDirection: 'column', gap: 4, marginTop: 8 }}>
        {choices.map((c) => (
          <Radio key={c.value} value={c.value}>
            {c.label}
            {c.value === 'unknown' && <Ribbon />}
          </Radio>
        ))}
      </Radio.Group>
      {detected && <Tag color="green" style={{ marginTop: 8 }}>{`Detected: ${formatLabel(detected)}`}</Tag>}
    </div>
  );
}

function formatNote(format: string): ReactNode {
  if (format === 'unknown') return 'The format will be automatically detected. You can also select a specific format above.';
  return (
    <>
      {`Will import as ${formatLabel(format)} format. Select `}
      &quot;Auto-detect&quot;
      {' to let the system determine the format.'}
    </>
  );
}

/** The drop area; the chosen file is handed over unread and is never uploaded anywhere. */
function DropArea({ accept, busy, busyText, format, onFile }: { accept: string; busy: boolean; busyText: string; format: string; onFile: (file: Blob) => void }) {
  return (
    <div>
      <Upload.Dragger
        accept={accept}
        multiple={false}
        showUploadList={false}
        disabled={busy}
        beforeUpload={(file) => {
          onFile(file);
          return false;
        }}
      >
        {busy ? (
          <div style={{ padding: 16 }}>
            <Spin />
            <div style={{ marginTop: 8 }}>{busyText}</div>
          </div>
        ) : (
          <>
            <p className="ant-upload-drag-icon">
              <InboxOutlined style={{ fontSize: 32, color: '#1890ff' }} />
            </p>
            <p className="ant-upload-text">Click or drag file to this area to upload</p>
            <p className="ant-upload-hint">{dropHint(format)}</p>
          </>
        )}
      </Upload.Dragger>
    </div>
  );
}

export function ImportDialog({ open, onClose, onImportSuccess, defaultTab = 'collection' }: ImportDialogProps) {
  const store = useStore<RootState>();
  const dispatch = useAppDispatch();
  const container = useDialogContainer();

  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [format, setFormat] = useState<CollectionFormat>('unknown');
  const [detected, setDetected] = useState<CollectionFormat | null>(null);
  const [url, setUrl] = useState('');

  const [clashOpen, setClashOpen] = useState(false);
  const [pending, setPending] = useState<Collection | null>(null);
  // What the import waiting for the clash question did not read (said once it is stored), and the
  // id its tree rows were made under.
  const pendingNotice = useRef<string | undefined>(undefined);
  const pendingId = useRef<string | undefined>(undefined);
  const [existingName, setExistingName] = useState('');

  const [envBusy, setEnvBusy] = useState(false);
  const [envSuccess, setEnvSuccess] = useState(false);
  const [envError, setEnvError] = useState<string | null>(null);
  const [envFormat, setEnvFormat] = useState<EnvironmentFormat>('unknown');
  const [envDetected, setEnvDetected] = useState<EnvironmentFormat | null>(null);
  const [folderImportOpen, setFolderImportOpen] = useState(false);

  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The collection import in progress, which Cancel (or closing the dialog) stops.
  const running = useRef<AbortController | null>(null);
  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    running.current?.abort();
  }, []);

  const reset = () => {
    setBusy(false);
    setSuccess(false);
    setError(null);
    setFormat('unknown');
    setDetected(null);
    setUrl('');
    setClashOpen(false);
    setPending(null);
    setExistingName('');
    setEnvBusy(false);
    setEnvSuccess(false);
    setEnvError(null);
    setEnvFormat('unknown');
    setEnvDetected(null);
  };

  /** Stops the collection import in progress (not one waiting for the clash question). */
  const cancelImport = () => {
    if (!running.current) return;
    running.current.abort();
    running.current = null;
    setBusy(false);
    message.info('Import cancelled');
  };

  const close = () => {
    if (busy && !running.current) return;
    cancelImport();
    reset();
    onClose();
  };

  // A new import started while an earlier one's close is pending keeps the dialog open.
  const keepOpen = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };

  const closeSoon = () => {
    keepOpen();
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      reset();
      onClose();
    }, SUCCESS_CLOSE_MS);
  };

  const fail = (text: string) => {
    setError(text);
    setBusy(false);
  };

  const finish = (collection: Collection, replaceName: string | null, notice?: string, chosenId?: string) => {
    let id: string | undefined;
    if (replaceName !== null) {
      const index = store.getState().collection.collections.findIndex((c) => namesClash(c.name, replaceName));
      dispatch(replaceCollection({ existingName: replaceName, newCollection: collection }));
      id = store.getState().collection.collections[index]?.id;
      message.success(`Collection "${shownText(collection.name)}" replaced successfully`);
    } else {
      dispatch(importCollection(collection, chosenId));
      const list = store.getState().collection.collections;
      id = list[list.length - 1]?.id;
      message.success(`Collection "${shownText(collection.name)}" imported successfully`);
    }
    // What the document held that was not read is said beside the success, as the paste import does.
    if (notice) message.warning(notice, 8);
    onImportSuccess?.(collection);
    setSuccess(true);
    setBusy(false);
    if (id) dispatch(setActiveCollection(id));
    dispatch(setActiveSidebarPanel('collections'));
    closeSoon();
  };

  /** Marks a collection import as started; the signal tells whether it was cancelled since. */
  const begin = (): AbortSignal => {
    keepOpen();
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    setBusy(true);
    setError(null);
    setSuccess(false);
    setDetected(null);
    return controller.signal;
  };

  const importCollectionFrom = async (input: unknown, unknownMessage: string, started?: AbortSignal, json = false) => {
    const signal = started ?? begin();
    const result = await importCollectionInput(input, format, signal, { json });
    if (signal.aborted) return;
    running.current = null;
    if (!result.success) {
      console.error('Import error:', result.error);
      fail(importFailed(result.error));
      return;
    }
    const outcome = result.outcome;
    if (outcome.detected !== 'unknown') setDetected(outcome.detected);
    if (outcome.used === 'unknown') return fail(unknownMessage);
    if (outcome.error !== undefined) {
      console.error('Import error:', outcome.error);
      return fail(importFailed(outcome.error));
    }
    const collection = outcome.collection;
    if (!collection) return fail(MESSAGES.noResult);
    // Ids kept from the file (a request file) must not repeat ids the store holds.
    const existing = store.getState().collection.collections;
    await freshenTakenIdsInSlices(collection.items, collectIds(existing), IMPORT_SLICE_MS, nextTask);
    await nextTask();
    await freezeDeepInSlices(collection, IMPORT_SLICE_MS);
    // The sidebar opens on the new collection: its rows are made beforehand, under the id it gets.
    const id = newId();
    if (Array.isArray(collection.items)) await prepareCollectionRows(id, collection.items, nextTask, IMPORT_SLICE_MS);
    // Adding it to the store and its first drawing start on a turn of their own, not at the end of
    // the last slice of preparing.
    await nextTask();
    const clash = existing.find((c) => namesClash(c.name, collection.name));
    if (clash) {
      pendingNotice.current = outcome.notice;
      pendingId.current = id;
      setPending(collection);
      setExistingName(clash.name);
      setClashOpen(true);
      return;
    }
    finish(collection, null, outcome.notice, id);
  };

  const importFromUrl = async () => {
    const signal = begin();
    const fetched = await fetchImportUrl(url, { checkUrl: checkRedirect, signal });
    if (signal.aborted) return;
    if (!fetched.success) {
      running.current = null;
      console.error('Import error:', fetched.error);
      return fail(importFailed(fetched.error));
    }
    // An answer its server calls JSON must parse as JSON; if it does not, the import failed.
    await importCollectionFrom(fetched.body, MESSAGES.unknownUrl, signal, fetched.json);
  };

  const decide = (choice: 'replace' | 'copy' | 'cancel') => {
    const collection = pending;
    const name = existingName;
    // A second click while the dialog fades out finds nothing waiting.
    if (!clashOpen) return;
    setClashOpen(false);
    setPending(null);
    setExistingName('');
    if (choice === 'cancel' || !collection) {
      setBusy(false);
      message.info('Import cancelled');
      return;
    }
    finish(collection, choice === 'replace' ? name : null, pendingNotice.current, pendingId.current);
  };

  const importEnvironmentText = (text: string) => {
    keepOpen();
    setEnvBusy(true);
    setEnvError(null);
    setEnvSuccess(false);
    setEnvDetected(null);
    try {
      const found = detectEnvironmentFormat(text);
      if (found !== 'unknown') setEnvDetected(found);
      const used = envFormat !== 'unknown' ? envFormat : found;
      if (used === 'unknown') {
        setEnvError(MESSAGES.unknownEnvironment);
        setEnvBusy(false);
        return;
      }
      const env = convertEnvironment(text, used);
      const validation = validateEnvironment(env);
      if (!validation.valid || !env) {
        setEnvError(validation.error ?? 'Invalid environment file');
        setEnvBusy(false);
        return;
      }
      const name = freeEnvironmentName(env.name, store.getState().environment.environments.map((e) => e.name));
      dispatch(addEnvironment({ name, variables: env.variables }));
      dispatch(setActiveSidebarPanel('environments'));
      message.success(`Environment "${shownText(name)}" imported with ${previewEnvironment(env).variableCount} variables`);
      setEnvSuccess(true);
      setEnvBusy(false);
      closeSoon();
    } catch (err) {
      console.error('Environment import error:', err);
      setEnvError(importFailed(err instanceof Error ? err.message : undefined));
      setEnvBusy(false);
    }
  };

  const collectionTab = (
    <div className="export-form">
      <TabNotices
        error={error}
        onClearError={() => setError(null)}
        success={success}
        detected={detected}
        successText="Collection was successfully imported and added to your collections."
      />
      <FormatChoice value={format} onChange={setFormat} choices={COLLECTION_FORMAT_CHOICES} detected={detected} />
      <Divider />
      <Card size="small" title="Import from File" style={{ marginBottom: 16 }}>
        <DropArea
          accept=".json,.yaml,.yml,.txt"
          busy={busy}
          busyText="Importing and analyzing collection..."
          format={format}
          onFile={(file) => void importCollectionFrom(file, MESSAGES.unknownFile)}
        />
      </Card>
      <Card size="small" title="Import from URL" style={{ marginBottom: 16 }}>
        <Space.Compact style={{ width: '100%' }}>
          <Input
            aria-label="Collection URL"
            prefix={<LinkOutlined />}
            placeholder="Enter collection URL"
            value={url}
            disabled={busy}
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            onChange={(e) => setUrl(e.target.value)}
          />
          <Button type="primary" loading={busy} disabled={!url.trim()} onClick={() => void importFromUrl()}>
            {format === 'unknown' ? 'Import from URL' : `Import as ${formatLabel(format)}`}
          </Button>
        </Space.Compact>
        {format !== 'unknown' && !busy && url.trim() !== '' && <Tag color="blue" style={{ marginTop: 8 }}>{`Selected: ${formatLabel(format)}`}</Tag>}
      </Card>
      <Text type="secondary">{formatNote(format)}</Text>
      {busy && !clashOpen ? (
        <div className="form-actions" style={{ display: 'flex', justifyContent: 'flex-end', marginTop: 16 }}>
          <Button onClick={cancelImport}>Cancel</Button>
        </div>
      ) : (
        <CloseRow onClose={close} disabled={busy} />
      )}
    </div>
  );

  const environmentTab = (
    <div className="export-form">
      <TabNotices
        error={envError}
        onClearError={() => setEnvError(null)}
        success={envSuccess}
        detected={envDetected}
        successText="Environment was successfully imported and added to your environments."
      />
      <FormatChoice value={envFormat} onChange={setEnvFormat} choices={ENVIRONMENT_FORMAT_CHOICES} detected={envDetected} />
      <Divider />
      <Card size="small" title="Import from File" style={{ marginBottom: 16 }}>
        <DropArea
          accept=".json"
          busy={envBusy}
          busyText="Importing environment..."
          format={envFormat}
          onFile={(file) => {
            keepOpen();
            blobText(file).then(importEnvironmentText, (err: unknown) => setEnvError(importFailed(err instanceof Error ? err.message : String(err))));
          }}
        />
      </Card>
      <Text type="secondary">{formatNote(envFormat)}</Text>
      <CloseRow onClose={close} disabled={busy} />
    </div>
  );

  const folderTab = (
    <FolderTab
      title="Import from Git / Version Control"
      text="Import collections and environments from a folder that was previously exported for Git. Use this to restore from a Git repository or import shared API collections from your team."
      bullets={['Imports all collection JSON files from the folder', 'Imports all environments from the environments subfolder']}
      button="Import from Folder"
      hint="Choose a folder containing collections and environments (e.g., from a Git repo)"
      onOpen={() => setFolderImportOpen(true)}
      onClose={close}
      closeDisabled={busy}
    />
  );

  return (
    <>
      <Modal title="Import" open={open} width={600} footer={null} onCancel={close} className="import-dialog" getContainer={container}>
        <Tabs
          defaultActiveKey={defaultTab}
          items={[
            { key: 'collection', label: 'Collection', children: collectionTab },
            { key: 'environment', label: 'Environment', children: environmentTab },
            {
              key: 'folder',
              label: FOLDER_TAB_LABEL,
              children: folderTab,
            },
          ]}
        />
      </Modal>
      <CollectionExistsDialog
        open={clashOpen}
        collectionName={existingName}
        onReplace={() => decide('replace')}
        onCreateCopy={() => decide('copy')}
        onCancel={() => decide('cancel')}
      />
      <FolderImportDialog visible={folderImportOpen} onClose={() => setFolderImportOpen(false)} />
    </>
  );
}

export default ImportDialog;
