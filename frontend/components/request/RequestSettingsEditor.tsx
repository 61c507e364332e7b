// The "Settings" tab: this request's own overrides of the global request settings.

import type { CSSProperties, ReactNode } from 'react';
import { Alert, Button, Divider, InputNumber, Space, Switch, Tooltip, Typography, theme as antdTheme } from 'antd';
import { InfoCircleOutlined, SettingOutlined } from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectStoredGlobalRequestSettings } from '../../store/uiSlice';
import { clearSettings, updateSettings, selectRequestSettings } from '../../store/requestSlice';
import {
  MAX_REDIRECTS_RANGE,
  TIMEOUT_PRESETS,
  TIMEOUT_RANGE,
  maxRedirectsToStore,
  secondsText,
  settingsView,
  timeoutToStore,
} from './settingsForm';

type OnOffSetting = 'followRedirects' | 'autoEncodeUrl' | 'validateSsl';

// An emptied field stores its fallback when the user leaves it, not while the text is being retyped.
const leftEmpty = (e: { target: { value: string } }) => e.target.value.trim() === '';

function CustomMark({ color, style }: { color: string; style?: CSSProperties }) {
  return (
    <Tooltip title="This setting overrides the global default">
      <span className="custom-setting-mark" style={{ color, fontSize: 12, ...style }}>
        (custom)
      </span>
    </Tooltip>
  );
}

function Label({ text, custom, color }: { text: string; custom: boolean; color: string }) {
  return (
    <div style={{ marginBottom: 8 }}>
      <Typography.Text strong>{text}</Typography.Text>
      {custom && <CustomMark color={color} style={{ marginLeft: 6 }} />}
    </div>
  );
}

function Help({ children }: { children: ReactNode }) {
  return (
    <div>
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        {children}
      </Typography.Text>
    </div>
  );
}

export function RequestSettingsTab() {
  const dispatch = useAppDispatch();
  const overrides = useAppSelector(selectRequestSettings);
  const global = useAppSelector(selectStoredGlobalRequestSettings);
  const { token } = antdTheme.useToken();
  const { values, custom, anyCustom } = settingsView(overrides, global);
  const warn = token.colorWarning;

  const setTimeoutMs = (v: number | string | null) => {
    const stored = timeoutToStore(v);
    if (stored !== null) dispatch(updateSettings({ timeout_ms: stored }));
  };
  const setMaxRedirects = (v: number | string | null) => {
    const stored = maxRedirectsToStore(v);
    if (stored !== null) dispatch(updateSettings({ maxRedirects: stored }));
  };

  // The label and On/Off switch of a yes-or-no setting.
  const onOff = (name: OnOffSetting, label: string) => (
    <>
      <Label text={label} custom={custom[name]} color={warn} />
      <Switch
        aria-label={label}
        checked={values[name]}
        checkedChildren="On"
        unCheckedChildren="Off"
        onChange={(on) => dispatch(updateSettings({ [name]: on }))}
      />
    </>
  );

  return (
    <div className="request-settings-tab" style={{ padding: 16 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', marginBottom: 16 }}>
        <div>
          <Typography.Title level={5} style={{ margin: 0 }}>
            <SettingOutlined /> Request Settings
          </Typography.Title>
          <Typography.Text type="secondary">Override global defaults for this request only</Typography.Text>
        </div>
        {anyCustom && (
          <Button size="small" onClick={() => dispatch(clearSettings())}>
            Reset to Defaults
          </Button>
        )}
      </div>

      {!anyCustom && (
        <Alert
          type="info"
          showIcon
          message="Using Global Defaults"
          description="This request uses the global settings. Change any setting below to create a custom override."
          style={{ marginBottom: 16 }}
        />
      )}

      <div className="setting-timeout">
        <Label text="Timeout" custom={custom.timeout_ms} color={warn} />
        <Space wrap>
          <InputNumber
            aria-label="Timeout"
            min={TIMEOUT_RANGE.min}
            max={TIMEOUT_RANGE.max}
            step={TIMEOUT_RANGE.step}
            suffix="ms"
            value={values.timeout_ms}
            onChange={(v) => v !== null && setTimeoutMs(v)}
            onBlur={(e) => leftEmpty(e) && setTimeoutMs(null)}
          />
          <Typography.Text type="secondary">{secondsText(values.timeout_ms)}</Typography.Text>
          {TIMEOUT_PRESETS.map((p) => (
            <Button key={p.label} size="small" onClick={() => dispatch(updateSettings({ timeout_ms: p.value }))}>
              {p.label}
            </Button>
          ))}
        </Space>
        <Help>Maximum time to wait for a response. Set to 0 for no timeout.</Help>
      </div>

      <Divider />

      <div className="setting-redirects">
        {onOff('followRedirects', 'Follow Redirects')}
        <Help>Automatically follow HTTP 3xx redirects. Disable to capture redirect URLs (useful for OAuth).</Help>
        {values.followRedirects && (
          <div style={{ marginTop: 12 }}>
            <Space>
              <Typography.Text>Max Redirects:</Typography.Text>
              <InputNumber
                aria-label="Max Redirects"
                min={MAX_REDIRECTS_RANGE.min}
                max={MAX_REDIRECTS_RANGE.max}
                value={values.maxRedirects}
                onChange={(v) => v !== null && setMaxRedirects(v)}
                onBlur={(e) => leftEmpty(e) && setMaxRedirects(null)}
              />
              {custom.maxRedirects && <CustomMark color={warn} />}
            </Space>
            <Help>Maximum number of redirects to follow before stopping.</Help>
          </div>
        )}
      </div>

      <Divider />

      <div className="setting-encoding">
        {onOff('autoEncodeUrl', 'URL Encoding')}
        <Help>Automatically encode special characters in URL query parameters (spaces, &amp;, etc.).</Help>
      </div>

      <Divider />

      <div className="setting-ssl">
        {onOff('validateSsl', 'SSL Certificate Validation')}
        {!values.validateSsl && (
          <Alert
            type="warning"
            showIcon
            message="Security Warning"
            description="Disabling SSL validation is insecure. Only use for local development with self-signed certificates."
            style={{ marginTop: 8 }}
          />
        )}
        <Help>Verify SSL/TLS certificates when making HTTPS requests.</Help>
      </div>

      <div
        className="request-settings-footer"
        style={{
          marginTop: 24,
          padding: 12,
          background: token.colorBgContainer,
          border: `1px solid ${token.colorBorderSecondary}`,
          borderRadius: 8,
        }}
      >
        <InfoCircleOutlined style={{ color: token.colorPrimary, marginRight: 8 }} />
        <Typography.Text type="secondary">
          Global defaults can be changed in Settings → General. Request-level settings override global defaults.
        </Typography.Text>
      </div>
    </div>
  );
}

export default RequestSettingsTab;
