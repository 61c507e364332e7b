// Where dialogs are drawn. Two costs of the library's dialogs held the window for hundreds of
// milliseconds when a dialog opened in the middle of an import:
// - A dialog drawn into the body locks the body's scrolling: on opening it measures the scrollbar
//   with a style sheet it adds and removes at once, and on closing it removes its lock sheet. The web
//   view answers each removal with a rebuild of all the page's style rules (some 3,000) and a full
//   restyle, done at once by the layout read that follows. The page never scrolls (its layout fits
//   the window), so there is nothing to lock: a dialog drawn into a box of its own is not locked.
// - A confirmation opened with the library's static `Modal.confirm` is drawn outside the app's
//   theme: its first use works out the default theme and adds that theme's sheets for a dialog,
//   buttons and icons in the middle of the page's rules (the same rebuild). Drawn by the app's own
//   holder, it uses the sheets the app's theme already has.

import { createContext, useCallback, useContext, useEffect, useRef } from 'react';
import { Modal, type ModalFuncProps } from 'antd';

/** What code needs to ask a question in a dialog (the app's holder and the static form both give it). */
export interface ConfirmApi {
  confirm(config: ModalFuncProps): { destroy(): void };
}

/** The app's holder of confirmations (inside its theme); null outside the app (component tests). */
export const AppModalContext = createContext<ConfirmApi | null>(null);

/** The app's confirmations, or the library's static ones where no app holder is mounted. */
export function useAppModal(): ConfirmApi {
  return useContext(AppModalContext) ?? Modal;
}

/** A new box at the end of the page for one dialog; removing it is the caller's part. */
export function dialogBox(doc: Document = document): HTMLDivElement {
  const box = doc.createElement('div');
  box.className = 'kvx-dialog-box';
  doc.body.appendChild(box);
  return box;
}

/**
 * Asks a question in a dialog of `modal` (the app's holder) drawn into a box of its own, so that
 * opening and closing it lock nothing; the box goes when the dialog has closed.
 */
export function confirmInBox(modal: ConfirmApi, config: ModalFuncProps): { destroy(): void } {
  const box = dialogBox();
  return modal.confirm({
    ...config,
    getContainer: box,
    afterClose: () => {
      box.remove();
      config.afterClose?.();
    },
  });
}

/**
 * The `getContainer` of a dialog component: a box of its own, made when the dialog first opens (so
 * that dialogs opened later lie after it, as the library's own boxes do) and removed with the
 * component.
 */
export function useDialogContainer(): () => HTMLElement {
  const box = useRef<HTMLDivElement | null>(null);
  useEffect(
    () => () => {
      box.current?.remove();
      box.current = null;
    },
    [],
  );
  return useCallback(() => (box.current ??= dialogBox()), []);
}
