import type { ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

export const ERROR_BANNER_ID = 'global-error-banner';

/** Layout observers report these when a resize settles in a later frame; they are harmless. */
export function isBenignErrorMessage(message: unknown): boolean {
  return typeof message === 'string' && message.includes('ResizeObserver loop');
}

/**
 * Last-resort error banner for errors thrown outside React. One banner is reused so a burst of errors
 * does not stack up, and the message goes in as text so it can never inject markup.
 */
export function installErrorBanner(win: Window = window): void {
  win.onerror = (message, source, lineno, colno, error) => {
    console.error('Global error caught:', { message, source, lineno, colno, error });
    if (isBenignErrorMessage(message)) return false;
    const doc = win.document;
    if (!doc.body) return false;
    let banner = doc.getElementById(ERROR_BANNER_ID);
    if (!banner) {
      banner = doc.createElement('div');
      banner.id = ERROR_BANNER_ID;
      banner.setAttribute('role', 'alert');
      Object.assign(banner.style, {
        position: 'fixed',
        top: '0',
        left: '0',
        right: '0',
        padding: '10px',
        background: 'red',
        color: 'white',
        zIndex: '10000',
      });
      doc.body.appendChild(banner);
    }
    banner.textContent = `Error: ${typeof message === 'string' ? message : String(message)}`;
    return false;
  };
}

/** Replaces the root's content with a plain failure screen; nothing is shown when there is no root. */
export function showInitFailure(error: unknown, doc: Document = document): void {
  const root = doc.getElementById('root');
  if (!root) return;
  while (root.firstChild) root.removeChild(root.firstChild);

  const block = doc.createElement('div');
  block.setAttribute('style', 'padding: 20px; text-align: center; font-family: Arial, sans-serif;');

  const heading = doc.createElement('h1');
  heading.style.color = 'red';
  heading.textContent = 'Failed to initialize Korvanex';

  const message = doc.createElement('p');
  message.textContent = error instanceof Error ? error.message : String(error);

  const hint = doc.createElement('p');
  hint.textContent = 'Please check the console for more details.';

  const reload = doc.createElement('button');
  reload.setAttribute('style', 'padding: 8px 16px; margin-top: 20px; cursor: pointer;');
  reload.textContent = 'Reload Page';
  reload.addEventListener('click', () => doc.defaultView?.location.reload());

  block.append(heading, message, hint, reload);
  root.appendChild(block);
}

export interface RenderSteps {
  /** Store provider with the persistence gate. */
  gated: () => ReactNode;
  /** Store provider without the gate. */
  withStore: () => ReactNode;
  /** The application alone. */
  bare: () => ReactNode;
}

/**
 * Mounts the page, falling back step by step when a render call throws. The page-local storage is left
 * alone on the way down: it holds the onboarding flags and the stored-data fallback.
 */
export function mountApplication(
  steps: RenderSteps,
  doc: Document = document,
  makeRoot: (el: HTMLElement) => Pick<Root, 'render'> = createRoot,
): void {
  try {
    const container = doc.getElementById('root');
    if (!container) throw new Error('Root element not found');
    const root = makeRoot(container);
    doc.getElementById('pre-render-message')?.remove();
    try {
      root.render(steps.gated());
    } catch (gateError) {
      console.error('Failed to render with Redux/PersistGate:', gateError);
      try {
        root.render(steps.withStore());
      } catch (storeError) {
        console.error('Failed to render with Redux Provider:', storeError);
        try {
          root.render(steps.bare());
        } catch (appError) {
          console.error('Failed to render App:', appError);
          showInitFailure(appError, doc);
        }
      }
    }
  } catch (error) {
    console.error('Critical error in React initialization:', error);
    showInitFailure(error, doc);
  }
}
