// The response pane: meta bar, actions, and the Pretty / Raw / Headers / Info tabs. Only the
// active tab is mounted, so a large body lives once in the page (in the response itself) and once
// in the one editor showing it. The viewer does not subscribe to the edited request: the parts
// that follow it (cURL, request details) read it themselves, so typing in the request editor
// never re-renders the body views.
import { memo, useMemo, useState } from 'react';
import { Button, Modal, Space, Spin, Tabs, Tag, Tooltip, Typography } from 'antd';
import { useStore } from 'react-redux';
import { useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { CodeEditor } from '../editor/CodeEditor';
import { JsonView } from './JsonView';
import { HeadersTable, ResponseInfo, responseHeaderRows } from './ResponseInfo';
import { copyCurl, copyResponse, curlFor, type CurlSource } from './responseActions';
import {
  copyResponseText,
  detectContent,
  formatSize,
  formatTime,
  isEmptyJsonData,
  statusTagColor,
  timeTagColor,
  type ResponseTab,
  type ViewedResponse,
} from './responseView';
import { useDarkTheme } from './useDarkTheme';
import { SaveToCollectionModal } from '../history/SaveToCollectionModal';
import { CompareResponsesModal, Deferred } from '../app/deferredDialogs';

export interface ResponseViewerProps {
  response: ViewedResponse | null;
  loading?: boolean;
  className?: string;
}

const CURL_FAILURE_TEXT = '# Cannot generate cURL command: URL is required\n# Please enter a URL in the request bar first';

function curlSource(state: RootState): CurlSource {
  return {
    request: state.request,
    environments: state.environment.environments,
    activeEnvironmentId: state.environment.activeEnvironmentId,
    globalRequestSettings: state.ui.globalRequestSettings,
  };
}

/** The cURL dialog's contents; mounted only while the dialog is open, as it follows the edited request. */
function CurlDialogBody({ editorTheme }: { editorTheme: string }) {
  const request = useAppSelector((s) => s.request);
  const environments = useAppSelector((s) => s.environment.environments);
  const activeEnvironmentId = useAppSelector((s) => s.environment.activeEnvironmentId);
  const globalRequestSettings = useAppSelector((s) => s.ui.globalRequestSettings);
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
function SaveDialog({ onClose }: { onClose: () => void }) {
  const request = useAppSelector((s) => s.request);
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

function ResponseViewerComponent({ response, loading = false, className }: ResponseViewerProps) {
  const dark = useDarkTheme();
  const editorTheme = dark ? 'vs-dark' : 'vs-light';
  const store = useStore<RootState>();
  const detected = useMemo(() => (response ? detectContent(response) : null), [response]);
  // The tab chosen for a response; a new response brings its own choice.
  const [chosen, setChosen] = useState<{ response: ViewedResponse | null; tab: ResponseTab } | null>(null);
  const tab: ResponseTab = chosen && chosen.response === response ? chosen.tab : (detected?.tab ?? 'raw');
  const [curlOpen, setCurlOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const [compareOpen, setCompareOpen] = useState(false);

  const rootClass = ['response-viewer', className].filter(Boolean).join(' ');

  if (loading) {
    return (
      <div className={`${rootClass} response-loading`}>
        <Spin tip="Loading response...">
          <div style={{ minHeight: 120 }} />
        </Spin>
      </div>
    );
  }

  if (!response || !detected) {
    return (
      <div className={`${rootClass} response-empty`}>
        <div style={{ textAlign: 'center', padding: 40 }}>
          <Typography.Text strong>Send a request to see the response</Typography.Text>
          <br />
          <Typography.Text type="secondary">Configure your request in the Request tab, then click the Send button</Typography.Text>
        </div>
      </div>
    );
  }

  const body = response.body ?? '';
  // Responses kept from earlier runs may lack figures; they show as 0 rather than break the view.
  const { status = 0, time_ms: time = 0, size_bytes: size = 0 } = response.metadata ?? {};
  const showTree = detected.isJson && !isEmptyJsonData(detected.parsed);

  const onCopyResponse = () => void copyResponse(copyResponseText(body, detected.isJson, detected.parsed));
  const onCopyCurl = () => void copyCurl(curlSource(store.getState()), false);
  const onDialogCopy = async () => {
    if (await copyCurl(curlSource(store.getState()), true)) setCurlOpen(false);
  };

  const pretty = showTree ? (
    <div className="response-json-scroll" style={{ height: '100%', overflow: 'auto', padding: 16 }}>
      <JsonView className="response-json-view" data={detected.parsed} />
    </div>
  ) : (
    <BodyEditor body={body} editorTheme={editorTheme} />
  );

  const raw = body ? (
    <BodyEditor body={body} editorTheme={editorTheme} />
  ) : (
    <div style={{ padding: 16 }}>
      <Typography.Text type="secondary">No response body</Typography.Text>
    </div>
  );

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
      <Tabs
        className="response-tabs"
        activeKey={tab}
        onChange={(key) => setChosen({ response, tab: key as ResponseTab })}
        destroyOnHidden
        style={{ flex: 1, minHeight: 0 }}
        items={[
          { key: 'pretty', label: 'Pretty', children: pretty },
          { key: 'raw', label: 'Raw', children: raw },
          {
            key: 'headers',
            label: 'Headers',
            children: (
              <div style={{ height: '100%', overflow: 'auto' }}>
                <HeadersTable rows={responseHeaderRows(response.metadata?.headers)} />
              </div>
            ),
          },
          {
            key: 'info',
            label: 'Info',
            children: <ResponseInfo response={response} isJson={detected.isJson} parsed={detected.parsed} editorTheme={editorTheme} />,
          },
        ]}
      />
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
        {curlOpen ? <CurlDialogBody editorTheme={editorTheme} /> : null}
      </Modal>
      {saveOpen ? <SaveDialog onClose={() => setSaveOpen(false)} /> : null}
      <Deferred opened={compareOpen}>
        {compareOpen ? <CompareResponsesModal open onCancel={() => setCompareOpen(false)} currentResponse={response} /> : null}
      </Deferred>
    </div>
  );
}

/** Memoised: the workspace panel re-renders on layout changes; the body views need not. */
export const ResponseViewer = memo(ResponseViewerComponent);
export default ResponseViewer;
