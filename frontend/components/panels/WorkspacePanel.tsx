import { Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { Button, Spin, Tabs, Tag } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import { LayoutOutlined, StarOutlined } from '@ant-design/icons';
import { RequestPanel } from '../request/RequestPanel';
import { ErrorBoundary } from '../app/ErrorBoundary';
import { ResponseViewer } from './ResponseViewer';
import { useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
// The Favorites tab loads its list when first shown.
import { SavedRequestsList } from '../app/deferredDialogs';
import type { SendResult } from '../../services/transport';
import type { Request } from '../../store/records';
import { statusTagColor } from './responseView';
import {
  LAYOUT_LABELS,
  dragRequestWidth,
  dragResponseHeight,
  nextLayout,
  sizesAfterWindowResize,
  type LayoutMode,
} from './workspaceLayout';

export interface WorkspacePanelProps {
  className?: string;
}

export const RESPONSE_RENDER_FAILURE = 'Failed to render response. The data may be malformed.';

/** Request and response side by side, one above the other, or on tabs, with a draggable border. */
export function WorkspacePanel({ className }: WorkspacePanelProps) {
  const dark = useAppSelector(selectTheme) === 'dark';
  const [response, setResponse] = useState<SendResult | null>(null);
  // The status in the response tab's label stays while the next request is out.
  const [shownStatus, setShownStatus] = useState<number | null>(null);
  // While a request is out the pane holds no response: one held through the send stayed alive in
  // the pane's earlier render (and its handlers) after the next response had replaced it. It is
  // kept here instead, to be shown again when the send ends without a response.
  const shownResponse = useRef(response);
  shownResponse.current = response;
  const heldResponse = useRef<SendResult | null>(null);
  // The request each response came from: the editor may hold another one by the time it is read.
  const [responseRequest, setResponseRequest] = useState<Request | undefined>(undefined);
  const sendingRequest = useRef<Request | undefined>(undefined);
  // Bumped with every response so that a viewer that failed on one response gets another chance.
  const [responseSerial, setResponseSerial] = useState(0);
  const [loading, setLoading] = useState(false);
  const [layoutMode, setLayoutMode] = useState<LayoutMode>('horizontal');
  // The split follows the panel's own width (the window less the sidebar), not the window's.
  const panelRef = useRef<HTMLDivElement>(null);
  const requestRef = useRef<HTMLDivElement>(null);
  const panelWidth = useRef(window.innerWidth);
  // The panel's width has been read once laid out (by the first observation of its size).
  const laidOut = useRef(false);
  // null: half of the panel as laid out, so that the first screen is drawn without measuring it
  // (a forced layout and a second render of both panes). The split takes a width in pixels when
  // the panel's width first changes or a drag starts, from where it was; from then on it narrows
  // with the panel and never widens with it.
  const [requestWidth, setRequestWidth] = useState<number | null>(null);
  // The render that gives the split its first width in pixels draws it where it already is, without
  // the width animation: from half of a panel that has just widened it would run back visibly.
  const [pinning, setPinning] = useState(false);
  const [responseHeight, setResponseHeight] = useState(() => window.innerHeight * 0.4);
  const stopDrag = useRef<(() => void) | null>(null);
  const sizesRef = useRef({ layoutMode, requestWidth, responseHeight });
  sizesRef.current = { layoutMode, requestWidth, responseHeight };

  const border = dark ? '1px solid #303030' : '1px solid #f0f0f0';
  const grip = dark ? '#555' : '#ddd';

  const handleResponse = useCallback((result: SendResult | null) => {
    // Drawn at once: left to the scheduler, the response would wait behind work the send queued
    // meanwhile (the store writing the new history entry), which can wait better than the user.
    heldResponse.current = null;
    flushSync(() => {
      setResponse(result);
      setShownStatus(result ? result.metadata.status : null);
      setResponseRequest(result ? sendingRequest.current : undefined);
      setResponseSerial((n) => n + 1);
      setLoading(false);
    });
  }, []);

  const handleSending = useCallback((sending: boolean, request: Request) => {
    if (sending) {
      sendingRequest.current = request;
      heldResponse.current ??= shownResponse.current;
      setResponse(null);
    } else if (heldResponse.current) {
      setResponse(heldResponse.current);
      heldResponse.current = null;
    }
    setLoading(sending);
  }, []);

  const applyResize = useCallback(() => {
    const previous = panelWidth.current;
    const measured = panelRef.current?.getBoundingClientRect().width;
    panelWidth.current = measured || window.innerWidth;
    const { layoutMode: mode, requestWidth: set, responseHeight: height } = sizesRef.current;
    const width = set ?? Math.round(previous * 0.5);
    const next = sizesAfterWindowResize(mode, { requestWidth: width, responseHeight: height }, panelWidth.current, window.innerHeight);
    if (set === null) setPinning(true);
    if (next.requestWidth !== set) setRequestWidth(next.requestWidth);
    if (next.responseHeight !== height) setResponseHeight(next.responseHeight);
  }, []);

  useEffect(() => {
    if (pinning) setPinning(false);
  }, [pinning]);

  useEffect(() => {
    window.addEventListener('resize', applyResize);
    const panel = panelRef.current;
    const observer =
      panel && typeof ResizeObserver === 'function'
        ? new ResizeObserver(() => {
            const width = panel.getBoundingClientRect().width;
            if (!width) return;
            if (!laidOut.current) {
              laidOut.current = true;
              panelWidth.current = width;
            } else if (width !== panelWidth.current) applyResize();
          })
        : null;
    if (observer && panel) observer.observe(panel);
    return () => {
      window.removeEventListener('resize', applyResize);
      observer?.disconnect();
    };
  }, [applyResize]);

  // A drag that is still running when the panel goes away must not leave listeners behind.
  useEffect(() => () => stopDrag.current?.(), []);

  const startDrag = (onMove: (e: MouseEvent) => void) => {
    stopDrag.current?.();
    const onUp = () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
      stopDrag.current = null;
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    stopDrag.current = onUp;
  };

  const onHorizontalResizeStart = (e: React.MouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    panelWidth.current = panelRef.current?.getBoundingClientRect().width || panelWidth.current;
    const startWidth = requestWidth ?? Math.round(requestRef.current?.getBoundingClientRect().width || panelWidth.current * 0.5);
    if (requestWidth === null) {
      setPinning(true);
      setRequestWidth(startWidth);
    }
    startDrag((move) => {
      const width = dragRequestWidth(startWidth, startX, move.clientX, panelWidth.current);
      if (width !== null) setRequestWidth(width);
    });
  };

  const onVerticalResizeStart = (e: React.MouseEvent) => {
    e.preventDefault();
    const startY = e.clientY;
    const startHeight = responseHeight;
    startDrag((move) => {
      const height = dragResponseHeight(startHeight, startY, move.clientY, window.innerHeight);
      if (height !== null) setResponseHeight(height);
    });
  };

  const statusTag = shownStatus !== null ? <Tag color={statusTagColor(shownStatus)}>{shownStatus}</Tag> : null;
  const spinner = loading ? <Spin size="small" style={{ marginLeft: 8 }} /> : null;

  const headerStyle: React.CSSProperties = {
    padding: '8px 16px',
    borderBottom: border,
    fontWeight: 500,
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    flexShrink: 0,
  };

  const requestPanel = <RequestPanel className="request-section" onResponse={handleResponse} onSendingChange={handleSending} />;

  const responseViewer = (
    <ErrorBoundary
      key={responseSerial}
      fallback={<div style={{ color: '#ff4d4f', textAlign: 'center', padding: 20 }}>{RESPONSE_RENDER_FAILURE}</div>}
    >
      <ResponseViewer className="response-section" response={response} loading={loading} request={responseRequest} />
    </ErrorBoundary>
  );

  const favorites = (
    <div className="favorites-section" style={{ padding: 8, height: '100%', boxSizing: 'border-box' }}>
      <Suspense fallback={null}>
        <SavedRequestsList />
      </Suspense>
    </div>
  );

  const paneHeader = (title: string, extra: ReactNode) => (
    <div className="panel-header" style={headerStyle}>
      {title}
      {extra}
    </div>
  );

  let body: ReactNode;
  if (layoutMode === 'horizontal') {
    body = (
      <div className="horizontal-split" style={{ display: 'flex', flex: 1, minHeight: 0, height: '100%' }}>
        <div
          ref={requestRef}
          className="request-container"
          style={{
            width: requestWidth ?? '50%',
            height: '100%',
            transition: pinning ? 'none' : 'width 0.2s',
            position: 'relative',
            flexShrink: 0,
            gap: 0,
          }}
        >
          <Tabs
            size="small"
            className="workspace-panel-tabs"
            defaultActiveKey="request"
            items={[
              {
                key: 'request',
                label: 'Request',
                children: (
                  <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
                    {paneHeader('Request', spinner)}
                    <div style={{ flex: 1, minHeight: 0, overflow: 'auto' }}>{requestPanel}</div>
                  </div>
                ),
              },
              {
                key: 'favorites',
                label: (
                  <span>
                    <StarOutlined /> Favorites
                  </span>
                ),
                children: favorites,
              },
            ]}
          />
          <div
            className="horizontal-resizer"
            data-testid="horizontal-resizer"
            onMouseDown={onHorizontalResizeStart}
            style={{
              position: 'absolute',
              top: 0,
              right: -4,
              width: 8,
              height: '100%',
              cursor: 'col-resize',
              zIndex: 10,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
            }}
          >
            <div style={{ width: 4, height: 30, background: grip, borderRadius: 2 }} />
          </div>
        </div>
        <div className="response-container" style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', borderLeft: border }}>
          {paneHeader('Response', statusTag)}
          <div style={{ flex: 1, minHeight: 0, overflow: 'hidden' }}>{responseViewer}</div>
        </div>
      </div>
    );
  } else if (layoutMode === 'vertical') {
    body = (
      <div style={{ display: 'flex', flexDirection: 'column', flex: 1, minHeight: 0, height: '100%' }}>
        <div
          className="request-container"
          style={{ height: `calc(100% - ${responseHeight}px)`, transition: 'height 0.2s', position: 'relative', gap: 0, flexShrink: 0 }}
        >
          {paneHeader('Request', spinner)}
          <div style={{ flex: 1, minHeight: 0, overflow: 'auto' }}>{requestPanel}</div>
          <div
            className="vertical-resizer"
            data-testid="vertical-resizer"
            onMouseDown={onVerticalResizeStart}
            style={{
              position: 'absolute',
              left: 0,
              bottom: -4,
              width: '100%',
              height: 8,
              cursor: 'row-resize',
              zIndex: 10,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
            }}
          >
            <div style={{ width: 30, height: 4, background: grip, borderRadius: 2 }} />
          </div>
        </div>
        <div
          className="response-container"
          style={{ height: responseHeight, width: '100%', display: 'flex', flexDirection: 'column', borderTop: border, flexShrink: 0 }}
        >
          {paneHeader('Response', statusTag)}
          <div style={{ flex: 1, minHeight: 0, overflow: 'hidden' }}>{responseViewer}</div>
        </div>
      </div>
    );
  } else {
    body = (
      <Tabs
        type="card"
        className="workspace-panel-tabs"
        defaultActiveKey="request"
        style={{ flex: 1, minHeight: 0 }}
        items={[
          { key: 'request', label: <span>Request {spinner}</span>, children: <div style={{ padding: 8, height: '100%', boxSizing: 'border-box' }}>{requestPanel}</div> },
          { key: 'response', label: <span>Response {statusTag}</span>, children: <div style={{ padding: 8, height: '100%', boxSizing: 'border-box' }}>{responseViewer}</div> },
          {
            key: 'favorites',
            label: (
              <span>
                <StarOutlined /> Favorites
              </span>
            ),
            children: <div style={{ padding: 8, height: '100%', boxSizing: 'border-box' }}>{favorites}</div>,
          },
        ]}
      />
    );
  }

  const next = nextLayout(layoutMode);
  return (
    <div
      ref={panelRef}
      className={['workspace-panel', className].filter(Boolean).join(' ')}
      style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}
    >
      <div
        className="layout-controls"
        style={{ display: 'flex', justifyContent: 'flex-end', padding: '8px 16px', borderBottom: border, flexShrink: 0 }}
      >
        <HoverTooltip title={`Switch to ${LAYOUT_LABELS[next]}`}>
          <Button type="text" size="small" icon={<LayoutOutlined />} onClick={() => setLayoutMode(next)}>
            {LAYOUT_LABELS[layoutMode]}
          </Button>
        </HoverTooltip>
      </div>
      {body}
    </div>
  );
}

export default WorkspacePanel;
