import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { BodyEditor } from '../../../components/request/BodyEditor';
import { setMethod, setRequest, updateHeader } from '../../../store/requestSlice';
import { createRequestBody, type Request } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

const dialog = vi.hoisted(() => ({ open: vi.fn() }));
vi.mock('../../../services/shellDialog', () => ({ open: dialog.open }));
// Monaco does not run in jsdom; a text area stands in for the code editor.
vi.mock('../../../components/editor', () => ({
  CodeEditor: ({ value, onChange, language }: { value: string; onChange?: (v: string) => void; language?: string }) => (
    <textarea aria-label={`code ${language}`} value={value} onChange={(e) => onChange?.(e.target.value)} />
  ),
}));

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

let errors: string[];
beforeEach(() => {
  errors = [];
  dialog.open.mockReset();
  vi.spyOn(message, 'error').mockImplementation(((text: unknown) => {
    errors.push(String(text));
    return Promise.resolve(true) as never;
  }) as never);
  vi.spyOn(message, 'warning').mockImplementation((() => Promise.resolve(true)) as never);
});
afterEach(() => vi.restoreAllMocks());

function setup(patch: Partial<Request>) {
  const store = makeStore();
  store.dispatch(setRequest({ method: 'POST', ...patch }));
  const view = renderWithStore(<BodyEditor />, store);
  return { ...view, store };
}

const radio = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const body = (patch: Partial<ReturnType<typeof createRequestBody>>) => ({ ...createRequestBody(), ...patch });

describe('BodyEditor', () => {
  it('locks the choice to JSON and None under a JSON Content-Type row and switches a raw body', async () => {
    const { store } = setup({ bodyType: 'raw', headers: [{ key: 'Content-Type', value: 'application/json; charset=utf-8', enabled: true }] });
    await waitFor(() => expect(store.getState().request.bodyType).toBe('json'));
    expect(radio('JSON').disabled).toBe(false);
    expect(radio('None').disabled).toBe(false);
    for (const label of ['Form Data', 'URL Encoded', 'Raw', 'Binary']) expect(radio(label).disabled).toBe(true);

    act(() => {
      store.dispatch(updateHeader({ index: 0, header: { key: 'Content-Type', value: 'application/json', enabled: false } }));
    });
    expect(radio('Raw').disabled).toBe(false);
  });

  it('switches a JSON body to none for HEAD and keeps its text', async () => {
    const { store } = setup({ bodyType: 'json', body: body({ json: '{"keep":true}' }) });
    act(() => {
      store.dispatch(setMethod('HEAD'));
    });
    await waitFor(() => expect(store.getState().request.bodyType).toBe('none'));
    expect(store.getState().request.body.json).toBe('{"keep":true}');
    expect(screen.getByText('This request does not have a body.')).toBeInTheDocument();
  });

  it('formats JSON with two spaces, and refuses invalid text with "Invalid JSON"', () => {
    const { store } = setup({ bodyType: 'json', body: body({ json: '{"a":1}' }) });
    fireEvent.click(screen.getByText('Format JSON'));
    expect(store.getState().request.body.json).toBe('{\n  "a": 1\n}');
    fireEvent.change(screen.getByLabelText('code json'), { target: { value: '{a:1}' } });
    fireEvent.click(screen.getByText('Format JSON'));
    expect(errors).toEqual(['Invalid JSON']);
    expect(store.getState().request.body.json).toBe('{a:1}');
  });

  it('picks a file for a form-data row with the native picker', async () => {
    const { store } = setup({ bodyType: 'form-data' });
    fireEvent.click(screen.getByText('Add Field'));
    fireEvent.click(screen.getByText('File'));
    expect(store.getState().request.body.formData[0]).toEqual({ key: '', value: '', type: 'file', enabled: true, fileName: '' });

    dialog.open.mockResolvedValueOnce('C:\\data\\photo.png');
    fireEvent.click(screen.getByText('Select File'));
    await waitFor(() => expect(store.getState().request.body.formData[0].fileName).toBe('photo.png'));
    expect(dialog.open).toHaveBeenCalledWith({ multiple: false, title: 'Select File' });
    expect(store.getState().request.body.formData[0].value).toBe('C:\\data\\photo.png');
    expect(screen.getByText('photo.png')).toBeInTheDocument();

    dialog.open.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByText('photo.png'));
    await waitFor(() => expect(dialog.open).toHaveBeenCalledTimes(2));
    expect(store.getState().request.body.formData[0].fileName).toBe('photo.png');

    fireEvent.click(screen.getByText('Text'));
    expect(store.getState().request.body.formData[0]).toEqual({ key: '', value: '', type: 'text', enabled: true });
  });

  it('reports a failed picker and changes nothing', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const row = { key: 'doc', value: '', type: 'file' as const, enabled: true, fileName: '' };
    const { store } = setup({ bodyType: 'form-data', body: body({ formData: [row] }) });
    dialog.open.mockRejectedValueOnce(new Error('no display'));
    fireEvent.click(screen.getByText('Select File'));
    await waitFor(() => expect(errors).toEqual(['Failed to open file picker']));
    expect(consoleError).toHaveBeenCalledWith('Failed to open file dialog:', expect.any(Error));
    expect(store.getState().request.body.formData[0]).toEqual(row);
  });

  it('records the picked file of a binary body and removes it', async () => {
    const { store } = setup({ bodyType: 'binary' });
    expect(screen.getByText('Click or drag file to this area to upload')).toBeInTheDocument();
    dialog.open.mockResolvedValueOnce('/home/u/blob.bin');
    fireEvent.click(screen.getByRole('button', { name: /Click or drag file/ }));
    await waitFor(() => expect(store.getState().request.body.binaryPath).toBe('/home/u/blob.bin'));
    expect(screen.getByText('blob.bin')).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText('Remove file'));
    expect(store.getState().request.body.binaryPath).toBe('');
  });

  it('records a file dropped from the desktop by its path', () => {
    const { store } = setup({ bodyType: 'binary' });
    const zone = screen.getByRole('button', { name: /Click or drag file/ });
    fireEvent.drop(zone, { dataTransfer: { getData: (t: string) => (t === 'text/uri-list' ? 'file:///tmp/a%20b.bin' : '') } });
    expect(store.getState().request.body.binaryPath).toBe('/tmp/a b.bin');
  });

  it('edits URL-encoded rows, disabling the fields of a disabled row', () => {
    const { store } = setup({ bodyType: 'x-www-form-urlencoded' });
    fireEvent.click(screen.getByText('Add Parameter'));
    fireEvent.change(screen.getByPlaceholderText('Parameter name'), { target: { value: 'a' } });
    fireEvent.change(screen.getByPlaceholderText('Parameter value'), { target: { value: '1' } });
    fireEvent.click(screen.getByRole('checkbox'));
    expect(store.getState().request.body.urlencoded).toEqual([{ key: 'a', value: '1', enabled: false }]);
    expect((screen.getByPlaceholderText('Parameter name') as HTMLInputElement).disabled).toBe(true);
  });

  it('edits the raw text', () => {
    const { store } = setup({ bodyType: 'raw' });
    fireEvent.change(screen.getByPlaceholderText('Enter raw body content'), { target: { value: 'line 1\nline 2' } });
    expect(store.getState().request.body.raw).toBe('line 1\nline 2');
  });
});
