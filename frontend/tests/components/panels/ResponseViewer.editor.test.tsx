import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { Provider } from 'react-redux';
import { ResponseViewer, loadResponseContent } from '../../../components/panels/ResponseViewer';
import type { ViewedResponse } from '../../../components/panels/responseView';
import { setUrl } from '../../../store/requestSlice';
import { installDomStubs } from '../app/domStubs';
import { renderWithStore } from '../app/renderWithStore';

// The Monaco part of the shared editor, replaced by a stand-in that records how it is used.
const monaco = vi.hoisted(() => ({ mounts: 0, values: [] as string[] }));
vi.mock('../../../components/editor/MonacoCodeEditor', () => ({
  default: (props: { value: string; options: { readOnly?: boolean; wordWrap?: string; minimap?: { enabled: boolean }; scrollBeyondLastLine?: boolean } }) => {
    useEffect(() => {
      monaco.mounts++;
    }, []);
    monaco.values.push(props.value);
    return <div data-testid="monaco" data-options={JSON.stringify(props.options)}>{props.value}</div>;
  },
}));

// What is drawn for a response is loaded after the first screen; here it is there from the start.
beforeAll(async () => {
  installDomStubs();
  await loadResponseContent();
});
afterEach(() => {
  cleanup();
  monaco.mounts = 0;
  monaco.values = [];
});

const text = (body: string): ViewedResponse => ({ body, metadata: { status: 200, time_ms: 1, headers: { 'content-type': 'text/plain' }, size_bytes: body.length } });

describe('ResponseViewer with the shared code editor', () => {
  it('shows the body read-only with the viewer options', async () => {
    renderWithStore(<ResponseViewer response={text('first body')} />);
    const options = JSON.parse((await screen.findByTestId('monaco')).dataset.options!);
    expect(options).toMatchObject({ readOnly: true, wordWrap: 'on', lineNumbers: 'on', minimap: { enabled: false }, scrollBeyondLastLine: false, automaticLayout: true });
  });

  it('gives each new body a fresh editor and never hands a body over again on unrelated renders', async () => {
    const { store, rerender } = renderWithStore(<ResponseViewer response={text('first body')} />);
    await screen.findByText('first body');
    expect(monaco.mounts).toBe(1);
    act(() => void store.dispatch(setUrl('http://typing')));
    expect(monaco.values).toEqual(['first body']);

    rerender(
      <Provider store={store}>
        <ResponseViewer response={text('second body')} />
      </Provider>,
    );
    await screen.findByText('second body');
    expect(monaco.mounts).toBe(2);
    expect(screen.getAllByTestId('monaco')).toHaveLength(1);
  });
});
