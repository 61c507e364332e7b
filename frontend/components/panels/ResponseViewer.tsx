import { Empty } from 'antd';
import type { SendResult } from '../../services/transport';

export interface ResponseViewerProps {
  response: SendResult | null;
  loading?: boolean;
  className?: string;
}

// Stand-in until the full viewer lands: shows the body as plain text.
export function ResponseViewer({ response, className }: ResponseViewerProps) {
  return (
    <div className={['response-viewer', className].filter(Boolean).join(' ')}>
      {response ? (
        <pre style={{ margin: 0, padding: 12, whiteSpace: 'pre-wrap', overflow: 'auto' }}>{response.body}</pre>
      ) : (
        <Empty description="Send a request to see the response" />
      )}
    </div>
  );
}

export default ResponseViewer;
