import { pendingEdits } from '../../../components/request/editorLoad';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';
import { RequestPanel } from '../../../components/request/RequestPanel';
import { ImportRequestModal } from '../../../components/request/ImportRequestModal';
import { SaveRequestModal } from '../../../components/request/SaveRequestModal';
import { createCollection, createFolder, createRequestItem, isFolder } from '../../../store/records';
import { loadRequestFromCollection, setUrl } from '../../../store/requestSlice';

beforeAll(() => installDomStubs());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const folder = createFolder('Orders');
const withCollection = () =>
  makeStore((s) => ({ ...s, collection: { ...s.collection, collections: [createCollection('Shop', undefined, [folder, createRequestItem('Existing')])] } }));

function toasts() {
  return {
    success: vi.spyOn(message, 'success').mockImplementation((() => {}) as never),
    error: vi.spyOn(message, 'error').mockImplementation((() => {}) as never),
  };
}

const paste = (text: string) => fireEvent.change(screen.getByLabelText('Import text'), { target: { value: text } });
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const dialog = () => screen.getByRole('dialog');
const clickInDialog = (name: string | RegExp) => fireEvent.click(within(dialog()).getByRole('button', { name }));
function openSelect(label: string) {
  const field = dialog().querySelector(`input[aria-label="${label}"]`) as HTMLElement;
  fireEvent.mouseDown(field.closest('.ant-select')!.querySelector('.ant-select-selector')!);
}

describe('import request dialog', () => {
  it('keeps a very long pasted text aside, shows its start read-only, imports all of it and warns of a cut', async () => {
    const onImport = vi.fn();
    const warning = vi.spyOn(message, 'warning').mockImplementation((() => {}) as never);
    renderWithStore(<ImportRequestModal open onCancel={vi.fn()} onImport={onImport} />, withCollection());
    const body = 'x'.repeat(300_000);
    const box = screen.getByLabelText('Import text') as HTMLTextAreaElement;
    fireEvent.paste(box, { clipboardData: { getData: () => `curl https://h.test/a?k=1&z=2 -d '${body}'` } });
    expect(box.readOnly).toBe(true);
    expect(box.value.length).toBeLessThan(3000);
    expect(screen.getByText(/The pasted text \(300 thousand characters\) is too long to show/)).toBeInTheDocument();
    clickInDialog('Import');
    await waitFor(() => expect(onImport).toHaveBeenCalled());
    // The "&" ends the command as a shell would: the body after it is not read, and the user is told.
    expect(onImport.mock.calls[0][0]).toMatchObject({ url: 'https://h.test/a', params: [{ key: 'k', value: '1', enabled: true }] });
    expect(warning).toHaveBeenCalledWith(expect.stringContaining('not read: &z=2'), 8);

    clickInDialog('Clear');
    expect(box.readOnly).toBe(false);
    fireEvent.paste(box, { clipboardData: { getData: () => `curl https://h.test -d '${body}'` } });
    clickInDialog('Import');
    await waitFor(() => expect(onImport).toHaveBeenCalledTimes(2));
    expect(onImport.mock.calls[1][0].body.raw).toBe(body);
  });

  it('sets aside a long text that arrives without a paste (dropped or typed past the limit) and imports it unchanged', async () => {
    const onImport = vi.fn();
    renderWithStore(<ImportRequestModal open onCancel={vi.fn()} onImport={onImport} />, withCollection());
    const body = 'y'.repeat(300_000);
    paste(`curl https://h.test -d '${body}'`);
    const box = screen.getByLabelText('Import text') as HTMLTextAreaElement;
    expect(box.readOnly).toBe(true);
    expect(box.value.length).toBeLessThan(3000);
    expect(screen.getByText(/The pasted text \(300 thousand characters\) is too long to show/)).toBeInTheDocument();
    clickInDialog('Import');
    await waitFor(() => expect(onImport).toHaveBeenCalled());
    expect(onImport.mock.calls[0][0].body.raw).toBe(body);
  });

  it('loads a pasted command into the editor unlinked, so that a Save never writes it over the item open before', async () => {
    const store = withCollection();
    const t = toasts();
    const source = { collectionId: 'c', requestId: 'r', requestName: 'Mine' };
    store.dispatch(loadRequestFromCollection({ request: store.getState().request, sourceInfo: source }));
    renderWithStore(<RequestPanel />, store);
    click('Import Request');
    // The dialog loads when first opened.
    await screen.findByLabelText('Import text');
    paste(`curl -X PUT 'https://h.test/a?x=1' -H 'Authorization: Bearer tok' -d '{"a":1}'`);
    clickInDialog('Import');
    await waitFor(() => expect(store.getState().request.method).toBe('PUT'));
    expect(store.getState().request).toMatchObject({ url: 'https://h.test/a', auth: { type: 'bearer', bearerToken: 'tok' }, bodyType: 'json' });
    expect(store.getState().request.sourceInfo).toBeUndefined();
    expect(t.success).toHaveBeenCalledWith('Request imported from CURL successfully');
  });

  it('switches to cURL when a command is typed, and asks for a collection and a free name before saving', async () => {
    const store = withCollection();
    const onImport = vi.fn();
    renderWithStore(<ImportRequestModal open onCancel={vi.fn()} onImport={onImport} />, store);
    fireEvent.click(screen.getByText('Postman'));
    paste('not json');
    clickInDialog('Import');
    expect(await screen.findByText('Invalid JSON format. Please paste a valid Postman collection or request.')).toBeInTheDocument();
    paste('curl https://h.test/users');
    expect(screen.queryByText(/Invalid JSON format/)).not.toBeInTheDocument();
    expect(screen.getByRole('radio', { name: /cURL/ })).toBeChecked();

    fireEvent.click(screen.getByRole('checkbox', { name: /Save to Collection/ }));
    clickInDialog('Import');
    expect(await screen.findByText('Please select a collection to save to')).toBeInTheDocument();
    expect(onImport).not.toHaveBeenCalled();

    openSelect('Collection');
    fireEvent.click(await screen.findByTitle('Shop'));
    fireEvent.change(screen.getByLabelText('Request Name'), { target: { value: 'existing' } });
    clickInDialog('Import');
    expect(await screen.findByText(/An item named "existing" already exists/)).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText('Request Name'), { target: { value: ' Users ' } });
    clickInDialog('Import');
    await waitFor(() => expect(onImport).toHaveBeenCalledWith(expect.objectContaining({ url: 'https://h.test/users' }), 'curl'));
    const items = store.getState().collection.collections[0].items;
    expect(items.map((i) => i.name)).toEqual(['Orders', 'Existing', 'Users']);
  });
});

describe('save request dialog', () => {
  it('saves into the chosen folder under the offered name and closes', async () => {
    const store = withCollection();
    const t = toasts();
    store.dispatch(setUrl('https://h.test/v1/orders/'));
    const onCancel = vi.fn();
    renderWithStore(<SaveRequestModal open onCancel={onCancel} />, store);
    const name = await within(await screen.findByRole('dialog')).findByLabelText('Request Name');
    expect(name).toHaveValue('GET orders');
    openSelect('Folder');
    await act(async () => fireEvent.click(await screen.findByTitle('Orders')));
    clickInDialog(/^Save$/);
    await waitFor(() => expect(t.success).toHaveBeenCalledWith('Request "GET orders" saved to "Shop"'));
    const saved = store.getState().collection.collections[0].items[0];
    expect(isFolder(saved) && saved.items.map((i) => i.name)).toEqual(['GET orders']);
    expect(onCancel).toHaveBeenCalled();
    // Saved: a later load does not ask about the request as if it were unsaved.
    expect(pendingEdits(store)).toBeNull();
  });

  it('refuses a blank URL', async () => {
    renderWithStore(<SaveRequestModal open onCancel={vi.fn()} />, withCollection());
    expect(await screen.findByText('Cannot save a request without a URL. Please enter a URL first.')).toBeInTheDocument();
    expect(within(dialog()).getByRole('button', { name: /^Save$/ })).toBeDisabled();
  });
});
