// The command facade: one `invoke(cmd, args)` through which the page sends HTTP requests and uses
// the host's key/value store. Inside the desktop shell the stored-data commands go to the host,
// with page-local storage as the fallback when the host fails; in a plain browser page-local
// storage is the store.

import { isShellAvailable } from './shell';
import type { SendRequestOptions } from './transport';

// The sending code is loaded by the first send: the page's start only reads the stored state.
const loadTransport = () => import('./transport');

export type CommandArgs = Record<string, unknown>;

/** One way of carrying out the facade's commands. */
export interface Backend {
  invoke(cmd: string, args?: CommandArgs): Promise<unknown>;
}

const BRIDGE_TAG = '[Desktop Bridge]';

type StoredDataCommand = 'get_stored_data' | 'set_stored_data' | 'remove_stored_data';

function isStoredDataCommand(cmd: string): cmd is StoredDataCommand {
  return cmd === 'get_stored_data' || cmd === 'set_stored_data' || cmd === 'remove_stored_data';
}

function text(value: unknown): string {
  return value == null ? '' : String(value);
}

function sendOptions(args: CommandArgs | undefined): SendRequestOptions {
  return (args?.options ?? {}) as SendRequestOptions;
}

/** The stored-data commands on page-local storage; its failures (a full store) pass to the caller. */
function localStoredData(cmd: StoredDataCommand, args: CommandArgs | undefined): string | null {
  const key = text(args?.key);
  switch (cmd) {
    case 'get_stored_data':
      return window.localStorage.getItem(key);
    case 'set_stored_data':
      window.localStorage.setItem(key, text(args?.value));
      return null;
    case 'remove_stored_data':
      window.localStorage.removeItem(key);
      return null;
  }
}

/**
 * A page-local copy exists only because a host write failed. Once the host has taken a newer write
 * (or a removal) of the key, that copy is stale and must go: otherwise a later failed host read
 * would answer it in place of the newer data the host holds.
 */
function dropLocalCopy(args: CommandArgs | undefined): void {
  try {
    window.localStorage.removeItem(text(args?.key));
  } catch {
    // The host has the data; a page-local store that cannot be touched holds no copy to fear.
  }
}

async function hostStoredData(cmd: StoredDataCommand, args: CommandArgs | undefined): Promise<unknown> {
  // Looked up at call time: the bridge may come or go between calls.
  const bridge = typeof window !== 'undefined' ? window.__shell : undefined;
  if (!bridge || typeof bridge.invoke !== 'function') return localStoredData(cmd, args);

  let answer: unknown;
  try {
    answer = await bridge.invoke(cmd, args);
  } catch (err) {
    console.error(`${BRIDGE_TAG} Storage command failed:`, err);
    return localStoredData(cmd, args);
  }
  if (cmd !== 'get_stored_data') dropLocalCopy(args);
  return answer;
}

function createDesktopBackend(): Backend {
  return {
    async invoke(cmd, args) {
      if (cmd === 'send_request') return (await loadTransport()).sendHostRequest(sendOptions(args));
      if (isStoredDataCommand(cmd)) return hostStoredData(cmd, args);
      if (cmd === 'list_collections' || cmd === 'list_environments') return [];
      console.warn(`${BRIDGE_TAG} Unhandled command: ${cmd}`);
      return null;
    },
  };
}

function createBrowserBackend(): Backend {
  return {
    async invoke(cmd, args) {
      if (cmd === 'send_request') return (await loadTransport()).sendBrowserRequest(sendOptions(args));
      if (isStoredDataCommand(cmd)) return localStoredData(cmd, args);
      if (cmd === 'list_collections' || cmd === 'list_environments') return [];
      console.warn(`[Browser Polyfill] Unhandled command: ${cmd}`);
      return null;
    },
  };
}

/** Whether the page runs inside the desktop shell (its bridge is on the window). */
export function isDesktopHost(): boolean {
  return isShellAvailable();
}

export class ApiClient {
  /** The backend in use, or null before the first call. */
  cachedAPI: Backend | null = null;
  /** The host presence the cached backend was built for. */
  isHostCached: boolean | null = null;

  invoke<T = unknown>(cmd: string, args?: CommandArgs): Promise<T> {
    const present = isDesktopHost();
    if (this.cachedAPI === null || this.isHostCached !== present) {
      this.cachedAPI = present ? createDesktopBackend() : createBrowserBackend();
      this.isHostCached = present;
    }
    return this.cachedAPI.invoke(cmd, args) as Promise<T>;
  }
}

export const apiClient = new ApiClient();
