// What the response pane shows once there is a response: the meta bar, the actions, the Pretty / Raw /
// Headers / Info tabs and the dialogs they open. The first screen has no response, so this comes in a
// script of its own, loaded once that screen is drawn (see ResponseViewer.tsx).
import { createContext, useContext, useMemo, type Dispatch, type SetStateAction } from 'react';
import { Button, Modal, Space, Tabs, Tag, Tooltip, Typography } from 'antd';
import { useStore } from 'react-redux';
import { useAppSelector } from '../../store/hooks';
import { selectStoredGlobalRequestSettings } from '../../store/uiSlice';
import { selectActiveEnvironmentId, selectEnvironments } from '../../store/environmentSlice';
import { selectRequest } from '../../store/requestSlice';
import type { RootState } from '../../store/store';
import type { Request } from '../../store/records';
import { CodeEditor } from '../editor/CodeEditor';
import { JsonView } from './JsonView';
import { HeadersTable, ResponseInfo, responseHeaderRows } from './ResponseInfo';
import { copyCurl, copyResponse, curlFor, type CurlSource } from './responseActions';
import {
  copyResponseText,
  formatSize,
  formatTime,
  isEmptyJsonData,
  statusTagColor,
  timeTagColor,
  type DetectedContent,
  type ResponseTab,
  type ViewedResponse,
} from './responseView';
import { SaveToCollectionModal } from '../history/SaveToCollectionModal';
import { CompareResponsesModal, Deferred } from '../app/deferredDialogs';

const CURL_FAILURE_TEXT = '# Cannot generate cURL command: URL is required\n# Please enter a URL in the request bar first';

function curlSource(state: RootState, sent?: Request): CurlSource {
  return {
    request: sent ?? state.request,
    environments: state.environment.environments,
    activeEnvironmentId: state.environment.activeEnvironmentId,
    globalRequestSettings: state.ui.globalRequestSettings,
  };
}

/** The cURL dialog's contents; mounted only while the dialog is open, as it follows the edited request. */
function CurlDialogBody({ editorTheme, sent }: { editorTheme: string; sent?: Request }) {
  const edited = useAppSelector(selectRequest);
  const request = sent ?? edited;
  const environments = useAppSelector(selectEnvironments);
  const activeEnvironmentId = useAppSelector(selectActiveEnvironmentId);
  const globalRequestSettings = useAppSelector(selectStoredGlobalRequestSettings);
  const text = useMemo(() => {
    try {
      return curlFor({ request, environments, activeEnvironmentId, globalRequestSettings }, true);
    } catch {
      return CURL_FAILURE_TEXT;
    }
  }, [request, environments, activeEnvironmentId, globalRequestSettings]);
  return (
    <div>
      <p>This cURL command can be used to reproduce this request from the command line:</p>
      <CodeEditor value={text} language="shell" readOnly theme={editorTheme} height={300} />
      <p style={{ marginTop: 12 }}>
        <Typography.Text type="secondary">Tip: You can run this command directly in your terminal to reproduce this request.</Typography.Text>
      </p>
    </div>
  );
}

/** The save dialog; mounted only while open, as it reads the edited request. */
function SaveDialog({ onClose, sent }: { onClose: () => void; sent?: Request }) {
  const edited = useAppSelector(selectRequest);
  const request = sent ?? edited;
  return <SaveToCollectionModal open onCancel={onClose} request={request} />;
}

const FILL = { flex: 1 };

function BodyEditor({ body, editorTheme }: { body: string; editorTheme: string }) {
  // A column, so that the editor has a height even where the pane around it has none.
  return (
    <div style={{ height: '100%', minHeight: 240, display: 'flex', flexDirection: 'column' }}>
      <CodeEditor className="response-body-editor" value={body} language="text" readOnly theme={editorTheme} height="auto" style={FILL} />
    </div>
  );
}

/** What the tabs show. */
interface ShownResponse {
  response: ViewedResponse;
  body: string;
  detected: DetectedContent;
  editorTheme: string;
  sent?: Request;
}

// The tabs read the shown response from here rather than from their items: the tab list's own
// handlers keep the items they last drew alive after the list is taken down (while a request is
// sent), and items holding the body kept a replaced response's body alive with them.
const ShownResponseContext = createContext<ShownResponse | null>(null);

function PrettyTab() {
  const shown = useContext(ShownResponseContext);
  if (!shown) return null;
  const { detected } = shown;
  return detected.isJson && !isEmptyJsonData(detected.parsed) ? (
    <div className="response-json-scroll" style={{ height: '100%', overflow: 'auto', padding: 16 }}>
      <JsonView className="response-json-view" data={detected.parsed} />
    </div>
  ) : (
    <BodyEditor body={shown.body} editorTheme={shown.editorTheme} />
  );
}

function RawTab() {
  const shown = useContext(ShownResponseContext);
  if (!shown) return null;
  return shown.body ? (
    <BodyEditor body={shown.body} editorTheme={shown.editorTheme} />
  ) : (
    <div style={{ padding: 16 }}>
      <Typography.Text type="secondary">No response body</Typography.Text>
    </div>
  );
}

function HeadersTab() {
  const shown = useContext(ShownResponseContext);
  if (!shown) return null;
  return (
    <div style={{ height: '100%', overflow: 'auto' }}>
      <HeadersTable rows={responseHeaderRows(shown.response.metadata?.headers)} />
    </div>
  );
}

function InfoTab() {
  const shown = useContext(ShownResponseContext);
  if (!shown) return null;
  const { response, detected, editorTheme, sent } = shown;
  return <ResponseInfo response={response} isJson={detected.isJson} parsed={detected.parsed} editorTheme={editorTheme} request={sent} />;
}

const TAB_ITEMS = [
  { key: 'pretty', label: 'Pretty', children: <PrettyTab /> },
  { key: 'raw', label: 'Raw', children: <RawTab /> },
  { key: 'headers', label: 'Headers', children: <HeadersTab /> },
  { key: 'info', label: 'Info', children: <InfoTab /> },
];

/** The state the viewer keeps across sends: the chosen tab and which dialog is open. */
export interface ResponseContentProps {
  response: ViewedResponse;
  detected: DetectedContent;
  tab: ResponseTab;
  onTab: (tab: ResponseTab) => void;
  rootClass: string;
  editorTheme: string;
  /** The request this response came from; without it the cURL and request details follow the editor. */
  sent?: Request;
  curlOpen: boolean;
  setCurlOpen: Dispatch<SetStateAction<boolean>>;
  saveOpen: boolean;
  setSaveOpen: Dispatch<SetStateAction<boolean>>;
  compareOpen: boolean;
  setCompareOpen: Dispatch<SetStateAction<boolean>>;
}

export function ResponseContent({
  response,
  detected,
  tab,
  onTab,
  rootClass,
  editorTheme,
  sent,
  curlOpen,
  setCurlOpen,
  saveOpen,
  setSaveOpen,
  compareOpen,
  setCompareOpen,
}: ResponseContentProps) {
  const store = useStore<RootState>();
  const body = response.body ?? '';
  // Responses kept from earlier runs may lack figures; they show as 0 rather than break the view.
  const { status = 0, time_ms: time = 0, size_bytes: size = 0 } = response.metadata ?? {};
  const onCopyResponse = () => void copyResponse(copyResponseText(body, detected.isJson, detected.parsed));
  const onCopyCurl = () => void copyCurl(curlSource(store.getState(), sent), false);
  const onDialogCopy = async () => {
    if (await copyCurl(curlSource(store.getState(), sent), true)) setCurlOpen(false);
  };
  const shown = useMemo<ShownResponse>(() => ({ response, body, detected, editorTheme, sent }), [response, body, detected, editorTheme, sent]);

  return (
    <div className={rootClass}>
      <div className="response-meta" style={{ alignItems: 'center', justifyContent: 'space-between', flexWrap: 'wrap', padding: '8px 12px', flexShrink: 0 }}>
        <Space size={12} wrap className="response-meta-figures">
          <span>
            Status: <Tag color={statusTagColor(status)}>{status}</Tag>
          </span>
          <span>
            Time: <Tag color={timeTagColor(time)}>{formatTime(time)}</Tag>
          </span>
          <span>
            Size: <Tag>{formatSize(size)}</Tag>
          </span>
        </Space>
        <Space size={8} wrap>
          <Tooltip title="Copy Response Body (extracts data payload if available)">
            <Button type="primary" size="small" disabled={!body} onClick={onCopyResponse}>
              Copy Response
            </Button>
          </Tooltip>
          <Tooltip title="Save Request to Collection">
            <Button size="small" onClick={() => setSaveOpen(true)}>
              Save
            </Button>
          </Tooltip>
          <Tooltip title="Compare with Another Response">
            <Button size="small" onClick={() => setCompareOpen(true)}>
              Compare
            </Button>
          </Tooltip>
          <Tooltip title="View cURL Command">
            <Button size="small" onClick={() => setCurlOpen(true)}>
              cURL
            </Button>
          </Tooltip>
          <Tooltip title="Copy cURL Command">
            <Button size="small" onClick={onCopyCurl}>
              Copy cURL
            </Button>
          </Tooltip>
        </Space>
      </div>
      <ShownResponseContext.Provider value={shown}>
        <Tabs
          className="response-tabs"
          activeKey={tab}
          // The viewer's state setter itself: a function made here would hold this render's variables, the body among them.
          onChange={onTab as (key: string) => void}
          destroyOnHidden
          style={{ flex: 1, minHeight: 0 }}
          items={TAB_ITEMS}
        />
      </ShownResponseContext.Provider>
      <Modal
        title="cURL Command"
        width={800}
        open={curlOpen}
        onCancel={() => setCurlOpen(false)}
        destroyOnHidden
        footer={[
          <Button key="copy" type="primary" onClick={() => void onDialogCopy()}>
            Copy to Clipboard
          </Button>,
          <Button key="close" onClick={() => setCurlOpen(false)}>
            Close
          </Button>,
        ]}
      >
        {curlOpen ? <CurlDialogBody editorTheme={editorTheme} sent={sent} /> : null}
      </Modal>
      {saveOpen ? <SaveDialog onClose={() => setSaveOpen(false)} sent={sent} /> : null}
      <Deferred opened={compareOpen}>
        {compareOpen ? <CompareResponsesModal open onCancel={() => setCompareOpen(false)} currentResponse={response} /> : null}
      </Deferred>
    </div>
  );
}

