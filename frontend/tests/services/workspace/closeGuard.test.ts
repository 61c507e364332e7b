import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { updateCollection } from '../../../store/collectionSlice';
import { hasUnsavedChanges } from '../../../store/middleware/dirtyTrackingMiddleware';
import { resetAutosaveState, setAutosaveEnabled } from '../../../store/middleware/autosaveMiddleware';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { setWorkspaceFs } from '../../../services/workspace/workspaceIo';
import { forgetWorkspaceIds } from '../../../services/workspace/workspaceOwnership';
import { saveNow } from '../../../services/workspace/autosave';
import { workspaceTestStore } from './workspaceStore';
import { linkWorkspaceFolder } from '../../../services/workspace/workspaceSync';
import { registerCloseTriggers as register, setStoreFlusher, type CloseWindow, type CloseTriggerOptions } from '../../../services/workspace/closeGuard';

let fs: MemoryWorkspaceFs;
const offs: (() => void)[] = [];
function registerCloseTriggers(options: CloseTriggerOptions) {
  const off = register(options);
  offs.push(off);
  return off;
}

async function linkedStore() {
  const store = workspaceTestStore([{ id: 'A', name: 'Alpha', items: [] }]);
  fs.mkdirp('/p');
  await linkWorkspaceFolder('/p', store.dispatch, store.getState, { initializeIfEmpty: true, workspaceName: 'ws' });
  return store;
}

/** A window whose close request the test raises; records when it was destroyed. */
function fakeWindow() {
  let handler: ((e: { preventDefault(): void }) => void | Promise<void>) | null = null;
  const log: string[] = [];
  const win: CloseWindow = {
    onCloseRequested: async (h) => {
      handler = h;
      return () => {
        handler = null;
      };
    },
    destroy: async () => {
      log.push('destroyed');
    },
  };
  return {
    win,
    log,
    ready: () => handler !== null,
    requestClose: async () => {
      await handler?.({ preventDefault: () => log.push('held') });
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  fs = new MemoryWorkspaceFs();
  setWorkspaceFs(fs);
  forgetWorkspaceIds();
  resetAutosaveState();
});
afterEach(() => {
  offs.splice(0).forEach((off) => off());
  setWorkspaceFs(null);
  setStoreFlusher(null);
  resetAutosaveState();
});

describe('closing the window', () => {
  it('waits for a running save, saves what is left, flushes the stored state, then closes', async () => {
    const store = await linkedStore();
    const flushed = vi.fn(async () => undefined);
    setStoreFlusher(flushed);
    const w = fakeWindow();
    const off = registerCloseTriggers({ getState: store.getState, loadWindow: async () => w.win });
    await settle();
    expect(w.ready()).toBe(true);

    store.dispatch(updateCollection({ id: 'A', name: 'First' }));
    let renamedDuringSave = false;
    fs.failureRules.push((call) => {
      if (!renamedDuringSave && call.op === 'writeFile') {
        renamedDuringSave = true;
        // Renamed again while the first save runs, then the window is closed at once.
        store.dispatch(updateCollection({ id: 'A', name: 'Second' }));
      }
      return null;
    });
    const running = saveNow();
    await w.requestClose();
    expect((await running).success).toBe(true);
    expect(w.log).toEqual(['held', 'destroyed']);
    expect(hasUnsavedChanges()).toBe(false);
    expect(fs.fileText('/p/ws/collections/second/_collection.json')).toContain('"Second"');
    expect(flushed).toHaveBeenCalled();
    off();
  });

  it('a failed save asks; Cancel keeps the window, Close Anyway closes it', async () => {
    const store = await linkedStore();
    const answers = [false, true];
    const confirm = vi.fn(async () => answers.shift()!);
    const w = fakeWindow();
    registerCloseTriggers({ getState: store.getState, loadWindow: async () => w.win, confirmCloseAfterFailure: confirm });
    await settle();
    store.dispatch(updateCollection({ id: 'A', name: 'Changed' }));
    fs.failPath('writeFile', () => true, 'Read-only file system (os error 30)');
    await w.requestClose();
    expect(w.log).toEqual(['held']);
    await w.requestClose();
    expect(w.log).toEqual(['held', 'held', 'destroyed']);
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(hasUnsavedChanges()).toBe(true);
  });

  it('with autosave off the window closes without saving; the marks are kept with the stored state', async () => {
    const store = await linkedStore();
    setAutosaveEnabled(false);
    const w = fakeWindow();
    registerCloseTriggers({ getState: store.getState, loadWindow: async () => w.win });
    await settle();
    store.dispatch(updateCollection({ id: 'A', name: 'Changed' }));
    const writes = fs.callCount('writeFile');
    await w.requestClose();
    expect(w.log).toEqual(['held', 'destroyed']);
    expect(fs.callCount('writeFile')).toBe(writes);
    expect(store.getState().workspaceSync.changes?.collections).toEqual(['A']);
  });

  it('a stored state that does not flush within 2 s does not keep the window open', async () => {
    vi.useFakeTimers();
    try {
      const store = workspaceTestStore();
      setStoreFlusher(() => new Promise(() => undefined));
      const w = fakeWindow();
      registerCloseTriggers({ getState: store.getState, loadWindow: async () => w.win });
      await vi.advanceTimersByTimeAsync(0);
      const closing = w.requestClose();
      await vi.advanceTimersByTimeAsync(1999);
      expect(w.log).toEqual(['held']);
      await vi.advanceTimersByTimeAsync(1);
      await closing;
      expect(w.log).toEqual(['held', 'destroyed']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a stored state still being written keeps the window open until it is, and a stall closes it 2 s after its last progress', async () => {
    vi.useFakeTimers();
    try {
      for (const stalls of [false, true]) {
        const store = workspaceTestStore();
        let progress = 0;
        let finish!: () => void;
        setStoreFlusher(() => new Promise<void>((resolve) => (finish = resolve)), () => progress);
        const w = fakeWindow();
        const off = registerCloseTriggers({ getState: store.getState, loadWindow: async () => w.win });
        await vi.advanceTimersByTimeAsync(0);
        const closing = w.requestClose();
        // A large record: 9 s of writing, with progress every second.
        for (let s = 0; s < 9; s++) {
          await vi.advanceTimersByTimeAsync(1000);
          if (!stalls || s < 3) progress++;
        }
        if (stalls) {
          expect(w.log).toEqual(['held', 'destroyed']);
        } else {
          expect(w.log).toEqual(['held']);
          finish();
          await vi.advanceTimersByTimeAsync(0);
          expect(w.log).toEqual(['held', 'destroyed']);
        }
        await closing;
        off();
      }
    } finally {
      vi.useRealTimers();
    }
  });

  it('beforeunload with unsaved changes asks the web view to confirm, whether or not autosave is on', async () => {
    const store = await linkedStore();
    setAutosaveEnabled(false);
    const off = registerCloseTriggers({ getState: store.getState, loadWindow: () => Promise.reject(new Error('no shell')) });
    const plain = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(plain);
    expect(plain.defaultPrevented).toBe(false);
    store.dispatch(updateCollection({ id: 'A', name: 'Changed' }));
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    off();
  });
});
