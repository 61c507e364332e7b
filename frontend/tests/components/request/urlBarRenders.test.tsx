// A keystroke in the URL field re-renders the URL bar's field and its overlay: the response pane
// and the editor tabs below the URL bar are drawn again by nothing a key changes.

import { act, fireEvent, screen } from '@testing-library/react';
import { addEnvironment } from '../../../store/environmentSlice';
import { setRequest } from '../../../store/requestSlice';
import { WorkspacePanel } from '../../../components/panels/WorkspacePanel';
import { OVERLAY_CHARS } from '../../../components/request/urlBarRules';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

const renders = { response: 0, params: 0 };

vi.mock('../../../components/panels/ResponseViewer', () => ({
  ResponseViewer: ({ className }: { className?: string }) => {
    renders.response++;
    return <div className={className} data-testid="response-viewer" />;
  },
}));

vi.mock('../../../components/request/ParamsEditor', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../../components/request/ParamsEditor')>();
  return {
    ...original,
    ParamsEditor: () => {
      renders.params++;
      return <original.ParamsEditor />;
    },
  };
});

vi.setConfig({ testTimeout: 120000 });
beforeAll(() => installDomStubs());

describe('a keystroke in the URL field', () => {
  it('renders neither the response pane nor the editor tabs, and leaves the store alone until the field is left', () => {
    const store = makeStore();
    store.dispatch(addEnvironment({ name: 'Local', variables: { base: 'https://h.test' } }));
    store.dispatch(setRequest({ url: '{{base}}/a' }));
    renderWithStore(<WorkspacePanel />, store);
    const field = screen.getByLabelText('URL') as HTMLInputElement;
    const before = { ...renders };
    expect(before.response).toBeGreaterThan(0);
    expect(before.params).toBeGreaterThan(0);

    for (const text of ['{{base}}/ab', '{{base}}/abc', '{{base}}/abcd', '{{base}}/abcd/e']) {
      act(() => {
        fireEvent.change(field, { target: { value: text } });
      });
    }

    expect(field.value).toBe('{{base}}/abcd/e');
    expect(document.querySelector('.url-highlight-overlay')?.textContent).toBe('{{base}}/abcd/e');
    expect(renders.response - before.response).toBe(0);
    expect(renders.params - before.params).toBe(0);
    expect(store.getState().request.url).toBe('{{base}}/a');

    // Leaving the field commits the text.
    act(() => {
      fireEvent.blur(field);
    });
    expect(store.getState().request.url).toBe('{{base}}/abcd/e');
  });
});

describe('a URL of many thousand characters', () => {
  it('is held whole by the field being edited, while its overlay draws only the head that fills the line', () => {
    const store = makeStore();
    store.dispatch(addEnvironment({ name: 'Local', variables: { base: 'https://h.test' } }));
    const url = `{{base}}/rows?${Array.from({ length: 5000 }, (_, i) => `p${i}={{v${i}}}`).join('&')}`;
    store.dispatch(setRequest({ url }));
    renderWithStore(<WorkspacePanel />, store);
    const field = screen.getByLabelText('URL') as HTMLInputElement;
    act(() => {
      fireEvent.focus(field);
    });
    expect(field.value).toBe(url);
    const overlay = document.querySelector('.url-highlight-overlay')!;
    const drawn = overlay.textContent ?? '';
    expect(drawn.length).toBeGreaterThanOrEqual(OVERLAY_CHARS);
    expect(drawn.length).toBeLessThan(OVERLAY_CHARS + 20);
    expect(url.startsWith(drawn)).toBe(true);
    expect(overlay.querySelectorAll('.env-variable').length).toBeLessThan(300);

    // An edit at the end of the text leaves the drawn head as it was.
    act(() => {
      fireEvent.change(field, { target: { value: `${url}&end=1` } });
    });
    expect(field.value).toBe(`${url}&end=1`);
    expect(overlay.textContent).toBe(drawn);
  });
});

describe('a URL of 900,000 characters', () => {
  it('is shown by its start while the field is left, given whole to edit, and kept whole in the store', () => {
    const store = makeStore();
    const url = `https://h.test/${'a'.repeat(900_000)}`;
    store.dispatch(setRequest({ url }));
    renderWithStore(<WorkspacePanel />, store);
    const field = screen.getByLabelText('URL') as HTMLInputElement;
    expect(field.value).toBe(`${url.slice(0, OVERLAY_CHARS)}…`);

    // Leaving the field without an edit writes nothing back.
    act(() => {
      fireEvent.focus(field);
    });
    expect(field.value).toBe(url);
    act(() => {
      fireEvent.blur(field);
    });
    expect(store.getState().request.url).toBe(url);
    expect(field.value).toBe(`${url.slice(0, OVERLAY_CHARS)}…`);

    // An edit is made to the whole URL.
    act(() => {
      fireEvent.focus(field);
    });
    act(() => {
      fireEvent.change(field, { target: { value: `${url}/b` } });
    });
    act(() => {
      fireEvent.blur(field);
    });
    expect(store.getState().request.url).toBe(`${url}/b`);
  });
});

describe('a URL longer than the field holds', () => {
  // The web view's text field keeps only the first 524,288 characters; here the cap is smaller.
  const cap = 5000;
  const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!;
  beforeEach(() => {
    Object.defineProperty(HTMLInputElement.prototype, 'value', {
      configurable: true,
      get() {
        return native.get!.call(this);
      },
      set(v: string) {
        native.set!.call(this, String(v).slice(0, cap));
      },
    });
  });
  afterEach(() => {
    Object.defineProperty(HTMLInputElement.prototype, 'value', native);
  });

  it('keeps the part the field cannot hold through an edit of the part it holds', () => {
    const store = makeStore();
    const url = `https://h.test/${'a'.repeat(cap)}${'b'.repeat(4000)}`;
    store.dispatch(setRequest({ url }));
    renderWithStore(<WorkspacePanel />, store);
    const field = screen.getByLabelText('URL') as HTMLInputElement;
    act(() => {
      fireEvent.focus(field);
    });
    expect(field.value).toHaveLength(cap);
    act(() => {
      fireEvent.change(field, { target: { value: `http://${field.value.slice('https://'.length)}` } });
    });
    act(() => {
      fireEvent.blur(field);
    });
    expect(store.getState().request.url).toBe(`http://${url.slice('https://'.length)}`);
  });
});
