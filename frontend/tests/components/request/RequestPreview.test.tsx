import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { RequestInfoPanel } from '../../../components/request/RequestPreview';
import { setRequest } from '../../../store/requestSlice';
import { addEnvironment, setActiveEnvironment } from '../../../store/environmentSlice';
import type { Request } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

function setup(patch: Partial<Request>) {
  const store = makeStore();
  store.dispatch(setRequest(patch));
  const view = renderWithStore(<RequestInfoPanel className="extra" />, store);
  return { ...view, store };
}

const lines = (selector: string) => Array.from(document.querySelectorAll(`${selector} .preview-line`)).map((l) => l.textContent);

describe('RequestInfoPanel', () => {
  it('warns about placeholders without an environment and shows the URL as typed', () => {
    const { container } = setup({ url: '{{host}}/users' });
    expect(container.firstElementChild!.className).toBe('request-info-panel extra');
    expect(screen.getByText('Unresolved Environment Variables')).toBeInTheDocument();
    expect(screen.getByText('{{host}}')).toBeInTheDocument();
    expect(screen.getByText('None Selected')).toBeInTheDocument();
    expect(document.querySelector('.preview-url')!.textContent).toBe('{{host}}/users');
  });

  it('shows the resolved request with the environment, secrets masked, and its cURL command', () => {
    const { store } = setup({
      method: 'POST',
      url: '{{base}}/items',
      headers: [{ key: 'X-Api-Key', value: 'k'.repeat(32), enabled: true }],
      bodyType: 'json',
      body: { json: '{"a": 1}', formData: [], urlencoded: [], raw: '', binaryPath: '' },
      auth: { type: 'bearer', bearerToken: 'abcdef' },
    });
    act(() => {
      store.dispatch(addEnvironment({ name: 'Local', variables: { base: 'https://api.test' } }));
      store.dispatch(setActiveEnvironment(store.getState().environment.environments[0].id));
    });
    expect(screen.queryByText('Unresolved Environment Variables')).toBeNull();
    expect(screen.getByText('Local')).toBeInTheDocument();
    expect(document.querySelector('.preview-url')!.textContent).toBe('https://api.test/items');
    expect(screen.getByText('Headers (3)')).toBeInTheDocument();
    expect(lines('.preview-headers')).toEqual(['X-Api-Key: kkkkkkkk***', 'Authorization: Bearer a***', 'Content-Type: application/json']);
    expect(screen.getByText('BEARER')).toBeInTheDocument();
    expect(screen.getByText('Token').closest('tr')!.textContent).toBe('Token***');
    fireEvent.click(screen.getByText('Request Body'));
    expect(JSON.parse(document.querySelector('.preview-body')!.textContent!)).toEqual({ a: 1 });

    fireEvent.click(screen.getByText('cURL Command'));
    expect(document.querySelector('.preview-curl')!.textContent).toContain("-H 'Authorization: Bearer abcdef'");
  });

  it('copies the URL', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.assign(navigator, { clipboard: { writeText } });
    const success = vi.spyOn(message, 'success').mockImplementation((() => Promise.resolve(true)) as never);
    setup({ url: 'https://api.test/x', params: [{ key: 'q', value: '1', enabled: true }] });
    fireEvent.click(screen.getByLabelText('Copy URL'));
    await waitFor(() => expect(success).toHaveBeenCalledWith('URL copied to clipboard'));
    expect(writeText).toHaveBeenCalledWith('https://api.test/x?q=1');
  });

  it('shows no body section for a body that is not sent, and the cURL hint for an empty URL', () => {
    setup({ method: 'GET', bodyType: 'raw', body: { json: '{}', formData: [], urlencoded: [], raw: 'x', binaryPath: '' } });
    expect(screen.queryByText('Request Body')).toBeNull();
    expect(screen.getByText('(empty)')).toBeInTheDocument();
    fireEvent.click(screen.getByText('cURL Command'));
    expect(document.querySelector('.preview-curl')!.textContent).toBe('# Enter a URL to generate cURL command');
  });
});

describe('RequestInfoPanel with a very long URL and environment name', () => {
  it('draws the URL in a windowed box, its cURL line and the environment by their start, and copies the URL whole', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const url = `https://h.test/${'a'.repeat(900_000)}`;
    const { store } = setup({ url, headers: [{ key: 'X-A', value: '1', enabled: true }] });
    act(() => {
      store.dispatch(addEnvironment({ name: 'e'.repeat(900_000), variables: {} }));
      store.dispatch(setActiveEnvironment(store.getState().environment.environments[0].id));
    });
    const shownUrl = document.querySelector('.preview-url')!;
    // Laid out in parts (each in view on its own); together they are the whole URL.
    expect(shownUrl.querySelectorAll('[data-start]').length).toBeGreaterThan(1);
    expect(shownUrl.textContent).toBe(url);
    const curl = document.querySelector('.preview-curl')!.textContent!;
    expect(curl.length).toBeLessThan(5000);
    expect(curl).toContain("-H 'X-A: 1'");
    expect(screen.getByText(`${'e'.repeat(300)}…`)).toBeInTheDocument();

    fireEvent.click(screen.getByLabelText('Copy URL'));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith(url));
    vi.spyOn(message, 'success').mockImplementation((() => undefined) as never);
  });
});
