import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { Provider } from 'react-redux';
import { ResponseViewer, loadResponseContent } from '../../../components/panels/ResponseViewer';
import type { ViewedResponse } from '../../../components/panels/responseView';
import { setUrl } from '../../../store/requestSlice';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore, type TestState } from '../app/renderWithStore';

// Monaco does not run in jsdom: the editor is replaced by a stand-in that counts its renders.
const editor = vi.hoisted(() => ({ renders: 0 }));
vi.mock('../../../components/editor/CodeEditor', () => ({
  CodeEditor: (props: { value: string; language?: string; theme?: string }) => {
    editor.renders++;
    return (
      <div data-testid="code-editor" data-language={props.language} data-theme={props.theme}>
        {props.value}
      </div>
    );
  },
  preloadCodeEditor: () => {},
}));

const writeText = vi.fn<(text: string) => Promise<void>>();
// What is drawn for a response is loaded after the first screen; here it is there from the start.
beforeAll(async () => {
  installDomStubs();
  await loadResponseContent();
});
beforeEach(() => {
  editor.renders = 0;
  writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const res = (body: string, headers: Record<string, string> = {}, status = 200, time = 12, size = body.length): ViewedResponse => ({
  body,
  metadata: { status, time_ms: time, headers, size_bytes: size },
});
const json = (body: string, status = 200) => res(body, { 'content-type': 'application/json' }, status);

const withRequest = (url: string, envValue?: string) => (s: TestState): TestState => ({
  ...s,
  request: { ...s.request, url, headers: [{ key: 'X-On', value: '1', enabled: true }, { key: 'X-Off', value: '0', enabled: false }] },
  environment: envValue === undefined ? s.environment : { environments: [{ id: 'e', name: 'Env', variables: { host: envValue } }], activeEnvironmentId: 'e' },
});

const activeTab = () => document.querySelector('.response-tabs .ant-tabs-tab-active')?.textContent;
const editors = () => screen.queryAllByTestId('code-editor');
const clickTab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const button = (name: string) => screen.getByRole('button', { name });

describe('ResponseViewer', () => {
  it('shows the empty state without a response and only a spinner while loading', () => {
    const { rerender, store } = renderWithStore(<ResponseViewer response={null} className="extra" />);
    expect(document.querySelector('.response-viewer.extra.response-empty')).not.toBeNull();
    expect(screen.getByText('Send a request to see the response')).toBeInTheDocument();
    expect(screen.getByText('Configure your request in the Request tab, then click the Send button')).toBeInTheDocument();
    rerender(
      <Provider store={store}>
        <ResponseViewer response={json('{}')} loading />
      </Provider>,
    );
    expect(document.querySelector('.response-loading')).not.toBeNull();
    expect(screen.getByText('Loading response...')).toBeInTheDocument();
    expect(document.querySelector('.response-tabs')).toBeNull();
  });

  it.each([
    ['JSON in the tree on Pretty', json('{"a":1}'), 'Pretty', 'tree'],
    ['text/plain array in the tree', res('[1,2]', { 'content-type': 'text/plain' }), 'Pretty', 'tree'],
    ['malformed JSON on Raw', json('{bad'), 'Raw', 'editor'],
    ['JSON null in the editor on Pretty', json('null'), 'Pretty', 'editor'],
    ['JSON 0 in the editor on Pretty', json('0'), 'Pretty', 'editor'],
    ['HTML as text on Raw', res('<p id="injected">x</p><script>window.ran = 1</script>', { 'content-type': 'text/html' }), 'Raw', 'editor'],
  ])('opens %s', (_name, response, tab, view) => {
    renderWithStore(<ResponseViewer response={response} />);
    expect(activeTab()).toBe(tab);
    if (view === 'tree') {
      expect(screen.getByTestId('json-tree').closest('.response-json-view')).not.toBeNull();
      expect(editors()).toHaveLength(0);
    } else {
      expect(editors()).toHaveLength(1);
      expect(editors()[0]).toHaveTextContent(response.body);
      expect(editors()[0].dataset.language).toBe('text');
    }
    expect(document.getElementById('injected')).toBeNull();
  });

  it('chooses the tab anew for each response, after the user switched', () => {
    const { rerender, store } = renderWithStore(<ResponseViewer response={json('{"a":1}')} />);
    const show = (response: ViewedResponse) =>
      rerender(
        <Provider store={store}>
          <ResponseViewer response={response} />
        </Provider>,
      );
    clickTab('Headers');
    expect(activeTab()).toBe('Headers');
    show(json('{"a":2}'));
    expect(activeTab()).toBe('Pretty');
    show(res('plain'));
    expect(activeTab()).toBe('Raw');
  });

  it('keeps only the active tab mounted, so a body is never held by hidden views', () => {
    renderWithStore(<ResponseViewer response={res('plain text')} />);
    expect(editors()).toHaveLength(1);
    clickTab('Pretty');
    expect(editors()).toHaveLength(1);
    clickTab('Headers');
    expect(editors()).toHaveLength(0);
    expect(screen.queryByText('plain text')).toBeNull();
  });

  it('does not re-render the body views while the request is edited', () => {
    const { store } = renderWithStore(<ResponseViewer response={res('plain')} />);
    const before = editor.renders;
    act(() => {
      for (const url of ['h', 'ht', 'htt', 'http://x']) store.dispatch(setUrl(url));
    });
    expect(editor.renders).toBe(before);
  });

  it('keeps the tree as it is while the request is edited', () => {
    const { store } = renderWithStore(<ResponseViewer response={json('{"a":1}')} />);
    const firstLine = screen.getByTestId('json-tree').firstChild;
    act(() => void store.dispatch(setUrl('http://changed')));
    expect(screen.getByTestId('json-tree').firstChild).toBe(firstLine);
  });

  it.each([
    [0, 3001, 1024, 'default', 'error', '1024 B'],
    [201, 1000, 1025, 'success', 'success', '1.00 KB'],
    [302, 1001, 1048577, 'processing', 'warning', '1.00 MB'],
    [404, 5, 0, 'warning', 'success', '0 B'],
    [503, 5, 0, 'error', 'success', '0 B'],
  ])('meta bar for status %i, %i ms, %i bytes', (status, time, size, statusColor, timeColor, sizeText) => {
    renderWithStore(<ResponseViewer response={res('x', {}, status, time, size)} />);
    const tags = [...document.querySelectorAll('.response-meta .ant-tag')];
    expect(tags.map((t) => t.textContent)).toEqual([String(status), `${time} ms`, sizeText]);
    expect(tags[0]).toHaveClass(`ant-tag-${statusColor}`);
    expect(tags[1]).toHaveClass(`ant-tag-${timeColor}`);
  });

  it('shows a kept response that lacks its figures with zeros', () => {
    renderWithStore(<ResponseViewer response={{ body: 'x', metadata: { status: 204 } } as unknown as ViewedResponse} />);
    expect([...document.querySelectorAll('.response-meta .ant-tag')].map((t) => t.textContent)).toEqual(['204', '0 ms', '0 B']);
    clickTab('Info');
    expect(document.querySelector('.response-info')).toHaveTextContent('0 bytes');
    expect(document.querySelector('.response-info')).toHaveTextContent('Server: Not specified');
    expect(screen.getByText('No cache info')).toBeInTheDocument();
  });

  it('lists the response headers in order in the Headers tab', () => {
    renderWithStore(<ResponseViewer response={res('x', { 'x-b': '2', 'content-type': 'text/plain', 'x-a': '1' })} />);
    clickTab('Headers');
    const rows = [...document.querySelectorAll('.response-headers-table tbody tr')].map((r) => [...r.querySelectorAll('td')].map((c) => c.textContent));
    expect(rows).toEqual([
      ['x-b', '2'],
      ['content-type', 'text/plain'],
      ['x-a', '1'],
    ]);
  });

  it('copies the extracted payload, and reports a clipboard failure', async () => {
    const success = vi.spyOn(message, 'success').mockImplementation(() => undefined as never);
    const failure = vi.spyOn(message, 'error').mockImplementation(() => undefined as never);
    renderWithStore(<ResponseViewer response={json('{"json":{"id":12345678901234567890},"data":"x"}')} />);
    fireEvent.click(button('Copy Response'));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Response data copied to clipboard'));
    expect(writeText).toHaveBeenCalledWith('{\n  "id": 12345678901234567890\n}');
    writeText.mockRejectedValueOnce(new Error('denied'));
    fireEvent.click(button('Copy Response'));
    await waitFor(() => expect(failure).toHaveBeenCalledWith('Failed to copy to clipboard'));
  });

  it('disables Copy Response for an empty body', () => {
    renderWithStore(<ResponseViewer response={res('')} />);
    expect(button('Copy Response')).toBeDisabled();
    expect(screen.getByText('No response body')).toBeInTheDocument();
  });

  it('copies the edited request as one-line cURL, resolved against the active environment', async () => {
    vi.spyOn(message, 'success').mockImplementation(() => undefined as never);
    renderWithStore(<ResponseViewer response={res('x')} />, makeStore(withRequest('http://{{host}}/{{open}}', 'api.test')));
    fireEvent.click(button('Copy cURL'));
    await waitFor(() => expect(writeText).toHaveBeenCalled());
    // The open placeholder stays (the generator then encodes it as part of the URL).
    expect(writeText.mock.calls[0][0]).toMatch(/^curl -X GET 'http:\/\/api\.test\/[^']*open[^']*' -H 'X-On: 1' --compressed$/);
  });

  it('reports a missing URL for Copy cURL while the response stays', async () => {
    const failure = vi.spyOn(message, 'error').mockImplementation(() => undefined as never);
    renderWithStore(<ResponseViewer response={res('still here')} />, makeStore(withRequest('  ')));
    fireEvent.click(button('Copy cURL'));
    await waitFor(() => expect(failure).toHaveBeenCalledWith('Cannot generate cURL command: URL is required'));
    expect(writeText).not.toHaveBeenCalled();
    expect(editors()[0]).toHaveTextContent('still here');
  });

  it('shows the multi-line command in the cURL dialog, following edits, and closes after copying', async () => {
    vi.spyOn(message, 'success').mockImplementation(() => undefined as never);
    const { store } = renderWithStore(<ResponseViewer response={json('{"a":1}')} />, makeStore(withRequest('http://h.test/a')));
    fireEvent.click(button('cURL'));
    await screen.findByText('cURL Command');
    const dialogEditor = () => document.querySelector('.ant-modal [data-testid="code-editor"]') as HTMLElement;
    expect(dialogEditor().dataset.language).toBe('shell');
    expect(dialogEditor().textContent).toBe("curl -X GET \\\n  'http://h.test/a' \\\n  -H 'X-On: 1' \\\n  --compressed");
    act(() => void store.dispatch(setUrl('')));
    expect(dialogEditor().textContent).toBe('# Cannot generate cURL command: URL is required\n# Please enter a URL in the request bar first');
    act(() => void store.dispatch(setUrl('http://h.test/b')));
    fireEvent.click(button('Copy to Clipboard'));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith(expect.stringContaining("'http://h.test/b' \\\n")));
    await waitFor(() => expect(document.querySelector('.ant-modal [data-testid="code-editor"]')).toBeNull());
  });

  it('keeps the cURL dialog open when the clipboard refuses', async () => {
    vi.spyOn(message, 'error').mockImplementation(() => undefined as never);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    writeText.mockRejectedValue(new Error('denied'));
    renderWithStore(<ResponseViewer response={res('x')} />, makeStore(withRequest('http://h.test/')));
    fireEvent.click(button('cURL'));
    await screen.findByText('cURL Command');
    fireEvent.click(button('Copy to Clipboard'));
    await waitFor(() => expect(logged).toHaveBeenCalledWith('Failed to copy: ', expect.any(Error)));
    expect(screen.getByText('cURL Command')).toBeVisible();
  });

  it('sums up the response in the Info tab, with the edited request', () => {
    const { store } = renderWithStore(
      <ResponseViewer response={res('x', { 'content-type': 'text/plain; charset=utf-8', server: 'srv', 'x-cache': 'HIT' }, 0, 750, 2048)} />,
      makeStore(withRequest('http://{{host}}/typed')),
    );
    clickTab('Info');
    const info = document.querySelector('.response-info') as HTMLElement;
    expect(info.querySelector('.info-status')?.parentElement).toHaveStyle({ color: '#faad14' });
    expect(info).toHaveTextContent('Response Size2.00 KB');
    expect(info).toHaveTextContent('Response Time750 ms');
    expect(info).toHaveTextContent(`${(2048).toLocaleString()} bytes`);
    expect(screen.getByText('text/plain')).toHaveClass('ant-tag-blue');
    expect(info).toHaveTextContent('Server: srv');
    expect(screen.getByText('HIT')).toHaveClass('ant-tag-green');
    expect(info.querySelector('.request-details-url')).toHaveTextContent('http://{{host}}/typed');
    act(() => void store.dispatch(setUrl('http://edited')));
    expect(info.querySelector('.request-details-url')).toHaveTextContent('http://edited');
  });
  it('describes the request a response came from, not what the editor holds since', async () => {
    vi.spyOn(message, 'success').mockImplementation(() => undefined as never);
    const sent = { ...makeStore().getState().request, method: 'POST' as const, url: 'http://sent.test/p', headers: [{ key: 'X-Sent', value: '1', enabled: true }] };
    renderWithStore(<ResponseViewer response={res('x')} request={sent} />, makeStore(withRequest('http://editor.test/other')));
    clickTab('Info');
    expect(document.querySelector('.request-details-url')).toHaveTextContent('http://sent.test/p');
    expect(document.querySelector('.response-info')).toHaveTextContent('POST');
    fireEvent.click(button('Copy cURL'));
    await waitFor(() => expect(writeText).toHaveBeenCalled());
    expect(writeText.mock.calls[0][0]).toMatch(/^curl -X POST 'http:\/\/sent\.test\/p' -H 'X-Sent: 1'/);
    fireEvent.click(button('cURL'));
    await screen.findByText('cURL Command');
    expect(document.querySelector('.ant-modal [data-testid="code-editor"]')?.textContent).toContain("'http://sent.test/p'");
  });
});
