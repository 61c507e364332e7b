// The "Auth" tab: one authorization type and, independently of it, an API key; a summary of
// what will be sent and warnings when a chosen method is incomplete.

import { useEffect, useMemo, useState, type CSSProperties, type ChangeEvent, type ReactNode } from 'react';
import { Alert, Button, Form, Input, Radio, Select, Switch, Tag, Typography } from 'antd';
import { KeyOutlined } from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import type { Auth } from '../../store/records';
import { setAuth, selectRequestAuth } from '../../store/requestSlice';
import {
  apiKeyOn,
  apiKeyProblem,
  authOf,
  authPalette,
  authTypeProblem,
  documentTheme,
  paletteIsDark,
  summaryTags,
  withApiKeyEnabled,
  withApiKeyField,
  withAuthType,
  withBasicField,
  withBasicMode,
  withBasicToken,
  withBearerToken,
  withOAuth2Field,
  type EditorAuthType,
} from './authStatus';
import { NO_AUTOCORRECT } from './rowColumns';

const TIP = 'Tip: Use {{variable_name}} for environment variables';

type Palette = ReturnType<typeof authPalette>;

function fieldsOf(auth: Auth) {
  return {
    username: auth.basicAuth?.username ?? '',
    password: auth.basicAuth?.password ?? '',
    basicAuthToken: auth.basicAuthToken ?? '',
    bearerToken: auth.bearerToken ?? '',
    accessToken: auth.oauth2?.accessToken ?? '',
    tokenType: auth.oauth2?.tokenType || 'Bearer',
    apiKeyName: auth.apiKey?.key ?? '',
    apiKeyValue: auth.apiKey?.value ?? '',
    apiKeyIn: auth.apiKey?.in ?? 'header',
  };
}

type Fields = ReturnType<typeof fieldsOf>;

/** The stored auth with the one field the user changed. */
function withField(auth: Auth, name: keyof Fields, value: string): Auth {
  switch (name) {
    case 'username':
    case 'password':
      return withBasicField(auth, name, value);
    case 'basicAuthToken':
      return withBasicToken(auth, value);
    case 'bearerToken':
      return withBearerToken(auth, value);
    case 'accessToken':
      return withOAuth2Field(auth, 'accessToken', value);
    case 'tokenType':
      return withOAuth2Field(auth, 'tokenType', value === 'MAC' ? 'MAC' : 'Bearer');
    case 'apiKeyName':
      return withApiKeyField(auth, 'key', value);
    case 'apiKeyValue':
      return withApiKeyField(auth, 'value', value);
    case 'apiKeyIn':
      return withApiKeyField(auth, 'in', value === 'query' ? 'query' : 'header');
  }
}

function Code({ palette, children }: { palette: Palette; children: ReactNode }) {
  return (
    <code style={{ background: palette.code, color: palette.codeText, padding: '1px 4px', borderRadius: 3 }}>{children}</code>
  );
}

/** The note under a scheme's fields naming the header it adds. */
function AddsHeader({ title, header, palette, style }: { title: string; header: string; palette: Palette; style?: CSSProperties }) {
  return (
    <Alert
      type="info"
      showIcon
      message={title}
      description={
        <span>
          Adds header: <Code palette={palette}>{header}</Code>
        </span>
      }
      style={style}
    />
  );
}

/** A secret field; the form item hands it its value and change handler. */
function Secret({
  shown,
  onShown,
  placeholder,
  label,
  ...control
}: {
  shown: boolean;
  onShown: (v: boolean) => void;
  placeholder: string;
  label: string;
  value?: string;
  onChange?: (e: ChangeEvent<HTMLInputElement>) => void;
}) {
  return (
    <Input.Password
      {...control}
      aria-label={label}
      placeholder={placeholder}
      autoComplete="new-password"
      visibilityToggle={{ visible: shown, onVisibleChange: onShown }}
      {...NO_AUTOCORRECT}
    />
  );
}

export function AuthSelector() {
  const dispatch = useAppDispatch();
  const stored = useAppSelector(selectRequestAuth);
  const theme = useAppSelector(selectTheme);
  const auth = useMemo(() => authOf(stored), [stored]);
  const palette = authPalette(paletteIsDark(theme, documentTheme()));
  const [form] = Form.useForm<Fields>();
  const [shown, setShown] = useState({ basic: false, bearer: false, oauth2: false, apiKey: false });
  const show = (which: keyof typeof shown) => (v: boolean) => setShown((s) => ({ ...s, [which]: v }));

  const type = auth.type;
  const mode = auth.basicAuthMode ?? 'credentials';
  const keyOn = apiKeyOn(auth);

  useEffect(() => {
    form.setFieldsValue(fieldsOf(auth));
  }, [form, auth]);

  const save = (next: Auth) => dispatch(setAuth(next));
  const onValuesChange = (changed: Partial<Fields>) => {
    let next = auth;
    for (const [name, value] of Object.entries(changed)) next = withField(next, name as keyof Fields, String(value ?? ''));
    save(next);
  };

  const typeProblem = authTypeProblem(auth);
  const warning = typeProblem ? <Alert type="warning" showIcon message={typeProblem} style={{ marginBottom: 12 }} /> : null;
  const tip = <Typography.Text type="secondary" style={{ fontSize: 12 }}>{TIP}</Typography.Text>;

  let typeForm: ReactNode;
  if (type === 'basic') {
    typeForm = (
      <>
        {warning}
        <div style={{ marginBottom: 12 }}>
          <Typography.Text strong>Input Mode</Typography.Text>
          <div>
            <Radio.Group
              value={mode}
              onChange={(e) => save(withBasicMode(auth, e.target.value))}
              options={[
                { value: 'credentials', label: 'Username & Password' },
                { value: 'encoded', label: 'Pre-encoded Token' },
              ]}
            />
          </div>
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {mode === 'encoded'
              ? 'Paste a pre-encoded base64 token directly (e.g., Rk9rTWJxUGx2Wng=)'
              : 'Enter username and password - they will be automatically base64 encoded'}
          </Typography.Text>
        </div>
        {mode === 'encoded' ? (
          <Form.Item
            label="Base64 Encoded Token"
            name="basicAuthToken"
            rules={[{ required: true, message: 'Please enter your encoded token' }]}
            extra="The base64 encoded string (e.g., for jody:mantle it would be Rk9rTWJxUGx2Wng=)"
          >
            <Secret label="Base64 Encoded Token" placeholder="Rk9rTWJxUGx2Wng= or {{env_variable}}" shown={shown.basic} onShown={show('basic')} />
          </Form.Item>
        ) : (
          <>
            <Form.Item label="Username" name="username" rules={[{ required: true, message: 'Please enter your username' }]} extra={tip}>
              <Input aria-label="Username" placeholder="Username or {{env_variable}}" autoComplete="off" {...NO_AUTOCORRECT} />
            </Form.Item>
            <Form.Item label="Password" name="password" rules={[{ required: true, message: 'Please enter your password' }]}>
              <Secret label="Password" placeholder="Password or {{env_variable}}" shown={shown.basic} onShown={show('basic')} />
            </Form.Item>
          </>
        )}
        <AddsHeader
          title="Basic Authentication"
          header={`Authorization: Basic ${mode === 'encoded' ? '<your-token>' : '<base64(user:pass)>'}`}
          palette={palette}
        />
      </>
    );
  } else if (type === 'bearer') {
    typeForm = (
      <>
        {warning}
        <Form.Item label="Token" name="bearerToken" rules={[{ required: true, message: 'Please enter your token' }]} extra={tip}>
          <Secret label="Token" placeholder="Enter token or {{env_variable}}" shown={shown.bearer} onShown={show('bearer')} />
        </Form.Item>
        <AddsHeader title="Bearer Token Authentication" header="Authorization: Bearer <token>" palette={palette} />
      </>
    );
  } else if (type === 'oauth2') {
    typeForm = (
      <>
        {warning}
        <Form.Item label="Access Token" name="accessToken" rules={[{ required: true, message: 'Please enter your access token' }]} extra={tip}>
          <Secret label="Access Token" placeholder="Access token or {{env_variable}}" shown={shown.oauth2} onShown={show('oauth2')} />
        </Form.Item>
        <Form.Item label="Token Type" name="tokenType">
          <Select
            aria-label="Token Type"
            options={[
              { value: 'Bearer', label: 'Bearer' },
              { value: 'MAC', label: 'MAC' },
            ]}
          />
        </Form.Item>
        <AddsHeader
          title="OAuth 2.0 Authentication"
          header={`Authorization: ${auth.oauth2?.tokenType || 'Bearer'} <token>`}
          palette={palette}
          style={{ marginBottom: 12 }}
        />
        <Button type="primary" disabled>
          Get New Access Token
        </Button>
      </>
    );
  } else {
    typeForm = (
      <div className="no-auth-message">
        <p>No authentication is selected for this request.</p>
        <p>Select an authentication type from the options above.</p>
      </div>
    );
  }

  const keyProblem = apiKeyProblem(auth);

  return (
    <div className="auth-selector">
      <div className="auth-summary" style={{ background: palette.summary, borderRadius: 4, padding: '8px 12px', marginBottom: 16 }}>
        <Typography.Text type="secondary">What will be sent:</Typography.Text>
        <div style={{ marginTop: 4, display: 'flex', flexWrap: 'wrap', gap: 4 }}>
          {summaryTags(auth).map((t) => (
            <Tag key={t.text} color={t.color}>
              {t.text}
            </Tag>
          ))}
        </div>
      </div>
      <div className="auth-type-selector" style={{ marginBottom: 16 }}>
        <Typography.Text strong style={{ marginRight: 12 }}>
          Authorization
        </Typography.Text>
        <Radio.Group
          className="auth-type-radio"
          value={type}
          onChange={(e) => save(withAuthType(auth, e.target.value as EditorAuthType))}
          options={[
            { value: 'none', label: 'No Auth' },
            { value: 'basic', label: 'Basic' },
            { value: 'bearer', label: 'Bearer' },
            { value: 'oauth2', label: 'OAuth 2.0' },
          ]}
        />
      </div>
      <Form form={form} layout="vertical" initialValues={fieldsOf(auth)} onValuesChange={onValuesChange}>
        <div className="auth-form-container">{typeForm}</div>
        <div className="api-key-section" style={{ marginTop: 24, paddingTop: 16, borderTop: `1px solid ${palette.border}` }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 12 }}>
            <KeyOutlined style={{ color: '#1890ff' }} />
            <Typography.Text strong>API Key</Typography.Text>
            <Switch
              aria-label="API Key"
              checked={keyOn}
              checkedChildren="ON"
              unCheckedChildren="OFF"
              onChange={(on) => save(withApiKeyEnabled(auth, on))}
            />
            <Tag color={keyOn ? 'blue' : undefined}>{keyOn ? 'Enabled' : 'Disabled'}</Tag>
          </div>
          {keyOn ? (
            <div style={{ marginLeft: 24 }}>
              {keyProblem && <Alert type="error" showIcon message={keyProblem} style={{ marginBottom: 12 }} />}
              <Form.Item label="Key Name" name="apiKeyName" rules={[{ required: true, message: 'Please enter the API key name' }]}>
                <Input aria-label="Key Name" placeholder="e.g. X-API-Key, api_key, Authorization" autoComplete="off" {...NO_AUTOCORRECT} />
              </Form.Item>
              <Form.Item label="Value" name="apiKeyValue" rules={[{ required: true, message: 'Please enter the API key value' }]} extra={tip}>
                <Secret label="API key value" placeholder="API key value or {{env_variable}}" shown={shown.apiKey} onShown={show('apiKey')} />
              </Form.Item>
              <Form.Item label="Add to" name="apiKeyIn" rules={[{ required: true, message: 'Please select where to add the API key' }]}>
                <Radio.Group
                  options={[
                    { value: 'header', label: 'Header' },
                    { value: 'query', label: 'Query Parameter' },
                  ]}
                />
              </Form.Item>
              <Alert
                type="success"
                showIcon
                message="Independent API Key"
                description={
                  <span>
                    Can be combined with any auth method above. Adds:{' '}
                    <Code palette={palette}>{`${auth.apiKey?.key || 'X-API-Key'}: <value>`}</Code> as{' '}
                    {auth.apiKey?.in === 'query' ? 'query parameter' : 'header'}
                  </span>
                }
              />
            </div>
          ) : (
            <Typography.Text type="secondary">
              Enable to add an API key alongside your authentication (can be used with Bearer, Basic, or OAuth2).
            </Typography.Text>
          )}
        </div>
      </Form>
    </div>
  );
}

export default AuthSelector;
