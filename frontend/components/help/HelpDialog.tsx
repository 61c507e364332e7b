import { useMemo, useState } from 'react';
import { Alert, Button, Collapse, Input, Modal, Tag, Typography } from 'antd';
import {
  BookOutlined,
  BulbOutlined,
  CheckCircleOutlined,
  CloseCircleOutlined,
  CodeOutlined,
  EnvironmentOutlined,
  FolderOutlined,
  LoadingOutlined,
  MedicineBoxOutlined,
  QuestionCircleOutlined,
  SearchOutlined,
  SendOutlined,
} from '@ant-design/icons';
import type { ReactNode } from 'react';
import { useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { apiClient } from '../../services/apiClient';
import { rendersDark, systemPrefersDark } from '../app/theme';
import { DOCUMENTATION_URL, filterFaq, groupFaq, openExternalLink, type FaqCategory } from './faq';
import { diagnosticsSummary, runDiagnostics, type DiagnosticResult, type DiagnosticTargets } from './diagnostics';

export interface HelpDialogProps {
  open: boolean;
  onClose: () => void;
  onStartTour?: () => void;
}

declare global {
  interface Window {
    /** Set only by the test build's start-up script: local servers in place of the public ones. */
    __korvanexTestDiagnosticTargets?: DiagnosticTargets;
  }
}

const CATEGORY_ICONS: Record<FaqCategory, ReactNode> = {
  basics: <SendOutlined />,
  variables: <EnvironmentOutlined />,
  collections: <FolderOutlined />,
  advanced: <CodeOutlined />,
};

const { Text } = Typography;

function palette(dark: boolean) {
  return {
    category: dark ? '#999' : '#666',
    accordion: dark ? '#1f1f1f' : '#fafafa',
    line: dark ? '#303030' : '#f0f0f0',
    answer: dark ? '#aaa' : '#555',
    tips: dark ? '#111d2c' : '#f0f7ff',
    tipsTitle: dark ? '#177ddc' : '#1890ff',
    noResults: dark ? '#666' : '#999',
    panel: dark ? '#1a1a1a' : '#f5f5f5',
    row: dark ? '#262626' : '#fff',
    rowBorder: dark ? '#303030' : '#e8e8e8',
    details: dark ? '#888' : '#666',
  };
}

function StatusMark({ status }: { status: DiagnosticResult['status'] }) {
  switch (status) {
    case 'running':
      return <LoadingOutlined style={{ color: '#1890ff' }} />;
    case 'pass':
      return <CheckCircleOutlined style={{ color: '#52c41a' }} />;
    case 'fail':
      return <CloseCircleOutlined style={{ color: '#ff4d4f' }} />;
    default:
      return <span style={{ color: '#999' }}>○</span>;
  }
}

/** In-application help: searchable questions, the tour, documentation, tips and network diagnostics. */
export function HelpDialog({ open, onClose, onStartTour }: HelpDialogProps) {
  const theme = useAppSelector(selectTheme);
  const dark = rendersDark(theme, systemPrefersDark());
  const colors = palette(dark);
  const [search, setSearch] = useState('');
  const [showDiagnostics, setShowDiagnostics] = useState(false);
  const [running, setRunning] = useState(false);
  const [results, setResults] = useState<DiagnosticResult[]>([]);

  const groups = useMemo(() => groupFaq(filterFaq(search)), [search]);

  const run = async () => {
    setRunning(true);
    try {
      await runDiagnostics((cmd, args) => apiClient.invoke(cmd, args), {
        targets: window.__korvanexTestDiagnosticTargets,
        onUpdate: setResults,
      });
    } finally {
      setRunning(false);
    }
  };

  const summary = running ? null : diagnosticsSummary(results);

  return (
    <Modal open={open} onCancel={onClose} footer={null} title="Help" width={640} className="help-dialog">
      <Input
        aria-label="Search help"
        prefix={<SearchOutlined />}
        placeholder="Search help..."
        allowClear
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        style={{ marginBottom: 12 }}
      />
      <div className="help-faq" style={{ maxHeight: 400, overflowY: 'auto' }}>
        {groups.length === 0 ? (
          <div style={{ textAlign: 'center', padding: 24, color: colors.noResults }}>
            <QuestionCircleOutlined style={{ fontSize: 32 }} />
            <div style={{ marginTop: 8 }}>{`No results for "${search}"`}</div>
            <Text type="secondary" style={{ fontSize: 12 }}>
              Try different keywords like &quot;send&quot;, &quot;variable&quot;, or &quot;collection&quot;
            </Text>
          </div>
        ) : (
          groups.map(({ category, entries }) => (
            <div key={category.key} style={{ marginBottom: 12 }}>
              <div style={{ fontWeight: 'bold', color: colors.category, marginBottom: 6, display: 'flex', gap: 6 }}>
                {CATEGORY_ICONS[category.key]}
                {category.label}
              </div>
              <Collapse
                bordered={false}
                expandIconPosition="start"
                style={{ background: colors.accordion, borderRadius: 8 }}
                items={entries.map((e) => ({
                  key: e.id,
                  label: e.question,
                  style: { borderBottom: `1px solid ${colors.line}` },
                  children: <div style={{ color: colors.answer }}>{e.answer}</div>,
                }))}
              />
            </div>
          ))
        )}
      </div>

      {search === '' && !showDiagnostics && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 8, marginTop: 12 }}>
          {onStartTour && (
            <Button
              block
              style={{ height: 40 }}
              onClick={() => {
                onClose();
                onStartTour();
              }}
            >
              <span role="img" aria-label="tour">
                🎯
              </span>{' '}
              Take a Quick Tour (5 steps)
            </Button>
          )}
          <Button block type="link" icon={<BookOutlined />} style={{ height: 36 }} onClick={() => openExternalLink(DOCUMENTATION_URL)}>
            View Full Documentation
          </Button>
          <div style={{ padding: 12, borderRadius: 8, background: colors.tips }}>
            <div style={{ color: colors.tipsTitle, fontWeight: 'bold', marginBottom: 6 }}>
              <BulbOutlined /> Quick Tips
            </div>
            <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
              <span>
                <Tag color="blue">{'{{variable}}'}</Tag> for dynamic values
              </span>
              <span>
                <Tag color="green">Right-click response to save values</Tag>
              </span>
              <span>
                <Tag color="orange">Enter in the URL field to send request</Tag>
              </span>
            </div>
          </div>
        </div>
      )}

      {showDiagnostics && (
        <div className="diagnostics-panel" style={{ padding: 16, borderRadius: 8, background: colors.panel, marginTop: 12 }}>
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
            <span style={{ fontWeight: 'bold', fontSize: 14 }}>
              <MedicineBoxOutlined /> Enterprise Compatibility Diagnostics
            </span>
            <Button size="small" type="primary" loading={running} onClick={() => void run()}>
              {running ? 'Running...' : 'Run Tests'}
            </Button>
          </div>
          {results.length === 0 ? (
            <Alert
              type="info"
              message="Click 'Run Tests' to check enterprise network compatibility"
              description="This will test SSL/TLS certificates, header filtering, and OAuth compatibility."
            />
          ) : (
            <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
              {results.map((r) => (
                <div
                  key={r.name}
                  className={`diagnostic-row diagnostic-${r.status}`}
                  style={{ padding: '8px 12px', borderRadius: 6, border: `1px solid ${colors.rowBorder}`, background: colors.row, display: 'flex', gap: 10 }}
                >
                  <StatusMark status={r.status} />
                  <div style={{ minWidth: 0 }}>
                    <div style={{ fontWeight: 'bold', fontSize: 13 }}>{r.name}</div>
                    {r.message && (
                      <div
                        className="diagnostic-message"
                        style={{ fontSize: 12, color: r.status === 'pass' ? '#52c41a' : r.status === 'fail' ? '#ff4d4f' : '#999' }}
                      >
                        {r.message}
                      </div>
                    )}
                    {r.details && <div style={{ fontSize: 11, color: colors.details }}>{r.details}</div>}
                  </div>
                </div>
              ))}
            </div>
          )}
          {summary === 'pass' && <Alert style={{ marginTop: 12 }} type="success" showIcon message="All tests passed! Korvanex is ready for enterprise use." />}
          {summary === 'fail' && (
            <Alert
              style={{ marginTop: 12 }}
              type="warning"
              showIcon
              message="Some tests failed"
              description="Review the failed tests above. If you're on a corporate network, you may need IT support to resolve certificate issues."
            />
          )}
        </div>
      )}

      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 12 }}>
        <Button type="link" size="small" icon={<MedicineBoxOutlined />} onClick={() => setShowDiagnostics((v) => !v)} style={{ padding: 0 }}>
          {showDiagnostics ? 'Hide Diagnostics' : 'Run Diagnostics'}
        </Button>
        <span style={{ color: 'grey', fontSize: 11 }}>Korvanex v1.0.0</span>
      </div>
    </Modal>
  );
}

export default HelpDialog;
