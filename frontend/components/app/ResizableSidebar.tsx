import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { setSidebarWidth, selectSidebarCollapsed, selectSidebarWidth } from '../../store/uiSlice';
import { ErrorBoundary } from './ErrorBoundary';
import { SideNavigation } from './SideNavigation';
import { SimpleSideNavigation } from './SimpleSideNavigation';
import { clampSidebarWidth, sidebarColumnWidth, SIDEBAR_DEFAULT_WIDTH, SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH } from './sidebarRules';

export interface ResizableSidebarProps {
  minWidth?: number;
  maxWidth?: number;
  defaultWidth?: number;
  className?: string;
}

const RESIZING_BODY_CLASS = 'sidebar-resizing';

/** The fixed left column: stored width, a drag handle on its right edge, and a guarded navigation. */
export function ResizableSidebar({
  minWidth = SIDEBAR_MIN_WIDTH,
  maxWidth = SIDEBAR_MAX_WIDTH,
  defaultWidth = SIDEBAR_DEFAULT_WIDTH,
  className,
}: ResizableSidebarProps) {
  const dispatch = useAppDispatch();
  const collapsed = useAppSelector(selectSidebarCollapsed);
  const storedWidth = useAppSelector(selectSidebarWidth);
  const [resizing, setResizing] = useState(false);
  const [hovered, setHovered] = useState(false);
  const stopRef = useRef<(() => void) | null>(null);

  const width = sidebarColumnWidth(collapsed, storedWidth, minWidth, defaultWidth);

  const onMouseDown = useCallback(
    (e: React.MouseEvent) => {
      e.preventDefault();
      stopRef.current?.();
      setResizing(true);
      document.body.classList.add(RESIZING_BODY_CLASS);
      const onMove = (move: MouseEvent) => {
        dispatch(setSidebarWidth(clampSidebarWidth(move.clientX, minWidth, maxWidth)));
      };
      const onUp = () => {
        document.removeEventListener('mousemove', onMove);
        document.removeEventListener('mouseup', onUp);
        document.body.classList.remove(RESIZING_BODY_CLASS);
        stopRef.current = null;
        setResizing(false);
      };
      document.addEventListener('mousemove', onMove);
      document.addEventListener('mouseup', onUp);
      stopRef.current = onUp;
    },
    [dispatch, minWidth, maxWidth],
  );

  useEffect(
    () => () => {
      stopRef.current?.();
      document.body.classList.remove(RESIZING_BODY_CLASS);
    },
    [],
  );

  const handleBackground = resizing ? 'rgba(24, 144, 255, 0.3)' : hovered ? 'rgba(24, 144, 255, 0.15)' : 'transparent';

  return (
    <div
      className={['resizable-sidebar', className, resizing ? 'resizing' : ''].filter(Boolean).join(' ')}
      data-testid="resizable-sidebar"
      style={{
        position: 'fixed',
        left: 0,
        top: 0,
        bottom: 0,
        height: '100vh',
        width,
        zIndex: 100,
        boxShadow: '2px 0 8px rgba(0,0,0,0.06)',
        background: '#f5f5f5',
        display: 'flex',
        flexDirection: 'column',
        overflow: 'hidden',
        transition: resizing ? 'none' : 'width 0.2s',
      }}
    >
      <div style={{ flex: 1, minHeight: 0, overflow: 'auto' }}>
        {/* Toggling retries a navigation that had failed; a working one is kept, not mounted again. */}
        <ErrorBoundary resetKey={collapsed} fallback={<SimpleSideNavigation collapsed={collapsed} />}>
          <SideNavigation className="sidebar-navigation" />
        </ErrorBoundary>
      </div>
      {!collapsed && (
        <div
          className="sidebar-resizer"
          data-testid="sidebar-resizer"
          onMouseDown={onMouseDown}
          onMouseEnter={() => setHovered(true)}
          onMouseLeave={() => setHovered(false)}
          style={{
            position: 'absolute',
            top: 0,
            right: 0,
            width: 8,
            height: '100%',
            cursor: 'col-resize',
            zIndex: 200,
            background: handleBackground,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          <div style={{ width: 3, height: 40, borderRadius: 2, background: resizing ? '#1890ff' : 'rgba(0, 0, 0, 0.15)' }} />
        </div>
      )}
    </div>
  );
}

export default ResizableSidebar;
