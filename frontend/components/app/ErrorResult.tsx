// What a view that failed shows in its place, with a retry; loaded only when a view fails.

import { Button, Result } from 'antd';

export interface ErrorResultProps {
  message?: string;
  onRetry: () => void;
  onReload: () => void;
}

export function ErrorResult({ message, onRetry, onReload }: ErrorResultProps) {
  return (
    <Result
      status="error"
      title="Something went wrong"
      subTitle={message || 'An unexpected error occurred'}
      extra={[
        <Button key="retry" type="primary" onClick={onRetry}>
          Try Again
        </Button>,
        <Button key="reload" onClick={onReload}>
          Reload Page
        </Button>,
      ]}
    />
  );
}
