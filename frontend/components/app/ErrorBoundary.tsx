// Keeps a view that throws while rendering from taking the whole page down.

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button, Result } from 'antd';

export interface ErrorBoundaryProps {
  fallback?: ReactNode;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  hasError: boolean;
  error: Error | null;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { hasError: false, error: null };

  static getDerivedStateFromError(error: Error): ErrorBoundaryState {
    return { hasError: true, error };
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
      <Result
        status="error"
        title="Something went wrong"
        subTitle={this.state.error?.message || 'An unexpected error occurred'}
        extra={[
          <Button key="retry" type="primary" onClick={this.handleRetry}>
            Try Again
          </Button>,
          <Button key="reload" onClick={this.handleReload}>
            Reload Page
          </Button>,
        ]}
      />
    );
  }
}

export default ErrorBoundary;
