// The shell's window interface: the current window, its close request (which a handler may hold
// back) and closing it. Loaded on demand by the code that intercepts the close.

import { invoke, listen, type ShellEvent } from './shell';

/** The window event the shell raises when the window is asked to close. */
export const CLOSE_REQUESTED_EVENT = 'kvx://close-requested';

export class CloseRequestedEvent {
  readonly event: string;
  readonly id: number;
  private held = false;

  constructor(source: ShellEvent) {
    this.event = source.event;
    this.id = source.id;
  }

  /** Holds the close back: the window stays until `close()` or `destroy()` is called. */
  preventDefault(): void {
    this.held = true;
  }

  isPreventDefault(): boolean {
    return this.held;
  }
}

export type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>;

export class ShellWindow {
  constructor(readonly label: string) {}

  /**
   * Registers a close-requested handler; resolves with a function that removes it. When the
   * handler has finished without holding the close back (or has failed), the window is destroyed.
   */
  async onCloseRequested(handler: CloseRequestedHandler): Promise<() => void> {
    const unlisten = await listen(CLOSE_REQUESTED_EVENT, async (source) => {
      const event = new CloseRequestedEvent(source);
      try {
        await handler(event);
      } catch (err) {
        console.error('[Window] close handler failed:', err);
      }
      if (!event.isPreventDefault()) await this.destroy();
    });
    return () => {
      Promise.resolve(unlisten()).catch((err: unknown) => console.error('[Window] could not remove the close handler:', err));
    };
  }

  /** Asks the window to close; a registered close-requested handler sees the request. */
  close(): Promise<void> {
    return invoke<void>('plugin:window|close', { label: this.label });
  }

  /** Closes the window for good, without a close request. */
  destroy(): Promise<void> {
    return invoke<void>('plugin:window|destroy', { label: this.label });
  }

  title(): Promise<string> {
    return invoke<string>('plugin:window|title', { label: this.label });
  }
}

/** The window the page runs in. */
export function getCurrentWindow(): ShellWindow {
  return new ShellWindow('main');
}
