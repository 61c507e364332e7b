import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ERROR_BANNER_ID, installErrorBanner, mountApplication, showInitFailure } from '../../../components/app/entry';

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  window.onerror = null;
  document.body.innerHTML = '';
});

const fire = (msg: string) => (window.onerror as OnErrorEventHandlerNonNull)(msg, 'app.js', 1, 2, new Error(msg));

describe('error banner', () => {
  it('reuses one banner, shows the latest message as text and lets the web view report too', () => {
    installErrorBanner();
    expect(fire('first')).toBe(false);
    expect(fire('<img src=x onerror="window.__pwned=1">')).toBe(false);
    const banners = document.querySelectorAll(`#${ERROR_BANNER_ID}`);
    expect(banners).toHaveLength(1);
    expect(banners[0].textContent).toBe('Error: <img src=x onerror="window.__pwned=1">');
    expect(banners[0].querySelector('img')).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Global error caught:', expect.objectContaining({ message: 'first', lineno: 1, colno: 2 }));
  });

  it('ignores the layout observer loop notice', () => {
    installErrorBanner();
    fire('ResizeObserver loop completed with undelivered notifications.');
    expect(document.getElementById(ERROR_BANNER_ID)).toBeNull();
  });
});

describe('failure screen', () => {
  it.each([
    [new Error('<b>boom</b>'), '<b>boom</b>'],
    ['plain text', 'plain text'],
    [42, '42'],
  ])('shows %s as text', (error, text) => {
    document.getElementById('root')!.innerHTML = '<span>old</span>';
    showInitFailure(error);
    const root = document.getElementById('root')!;
    expect(root.querySelector('span')).toBeNull();
    expect(root.querySelector('h1')?.textContent).toBe('Failed to initialize Korvanex');
    expect(root.querySelector('b')).toBeNull();
    expect([...root.querySelectorAll('p')].map((p) => p.textContent)).toEqual([text, 'Please check the console for more details.']);
    expect(root.querySelector('button')?.textContent).toBe('Reload Page');
  });

  it('draws nothing without a root element', () => {
    document.body.innerHTML = '';
    showInitFailure(new Error('x'));
    expect(document.body.innerHTML).toBe('');
  });
});

describe('mounting', () => {
  const steps = { gated: () => 'gated', withStore: () => 'store', bare: () => 'bare' };

  it('falls back step by step and leaves page-local storage alone', () => {
    localStorage.setItem('korvanex-onboarding', 'seen');
    const rendered: unknown[] = [];
    const makeRoot = () => ({
      render: (node: unknown) => {
        rendered.push(node);
        if (node !== 'bare') throw new Error(`no ${String(node)}`);
      },
    });
    mountApplication(steps, document, makeRoot as never);
    expect(rendered).toEqual(['gated', 'store', 'bare']);
    expect(localStorage.getItem('korvanex-onboarding')).toBe('seen');
    expect(console.error).toHaveBeenCalledWith('Failed to render with Redux/PersistGate:', expect.any(Error));
    expect(console.error).toHaveBeenCalledWith('Failed to render with Redux Provider:', expect.any(Error));
  });

  it('shows the failure screen when every step throws', () => {
    const makeRoot = () => ({
      render: () => {
        throw new Error('render broke');
      },
    });
    mountApplication(steps, document, makeRoot as never);
    expect(console.error).toHaveBeenCalledWith('Failed to render App:', expect.any(Error));
    expect(document.getElementById('root')!.textContent).toContain('render broke');
  });

  it('reports a missing root as a critical error', () => {
    document.body.innerHTML = '';
    const makeRoot = vi.fn();
    mountApplication(steps, document, makeRoot);
    expect(makeRoot).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('Critical error in React initialization:', expect.any(Error));
  });

  it('removes a pre-render message', () => {
    document.body.innerHTML = '<div id="pre-render-message">Loading</div><div id="root"></div>';
    mountApplication(steps, document, () => ({ render: () => {} }));
    expect(document.getElementById('pre-render-message')).toBeNull();
  });
});
