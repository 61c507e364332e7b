// Saving before the page or the main window goes away. A close waits for a folder operation that
// is running, saves what is still marked (when autosave is on), and always flushes the stored
// state, so that a crash-free close never loses an edit.

import { uiLogger } from '../logger';
import { ask } from '../shellDialog';
import type { AppState } from '../../store/records';
import { hasMarks } from '../../store/workspaceChanges';
import { isAutosaveEnabled, saveNow, type AutosaveResult } from './autosave';
import { whenWorkspaceQueueIdle } from './workspaceQueue';

type StateReader = () => Pick<AppState, 'workspaceSync' | 'collection' | 'environment'>;

export const STORE_FLUSH_LIMIT_MS = 2000;
export const CLOSE_SAVE_FAILED_MESSAGE = 'Changes could not be saved to the workspace folder';

let storeFlusher: (() => Promise<unknown>) | null = null;
let storeProgress: (() => number) | null = null;

/**
 * How the stored state is written out at once (the persistor's flush), and a count that grows
 * while that write goes on; set where the store is made.
 */
export function setStoreFlusher(flush: (() => Promise<unknown>) | null, progress: (() => number) | null = null): void {
  storeFlusher = flush;
  storeProgress = progress;
}

/**
 * Writes the stored state out. Waits while the write goes on (a large record takes seconds to
 * store, and closing before it is written would lose it), and gives up only after `limitMs`
 * in which it made no progress (a host that no longer answers).
 */
export async function flushStoredState(limitMs = STORE_FLUSH_LIMIT_MS): Promise<void> {
  if (!storeFlusher) return;
  let finished = false;
  const done = Promise.resolve()
    .then(() => storeFlusher?.())
    .catch((err: unknown) => uiLogger.error('Failed to write the stored state on close:', err))
    .finally(() => {
      finished = true;
    });
  let seen = storeProgress?.();
  for (;;) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      await Promise.race([
        done,
        new Promise<void>((resolve) => {
          timer = setTimeout(resolve, limitMs);
        }),
      ]);
    } finally {
      if (timer !== undefined) clearTimeout(timer);
    }
    if (finished) return;
    const now = storeProgress?.();
    if (now === undefined || now === seen) return;
    seen = now;
  }
}

function pendingWork(getState: StateReader): boolean {
  const state = getState();
  return state.workspaceSync.linkedWorkspace !== null && hasMarks(state.workspaceSync.changes);
}

/**
 * Waits for a running folder operation, then saves what is still marked when a folder is linked
 * and autosave is on. Answers the save's result, or null when nothing was to be saved.
 */
export async function flushBeforeClose(getState: StateReader): Promise<AutosaveResult | null> {
  try {
    await whenWorkspaceQueueIdle();
    if (!pendingWork(getState) || !isAutosaveEnabled()) return null;
    uiLogger.info('Flushing unsaved changes before close...');
    return await saveNow(getState);
  } catch (err) {
    uiLogger.error('Failed to flush on close:', err);
    return { success: false, errors: [err instanceof Error ? err.message : String(err)] };
  }
}

export interface CloseWindow {
  onCloseRequested(handler: (event: { preventDefault(): void }) => void | Promise<void>): Promise<() => void>;
  destroy(): Promise<void>;
}

export interface CloseTriggerOptions {
  getState: StateReader;
  /** The main window; loaded from the shell when not given. */
  loadWindow?: () => Promise<CloseWindow>;
  /** Asks whether to close although the save failed; true closes. */
  confirmCloseAfterFailure?: () => Promise<boolean>;
}

async function defaultLoadWindow(): Promise<CloseWindow> {
  const { getCurrentWindow } = await import('../shellWindow');
  return getCurrentWindow();
}

function defaultConfirm(): Promise<boolean> {
  return ask(CLOSE_SAVE_FAILED_MESSAGE, {
    title: 'Unsaved Changes',
    kind: 'warning',
    okLabel: 'Close Anyway',
    cancelLabel: 'Cancel',
  });
}

/** The close request's work: flush, ask after a failed save, and answer whether to close. */
export async function closeAfterFlush(
  getState: StateReader,
  confirm: () => Promise<boolean> = defaultConfirm,
): Promise<boolean> {
  const result = await flushBeforeClose(getState);
  await flushStoredState();
  if (result && !result.success) {
    uiLogger.error('Save before close failed:', result.errors);
    try {
      return await confirm();
    } catch {
      return true;
    }
  }
  return true;
}

/**
 * Listens to "beforeunload", to the page becoming hidden and to the main window's close request.
 * Answers the function that removes the listeners.
 */
export function registerCloseTriggers(options: CloseTriggerOptions): () => void {
  const { getState } = options;
  const loadWindow = options.loadWindow ?? defaultLoadWindow;
  const confirm = options.confirmCloseAfterFailure ?? defaultConfirm;

  const onBeforeUnload = (event: BeforeUnloadEvent) => {
    if (!pendingWork(getState)) return;
    void flushBeforeClose(getState);
    event.preventDefault();
    event.returnValue = '';
  };
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') {
      void flushBeforeClose(getState).then(() => flushStoredState());
    }
  };
  window.addEventListener('beforeunload', onBeforeUnload);
  document.addEventListener('visibilitychange', onVisibility);

  let removed = false;
  let unlisten: (() => void) | null = null;
  let closing = false;
  void (async () => {
    try {
      const win = await loadWindow();
      const off = await win.onCloseRequested(async (event) => {
        event.preventDefault();
        // A second request while the first one saves changes nothing; the first one closes.
        if (closing) return;
        closing = true;
        let close = true;
        try {
          uiLogger.info('Saving before close...');
          close = await closeAfterFlush(getState, confirm);
        } finally {
          closing = false;
        }
        if (close) await win.destroy();
      });
      if (removed) off();
      else unlisten = off;
    } catch {
      // A plain browser has no window interface.
    }
  })();

  return () => {
    removed = true;
    window.removeEventListener('beforeunload', onBeforeUnload);
    document.removeEventListener('visibilitychange', onVisibility);
    unlisten?.();
    unlisten = null;
  };
}
