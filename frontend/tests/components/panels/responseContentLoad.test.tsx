import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { Provider } from 'react-redux';
import { ResponseViewer, loadResponseContent } from '../../../components/panels/ResponseViewer';
import { installDomStubs } from '../app/domStubs';
import { renderWithStore } from '../app/renderWithStore';

// Which of the response's views have been loaded (their modules evaluated).
const loaded = vi.hoisted(() => new Set<string>());
vi.mock('../../../components/panels/JsonView', async (original) => {
  loaded.add('JsonView');
  return original();
});
vi.mock('../../../components/panels/ResponseInfo', async (original) => {
  loaded.add('ResponseInfo');
  return original();
});
vi.mock('../../../components/editor/CodeEditor', () => {
  loaded.add('CodeEditor');
  return { CodeEditor: ({ value }: { value: string }) => <div data-testid="code-editor">{value}</div>, preloadCodeEditor: () => {} };
});

beforeAll(() => installDomStubs());
afterEach(cleanup);

describe('the response views at start-up', () => {
  it('are neither loaded nor run for the first screen, which has no response; they load once it is drawn', async () => {
    const frames: FrameRequestCallback[] = [];
    const raf = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
    const { rerender, store } = renderWithStore(<ResponseViewer response={null} />);
    expect(screen.getByText('Send a request to see the response')).toBeInTheDocument();
    // Drawn: nothing of the views yet.
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect([...loaded]).toEqual([]);
    raf.mockRestore();
    act(() => frames.forEach((cb) => cb(performance.now())));
    await waitFor(() => expect([...loaded].sort()).toEqual(['CodeEditor', 'JsonView', 'ResponseInfo']));
    // A response after that is drawn at once.
    await loadResponseContent();
    rerender(
      <Provider store={store}>
        <ResponseViewer response={{ body: 'plain', metadata: { status: 200, time_ms: 1, headers: { 'content-type': 'text/plain' }, size_bytes: 5 } }} />
      </Provider>,
    );
    expect(screen.getByTestId('code-editor')).toHaveTextContent('plain');
  });
});
