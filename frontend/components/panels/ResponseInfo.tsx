// The Info tab: a summary of the response, the edited request's method and URL, and collapsible
// panels with the structure, the headers and the timing.
import { memo } from 'react';
import { Card, Col, Collapse, Progress, Row, Table, Tag, Typography } from 'antd';
import { CheckCircleOutlined, CloseCircleOutlined, ExclamationCircleOutlined } from '@ant-design/icons';
import { useAppSelector } from '../../store/hooks';
import { selectRequestHeaders, selectRequestMethod, selectRequestUrl } from '../../store/requestSlice';
import type { Request } from '../../store/records';
import { CodeEditor } from '../editor/CodeEditor';
import { JsonView } from './JsonView';
import { WHOLE_TEXT_UP_TO, WrappedText } from '../request/WrappedText';
import {
  cacheStatus,
  contentTypeLabel,
  headerText,
  infoStatus,
  infoTimeColor,
  reasonText,
  sizeParts,
  timeProgress,
  type ViewedResponse,
} from './responseView';

/** Bodies above this many characters go to the code editor rather than a block of text. */
export const MAX_PRE_CHARS = 100_000;

const HEADER_COLUMNS = [
  { title: 'Header', dataIndex: 'name', key: 'name', width: '40%' },
  { title: 'Value', dataIndex: 'value', key: 'value', width: '60%' },
];

interface HeaderRow {
  key: string;
  name: string;
  value: string;
}

export function responseHeaderRows(headers: ViewedResponse['metadata']['headers'] | undefined): HeaderRow[] {
  return Object.keys(headers ?? {}).map((name) => ({ key: name, name, value: headerText(headers, name) }));
}

export function HeadersTable({ rows }: { rows: HeaderRow[] }) {
  return <Table className="response-headers-table" size="small" pagination={false} columns={HEADER_COLUMNS} dataSource={rows} />;
}

const StatusIcons = { check: CheckCircleOutlined, cross: CloseCircleOutlined, exclamation: ExclamationCircleOutlined };

const label = (text: string) => (
  <Typography.Text type="secondary" style={{ display: 'block', marginBottom: 4, whiteSpace: 'nowrap' }}>
    {text}
  </Typography.Text>
);

/**
 * The request the response came from when known; else the editor's, of which only this small part
 * re-renders while the user types.
 */
function RequestDetails({ sent }: { sent?: Request }) {
  const editedMethod = useAppSelector(selectRequestMethod);
  const editedUrl = useAppSelector(selectRequestUrl);
  const method = sent ? sent.method : editedMethod;
  const url = sent ? sent.url : editedUrl;
  return (
    <div style={{ marginTop: 16, padding: 12, border: '1px solid #d9d9d9', borderRadius: 4 }}>
      <Typography.Text strong>Request Details</Typography.Text>
      <div style={{ marginTop: 8 }}>
        <Typography.Text type="secondary">Method:</Typography.Text> <Tag color="blue">{method}</Tag>
      </div>
      <div style={{ marginTop: 8 }}>
        <Typography.Text type="secondary">URL:</Typography.Text>{' '}
        {url.length > WHOLE_TEXT_UP_TO ? (
          // A very long URL is read in a box that lays out only what is in view.
          <div style={{ fontSize: 12, marginTop: 4 }}>
            <WrappedText className="request-details-url" text={url} />
          </div>
        ) : (
          <span className="request-details-url" style={{ fontFamily: 'monospace', fontSize: 12, wordBreak: 'break-all' }}>
            {url}
          </span>
        )}
      </div>
    </div>
  );
}

function RequestHeaders({ sent }: { sent?: Request }) {
  const edited = useAppSelector(selectRequestHeaders);
  const headers = sent ? sent.headers : edited;
  const rows = headers
    .map((h, i) => ({ row: h, i }))
    .filter(({ row }) => row.enabled)
    .map(({ row, i }) => ({ key: String(i), name: row.key, value: row.value }));
  return <HeadersTable rows={rows} />;
}

export interface ResponseInfoProps {
  response: ViewedResponse;
  isJson: boolean;
  parsed: unknown;
  editorTheme: string;
  /** The request that was sent for this response. */
  request?: Request;
}

function ResponseInfoComponent({ response, isJson, parsed, editorTheme, request }: ResponseInfoProps) {
  const { status = 0, time_ms: time = 0, size_bytes: size = 0, headers = {} } = response.metadata ?? {};
  const statusLook = infoStatus(status);
  const Icon = StatusIcons[statusLook.icon];
  const timeColor = infoTimeColor(time);
  const sizeLook = sizeParts(size);
  const cache = cacheStatus(headers);
  const server = headerText(headers, 'server');
  const body = response.body ?? '';

  let structure;
  if (isJson) {
    structure = (
      <div style={{ maxHeight: 400, overflow: 'auto' }}>
        <JsonView data={parsed} />
      </div>
    );
  } else if (!body) {
    structure = <Typography.Text type="secondary">No response body</Typography.Text>;
  } else if (body.length > MAX_PRE_CHARS) {
    structure = <CodeEditor value={body} readOnly theme={editorTheme} height={400} />;
  } else {
    structure = (
      <pre style={{ maxHeight: 400, overflow: 'auto', margin: 0, fontFamily: 'monospace', whiteSpace: 'pre-wrap', wordBreak: 'break-all' }}>{body}</pre>
    );
  }

  return (
    <div className="response-info" style={{ padding: 16, height: '100%', overflow: 'auto' }}>
      <Card title="Response Summary" size="small">
        {/* Each item keeps a width its label fits in; a narrow pane wraps items, never words. */}
        <Row gutter={[16, 12]} wrap>
          <Col flex="1 1 130px" className="info-summary-item">
            {label('Status')}
            <div style={{ fontSize: 28, color: statusLook.color, display: 'flex', alignItems: 'center', gap: 8 }}>
              <Icon />
              <span className="info-status">{status}</span>
            </div>
            <Typography.Text type="secondary">{reasonText(status)}</Typography.Text>
          </Col>
          <Col flex="1 1 130px" className="info-summary-item">
            {label('Response Time')}
            <div style={{ fontSize: 24, color: timeColor }}>
              {time} <span style={{ fontSize: 14 }}>ms</span>
            </div>
            <Progress percent={timeProgress(time)} showInfo={false} size="small" strokeColor={timeColor} />
          </Col>
          <Col flex="1 1 130px" className="info-summary-item">
            {label('Response Size')}
            <div style={{ fontSize: 24 }}>
              {sizeLook.value} <span style={{ fontSize: 14 }}>{sizeLook.unit}</span>
            </div>
            <Typography.Text type="secondary">{size.toLocaleString()} bytes</Typography.Text>
          </Col>
          <Col flex="1 1 130px" className="info-summary-item">
            {label('Content Type')}
            <Tag color="blue">{contentTypeLabel(headers)}</Tag>
          </Col>
        </Row>
        <div style={{ marginTop: 16, display: 'flex', gap: 24, flexWrap: 'wrap' }}>
          <span>
            <Typography.Text type="secondary">Server:</Typography.Text> {server || 'Not specified'}
          </span>
          <span>
            <Typography.Text type="secondary">Cache Status:</Typography.Text> <Tag color={cache.hit ? 'green' : undefined}>{cache.text}</Tag>
          </span>
        </div>
      </Card>
      <RequestDetails sent={request} />
      <Collapse
        style={{ marginTop: 16 }}
        defaultActiveKey={[]}
        destroyOnHidden
        items={[
          {
            key: 'structure',
            label: (
              <span>
                Response Structure {isJson ? <Tag color="blue">JSON</Tag> : null}
              </span>
            ),
            children: structure,
          },
          {
            key: 'response-headers',
            label: 'Response Headers',
            children: (
              <div style={{ maxHeight: 300, overflow: 'auto' }}>
                <HeadersTable rows={responseHeaderRows(headers)} />
              </div>
            ),
          },
          { key: 'request-headers', label: 'Request Headers', children: <RequestHeaders sent={request} /> },
          {
            key: 'timing',
            label: 'Timing Breakdown',
            children: (
              <div>
                <div>
                  <Typography.Text strong>Total Time:</Typography.Text> {time} ms
                </div>
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  Note: This includes DNS lookup, connection, TLS handshake, request upload, and response download time.
                </Typography.Text>
              </div>
            ),
          },
        ]}
      />
    </div>
  );
}

export const ResponseInfo = memo(ResponseInfoComponent);
