// Content of the "Request Preview" drawer: the edited request as it will be sent with the
// active environment, secrets masked, with its cURL form.

import { useMemo, type ReactNode } from 'react';
import { Alert, Button, Collapse, Descriptions, Tag, Tooltip, Typography, message } from 'antd';
import { CheckCircleOutlined, CopyOutlined, EnvironmentOutlined, StopOutlined } from '@ant-design/icons';
import { useAppSelector } from '../../store/hooks';
import { selectEnvironmentState } from '../../store/environmentSlice';
import { selectStoredGlobalRequestSettings, selectTheme } from '../../store/uiSlice';
import { selectRequest } from '../../store/requestSlice';
import { paletteIsDark, documentTheme } from './authStatus';
import { maskSecret, previewRequest, type PreviewPair } from './requestPreview';
import { shownLines, shownText } from '../app/shownText';
import { WHOLE_TEXT_UP_TO, WrappedText } from './WrappedText';

export interface RequestInfoPanelProps {
  className?: string;
}

const METHOD_COLORS: Record<string, string> = { GET: 'green', POST: 'blue', PUT: 'orange', DELETE: 'red', PATCH: 'purple' };

function previewPalette(dark: boolean) {
  return dark
    ? { section: '#262626', code: '#1f1f1f', name: '#58a6ff' }
    : { section: '#fafafa', code: '#f6f8fa', name: '#0366d6' };
}

async function copy(text: string, what: string) {
  try {
    await navigator.clipboard.writeText(text);
    void message.success(`${what} copied to clipboard`);
  } catch (err) {
    console.error('Copy failed:', err);
    void message.error(`Failed to copy ${what}`);
  }
}

function CopyButton({ text, what }: { text: string; what: string }) {
  return (
    <Tooltip title={`Copy ${what}`}>
      <Button size="small" type="text" aria-label={`Copy ${what}`} icon={<CopyOutlined />} onClick={() => void copy(text, what)} />
    </Tooltip>
  );
}

function secretOrEmpty(value: string | undefined): string {
  return value ? maskSecret(value) : '(empty)';
}

export function RequestInfoPanel({ className }: RequestInfoPanelProps) {
  const request = useAppSelector(selectRequest);
  const theme = useAppSelector(selectTheme);
  const globalSettings = useAppSelector(selectStoredGlobalRequestSettings);
  const { environments, activeEnvironmentId } = useAppSelector(selectEnvironmentState);
  const environment = environments.find((e) => e.id === activeEnvironmentId) ?? null;
  const palette = previewPalette(paletteIsDark(theme, documentTheme()));
  const data = useMemo(() => previewRequest(request, environment, globalSettings), [request, environment, globalSettings]);
  const { auth } = data;

  const codeBlock = { background: palette.code, padding: 8, borderRadius: 4, fontFamily: 'monospace', fontSize: 12 } as const;
  const pairs = (list: PreviewPair[], empty: string, cls: string) =>
    list.length === 0 ? (
      <Typography.Text type="secondary">{empty}</Typography.Text>
    ) : (
      <div className={cls} style={codeBlock}>
        {list.map((p, i) => (
          <div key={i} className="preview-line" style={{ wordBreak: 'break-all' }}>
            <span style={{ color: palette.name }}>{p.name}:</span> {p.value}
          </div>
        ))}
      </div>
    );

  const authItems: { key: string; label: string; children: ReactNode }[] = [
    { key: 'type', label: 'Auth Type', children: <Tag color={auth.type !== 'none' ? 'blue' : undefined}>{auth.type.toUpperCase()}</Tag> },
  ];
  if (auth.type === 'basic') {
    const encoded = auth.basicAuthMode === 'encoded';
    authItems.push({
      key: 'mode',
      label: 'Input Mode',
      children: encoded ? <Tag color="purple">Pre-encoded</Tag> : <Tag color="blue">Credentials</Tag>,
    });
    if (encoded) authItems.push({ key: 'token', label: 'Token', children: secretOrEmpty(auth.basicAuthToken) });
    else {
      authItems.push({ key: 'user', label: 'Username', children: auth.basicAuth?.username || '(empty)' });
      authItems.push({ key: 'pass', label: 'Password', children: auth.basicAuth?.password ? '***' : '(empty)' });
    }
  } else if (auth.type === 'bearer') {
    authItems.push({ key: 'token', label: 'Token', children: secretOrEmpty(auth.bearerToken) });
  } else if (auth.type === 'oauth2') {
    authItems.push({ key: 'tokenType', label: 'Token Type', children: auth.oauth2?.tokenType || 'Bearer' });
    authItems.push({ key: 'access', label: 'Access Token', children: secretOrEmpty(auth.oauth2?.accessToken) });
  }
  authItems.push({
    key: 'apiKey',
    label: 'API Key',
    children: data.apiKeyOn ? (
      <span>
        <Tag color="green">Enabled</Tag>
        <Typography.Text code>{auth.apiKey?.key}</Typography.Text> <Tag>{auth.apiKey?.in}</Tag>
      </span>
    ) : (
      <Tag>Disabled</Tag>
    ),
  });

  const authActive = auth.type !== 'none' || data.apiKeyOn;
  const scrolling = { maxHeight: 200, overflow: 'auto', whiteSpace: 'pre-wrap', wordBreak: 'break-all', margin: 0 } as const;
  // Every section is rendered while folded too, so its text is in the page as soon as the drawer opens.
  const sections = [
    {
      key: 'headers',
      label: `Headers (${data.headers.length})`,
      forceRender: true,
      children: pairs(data.headers, 'No headers configured', 'preview-headers'),
    },
    {
      key: 'params',
      label: `Query Parameters (${data.params.length})`,
      forceRender: true,
      children: pairs(data.params, 'No query parameters', 'preview-params'),
    },
    {
      key: 'auth',
      label: (
        <span>
          Authentication{' '}
          {authActive ? <CheckCircleOutlined style={{ color: '#52c41a' }} /> : <StopOutlined style={{ color: '#d9d9d9' }} />}
        </span>
      ),
      children: <Descriptions bordered size="small" column={1} items={authItems} />,
    },
    ...(data.body !== null
      ? [
          {
            key: 'body',
            label: 'Request Body',
            forceRender: true,
            extra: <CopyButton text={data.body} what="Body" />,
            children: (
              <pre className="preview-body" style={{ ...codeBlock, ...scrolling }}>
                {data.body}
              </pre>
            ),
          },
        ]
      : []),
    {
      key: 'curl',
      label: 'cURL Command',
      extra: <CopyButton text={data.curl} what="cURL command" />,
      forceRender: true,
      children: (
        <pre className="preview-curl request-preview-curl" style={{ ...scrolling, background: '#1e1e1e', color: '#d4d4d4', padding: 8, borderRadius: 4, fontSize: 12 }}>
          {/* A line of a very long URL or value is drawn by its start; the button copies the whole command. */}
          {shownLines(data.curl)}
        </pre>
      ),
    },
  ];

  return (
    <div className={className ? `request-info-panel ${className}` : 'request-info-panel'} style={{ padding: '0 4px' }}>
      {data.unresolved.length > 0 && (
        <Alert
          type="warning"
          showIcon
          message="Unresolved Environment Variables"
          style={{ marginBottom: 12 }}
          description={
            <ul style={{ margin: 0, paddingLeft: 16 }}>
              {data.unresolved.map((u, i) => (
                <li key={i}>
                  <Typography.Text code>{`{{${u.variable}}}`}</Typography.Text> in {u.location}
                </li>
              ))}
            </ul>
          }
        />
      )}
      <div style={{ background: palette.section, padding: '8px 12px', borderRadius: 4, marginBottom: 12 }}>
        <EnvironmentOutlined style={{ color: '#1890ff', marginRight: 8 }} />
        <Typography.Text strong style={{ marginRight: 8 }}>
          Environment:
        </Typography.Text>
        {environment ? <Tag color="blue">{shownText(environment.name)}</Tag> : <Tag>None Selected</Tag>}
      </div>
      <Descriptions
        title="Request Overview"
        bordered
        size="small"
        column={1}
        style={{ marginBottom: 12 }}
        items={[
          { key: 'method', label: 'Method', children: <Tag color={METHOD_COLORS[data.resolved.method]}>{data.resolved.method}</Tag> },
          {
            key: 'url',
            label: 'URL',
            children: data.fullUrl ? (
              <span>
                {data.fullUrl.length > WHOLE_TEXT_UP_TO ? (
                  // A very long URL is read in a box that lays out only what is in view; the button copies it whole.
                  <WrappedText className="preview-url" text={data.fullUrl} />
                ) : (
                  <Typography.Text code className="preview-url" style={{ wordBreak: 'break-all' }}>
                    {data.fullUrl}
                  </Typography.Text>
                )}
                <CopyButton text={data.fullUrl} what="URL" />
              </span>
            ) : (
              '(empty)'
            ),
          },
          { key: 'bodyType', label: 'Body Type', children: <Tag>{data.resolved.bodyType}</Tag> },
        ]}
      />
      <Collapse defaultActiveKey={['headers', 'auth']} items={sections} />
    </div>
  );
}

export default RequestInfoPanel;
