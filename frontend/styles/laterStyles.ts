// The sheet of the component rules drawn only after start-up (the collection runner's; see
// startStyles.ts). The build names it on the start sheet's link; the page links it right after
// that one (so the application's own sheet keeps precedence over it) once the first screen has
// been drawn, so that start-up never reads it, and waits for it before showing what needs it.
// The library takes those rules as present, so they must be there before such a component is drawn.

/** The start sheet's attribute naming the later sheet. */
export const LATER_STYLES_ATTRIBUTE = 'data-later-styles';

let ready: Promise<void> | null = null;

/** Links the later sheet (once); settles once it is loaded or could not be. Nothing to do where there is none. */
export function loadLaterStyles(doc: Document = document): Promise<void> {
  if (ready) return ready;
  const start = doc.querySelector(`link[${LATER_STYLES_ATTRIBUTE}]`);
  const href = start?.getAttribute(LATER_STYLES_ATTRIBUTE);
  if (!start || !href) return (ready = Promise.resolve());
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.setAttribute('crossorigin', '');
  link.href = href;
  ready = new Promise<void>((resolve) => {
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener(
      'error',
      () => {
        console.error(`[Styles] The style sheet ${href} could not be loaded.`);
        resolve();
      },
      { once: true },
    );
  });
  start.after(link);
  return ready;
}

/**
 * Links the later sheet once the first screen has been drawn. The page's load comes before that
 * screen (which waits for the stored state): a sheet linked then was parsed while the stored state
 * was being read, and its rules took part in the first screen's style pass.
 */
export function loadLaterStylesAfterFirstFrame(win: Window = window): void {
  // Frame callbacks run before the frame is drawn; a task queued from one runs after it.
  win.requestAnimationFrame(() => win.setTimeout(() => void loadLaterStyles(win.document), 0));
}

/** Forgets the linked sheet (tests). */
export function resetLaterStyles(): void {
  ready = null;
}
