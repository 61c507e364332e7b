// Read-only views of the stored headers, body, authentication and settings, shown in the
// request panel's tabs until their editors are plugged in.

import { Descriptions, Empty, Table, Typography } from 'antd';
import { useAppSelector } from '../../store/hooks';
import { effectiveRequestSettings, globalSettingsOf, type KeyValue } from '../../store/records';
import { maskApiKey } from '../../services/security';

function RowsTable({ rows, label }: { rows: KeyValue[]; label: string }) {
  if (rows.length === 0) return <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={`No ${label}`} />;
  return (
    <Table<KeyValue & { index: number }>
      size="small"
      pagination={false}
      rowKey="index"
      dataSource={rows.map((r, index) => ({ ...r, index }))}
      columns={[
        { title: 'Enabled', key: 'enabled', width: 80, render: (_, r) => (r.enabled ? 'Yes' : 'No') },
        { title: 'Key', dataIndex: 'key', key: 'key' },
        { title: 'Value', dataIndex: 'value', key: 'value' },
      ]}
    />
  );
}

export function StoredHeadersView() {
  const headers = useAppSelector((s) => s.request.headers);
  return (
    <div className="stored-headers">
      <RowsTable rows={headers} label="headers" />
    </div>
  );
}

export function StoredBodyView() {
  const { bodyType, body } = useAppSelector((s) => s.request);
  let content: React.ReactNode;
  switch (bodyType) {
    case 'json':
      content = <pre className="stored-body-text">{body.json}</pre>;
      break;
    case 'raw':
      content = <pre className="stored-body-text">{body.raw}</pre>;
      break;
    case 'x-www-form-urlencoded':
      content = <RowsTable rows={body.urlencoded} label="fields" />;
      break;
    case 'form-data':
      content = (
        <RowsTable
          rows={body.formData.map((f) => ({ key: f.key, value: f.type === 'file' ? `[file: ${f.fileName || f.value}]` : f.value, enabled: f.enabled }))}
          label="fields"
        />
      );
      break;
    case 'binary':
      content = <Typography.Text>{body.binaryPath || 'No file'}</Typography.Text>;
      break;
    default:
      content = <Typography.Text type="secondary">This request has no body</Typography.Text>;
  }
  return (
    <div className="stored-body">
      <Typography.Paragraph>
        Body type: <Typography.Text code>{bodyType}</Typography.Text>
      </Typography.Paragraph>
      {content}
    </div>
  );
}

export function StoredAuthView() {
  const auth = useAppSelector((s) => s.request.auth);
  const items: { label: string; children: string }[] = [{ label: 'Type', children: auth?.type ?? 'none' }];
  if (auth?.type === 'basic') {
    if (auth.basicAuthMode === 'encoded') items.push({ label: 'Token', children: maskApiKey(auth.basicAuthToken ?? '') });
    else items.push({ label: 'Username', children: auth.basicAuth?.username ?? '' });
  }
  if (auth?.type === 'bearer') items.push({ label: 'Token', children: maskApiKey(auth.bearerToken ?? '') });
  if (auth?.type === 'oauth2') {
    items.push({ label: 'Token type', children: auth.oauth2?.tokenType || 'Bearer' });
    items.push({ label: 'Access token', children: maskApiKey(auth.oauth2?.accessToken ?? '') });
  }
  if (auth?.apiKey && (auth.apiKeyEnabled || auth.type === 'apikey')) {
    items.push({ label: 'API key', children: `${auth.apiKey.key} (${auth.apiKey.in}): ${maskApiKey(auth.apiKey.value)}` });
  }
  return <Descriptions className="stored-auth" size="small" column={1} items={items.map((i) => ({ key: i.label, ...i }))} />;
}

export function StoredSettingsView() {
  const overrides = useAppSelector((s) => s.request.settings);
  const ui = useAppSelector((s) => s.ui);
  const settings = effectiveRequestSettings(overrides, globalSettingsOf(ui));
  return (
    <Descriptions
      className="stored-settings"
      size="small"
      column={1}
      items={[
        { key: 't', label: 'Timeout (ms)', children: `${settings.timeout_ms}` },
        { key: 'f', label: 'Follow redirects', children: `${settings.followRedirects}` },
        { key: 'm', label: 'Max redirects', children: `${settings.maxRedirects}` },
        { key: 'e', label: 'Auto-encode URL', children: `${settings.autoEncodeUrl}` },
        { key: 's', label: 'Validate SSL', children: `${settings.validateSsl}` },
      ]}
    />
  );
}
