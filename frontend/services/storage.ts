// The storage adapter that persistence writes through: the host's key/value store, reached
// through the command facade.

import { apiClient } from './apiClient';

export interface StorageAdapter {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface StorageAdapterHooks {
  /**
   * Told when a read failed and was answered with null, so that the caller can tell "nothing is
   * stored" from "what is stored could not be read".
   */
  onReadError?(key: string, error: unknown): void;
}

export function createStorageAdapter(hooks: StorageAdapterHooks = {}): StorageAdapter {
  return {
    async getItem(key) {
      try {
        const value = await apiClient.invoke<unknown>('get_stored_data', { key });
        return typeof value === 'string' ? value : null;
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
