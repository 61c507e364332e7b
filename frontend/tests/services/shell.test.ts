import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShellBridge, ShellEvent } from '../../services/shell';
import { invoke, listen } from '../../services/shell';
import { CLOSE_REQUESTED_EVENT, getCurrentWindow } from '../../services/shellWindow';
import { ask, message, open, save } from '../../services/shellDialog';

// A stand-in for the injected bridge that records calls and can raise window events.
function fakeBridge(answers: Record<string, unknown> = {}) {
  const handlers = new Map<string, (e: ShellEvent) => void>();
  const calls: Array<[string, unknown]> = [];
  const unlisten = vi.fn(async () => {});
  const bridge: ShellBridge = {
    invoke: vi.fn(async (cmd: string, args?: unknown) => {
      calls.push([cmd, args]);
      const a = answers[cmd];
      if (a instanceof Error) throw a.message; // the bridge rejects with plain text
      return a ?? null;
    }),
    listen: vi.fn(async (event: string, handler: (e: ShellEvent) => void) => {
      handlers.set(event, handler);
      return unlisten;
    }),
  };
  const raise = async (event: string) => {
    await handlers.get(event)?.({ event, id: 1, payload: null });
  };
  return { bridge, calls, raise, unlisten };
}

describe('shell bridge module', () => {
  let fake: ReturnType<typeof fakeBridge>;
  beforeEach(() => {
    fake = fakeBridge({
      read_file: new Error('No such file or directory (os error 2)'),
      'plugin:dialog|open': '/home/u/a.json',
      'plugin:dialog|ask': true,
    });
    window.__shell = fake.bridge;
  });
  afterEach(() => {
    delete window.__shell;
  });

  it('turns a plain-text rejection into an Error with that text', async () => {
    await expect(invoke('read_file', { path: '/x' })).rejects.toThrow(
      new Error('No such file or directory (os error 2)'),
    );
    delete window.__shell;
    await expect(invoke('path_exists', {})).rejects.toThrow('Desktop shell is not available');
    await expect(listen('x', () => {})).rejects.toThrow('Desktop shell is not available');
  });

  describe('close request', () => {
    const destroyCalls = () => fake.calls.filter(([c]) => c === 'plugin:window|destroy');

    it('destroys the window once a handler that did not hold the close has finished', async () => {
      const order: string[] = [];
      await getCurrentWindow().onCloseRequested(async () => {
        await Promise.resolve();
        order.push('handler done');
      });
      (fake.bridge.invoke as ReturnType<typeof vi.fn>).mockImplementation(async (cmd: string, args?: unknown) => {
        fake.calls.push([cmd, args]);
        order.push(cmd);
        return null;
      });
      await fake.raise(CLOSE_REQUESTED_EVENT);
      expect(order).toEqual(['handler done', 'plugin:window|destroy']);
      expect(destroyCalls()).toEqual([['plugin:window|destroy', { label: 'main' }]]);
    });

    it('keeps the window when the handler holds the close, until the page closes it', async () => {
      const win = getCurrentWindow();
      let saved = false;
      await win.onCloseRequested(async (event) => {
        event.preventDefault();
        saved = true;
        await win.close();
      });
      await fake.raise(CLOSE_REQUESTED_EVENT);
      expect(saved).toBe(true);
      expect(destroyCalls()).toEqual([]);
      expect(fake.calls).toContainEqual(['plugin:window|close', { label: 'main' }]);
    });

    it('still destroys the window when the handler fails without holding', async () => {
      const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
      await getCurrentWindow().onCloseRequested(() => {
        throw new Error('save failed');
      });
      await fake.raise(CLOSE_REQUESTED_EVENT);
      expect(destroyCalls()).toHaveLength(1);
      spy.mockRestore();
    });

    it('registers for the shell close event and removes the handler on request', async () => {
      const remove = await getCurrentWindow().onCloseRequested(() => {});
      expect(fake.bridge.listen).toHaveBeenCalledWith(CLOSE_REQUESTED_EVENT, expect.any(Function));
      remove();
      expect(fake.unlisten).toHaveBeenCalledTimes(1);
    });
  });

  describe('dialogs', () => {
    it('passes picker options and returns the answers', async () => {
      await expect(open({ directory: true, title: 'Select Export Folder' })).resolves.toBe('/home/u/a.json');
      expect(fake.calls.at(-1)).toEqual([
        'plugin:dialog|open',
        { options: { directory: true, title: 'Select Export Folder' } },
      ]);
      await expect(save({ defaultPath: 'c.json' })).resolves.toBeNull();
      expect(fake.calls.at(-1)).toEqual(['plugin:dialog|save', { options: { defaultPath: 'c.json' } }]);
    });

    it('asks and shows messages with a title given as text or in options', async () => {
      await expect(ask('Discard changes?', 'Unsaved')).resolves.toBe(true);
      expect(fake.calls.at(-1)).toEqual(['plugin:dialog|ask', { message: 'Discard changes?', title: 'Unsaved' }]);
      await message('Saved', { title: 'Export', kind: 'info' });
      expect(fake.calls.at(-1)).toEqual(['plugin:dialog|message', { message: 'Saved', title: 'Export', kind: 'info' }]);
    });
  });
});
