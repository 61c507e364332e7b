// Compares two responses (history entries with a response, or the one the viewer shows): a
// summary of status, headers and body, JSON trees side by side, a text diff and a header table.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { Alert, Button, Divider, Empty, Modal, Select, Spin, Switch, Table, Tabs, Tag, Tooltip, Typography } from 'antd';
import { CheckCircleFilled, CloseCircleFilled, DiffOutlined, ExclamationCircleFilled } from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { selectHistoryEntries } from '../../store/historySlice';
import { setEnabled, selectBodyCacheEnabled, selectCachedBodies } from '../../store/responseBodyCacheSlice';
import { JsonView } from '../panels/JsonView';
import {
  CURRENT_RESPONSE,
  compareResponses,
  headerComparisonRows,
  historyComparable,
  historyOptions,
  initialSelection,
  jsonTabState,
  statusClassColor,
  summaryVerdict,
  type ComparableResponse,
  type HistoryOption,
  type ResponseComparison,
} from './compareRules';
import { PrecomputedDiffViewer } from './PrecomputedDiffViewer';
import { runRawDiff, type RawDiffOutcome } from './rawDiffRunner';
import { shownText } from '../app/shownText';

const { Text } = Typography;

export interface CompareResponsesModalProps {
  open: boolean;
  onCancel: () => void;
  currentResponse?: ComparableResponse | null;
  selectedEntryId?: string;
}

type CompareTab = 'summary' | 'json' | 'raw' | 'headers';

const NO_BODIES = 'Both responses must have bodies to compare. Enable response caching to save response bodies.';

function optionTime(ms: number): string {
  return new Date(ms).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

function OptionLabel({ option }: { option: HistoryOption }) {
  return (
    <div style={{ opacity: option.expired ? 0.6 : 1, maxWidth: 450 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
        <Tag color={statusClassColor(option.status)}>{option.status ?? 'N/A'}</Tag>
        <Tooltip title={shownText(option.url)}>
          <Text ellipsis style={{ flex: 1, minWidth: 0 }}>
            {shownText(option.url)}
          </Text>
        </Tooltip>
        {option.expired && (
          <Tag color="warning" style={{ fontSize: 11 }}>
            Expired
          </Tag>
        )}
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', paddingLeft: 44, fontSize: 12 }}>
        <Text type="secondary" style={{ fontSize: 12 }}>
          {option.environmentName ?? ''}
        </Text>
        <Text type="secondary" style={{ fontSize: 12 }}>
          {optionTime(option.timestamp)}
        </Text>
      </div>
    </div>
  );
}

function CachingNotice() {
  const dispatch = useAppDispatch();
  const enabled = useAppSelector(selectBodyCacheEnabled);
  if (enabled) return null;
  return (
    <Alert
      type="warning"
      showIcon
      style={{ marginBottom: 12 }}
      message="Response Body Caching Disabled"
      description={
        <div>
          <div>Response body caching is disabled. Enable it to compare response content from history.</div>
          <div style={{ margin: '8px 0' }}>
            Enable Response Caching: <Switch size="small" checked={enabled} onChange={(v) => dispatch(setEnabled(v))} />
          </div>
          <Text type="secondary">Note: Response bodies are cached in memory only and will be cleared when the app restarts.</Text>
        </div>
      }
    />
  );
}

function Summary({ comparing, result, baseline, compareTo }: { comparing: boolean; result: ResponseComparison | null; baseline: ComparableResponse | null; compareTo: ComparableResponse | null }) {
  if (comparing) {
    return (
      <div style={{ textAlign: 'center', padding: 40 }}>
        <Spin tip="Comparing responses...">
          <div style={{ minHeight: 60 }} />
        </Spin>
      </div>
    );
  }
  if (!result || !baseline || !compareTo) return <Empty description="Select two responses to compare" />;
  const d = result.differences;
  const verdict = summaryVerdict(result);
  const same = (different: boolean) => (different ? <Tag color="error">Different</Tag> : <Tag color="success">Identical</Tag>);
  const headersDifferent = d.headers.added.length + d.headers.removed.length + d.headers.changed.length > 0;
  const names = (label: string, list: string[], color: string) =>
    list.length > 0 && (
      <div style={{ marginTop: 4 }}>
        {label}
        {list.map((n) => (
          <Tag key={n} color={color}>
            {n}
          </Tag>
        ))}
      </div>
    );
  return (
    <div className="compare-summary">
      <div style={{ textAlign: 'center', padding: 16 }}>
        {verdict.kind === 'identical' && <CheckCircleFilled style={{ fontSize: 48, color: '#52c41a' }} />}
        {verdict.kind === 'different' && <CloseCircleFilled style={{ fontSize: 48, color: '#f5222d' }} />}
        {verdict.kind === 'unknown' && <ExclamationCircleFilled style={{ fontSize: 48, color: '#faad14' }} />}
        <Typography.Title level={4}>{verdict.title}</Typography.Title>
      </div>
      <Divider />
      <div className="compare-status">
        Status Code: {same(d.statusCode)}
        {d.statusCode && (
          <span>
            Baseline: <Tag color={statusClassColor(baseline.metadata.status)}>{baseline.metadata.status ?? 'N/A'}</Tag> vs Compare To:{' '}
            <Tag color={statusClassColor(compareTo.metadata.status)}>{compareTo.metadata.status ?? 'N/A'}</Tag>
          </span>
        )}
      </div>
      <div className="compare-headers" style={{ marginTop: 8 }}>
        Headers: {same(headersDifferent)}
        {names('Added in Compare To: ', d.headers.added, 'blue')}
        {names('Missing in Compare To: ', d.headers.removed, 'orange')}
        {names('Changed values: ', d.headers.changed, 'gold')}
      </div>
      <div className="compare-body" style={{ marginTop: 8 }}>
        Body: {d.bodyUnavailable ? <Tag color="warning">Not available</Tag> : same(d.body)}
      </div>
    </div>
  );
}

function JsonTab({ baseline, compareTo, dark }: { baseline: string; compareTo: string; dark: boolean }) {
  const state = useMemo(() => jsonTabState(baseline, compareTo), [baseline, compareTo]);
  if (state.kind === 'no-bodies')
    return (
      <>
        <CachingNotice />
        <Empty description={NO_BODIES} />
      </>
    );
  if (state.kind === 'not-json') return <Empty description="Both responses must be valid JSON to use JSON view" />;
  if (state.kind === 'too-large') return <Empty description="Response bodies are too large for JSON tree view. Use the Raw tab instead." />;
  const half = (title: string, value: unknown, error: boolean) => (
    <div style={{ flex: 1, minWidth: 0, overflow: 'auto', padding: 8 }}>
      <Text strong>{title}</Text>
      {error ? <div>Error parsing JSON</div> : <JsonView data={value} />}
    </div>
  );
  return (
    <div style={{ display: 'flex', height: '100%' }}>
      {half('Baseline', state.baseline, state.baselineError)}
      <div style={{ width: 1, background: dark ? '#303030' : '#f0f0f0' }} />
      {half('Compare To', state.compareTo, state.compareToError)}
    </div>
  );
}

type RawState = { left: string; right: string; outcome: RawDiffOutcome | null };

function RawTab({ baseline, compareTo, dark }: { baseline: string; compareTo: string; dark: boolean }) {
  const [view, setView] = useState<'split' | 'unified'>('split');
  // The bodies go to the worker as they are; re-indenting happens there too.
  const left = baseline && compareTo ? baseline : '';
  const right = baseline && compareTo ? compareTo : '';
  const [diff, setDiff] = useState<RawState | null>(null);

  useEffect(() => {
    if (!left || !right) return;
    const run = runRawDiff(left, right);
    let live = true;
    setDiff({ left, right, outcome: null });
    void run.result.then((outcome) => {
      if (live) setDiff({ left, right, outcome });
    });
    return () => {
      live = false;
      run.cancel();
    };
  }, [left, right]);

  if (!baseline || !compareTo)
    return (
      <>
        <CachingNotice />
        <Empty description={NO_BODIES} />
      </>
    );
  const outcome = diff && diff.left === left && diff.right === right ? diff.outcome : null;
  let content: ReactNode;
  if (!outcome) content = <Spin style={{ display: 'block', padding: 40 }} />;
  else if (!outcome.ok) content = <Empty className="raw-too-large" description="Bodies are too large to diff here" />;
  else
    content = (
      <PrecomputedDiffViewer
        key={`${left.length}:${right.length}`}
        computed={outcome.result}
        oldValue={left}
        newValue={right}
        splitView={view === 'split'}
        leftTitle="Baseline"
        rightTitle="Compare To"
        showDiffOnly={false}
        useDarkTheme={dark}
        infiniteLoading={{ pageSize: 100, containerHeight: '470px' }}
      />
    );
  return (
    <div className="compare-raw">
      <div style={{ marginBottom: 8 }}>
        <Button.Group>
          <Button size="small" type={view === 'split' ? 'primary' : 'default'} onClick={() => setView('split')}>
            Split
          </Button>
          <Button size="small" type={view === 'unified' ? 'primary' : 'default'} onClick={() => setView('unified')}>
            Unified
          </Button>
        </Button.Group>
      </div>
      {content}
    </div>
  );
}

function HeadersTab({ baseline, compareTo, dark }: { baseline: ComparableResponse | null; compareTo: ComparableResponse | null; dark: boolean }) {
  if (!baseline || !compareTo) return <Empty description="Both responses must be selected to compare headers" />;
  const rows = headerComparisonRows(baseline.metadata.headers, compareTo.metadata.headers);
  const cell = (value: string) => (value ? <Text style={{ wordBreak: 'break-all' }}>{value}</Text> : <Text type="secondary" italic>Not present</Text>);
  const statusColors = { Added: 'blue', Removed: 'orange', Changed: 'gold' } as const;
  return (
    <Table
      className="compare-headers-table"
      size="small"
      pagination={false}
      rowKey="name"
      dataSource={rows}
      onRow={(row) => ({ style: row.baseline !== row.compareTo ? { background: dark ? '#3d3d00' : '#fffbe6' } : undefined })}
      columns={[
        { title: 'Header', dataIndex: 'name', key: 'name' },
        { title: 'Baseline', dataIndex: 'baseline', key: 'baseline', render: cell },
        { title: 'Compare To', dataIndex: 'compareTo', key: 'compareTo', render: cell },
        { title: 'Status', dataIndex: 'status', key: 'status', render: (s: keyof typeof statusColors | null) => (s ? <Tag color={statusColors[s]}>{s}</Tag> : null) },
      ]}
    />
  );
}

export function CompareResponsesModal({ open, onCancel, currentResponse, selectedEntryId }: CompareResponsesModalProps) {
  const entries = useAppSelector(selectHistoryEntries);
  const cache = useAppSelector(selectCachedBodies);
  const theme = useAppSelector(selectTheme);
  const dark = theme === 'dark' || (theme === 'system' && typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches);

  const [baselineId, setBaselineId] = useState<string | null>(null);
  const [compareToId, setCompareToId] = useState<string | null>(null);
  const [tab, setTab] = useState<CompareTab>('summary');
  const [result, setResult] = useState<ResponseComparison | null>(null);
  const [comparing, setComparing] = useState(false);

  // A new opening (or new entries, response or entry while open) starts over from the summary.
  useEffect(() => {
    if (!open) return;
    setComparing(false);
    setResult(null);
    setTab('summary');
    const start = initialSelection(entries, selectedEntryId, Boolean(currentResponse));
    setBaselineId(start.baselineId);
    setCompareToId(start.compareToId);
  }, [open, entries, currentResponse, selectedEntryId]);

  const resolve = (id: string | null): ComparableResponse | null => {
    if (!id) return null;
    if (id === CURRENT_RESPONSE) return currentResponse ?? null;
    return historyComparable(
      entries.find((e) => e.id === id),
      cache,
    );
  };
  const baseline = resolve(baselineId);
  const compareTo = resolve(compareToId);

  useEffect(() => {
    if (!open || !baseline || !compareTo) {
      setResult(null);
      setComparing(false);
      return;
    }
    setComparing(true);
    // A short pause lets the spinner show before a large comparison.
    const timer = setTimeout(() => {
      setResult(compareResponses(baseline, compareTo));
      setComparing(false);
    }, 10);
    return () => clearTimeout(timer);
    // The sides are derived from these inputs.
  }, [open, baselineId, compareToId, cache, entries, currentResponse]);

  const options = useMemo(() => historyOptions(entries, cache, optionTime), [entries, cache]);
  const selectOptions = options.map((o) => ({ value: o.id, label: <OptionLabel option={o} />, disabled: o.expired, searchText: o.searchText }));
  const compareOptions = [...(currentResponse ? [{ value: CURRENT_RESPONSE, label: <span>Current Response</span>, disabled: false, searchText: '' }] : []), ...selectOptions];
  // The chosen entry shows on one line in the closed select.
  const chosenLabel = ({ value }: { value?: string | number | null }) => {
    if (value === CURRENT_RESPONSE) return <span>Current Response</span>;
    const o = options.find((x) => x.id === value);
    if (!o) return null;
    return (
      <span>
        <Tag color={statusClassColor(o.status)}>{o.status ?? 'N/A'}</Tag>
        {shownText(o.url)}
      </span>
    );
  };

  const baselineBody = baseline?.body ?? '';
  const compareToBody = compareTo?.body ?? '';

  return (
    <Modal
      title={
        <span>
          <DiffOutlined /> Compare Responses
        </span>
      }
      width={1000}
      open={open}
      onCancel={onCancel}
      footer={null}
      destroyOnHidden
      styles={{ body: { height: 600, overflow: 'auto' } }}
    >
      <div className="compare-selectors" style={{ display: 'flex', gap: 16, marginBottom: 12 }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <Text strong>Baseline:</Text>
          <Select
            showSearch
            aria-label="Baseline"
            style={{ width: '100%' }}
            placeholder="Select a response from history"
            listHeight={300}
            popupMatchSelectWidth={false}
            value={baselineId ?? undefined}
            onChange={(v) => setBaselineId(v)}
            options={selectOptions}
            labelRender={chosenLabel}
            filterOption={(input, option) => (option?.searchText ?? '').toLowerCase().includes(input.toLowerCase())}
          />
        </div>
        <div style={{ flex: 1, minWidth: 0 }}>
          <Text strong>Compare To:</Text>
          <Select
            aria-label="Compare To"
            style={{ width: '100%' }}
            placeholder="Select a response"
            listHeight={300}
            popupMatchSelectWidth={false}
            value={compareToId ?? undefined}
            onChange={(v) => setCompareToId(v)}
            options={compareOptions}
            labelRender={chosenLabel}
          />
        </div>
      </div>
      <Tabs
        activeKey={tab}
        onChange={(k) => setTab(k as CompareTab)}
        destroyOnHidden
        items={[
          { key: 'summary', label: 'Summary', children: <Summary comparing={comparing} result={result} baseline={baseline} compareTo={compareTo} /> },
          { key: 'json', label: 'JSON', children: <JsonTab baseline={baselineBody} compareTo={compareToBody} dark={dark} /> },
          { key: 'raw', label: 'Raw', children: <RawTab baseline={baselineBody} compareTo={compareToBody} dark={dark} /> },
          { key: 'headers', label: 'Headers', children: <HeadersTab baseline={baseline} compareTo={compareTo} dark={dark} /> },
        ]}
      />
    </Modal>
  );
}

export default CompareResponsesModal;
