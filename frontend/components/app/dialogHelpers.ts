// Two page-wide repairs around antd dialogs: a tooltip whose button opened a dialog is not left
// drawn over that dialog, and Escape closes the top dialog even when focus has fallen to the page
// body (antd listens for Escape only inside the dialog).

// An attribute, not a class: React rewrites the class list of the tooltip when it renders again.
const DISMISSED = 'data-kvx-dismissed';

function shownTooltips(doc: Document): HTMLElement[] {
  return [...doc.querySelectorAll<HTMLElement>('.ant-tooltip')].filter((t) => !t.classList.contains('ant-tooltip-hidden'));
}

/**
 * Hides the tooltips on screen now. A tooltip stays logically open while the pointer rests on its
 * button under a dialog's mask; it is hidden by an attribute until antd itself hides it, and shows
 * again normally the next time.
 */
export function dismissTooltips(doc: Document = document): void {
  for (const tip of shownTooltips(doc)) {
    if (tip.hasAttribute(DISMISSED)) continue;
    tip.setAttribute(DISMISSED, '');
    const observer = new MutationObserver(() => {
      if (!tip.classList.contains('ant-tooltip-hidden') && tip.isConnected) return;
      tip.removeAttribute(DISMISSED);
      observer.disconnect();
    });
    observer.observe(tip, { attributes: true, attributeFilter: ['class'] });
  }
}

/** The dialog on top: the last open antd dialog in the document. */
export function topDialog(doc: Document = document): HTMLElement | null {
  const wraps = [...doc.querySelectorAll<HTMLElement>('.ant-modal-wrap')].filter((w) => w.style.display !== 'none' && w.querySelector('.ant-modal'));
  return wraps.length ? wraps[wraps.length - 1].querySelector<HTMLElement>('.ant-modal') : null;
}

/** Hands an Escape pressed with focus on the body to the top dialog, as if pressed inside it. */
export function forwardEscape(event: KeyboardEvent, doc: Document = document): boolean {
  if (event.key !== 'Escape' || event.defaultPrevented) return false;
  const active = doc.activeElement;
  if (active && active !== doc.body && active !== doc.documentElement) return false;
  const dialog = topDialog(doc);
  if (!dialog) return false;
  const escape = new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true });
  // antd's dialog reads the legacy key code.
  Object.defineProperty(escape, 'keyCode', { get: () => 27 });
  Object.defineProperty(escape, 'which', { get: () => 27 });
  dialog.dispatchEvent(escape);
  return true;
}

/** Installs both on the document; answers the uninstaller. */
export function installDialogHelpers(doc: Document = document): () => void {
  const onClick = () => dismissTooltips(doc);
  const onKeyDown = (event: KeyboardEvent) => void forwardEscape(event, doc);
  doc.addEventListener('click', onClick, true);
  doc.addEventListener('keydown', onKeyDown);
  return () => {
    doc.removeEventListener('click', onClick, true);
    doc.removeEventListener('keydown', onKeyDown);
  };
}
