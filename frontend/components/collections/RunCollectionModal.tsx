import { useEffect, useMemo, useRef, useState } from 'react';
import VirtualList from 'rc-virtual-list';
import { Alert, Button, Divider, Form, InputNumber, Modal, Progress, Result, Select, Space, Spin, Statistic, Switch, Tag, Timeline, Tooltip, Typography, message } from 'antd';
import {
  CheckCircleOutlined,
  ClockCircleOutlined,
  CloseCircleOutlined,
  InfoCircleOutlined,
  LoadingOutlined,
  PlayCircleOutlined,
  StopOutlined,
} from '@ant-design/icons';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectActiveEnvironmentId, selectEnvironments } from '../../store/environmentSlice';
import type { Collection } from '../../store/records';
import {
  combineIterations,
  iterationProgress,
  recordRunHistory,
  runCollection,
  runCollectionIterations,
  runToast,
  type CollectionRunOptions,
  type CollectionRunResult,
  type RequestRunResult,
} from '../../services/collectionRunner';
import { countRequestItems } from './treeRules';
import { shownText } from '../app/shownText';

const { Text } = Typography;

/** How often the progress view is drawn during a run. */
export const PROGRESS_REDRAW_MS = 250;
/** The list's guess at a result row's height before it is measured, and its least height. */
const RESULT_ROW_HEIGHT = 52;
const RESULT_LIST_MIN_HEIGHT = 240;

export interface RunCollectionModalProps {
  visible: boolean;
  collection: Collection | null;
  onClose: () => void;
}

/** "-" when absent or 0, "<n>ms" below a second, else seconds with two decimals. */
export function formatRunDuration(ms: number | undefined | null): string {
  if (!ms) return '-';
  return ms < 1000 ? `${ms}ms` : `${(ms / 1000).toFixed(2)}s`;
}

const DOTS: Record<string, { icon: React.ReactNode; tag: string }> = {
  success: { icon: <CheckCircleOutlined style={{ color: '#52c41a' }} />, tag: 'success' },
  failed: { icon: <CloseCircleOutlined style={{ color: '#ff4d4f' }} />, tag: 'error' },
  running: { icon: <LoadingOutlined style={{ color: '#1890ff' }} />, tag: 'processing' },
  skipped: { icon: <StopOutlined style={{ color: '#d9d9d9' }} />, tag: 'default' },
};

function timelineItem(result: RequestRunResult, index: number) {
  const look = DOTS[result.status] ?? { icon: <ClockCircleOutlined style={{ color: '#d9d9d9' }} />, tag: 'default' };
  return {
    key: `${index}`,
    dot: look.icon,
    children: (
      <div className="run-result">
        <Space wrap>
          <Text strong>{shownText(result.requestName)}</Text>
          <Tag color={look.tag}>{result.status.toUpperCase()}</Tag>
          <Text type="secondary">{formatRunDuration(result.duration)}</Text>
        </Space>
        {result.response && (
          <div>
            <Text type="secondary">{`Status: ${result.response.status} | Size: ${result.response.metadata?.size_bytes ?? 0}B`}</Text>
          </div>
        )}
        {result.error && (
          <div>
            <Text type="danger">{result.error}</Text>
          </div>
        )}
      </div>
    ),
  };
}

/** Runs a collection with its options and shows progress and results. */
export function RunCollectionModal({ visible, collection, onClose }: RunCollectionModalProps) {
  const dispatch = useAppDispatch();
  const environments = useAppSelector(selectEnvironments);
  const activeEnvironmentId = useAppSelector(selectActiveEnvironmentId);

  const [environmentId, setEnvironmentId] = useState<string | undefined>(undefined);
  const [iterations, setIterations] = useState<number | null>(1);
  const [delaySeconds, setDelaySeconds] = useState<number | null>(0);
  const [stopOnError, setStopOnError] = useState(false);
  const [runInParallel, setRunInParallel] = useState(false);
  const [running, setRunning] = useState(false);
  const [record, setRecord] = useState<CollectionRunResult | null>(null);
  const [percent, setPercent] = useState(0);
  const stopRef = useRef<AbortController | null>(null);
  const runningRef = useRef(false);
  // The progress view is drawn a few times a second, from the newest progress: the requests share
  // the page's thread with the drawing, and a run redrawn at every request (or every frame) spent
  // more time drawing than sending. The view is worked out only when it is drawn.
  const pending = useRef<(() => { record: CollectionRunResult; percent: number }) | null>(null);
  const redraw = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastDrawn = useRef(0);
  const drawProgress = () => {
    redraw.current = null;
    const view = pending.current?.();
    pending.current = null;
    if (!view) return;
    lastDrawn.current = Date.now();
    setRecord(view.record);
    setPercent(view.percent);
  };
  const showProgress = (view: () => { record: CollectionRunResult; percent: number }) => {
    pending.current = view;
    if (redraw.current !== null) return;
    redraw.current = setTimeout(drawProgress, Math.max(0, lastDrawn.current + PROGRESS_REDRAW_MS - Date.now()));
  };
  const endProgress = () => {
    if (redraw.current !== null) clearTimeout(redraw.current);
    redraw.current = null;
    pending.current = null;
  };
  useEffect(() => endProgress, []);

  useEffect(() => {
    if (!visible) return;
    setEnvironmentId(activeEnvironmentId ?? undefined);
    setRecord(null);
    setPercent(0);
    // Opening the dialog again starts from the options; the options keep their values.
  }, [visible]);

  const environment = environments.find((e) => e.id === environmentId) ?? null;
  const total = collection ? countRequestItems(collection.items) : 0;
  const delay = delaySeconds ?? 0;

  const close = () => {
    stopRef.current?.abort();
    onClose();
  };

  const stop = () => {
    stopRef.current?.abort();
    message.info('Stopping collection run...');
  };

  const run = async () => {
    if (!collection || runningRef.current) return;
    const controller = new AbortController();
    stopRef.current = controller;
    runningRef.current = true;
    setRunning(true);
    setRecord(null);
    setPercent(0);
    const count = Math.max(1, Math.floor(iterations ?? 1));
    const options: CollectionRunOptions = {
      collection,
      environment,
      iterations: count,
      delay: delay * 1000,
      stopOnError,
      // A switch turned on before a delay was set still counts; a parallel run has no delay.
      runInParallel,
      abortSignal: controller.signal,
    };
    try {
      if (count === 1) {
        const final = await runCollection(options, (r) =>
          showProgress(() => ({ record: r, percent: r.totalRequests > 0 ? ((r.completedRequests + r.failedRequests) / r.totalRequests) * 100 : 100 })),
        );
        endProgress();
        setRecord(final);
        setPercent(100);
        recordRunHistory(dispatch, collection, final.results);
        const toast = runToast(final, null);
        message[toast.level](toast.text);
      } else {
        const perIteration = countRequestItems(collection.items);
        const done: CollectionRunResult[] = [];
        // The progress view sums the iterations that have ended, collected as they end.
        const records = await runCollectionIterations(
          options,
          (r) => {
            // The iterations that had ended by this request (the list grows before a late draw).
            const ended = done.length;
            showProgress(() => iterationProgress(done.slice(0, ended), r, perIteration, count));
          },
          undefined,
          (ended) => done.push(ended),
        );
        endProgress();
        const combined = combineIterations(records, perIteration, count, options);
        setRecord(combined);
        setPercent(100);
        for (const r of records) recordRunHistory(dispatch, collection, r.results);
        const toast = runToast(combined, { run: records.length, asked: count });
        message[toast.level](toast.text);
      }
    } catch (err) {
      message.error(`Collection run failed: ${err instanceof Error && err.message ? err.message : 'Unknown error'}`);
    } finally {
      endProgress();
      runningRef.current = false;
      stopRef.current = null;
      setRunning(false);
    }
  };

  const anyFailed = (record?.failedRequests ?? 0) > 0;

  const footer = [
    <Button key="close" onClick={close}>
      Close
    </Button>,
    running ? (
      <Button key="stop" danger icon={<StopOutlined />} onClick={stop}>
        Stop
      </Button>
    ) : (
      <Button key="run" type="primary" icon={<PlayCircleOutlined />} disabled={!collection} onClick={() => void run()}>
        Run Collection
      </Button>
    ),
  ];

  return (
    <Modal
      open={visible}
      width={800}
      onCancel={close}
      footer={footer}
      title={
        <span>
          <PlayCircleOutlined /> Run Collection: <strong>{collection?.name}</strong>
        </span>
      }
      className="run-collection-modal"
      destroyOnHidden
    >
      {!running && !record && (
        <Form layout="vertical">
          <Form.Item label="Environment">
            <Select
              aria-label="Environment"
              allowClear
              placeholder="Select environment (optional)"
              value={environmentId}
              onChange={(v: string | undefined) => setEnvironmentId(v)}
              options={environments.map((e) => ({ value: e.id, label: shownText(e.name) }))}
            />
          </Form.Item>
          <Form.Item
            label={
              <Tooltip title="Number of times to run the collection">
                Iterations <InfoCircleOutlined />
              </Tooltip>
            }
          >
            <InputNumber aria-label="Iterations" min={1} max={100} value={iterations} onChange={(v) => setIterations(v)} />
          </Form.Item>
          <Form.Item
            label={
              <Tooltip title="Delay between requests">
                Delay (seconds) <InfoCircleOutlined />
              </Tooltip>
            }
          >
            <InputNumber aria-label="Delay (seconds)" min={0} max={60} value={delaySeconds} onChange={(v) => setDelaySeconds(v)} />
          </Form.Item>
          <Form.Item>
            <Space>
              <Switch aria-label="Stop on first error" checked={stopOnError} onChange={setStopOnError} />
              <span>Stop on first error</span>
            </Space>
          </Form.Item>
          <Form.Item>
            <Space>
              <Switch aria-label="Run requests in parallel" checked={runInParallel} disabled={delay > 0} onChange={setRunInParallel} />
              <span>Run requests in parallel</span>
              {delay > 0 && <Text type="secondary">(Disabled when delay is set)</Text>}
            </Space>
          </Form.Item>
          <Alert
            type="info"
            showIcon
            message="Collection Information"
            description={
              <div>
                <div>{`Total requests: ${total}`}</div>
                <div>{`Environment: ${environment ? shownText(environment.name) : 'No environment selected'}`}</div>
              </div>
            }
          />
        </Form>
      )}

      {running && (
        <div className="run-progress">
          <Progress percent={Math.round(percent)} status={anyFailed ? 'exception' : 'active'} format={(p) => `${Math.round(p ?? 0)}%`} />
          <div style={{ textAlign: 'center', margin: '12px 0' }}>
            <Spin /> <Text>Running collection...</Text>
          </div>
          {record && <RunCounters record={record} />}
        </div>
      )}

      {!running && record && (
        <div className="run-results">
          <Result
            status={anyFailed ? 'warning' : 'success'}
            title={anyFailed ? 'Some Tests Failed' : 'All Tests Passed!'}
            subTitle={
              <div>
                <div>{`Completed ${record.completedRequests} of ${record.totalRequests} requests`}</div>
                <div>{`Total duration: ${formatRunDuration(record.totalDuration)}`}</div>
              </div>
            }
            extra={
              <Button type="primary" onClick={() => void run()}>
                Run Again
              </Button>
            }
          />
          <RunCounters record={record} />
          <Divider />
          <Typography.Title level={5}>Request Results</Typography.Title>
          <RunResultList results={record.results} />
        </div>
      )}
    </Modal>
  );
}

/**
 * The results as one timeline that scrolls within the dialog (so a long run never pushes the
 * dialog's buttons off the window). Only the rows in view exist, each a one-item timeline joined
 * to the next: drawing every row of a run of a thousand requests held the page for many seconds.
 */
function RunResultList({ results }: { results: RequestRunResult[] }) {
  const rows = useMemo(() => results.map((result, index) => ({ result, index })), [results]);
  const height = Math.max(RESULT_LIST_MIN_HEIGHT, Math.round(window.innerHeight * 0.4));
  return (
    <div className="run-result-list">
      <VirtualList data={rows} height={height} itemHeight={RESULT_ROW_HEIGHT} itemKey="index" fullHeight={false}>
        {({ result, index }) => (
          <Timeline
            className={['run-result-row', index === 0 && 'run-result-row-first', index === rows.length - 1 && 'run-result-row-last'].filter(Boolean).join(' ')}
            items={[timelineItem(result, index)]}
          />
        )}
      </VirtualList>
    </div>
  );
}

function RunCounters({ record }: { record: CollectionRunResult }) {
  return (
    <Space size="large" className="run-counters" style={{ display: 'flex', justifyContent: 'center' }}>
      <Statistic title="Passed" value={record.completedRequests} valueStyle={{ color: '#52c41a' }} />
      <Statistic title="Failed" value={record.failedRequests} valueStyle={{ color: '#ff4d4f' }} />
      <Statistic title="Skipped" value={record.skippedRequests} valueStyle={{ color: '#d9d9d9' }} />
    </Space>
  );
}

export default RunCollectionModal;
