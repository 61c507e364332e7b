import { useState } from 'react';
import { Button, Input, Menu, Typography } from 'antd';
import { AppstoreOutlined, EnvironmentOutlined, FileTextOutlined, HistoryOutlined, SettingOutlined } from '@ant-design/icons';

export interface SimpleSideNavigationProps {
  className?: string;
  collapsed?: boolean;
}

const BOTTOM_LABELS: Record<string, string> = {
  collections: 'Add Collection',
  environments: 'Add Environment',
};

/** Static stand-in shown when the real navigation fails to render; it never touches the store. */
export function SimpleSideNavigation({ className, collapsed = false }: SimpleSideNavigationProps) {
  const [selected, setSelected] = useState('collections');
  const [filter, setFilter] = useState('');

  const items = [
    { key: 'collections', icon: <AppstoreOutlined />, label: collapsed ? '' : 'Collections' },
    { key: 'environments', icon: <EnvironmentOutlined />, label: collapsed ? '' : 'Environments' },
    { key: 'history', icon: <HistoryOutlined />, label: collapsed ? '' : 'History' },
    { key: 'docs', icon: <FileTextOutlined />, label: collapsed ? '' : 'Documentation' },
  ];

  return (
    <div
      className={['simple-side-navigation', className].filter(Boolean).join(' ')}
      style={{ display: 'flex', flexDirection: 'column', height: '100%', background: '#fff' }}
    >
      <div
        style={{
          padding: 16,
          borderBottom: '1px solid #f0f0f0',
          background: '#fff',
          display: 'flex',
          justifyContent: 'space-between',
          alignItems: 'center',
        }}
      >
        {!collapsed && (
          <>
            <Typography.Title level={5} style={{ margin: 0 }}>
              Korvanex
            </Typography.Title>
            <Button type="text" icon={<SettingOutlined />} aria-label="Settings" />
          </>
        )}
      </div>
      {!collapsed && (
        <div style={{ padding: '8px 16px' }}>
          <Input placeholder="Search..." value={filter} onChange={(e) => setFilter(e.target.value)} />
        </div>
      )}
      <Menu
        mode="inline"
        selectedKeys={[selected]}
        items={items}
        onClick={({ key }) => setSelected(key)}
        style={{ flex: 1, borderRight: 0 }}
      />
      {!collapsed && (
        <div style={{ padding: 16 }}>
          <Button type="primary" block>
            {BOTTOM_LABELS[selected] ?? 'New Request'}
          </Button>
        </div>
      )}
    </div>
  );
}

export default SimpleSideNavigation;
