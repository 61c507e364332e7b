// The page's one door to the native side. Every call to the host or to a shell plugin goes
// through `window.__shell`, which the desktop shell injects before any page script runs.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellBridge {
  /** Resolves with the command's JSON answer, or an ArrayBuffer (or a view of the start of one) for raw-byte answers; rejects with a plain text. */
  invoke(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<unknown>;
  /** Registers a handler for a window event; resolves with a function that removes it. */
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void>;
  /** Hands back a large answer buffer the page holds no view of any more, to be filled again by a later answer. */
  recycle?(buffer: ArrayBuffer): void;
}

declare global {
  interface Window {
    __shell?: ShellBridge;
  }
}

export function isShellAvailable(): boolean {
  return typeof window !== 'undefined' && typeof window.__shell?.invoke === 'function';
}

/** Calls a host command or a plugin command ("plugin:<name>|<command>"). Rejects with an Error whose message is the shell's text. */
export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<T> {
  const bridge = typeof window !== 'undefined' ? window.__shell : undefined;
  if (!bridge) throw new Error('Desktop shell is not available');
  try {
    return (await bridge.invoke(cmd, args)) as T;
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}

export async function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => void> {
  const bridge = typeof window !== 'undefined' ? window.__shell : undefined;
  if (!bridge) throw new Error('Desktop shell is not available');
  return bridge.listen(event, handler as (event: ShellEvent) => void);
}
