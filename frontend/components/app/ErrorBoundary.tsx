// Keeps a view that throws while rendering from taking the whole page down.

import { Component, Suspense, lazy, type ErrorInfo, type ReactNode } from 'react';

// Its illustrations are large and a failure is rare: loaded when first needed.
const ErrorResult = lazy(() => import('./ErrorResult').then((m) => ({ default: m.ErrorResult })));

export interface ErrorBoundaryProps {
  fallback?: ReactNode;
  children?: ReactNode;
  /** A failed view is tried again when this changes, without remounting a view that works. */
  resetKey?: unknown;
}

interface ErrorBoundaryState {
  hasError: boolean;
  error: Error | null;
  resetKey?: unknown;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { hasError: false, error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: Error): Partial<ErrorBoundaryState> {
    return { hasError: true, error };
  }

  static getDerivedStateFromProps(props: ErrorBoundaryProps, state: ErrorBoundaryState): Partial<ErrorBoundaryState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return state.hasError ? { hasError: false, error: null, resetKey: props.resetKey } : { resetKey: props.resetKey };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('ErrorBoundary caught:', error);
    console.error('Uncaught error:', error, info.componentStack);
  }

  private handleRetry = () => {
    this.setState({ hasError: false, error: null });
  };

  private handleReload = () => {
    window.location.reload();
  };

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return (
      <Suspense fallback={null}>
        <ErrorResult message={this.state.error?.message} onRetry={this.handleRetry} onReload={this.handleReload} />
      </Suspense>
    );
  }
}

export default ErrorBoundary;
