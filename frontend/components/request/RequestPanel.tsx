// Editor of the request being edited and the place where it is sent: the URL bar above six tabs,
// the send pipeline, and the two window events that send the current request.

import { Suspense, lazy, memo, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Divider, Tabs, message } from 'antd';
import {
  ApiOutlined,
  FileTextOutlined,
  LockOutlined,
  SettingOutlined,
  ThunderboltOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import type { Request } from '../../store/records';
import { resetRequest, selectRequestMethod } from '../../store/requestSlice';
import { loadIntoEditor, noteEditorLoaded } from './editorLoad';
import { commitHeldEdits } from './heldEdits';
import { sendRequest, type SendResult } from '../../services/sendRequest';
import { runSendPipeline, type Notifier } from './sendPipeline';
import { requestRateLimiter } from './rateLimiter';
import { UrlBar } from './UrlBar';
import { ParamsEditor } from './ParamsEditor';
import { TabShown } from './tabPane';
import { MountWhenOpened } from '../app/deferredDialogs';

// The first screen shows the Params tab: the other tabs, the preview and the dialogs load when
// first shown, so start-up neither loads nor runs their code (the forms, the import readers).
const HeadersEditor = lazy(() => import('./HeadersEditor').then((m) => ({ default: m.HeadersEditor })));
const BodyEditor = lazy(() => import('./BodyEditor').then((m) => ({ default: m.BodyEditor })));
const AuthSelector = lazy(() => import('./AuthEditor').then((m) => ({ default: m.AuthSelector })));
const RequestSettingsTab = lazy(() => import('./RequestSettingsEditor').then((m) => ({ default: m.RequestSettingsTab })));
const RequestInfoPanel = lazy(() => import('./RequestPreview').then((m) => ({ default: m.RequestInfoPanel })));
const ImportIntoEditorDialog = lazy(() => import('./ImportIntoEditorDialog').then((m) => ({ default: m.ImportIntoEditorDialog })));
const SaveRequestModal = lazy(() => import('./SaveRequestModal').then((m) => ({ default: m.SaveRequestModal })));

const loaded = (content: ReactNode) => <Suspense fallback={null}>{content}</Suspense>;

export { sendRequest, invokeSaveEnvironment, invokeDeleteEnvironment } from '../../services/sendRequest';

export const REPLAY_REQUEST_EVENT = 'replay-request';
export const AUTO_SEND_REQUEST_EVENT = 'korvanex:auto-send-request';

export interface RequestPanelProps {
  className?: string;
  onResponse?: (result: SendResult | null) => void;
  /** Told when a send starts, with the request as sent, and when it ends. */
  onSendingChange?: (sending: boolean, request: Request) => void;
}

const notifier: Notifier = {
  error: (text) => void message.error(text),
  info: (text) => void message.info(text),
  warning: (text) => void message.warning(text),
  success: (text, seconds) => void message.success(text, seconds),
};

/**
 * The request panel. Memoised: the workspace around it re-renders on every response and while its
 * border is dragged, and none of that changes the panel.
 */
export const RequestPanel = memo(function RequestPanel({ className, onResponse, onSendingChange }: RequestPanelProps) {
  const store = useStore<RootState>();
  const dispatch = useAppDispatch();
  const [sending, setSending] = useState(false);
  const autoSendMarker = useRef(false);
  const onResponseRef = useRef(onResponse);
  onResponseRef.current = onResponse;
  const onSendingRef = useRef(onSendingChange);
  onSendingRef.current = onSendingChange;
  // The sending state waiting to be drawn (see `setSending` below).
  const sendingShown = useRef<{ timer: ReturnType<typeof setTimeout>; show: () => void } | null>(null);
  const showSending = () => {
    const pending = sendingShown.current;
    if (!pending) return;
    sendingShown.current = null;
    clearTimeout(pending.timer);
    pending.show();
  };

  const send = useCallback(() => {
    // A key typed into a row is sent with the rest.
    commitHeldEdits();
    return runSendPipeline({
      getState: () => store.getState(),
      dispatch: (action) => dispatch(action),
      send: (options) => sendRequest(options),
      limiter: requestRateLimiter,
      notify: notifier,
      setSending: (next) => {
        if (next) {
          // What is sent is kept in the history: loading another request need not ask about it.
          noteEditorLoaded(store);
          const request = store.getState().request;
          // Drawn in a task of its own, once the request is on its way: drawn at once, the sending
          // state (the response pane's old body taken down with it) would hold the request back.
          const show = () => {
            setSending(true);
            onSendingRef.current?.(true, request);
          };
          showSending();
          sendingShown.current = { timer: setTimeout(showSending, 0), show };
          return;
        }
        // A send that ended first still says, in order, that it started.
        showSending();
        setSending(false);
        onSendingRef.current?.(false, store.getState().request);
      },
      onResponse: (result) => {
        showSending();
        onResponseRef.current?.(result);
      },
      autoSend: { isSet: () => autoSendMarker.current, clear: () => (autoSendMarker.current = false) },
    });
  }, [store, dispatch]);

  useEffect(
    () => () => {
      if (sendingShown.current) clearTimeout(sendingShown.current.timer);
    },
    [],
  );

  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const onReplay = () => void send();
    const onAutoSend = () => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        if (!store.getState().request.url) return;
        autoSendMarker.current = true;
        void send();
      }, 100);
      timers.add(timer);
    };
    window.addEventListener(REPLAY_REQUEST_EVENT, onReplay);
    window.addEventListener(AUTO_SEND_REQUEST_EVENT, onAutoSend);
    return () => {
      window.removeEventListener(REPLAY_REQUEST_EVENT, onReplay);
      window.removeEventListener(AUTO_SEND_REQUEST_EVENT, onAutoSend);
      for (const t of timers) clearTimeout(t);
    };
  }, [send, store]);

  const onSendRequest = useCallback(() => void send(), [send]);

  return (
    <div className={className ? `request-panel ${className}` : 'request-panel'}>
      <div className="request-url-section">
        <UrlBar
          onSendRequest={onSendRequest}
          loading={sending}
          preview={PREVIEW}
          renderImportDialog={renderUrlBarImportDialog}
          renderSaveDialog={renderSaveDialog}
        />
      </div>
      <Divider style={{ margin: '12px 0' }} />
      <RequestTabs />
    </div>
  );
});

const PREVIEW = loaded(<RequestInfoPanel />);
// Closed at start-up: mounted when first opened.
const renderUrlBarImportDialog = (props: { open: boolean; onClose: () => void }) => (
  <MountWhenOpened open={props.open}>
    <ImportIntoEditorDialog {...props} />
  </MountWhenOpened>
);
const renderSaveDialog = ({ open, onClose }: { open: boolean; onClose: () => void }) => (
  <MountWhenOpened open={open}>
    <SaveRequestModal open={open} onCancel={onClose} />
  </MountWhenOpened>
);

const tabLabel = (icon: ReactNode, text: string) => (
  <span>
    {icon} {text}
  </span>
);

/** The six editor tabs; a send (its sending flag) does not re-render them. */
const RequestTabs = memo(function RequestTabs() {
  const store = useStore<RootState>();
  const method = useAppSelector(selectRequestMethod);
  const [activeTab, setActiveTab] = useState('params');
  const [actionsImportOpen, setActionsImportOpen] = useState(false);
  const bodyLocked = method === 'GET' || method === 'HEAD';

  const items = [
    {
      key: 'params',
      label: tabLabel(<UnorderedListOutlined />, 'Params'),
      children: (
        <TabShown.Provider value={activeTab === 'params'}>
          <ParamsEditor />
        </TabShown.Provider>
      ),
    },
    {
      key: 'headers',
      label: tabLabel(<ApiOutlined />, 'Headers'),
      children: loaded(
        <TabShown.Provider value={activeTab === 'headers'}>
          <HeadersEditor />
        </TabShown.Provider>,
      ),
    },
    { key: 'body', label: tabLabel(<FileTextOutlined />, 'Body'), children: loaded(<BodyEditor />), disabled: bodyLocked },
    { key: 'auth', label: tabLabel(<LockOutlined />, 'Auth'), children: loaded(<AuthSelector />) },
    { key: 'settings', label: tabLabel(<SettingOutlined />, 'Settings'), children: loaded(<RequestSettingsTab />) },
    {
      key: 'actions',
      label: tabLabel(<ThunderboltOutlined />, 'Actions'),
      children: (
        <div className="request-actions" style={{ display: 'flex', gap: 8 }}>
          <Button onClick={() => setActionsImportOpen(true)}>Import Request</Button>
          <MountWhenOpened open={actionsImportOpen}>
            <ImportIntoEditorDialog open={actionsImportOpen} onClose={() => setActionsImportOpen(false)} />
          </MountWhenOpened>
          <Button danger onClick={() => void loadIntoEditor(store, resetRequest(), { ask: null })}>
            Reset Request
          </Button>
        </div>
      ),
    },
  ];
  // Opened by a click, closed by the choice or a click elsewhere: a menu opened by hovering stayed
  // drawn over the response pane after the choice.
  return <Tabs activeKey={activeTab} onChange={setActiveTab} items={items} more={{ trigger: ['click'] }} />;
});

export default RequestPanel;
