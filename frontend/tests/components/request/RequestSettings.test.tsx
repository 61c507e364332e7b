import { fireEvent, screen } from '@testing-library/react';
import { RequestSettingsTab } from '../../../components/request/RequestSettingsEditor';
import { updateSettings } from '../../../store/requestSlice';
import type { RequestSettingsOverrides } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());

function setup(own?: RequestSettingsOverrides) {
  const store = makeStore();
  if (own) store.dispatch(updateSettings(own));
  const view = renderWithStore(<RequestSettingsTab />, store);
  return { ...view, store };
}

const timeoutField = () => screen.getByLabelText('Timeout') as HTMLInputElement;
const customMarks = () => screen.queryAllByText('(custom)').length;

describe('RequestSettingsTab', () => {
  it('uses the global defaults until a setting is changed, then marks it custom', () => {
    const { store } = setup();
    expect(screen.getByText('Using Global Defaults')).toBeInTheDocument();
    expect(screen.queryByText('Reset to Defaults')).toBeNull();
    fireEvent.change(timeoutField(), { target: { value: '1500' } });
    expect(store.getState().request.settings).toEqual({ timeout_ms: 1500 });
    expect(screen.getByText('(1.5 seconds)')).toBeInTheDocument();
    expect(customMarks()).toBe(1);
    expect(screen.queryByText('Using Global Defaults')).toBeNull();
  });

  it('stores 0 as no timeout and resets every own setting', () => {
    const { store } = setup({ timeout_ms: 5000, validateSsl: false });
    expect(screen.getByText('Security Warning')).toBeInTheDocument();
    fireEvent.change(timeoutField(), { target: { value: '0' } });
    expect(store.getState().request.settings).toEqual({ timeout_ms: 0, validateSsl: false });
    expect(customMarks()).toBe(2);
    fireEvent.click(screen.getByText('Reset to Defaults'));
    expect(store.getState().request.settings).toBeUndefined();
    expect(screen.getByText('Using Global Defaults')).toBeInTheDocument();
    expect(screen.queryByText('Security Warning')).toBeNull();
  });

  it('stores 30000 for a timeout field left empty', () => {
    const { store } = setup({ timeout_ms: 5000 });
    fireEvent.change(timeoutField(), { target: { value: '' } });
    fireEvent.blur(timeoutField());
    expect(store.getState().request.settings?.timeout_ms).toBe(30000);
  });

  it('stores the presets', () => {
    const { store } = setup();
    fireEvent.click(screen.getByText('2m'));
    expect(store.getState().request.settings).toEqual({ timeout_ms: 120000 });
  });

  it('hides the redirect limit while redirects are off but keeps an own one', () => {
    const { store } = setup({ followRedirects: true, maxRedirects: 7 });
    expect((screen.getByLabelText('Max Redirects') as HTMLInputElement).value).toBe('7');
    fireEvent.click(screen.getByRole('switch', { name: 'Follow Redirects' }));
    expect(screen.queryByText('Max Redirects:')).toBeNull();
    expect(store.getState().request.settings).toEqual({ followRedirects: false, maxRedirects: 7 });
  });
});
