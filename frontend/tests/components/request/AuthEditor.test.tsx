import { fireEvent, screen, within } from '@testing-library/react';
import { AuthSelector } from '../../../components/request/AuthEditor';
import { setAuth } from '../../../store/requestSlice';
import type { Auth } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

function setup(auth?: Auth) {
  const store = makeStore();
  if (auth) store.dispatch(setAuth(auth));
  const view = renderWithStore(<AuthSelector />, store);
  return { ...view, store };
}

const tags = () => Array.from(document.querySelectorAll('.auth-summary .ant-tag')).map((t) => t.textContent);

describe('AuthSelector', () => {
  it('starts with no auth and the no-auth paragraphs', () => {
    setup();
    expect(tags()).toEqual(['No Authorization Header']);
    expect(screen.getByText('No authentication is selected for this request.')).toBeInTheDocument();
    expect(screen.getByText(/Enable to add an API key alongside/)).toBeInTheDocument();
  });

  it('keeps the credentials through Basic -> Bearer -> Basic and warns while incomplete', () => {
    const { store } = setup();
    fireEvent.click(screen.getByLabelText('Basic'));
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'jody' } });
    expect(screen.getByText('Basic auth selected but credentials are empty - no Authorization header will be sent')).toBeInTheDocument();
    expect(tags()).toEqual(['Basic (incomplete)']);
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'mantle' } });
    expect(tags()).toEqual(['Authorization: Basic ***']);

    fireEvent.click(screen.getByLabelText('Bearer'));
    expect(store.getState().request.auth).toMatchObject({ type: 'bearer', bearerToken: '' });
    expect(tags()).toEqual(['Bearer (incomplete)']);
    fireEvent.click(screen.getByLabelText('Basic'));
    expect(store.getState().request.auth.basicAuth).toEqual({ username: 'jody', password: 'mantle' });
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe('jody');
  });

  it('switches Basic to a pre-encoded token', () => {
    const { store } = setup({ type: 'basic', basicAuthMode: 'credentials' });
    fireEvent.click(screen.getByLabelText('Pre-encoded Token'));
    expect(screen.getByText('Basic auth selected but encoded token is empty - no Authorization header will be sent')).toBeInTheDocument();
    const field = screen.getByLabelText('Base64 Encoded Token') as HTMLInputElement;
    expect(field.type).toBe('password');
    fireEvent.change(field, { target: { value: 'Rk9rTWJxUGx2Wng=' } });
    expect(store.getState().request.auth).toMatchObject({ basicAuthMode: 'encoded', basicAuthToken: 'Rk9rTWJxUGx2Wng=' });
    expect(screen.getByText('Authorization: Basic <your-token>')).toBeInTheDocument();
  });

  it('shows the OAuth 2.0 token type in the tag', () => {
    setup({ type: 'oauth2', oauth2: { accessToken: 'tok', tokenType: 'MAC' } });
    expect(tags()).toEqual(['Authorization: MAC ***']);
    expect(screen.getByText('Get New Access Token').closest('button')!.disabled).toBe(true);
  });

  it('turns the API key on with its defaults and an error until it has a value', () => {
    const { store } = setup();
    fireEvent.click(screen.getByRole('switch', { name: 'API Key' }));
    expect(store.getState().request.auth).toEqual({ type: 'none', apiKeyEnabled: true, apiKey: { key: 'X-API-Key', value: '', in: 'header' } });
    expect(tags()).toEqual(['No Authorization Header', 'API Key (empty value)']);
    expect(screen.getByText('API Key is enabled but value is empty - no API key will be sent')).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText('API key value'), { target: { value: 'k-123' } });
    fireEvent.click(screen.getByLabelText('Query Parameter'));
    expect(store.getState().request.auth.apiKey).toEqual({ key: 'X-API-Key', value: 'k-123', in: 'query' });
    expect(tags()).toEqual(['No Authorization Header', 'X-API-Key: *** (Query)']);
    expect(within(document.querySelector('.api-key-section .ant-alert-success')!).getByText(/as\s+query parameter/)).toBeInTheDocument();
  });

  it('shows an imported key as on, with no type chosen, and switches it off for good', () => {
    const { store } = setup({ type: 'apikey', apiKey: { key: 'X-Key', value: 'v', in: 'header' } });
    expect(screen.getByText('No authentication is selected for this request.')).toBeInTheDocument();
    expect(tags()).toEqual(['No Authorization Header', 'X-Key: *** (Header)']);
    fireEvent.click(screen.getByRole('switch', { name: 'API Key' }));
    expect(store.getState().request.auth).toMatchObject({ type: 'apikey', apiKeyEnabled: false, apiKey: { key: 'X-Key', value: 'v' } });
  });
});
