// The sidebar's "favorites" page around the saved-request list.
import { Divider, Typography } from 'antd';
import { SavedRequestsList } from './SavedRequestsList';

export interface SavedRequestsPageProps {
  className?: string;
  onRequestSelect?: () => void;
}

export function SavedRequestsPage({ className, onRequestSelect }: SavedRequestsPageProps) {
  return (
    <div
      className={['saved-requests-page', className].filter(Boolean).join(' ')}
      style={{ padding: 12, height: '100%', boxSizing: 'border-box', display: 'flex', flexDirection: 'column' }}
    >
      <Typography.Title level={3}>Saved Requests</Typography.Title>
      <Typography.Text type="secondary">Browse, search, and manage your saved API requests and favorites.</Typography.Text>
      <Divider />
      {/* The list takes the height left below the title and scrolls its cards within it. */}
      <div style={{ flex: 1, minHeight: 0 }}>
        <SavedRequestsList onSelect={() => onRequestSelect?.()} />
      </div>
    </div>
  );
}

export default SavedRequestsPage;
