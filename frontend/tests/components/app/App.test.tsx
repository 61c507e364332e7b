import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { message } from 'antd';
import { App } from '../../../components/app/App';
import { setSidebarWidth, setTheme, toggleSidebar } from '../../../store/uiSlice';
import { deleteEnvironment } from '../../../store/environmentSlice';
import { STORAGE_QUOTA_ERROR_EVENT } from '../../../store/persistence';
import { installDomStubs } from './domStubs';
import { makeStore, renderWithStore } from './renderWithStore';

const renders = { workspace: 0 };

vi.mock('../../../components/panels/WorkspacePanel', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../../components/panels/WorkspacePanel')>();
  return {
    ...original,
    WorkspacePanel: () => {
      renders.workspace++;
      return <original.WorkspacePanel />;
    },
  };
});

beforeEach(() => {
  installDomStubs(false);
  vi.spyOn(message, 'warning').mockImplementation((() => {}) as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute('data-theme');
});

const fireWindowError = (msg: string) => act(() => void window.dispatchEvent(new ErrorEvent('error', { message: msg })));

describe('App', () => {
  it('creates a "Default" environment whenever none is left', () => {
    const { store } = renderWithStore(<App />);
    const envs = () => store.getState().environment.environments;
    expect(envs().map((e) => e.name)).toEqual(['Default']);
    expect(store.getState().environment.activeEnvironmentId).toBe(envs()[0].id);
    act(() => void store.dispatch(deleteEnvironment(envs()[0].id)));
    expect(envs().map((e) => e.name)).toEqual(['Default']);
  });

  it.each([
    ['light', false, null, false],
    ['dark', false, 'dark', true],
    ['system', true, 'dark', false],
    ['system', false, null, false],
  ] as const)('theme %s with system dark=%s sets data-theme=%s', (theme, prefersDark, attr, darkHeader) => {
    installDomStubs(prefersDark);
    const store = makeStore((s) => ({ ...s, ui: { ...s.ui, theme } }));
    renderWithStore(<App />, store);
    expect(document.documentElement.getAttribute('data-theme')).toBe(attr);
    // The header paints dark only for the stored "dark" itself.
    const header = document.querySelector('.ant-layout-header') as HTMLElement;
    expect(header.style.background).toBe(darkHeader ? 'rgb(31, 31, 31)' : 'rgb(255, 255, 255)');
  });

  it.each([
    ['light', '0 1px 2px rgba(0,0,0,0.05)'],
    ['dark', '0 1px 2px rgba(0,0,0,0.2)'],
  ] as const)('in the %s theme the content card casts its shadow through edge strips under it, not from its own box', (theme, shadow) => {
    // A shadow on the window-sized card is repainted with anything inside it: typing cost ~100 ms a frame.
    renderWithStore(<App />, makeStore((s) => ({ ...s, ui: { ...s.ui, theme } })));
    const card = document.querySelector('.content-card') as HTMLElement;
    expect(card.style.boxShadow).toBe('');
    expect(card.querySelector('.workspace-panel')).not.toBeNull();
    const strips = [...document.querySelectorAll<HTMLElement>('.content-card-shadow > div')];
    expect(strips).toHaveLength(4);
    for (const strip of strips) expect(strip.style.boxShadow.replace(/\s+/g, '')).toBe(shadow.replace(/\s+/g, ''));
    // The frame precedes the card, and the card is positioned, so the card paints over what the strips cast inwards.
    expect(card.previousElementSibling?.classList.contains('content-card-shadow')).toBe(true);
    expect(card.style.position).toBe('relative');
  });

  it('follows a theme change without reloading', () => {
    const { store } = renderWithStore(<App />);
    act(() => void store.dispatch(setTheme('dark')));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    act(() => void store.dispatch(setTheme('light')));
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
  });

  it('replaces the layout with the error screen on an uncaught error, showing the latest message as text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderWithStore(<App />);
    fireWindowError('ResizeObserver loop completed with undelivered notifications.');
    expect(screen.queryByText('Something went wrong')).toBeNull();
    fireWindowError('first');
    fireWindowError('<i>second</i>');
    expect(screen.getByText('Something went wrong')).toBeInTheDocument();
    expect(screen.getByText('<i>second</i>')).toBeInTheDocument();
    expect(document.querySelector('i')).toBeNull();
    expect(screen.getByText('Reload page')).toBeInTheDocument();
  });

  it('shows "An unknown error occurred" for an error without a message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderWithStore(<App />);
    fireWindowError('');
    expect(screen.getByText('An unknown error occurred')).toBeInTheDocument();
  });

  it('warns for 8 seconds on each failed store write', () => {
    renderWithStore(<App />);
    for (let i = 0; i < 2; i++) {
      act(() => void window.dispatchEvent(new CustomEvent(STORAGE_QUOTA_ERROR_EVENT, { detail: { error: 'disk', message: 'x' } })));
    }
    expect(message.warning).toHaveBeenCalledTimes(2);
    expect(message.warning).toHaveBeenCalledWith('Storage space is full. Some data may not be saved. Consider clearing your request history.', 8);
  });

  it('moves the content with the sidebar and toggles it from the header', () => {
    const store = makeStore((s) => ({ ...s, ui: { ...s.ui, sidebarWidth: 420 } }));
    renderWithStore(<App />, store);
    const inner = document.querySelector('.resizable-sidebar')!.nextElementSibling as HTMLElement;
    expect(inner.style.marginLeft).toBe('420px');
    fireEvent.click(screen.getByLabelText('Toggle sidebar', { selector: 'button' }));
    expect(store.getState().ui.sidebarCollapsed).toBe(true);
    expect(inner.style.marginLeft).toBe('60px');
  });

  it('does not draw the request and response panes again when the sidebar collapses, expands or changes width', () => {
    const { store } = renderWithStore(<App />);
    const before = renders.workspace;
    expect(before).toBeGreaterThan(0);
    for (const action of [toggleSidebar(), toggleSidebar(), setSidebarWidth(420)]) act(() => void store.dispatch(action));
    expect((document.querySelector('.resizable-sidebar')!.nextElementSibling as HTMLElement).style.marginLeft).toBe('420px');
    expect(renders.workspace - before).toBe(0);
    // The theme still reaches it.
    act(() => void store.dispatch(setTheme('dark')));
    expect(renders.workspace - before).toBe(1);
  });
});
