import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ErrorBoundary } from '../../../components/app/ErrorBoundary';

function Bomb({ when }: { when: () => unknown }) {
  const thrown = when();
  if (thrown !== undefined) throw thrown;
  return <p>child content</p>;
}

describe('ErrorBoundary', () => {
  let errorSpy: ReturnType<typeof vi.spyOn>;
  // React rethrows render errors to the window in development; keep them out of the test output.
  const quiet = (e: ErrorEvent) => e.preventDefault();

  beforeEach(() => {
    errorSpy = vi.spyOn(console, 'error').mockImplementation(() => {});
    window.addEventListener('error', quiet);
  });

  afterEach(() => {
    window.removeEventListener('error', quiet);
    vi.restoreAllMocks();
  });

  it('renders its children while nothing throws', () => {
    render(
      <ErrorBoundary>
        <Bomb when={() => undefined} />
      </ErrorBoundary>,
    );
    expect(screen.getByText('child content')).toBeInTheDocument();
  });

  it.each([
    ['an error with a message', new Error('Widget exploded'), 'Widget exploded'],
    ['an error without a message', new Error(''), 'An unexpected error occurred'],
    ['a thrown text', 'plain text', 'An unexpected error occurred'],
  ])('shows the error view for %s', async (_name, thrown, subtitle) => {
    render(
      <ErrorBoundary>
        <Bomb when={() => thrown} />
      </ErrorBoundary>,
    );
    // The error view loads when first needed.
    expect(await screen.findByText('Something went wrong')).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Try Again' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload Page' })).toBeInTheDocument();
    expect(screen.queryByText('child content')).not.toBeInTheDocument();
  });

  it('logs the error, then the error with the component stack', () => {
    const boom = new Error('boom');
    render(
      <ErrorBoundary>
        <Bomb when={() => boom} />
      </ErrorBoundary>,
    );
    const ours = errorSpy.mock.calls.filter((c: unknown[]) => c[0] === 'ErrorBoundary caught:' || c[0] === 'Uncaught error:');
    expect(ours).toHaveLength(2);
    expect(ours[0]).toEqual(['ErrorBoundary caught:', boom]);
    expect(ours[1][0]).toBe('Uncaught error:');
    expect(ours[1][1]).toBe(boom);
    expect(String(ours[1][2])).toContain('Bomb');
  });

  it('shows the given fallback instead of the error view', () => {
    render(
      <ErrorBoundary fallback={<span>pane unavailable</span>}>
        <Bomb when={() => new Error('x')} />
      </ErrorBoundary>,
    );
    expect(screen.getByText('pane unavailable')).toBeInTheDocument();
    expect(screen.queryByText('Something went wrong')).not.toBeInTheDocument();
  });

  it('"Try Again" renders the children again', async () => {
    let fail = true;
    render(
      <ErrorBoundary>
        <Bomb when={() => (fail ? new Error('first render fails') : undefined)} />
      </ErrorBoundary>,
    );
    expect(await screen.findByText('first render fails')).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.getByText('child content')).toBeInTheDocument();
    expect(screen.queryByText('Something went wrong')).not.toBeInTheDocument();
  });

  it('"Try Again" shows the error view again when the children still throw', async () => {
    render(
      <ErrorBoundary>
        <Bomb when={() => new Error('still broken')} />
      </ErrorBoundary>,
    );
    await userEvent.click(await screen.findByRole('button', { name: 'Try Again' }));
    expect(await screen.findByText('still broken')).toBeInTheDocument();
  });
});
