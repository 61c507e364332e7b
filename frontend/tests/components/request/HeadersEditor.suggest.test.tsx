import { fireEvent, screen } from '@testing-library/react';
import { HeadersEditor } from '../../../components/request/HeadersEditor';
import { setRequest } from '../../../store/requestSlice';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

describe('HeadersEditor value completion', () => {
  it('offers the content types for a content-type row and takes a typed value', async () => {
    const store = makeStore();
    store.dispatch(setRequest({ headers: [{ key: 'content-type', value: '', enabled: true }] }));
    renderWithStore(<HeadersEditor />, store);
    const field = screen.getByLabelText('Header value') as HTMLInputElement;
    // A search field would be cleared by the web view on Escape.
    expect(field.type).toBe('text');
    expect((screen.getByLabelText('Header name') as HTMLInputElement).type).toBe('text');
    fireEvent.change(field, { target: { value: 'xml' } });
    expect(store.getState().request.headers[0].value).toBe('xml');
    await screen.findByText('application/xml');
    const options = Array.from(document.querySelectorAll('.ant-select-item-option'));
    expect(options.map((o) => o.textContent)).toEqual(['text/xml', 'application/xml']);
  });
});
