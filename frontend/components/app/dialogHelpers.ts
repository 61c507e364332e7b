// Two page-wide repairs around antd dialogs: a tooltip of a button behind an open dialog (the
// button that opened it, with the pointer still resting there) is not drawn over the dialog, and
// Escape closes the top dialog even when focus is outside it (antd listens only inside).

// An attribute, not a class: React rewrites the class list of the tooltip when it renders again.
const DISMISSED = 'data-kvx-dismissed';
// Popups that handle their own Escape although they live outside the dialog's element.
const OWN_ESCAPE = '.ant-select-dropdown, .ant-dropdown, .ant-picker-dropdown, .ant-popover, .ant-cascader-dropdown';

function openDialogWraps(doc: Document): HTMLElement[] {
  return [...doc.querySelectorAll<HTMLElement>('.ant-modal-wrap')].filter((w) => w.style.display !== 'none' && w.querySelector('.ant-modal'));
}

/** The dialog on top: the last open antd dialog in the document. */
export function topDialog(doc: Document = document): HTMLElement | null {
  const wraps = openDialogWraps(doc);
  return wraps.length ? wraps[wraps.length - 1].querySelector<HTMLElement>('.ant-modal') : null;
}

function insideDialog(el: Element | null): boolean {
  return !!el?.closest('.ant-modal-wrap');
}

/** The element a shown tooltip describes (antd links them with aria-describedby). */
function tooltipTrigger(tip: HTMLElement, doc: Document): Element | null {
  const inner = tip.querySelector('[id]');
  if (!inner) return null;
  return doc.querySelector(`[aria-describedby="${CSS.escape(inner.id)}"]`);
}

/** Marks or unmarks one tooltip: hidden while a dialog is open and its button is behind it. */
function reviewTooltip(tip: HTMLElement, doc: Document): void {
  const shown = tip.isConnected && !tip.classList.contains('ant-tooltip-hidden');
  const behind = shown && openDialogWraps(doc).length > 0 && !insideDialog(tooltipTrigger(tip, doc));
  if (behind) {
    if (!tip.hasAttribute(DISMISSED)) tip.setAttribute(DISMISSED, '');
  } else if (tip.hasAttribute(DISMISSED)) {
    tip.removeAttribute(DISMISSED);
  }
}

export function reviewTooltips(doc: Document = document): void {
  for (const tip of doc.querySelectorAll<HTMLElement>('.ant-tooltip')) reviewTooltip(tip, doc);
}

/** Hands an Escape pressed outside the top dialog (page body, a button behind it) to that dialog. */
export function forwardEscape(event: KeyboardEvent, doc: Document = document): boolean {
  if (event.key !== 'Escape' || event.defaultPrevented) return false;
  const dialog = topDialog(doc);
  if (!dialog) return false;
  const active = doc.activeElement;
  if (active && active !== doc.body && (insideDialog(active) || active.closest(OWN_ESCAPE))) return false;
  const escape = new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true });
  // antd's dialog reads the legacy key code.
  Object.defineProperty(escape, 'keyCode', { get: () => 27 });
  Object.defineProperty(escape, 'which', { get: () => 27 });
  dialog.dispatchEvent(escape);
  return true;
}

/** Installs both on the document; answers the uninstaller. */
export function installDialogHelpers(doc: Document = document): () => void {
  const review = () => reviewTooltips(doc);
  // Tooltips and dialogs are portals: direct children of the body, shown and hidden by class or
  // style. Watching those (not the whole page) keeps the cost to the moments they change.
  const watched = new WeakSet<Element>();
  const attributes = new MutationObserver(review);
  const watchPortals = () => {
    for (const el of doc.querySelectorAll('.ant-tooltip, .ant-modal-wrap')) {
      if (watched.has(el)) continue;
      watched.add(el);
      attributes.observe(el, { attributes: true, attributeFilter: ['class', 'style'] });
    }
    review();
  };
  const portals = new MutationObserver(watchPortals);
  portals.observe(doc.body, { childList: true });
  watchPortals();
  const onKeyDown = (event: KeyboardEvent) => void forwardEscape(event, doc);
  doc.addEventListener('keydown', onKeyDown);
  return () => {
    portals.disconnect();
    attributes.disconnect();
    doc.removeEventListener('keydown', onKeyDown);
  };
}
