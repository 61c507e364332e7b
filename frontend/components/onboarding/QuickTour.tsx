import { useState } from 'react';
import { Button, Modal, Progress, Typography } from 'antd';
import { BulbOutlined, CheckOutlined, LeftOutlined, RightOutlined } from '@ant-design/icons';
import { useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { TOUR_STEPS, type TourStep } from './onboardingRules';

export interface QuickTourProps {
  open: boolean;
  onClose: () => void;
  onComplete: () => void;
  steps?: readonly TourStep[];
}

const { Title, Text } = Typography;

export function TourStepView({ step, dark }: { step: TourStep; dark: boolean }) {
  return (
    <div className="tour-step" style={{ padding: '8px 0' }}>
      <div style={{ textAlign: 'center' }}>
        <div style={{ fontSize: 48 }}>{step.icon}</div>
        <Title level={4}>{step.title}</Title>
        <Text type="secondary" style={{ fontSize: 15 }}>
          {step.description}
        </Text>
      </div>
      {step.details && step.details.length > 0 && (
        <ul style={{ marginTop: 16 }}>
          {step.details.map((d) => (
            <li key={d}>{d}</li>
          ))}
        </ul>
      )}
      {step.codeExample && (
        <pre
          style={{
            padding: 12,
            borderRadius: 6,
            fontSize: 12,
            whiteSpace: 'pre-wrap',
            overflow: 'auto',
            background: dark ? '#1e1e1e' : '#f5f5f5',
            color: dark ? '#d4d4d4' : '#333333',
          }}
        >
          {step.codeExample}
        </pre>
      )}
      {step.tip && (
        <div
          style={{
            borderRadius: 6,
            padding: '8px 12px',
            background: dark ? '#2a2a2a' : '#fffbe6',
            border: `1px solid ${dark ? '#444' : '#ffe58f'}`,
            fontSize: 13,
          }}
        >
          <BulbOutlined style={{ color: '#faad14', marginRight: 6 }} />
          <strong>Tip:</strong> {step.tip}
        </div>
      )}
    </div>
  );
}

/** A five-page walk through the main ideas; completing it or skipping it marks it as seen. */
export function QuickTour({ open, onClose, onComplete, steps = TOUR_STEPS }: QuickTourProps) {
  const dark = useAppSelector(selectTheme) === 'dark';
  const [page, setPage] = useState(0);
  const count = steps.length;
  const step = steps[Math.min(page, count - 1)];
  const last = page >= count - 1;

  const complete = () => {
    onComplete();
    setPage(0);
  };

  return (
    <Modal
      open={open}
      title="Quick Tour"
      width={520}
      centered
      footer={null}
      destroyOnHidden
      className="quick-tour"
      onCancel={() => {
        onClose();
        setPage(0);
      }}
    >
      <div style={{ textAlign: 'center', fontSize: 12, color: '#8c8c8c' }}>{`Step ${page + 1} of ${count}`}</div>
      <Progress percent={((page + 1) / count) * 100} showInfo={false} size="small" strokeColor="#1890ff" />
      {step && <TourStepView step={step} dark={dark} />}
      <div style={{ display: 'flex', justifyContent: 'space-between', marginTop: 16 }}>
        {page === 0 ? (
          <Button type="text" style={{ color: '#8c8c8c' }} onClick={complete}>
            Skip Tour
          </Button>
        ) : (
          <Button icon={<LeftOutlined />} onClick={() => setPage((p) => Math.max(0, p - 1))}>
            Previous
          </Button>
        )}
        {last ? (
          <Button type="primary" icon={<CheckOutlined />} onClick={complete}>
            Get Started
          </Button>
        ) : (
          <Button type="primary" icon={<RightOutlined />} iconPosition="end" onClick={() => setPage((p) => Math.min(count - 1, p + 1))}>
            Next
          </Button>
        )}
      </div>
    </Modal>
  );
}

export default QuickTour;
