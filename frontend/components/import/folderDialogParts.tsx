// Pieces the two folder dialogs share: the waiting progress, the folder field with its "Browse"
// button, the dark block that draws a folder tree, the failure view and the footer by status.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Alert, Button, Input, Space, Typography } from 'antd';
import { FolderOpenOutlined } from '@ant-design/icons';
import { nextProgress } from './folderDialogRules';

const { Text } = Typography;

/**
 * A progress that only animates the wait: `start()` sets the first value and grows it every
 * `everyMs`, `finish()` stops the growth at 100, `reset()` returns to 0.
 */
export function useWaitProgress(rule: { start: number; step: number; cap: number; everyMs: number }) {
  const [progress, setProgress] = useState(0);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const stop = useCallback(() => {
    if (timer.current) clearInterval(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => stop, [stop]);
  const start = useCallback(() => {
    stop();
    setProgress(rule.start);
    timer.current = setInterval(() => setProgress((p) => nextProgress(p, rule.step, rule.cap)), rule.everyMs);
  }, [rule, stop]);
  const finish = useCallback(() => {
    stop();
    setProgress(100);
  }, [stop]);
  const reset = useCallback(() => {
    stop();
    setProgress(0);
  }, [stop]);
  return { progress, start, finish, reset };
}

export function FolderField({ label, value, placeholder, onBrowse, ariaLabel }: {
  label: string;
  value: string | null;
  placeholder: string;
  onBrowse: () => void;
  ariaLabel: string;
}) {
  return (
    <div style={{ marginBottom: 16 }}>
      <Text strong>{label}</Text>
      <Space.Compact style={{ width: '100%', marginTop: 8 }}>
        <Input readOnly aria-label={ariaLabel} value={value ?? ''} placeholder={placeholder} />
        <Button icon={<FolderOpenOutlined />} onClick={onBrowse}>
          Browse
        </Button>
      </Space.Compact>
    </div>
  );
}

export function TreeBlock({ lines }: { lines: readonly string[] }) {
  return (
    <pre
      className="folder-tree-block"
      style={{ background: '#1e1e1e', color: '#d4d4d4', fontSize: 12, padding: 12, borderRadius: 6, margin: '8px 0 16px', overflowX: 'auto' }}
    >
      {lines.join('\n')}
    </pre>
  );
}

/** The failure view: the error (or a general text) and "Try Again", which returns to the start. */
export function FailedView({ title, error, onRetry }: { title: string; error: string | undefined; onRetry: () => void }) {
  return (
    <div>
      <Alert type="error" showIcon message={title} description={error || 'An unknown error occurred'} />
      <div style={{ marginTop: 16 }}>
        <Button type="primary" onClick={onRetry}>
          Try Again
        </Button>
      </div>
    </div>
  );
}

/** "Done" after success, nothing while working, "Close" after a failure, else "Cancel" and the main button. */
export function folderDialogFooter(phase: 'idle' | 'busy' | 'success' | 'error', onClose: () => void, main: ReactNode): ReactNode[] | null {
  if (phase === 'busy') return null;
  if (phase === 'success')
    return [
      <Button key="done" type="primary" onClick={onClose}>
        Done
      </Button>,
    ];
  if (phase === 'error')
    return [
      <Button key="close" onClick={onClose}>
        Close
      </Button>,
    ];
  return [
    <Button key="cancel" onClick={onClose}>
      Cancel
    </Button>,
    main,
  ];
}
