import type { ReactNode } from 'react';
import { Card, Modal, Typography } from 'antd';
import { CloudDownloadOutlined, FolderOpenOutlined, PlusOutlined, QuestionCircleOutlined, RocketOutlined } from '@ant-design/icons';
import { useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { WELCOME_OPTIONS, type WelcomeOptionKey } from './onboardingRules';

export interface WelcomeModalProps {
  open: boolean;
  onClose: () => void;
  onSelectOption: (key: WelcomeOptionKey) => void;
  onStartTour: () => void;
}

const ICONS: Record<WelcomeOptionKey, ReactNode> = {
  examples: <RocketOutlined />,
  postman: <CloudDownloadOutlined />,
  git: <FolderOpenOutlined />,
  scratch: <PlusOutlined />,
};

const { Title, Text, Link } = Typography;

/** The first-run greeting: four ways in and the quick tour. */
export function WelcomeModal({ open, onClose, onSelectOption, onStartTour }: WelcomeModalProps) {
  const dark = useAppSelector(selectTheme) === 'dark';
  return (
    <Modal open={open} onCancel={onClose} footer={null} closable={false} maskClosable={false} centered width={680} className="welcome-modal">
      <div style={{ textAlign: 'center', marginBottom: 24 }}>
        <span role="img" aria-label="wave" style={{ fontSize: 48 }}>
          👋
        </span>
        <Title level={2} style={{ marginTop: 8 }}>
          Welcome to Korvanex
        </Title>
        <Text type="secondary" style={{ fontSize: 15, display: 'block', maxWidth: 480, margin: '0 auto' }}>
          A local-first, Git-friendly API client. Your data stays on your machine, and you control how it&apos;s shared.
        </Text>
      </div>
      <div className="welcome-options" style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(280px, 1fr))', gap: 16 }}>
        {WELCOME_OPTIONS.map((option) => (
          <Card
            key={option.key}
            hoverable
            className="welcome-option"
            onClick={() => onSelectOption(option.key)}
            styles={{ body: { padding: 20 } }}
            style={{
              cursor: 'pointer',
              border: option.primary ? '2px solid #1890ff' : dark ? '1px solid #303030' : '1px solid #d9d9d9',
              background: dark ? '#1f1f1f' : '#fff',
            }}
          >
            <div
              style={{
                width: 56,
                height: 56,
                borderRadius: '50%',
                background: dark ? '#2a2a2a' : '#f0f5ff',
                display: 'flex',
                alignItems: 'center',
                justifyContent: 'center',
                fontSize: 28,
                color: '#1890ff',
                marginBottom: 12,
              }}
            >
              {ICONS[option.key]}
            </div>
            <Title level={5} style={{ marginTop: 0 }}>
              {option.title}
            </Title>
            <Text type="secondary" style={{ fontSize: 13 }}>
              {option.description}
            </Text>
            {option.primary && (
              <div style={{ marginTop: 8 }}>
                <Text type="success" style={{ fontSize: 12 }}>
                  Recommended for new users
                </Text>
              </div>
            )}
          </Card>
        ))}
      </div>
      <div
        style={{
          marginTop: 24,
          paddingTop: 16,
          borderTop: dark ? '1px solid #303030' : '1px solid #f0f0f0',
          textAlign: 'center',
          display: 'flex',
          justifyContent: 'center',
          gap: 8,
          alignItems: 'center',
        }}
      >
        <QuestionCircleOutlined style={{ color: '#8c8c8c' }} />
        <Link
          onClick={() => {
            onClose();
            onStartTour();
          }}
        >
          Take a Quick Tour
        </Link>
        <Text type="secondary">(5 steps, ~2 min)</Text>
      </div>
    </Modal>
  );
}

export default WelcomeModal;
