// The storage adapter that persistence writes through: the host's key/value store, reached
// through the command facade.

import { apiClient } from './apiClient';
import { invoke as invokeHost, isShellAvailable } from './shell';

export interface StorageAdapter {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface StorageAdapterHooks {
  /**
   * Told when a read failed and was answered with null, so that the caller can tell "nothing is
   * stored" from "what is stored could not be read". With this hook, a null answer inside the
   * desktop shell is checked once more with the host itself, because the facade answers a failed
   * host read from page-local storage, which usually holds nothing.
   */
  onReadError?(key: string, error: unknown): void;
}

export function createStorageAdapter(hooks: StorageAdapterHooks = {}): StorageAdapter {
  return {
    async getItem(key) {
      try {
        const value = await apiClient.invoke<unknown>('get_stored_data', { key });
        if (typeof value === 'string') return value;
        if (hooks.onReadError && isShellAvailable()) {
          const confirmed = await invokeHost<unknown>('get_stored_data', { key });
          if (typeof confirmed === 'string') return confirmed;
        }
        return null;
      } catch (error) {
        console.error('Error getting stored data:', error);
        hooks.onReadError?.(key, error);
        return null;
      }
    },
    async setItem(key, value) {
      try {
        await apiClient.invoke('set_stored_data', { key, value });
      } catch (error) {
        console.error('Error setting stored data:', error);
        throw error;
      }
    },
    async removeItem(key) {
      try {
        await apiClient.invoke('remove_stored_data', { key });
      } catch (error) {
        console.error('Error removing stored data:', error);
      }
    },
  };
}

/**
 * The store under the persisted record: the host's key/value store itself inside the desktop shell
 * (a failure is thrown, never answered from page-local storage, so that a record split over
 * several keys is never left half in each), page-local storage through the facade elsewhere.
 */
export function createRecordBackend() {
  const call = async (cmd: string, args: Record<string, unknown>): Promise<unknown> =>
    isShellAvailable() ? invokeHost<unknown>(cmd, args) : apiClient.invoke<unknown>(cmd, args);
  return {
    async getItem(key: string): Promise<string | null> {
      const value = await call('get_stored_data', { key });
      return typeof value === 'string' ? value : null;
    },
    async setItem(key: string, value: string): Promise<void> {
      await call('set_stored_data', { key, value });
    },
    async removeItem(key: string): Promise<void> {
      await call('remove_stored_data', { key });
    },
  };
}
