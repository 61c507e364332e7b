// Saves changes to the linked workspace folder once the user pauses. Acts after the reducers ran:
// each watched action (re)starts the wait; the save itself is the workspace service's, handed in
// with `setAutosaveSaver` so that the store does not depend on the services.

import type { Middleware } from '@reduxjs/toolkit';
import type { LinkedWorkspace } from '../records';

export const AUTOSAVE_ACTIONS = [
  'collection/updateCollection',
  'collection/addFolder',
  'collection/updateFolder',
  'collection/addRequest',
  'collection/updateRequest',
  'collection/deleteItem',
  'collection/moveItem',
  'collection/duplicateRequest',
  'collection/copyItemToCollection',
  'collection/moveItemToCollection',
  'collection/deleteCollection',
  'environment/updateEnvironment',
  'environment/addVariable',
  'environment/updateVariable',
  'environment/deleteVariable',
  'environment/deleteEnvironment',
];

export const AUTOSAVE_DELETION_ACTIONS = ['collection/deleteCollection', 'collection/deleteItem', 'environment/deleteEnvironment'];

/** Records added or replaced as a whole are marked too; they are saved as soon as edits are. */
const AUTOSAVE_RECORD_ACTIONS = [
  'collection/addCollection',
  'collection/importCollection',
  'collection/replaceCollection',
  'environment/addEnvironment',
  'environment/importEnvironments',
];

export const AUTOSAVE_DEBOUNCE_MS = 2000;
export const AUTOSAVE_MIN_INTERVAL_MS = 5000;

export interface AutosaveResult {
  success: boolean;
  errors: string[];
}

/** Runs one save; `full` asks for the whole workspace to be written. */
export type AutosaveSaver = (full: boolean) => Promise<AutosaveResult>;

let saver: AutosaveSaver | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let lastSuccessfulSave = 0;
let enabled = true;
let fullExport = false;

export function setAutosaveSaver(next: AutosaveSaver | null): void {
  saver = next;
}

export function isAutosaveEnabled(): boolean {
  return enabled;
}

export function setAutosaveEnabled(on: boolean): void {
  enabled = on;
  if (!on) cancelPendingAutosave();
}

export function cancelPendingAutosave(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

export function isAutosavePending(): boolean {
  return timer !== null;
}

/** Takes (and clears) the full-export flag: the save that takes it writes the whole workspace. */
export function takeFullExportFlag(): boolean {
  const was = fullExport;
  fullExport = false;
  return was;
}

/** Puts the flag back after a failed full save, so that the next save tries the whole workspace again. */
export function requestFullExport(): void {
  fullExport = true;
}

export function noteSuccessfulSave(at: number = Date.now()): void {
  lastSuccessfulSave = at;
}

/** The wait before the next save: 2000 ms after the action, and never sooner than 5000 ms after the last save. */
export function autosaveDelay(now: number, lastSave: number): number {
  const elapsed = now - lastSave;
  return elapsed >= AUTOSAVE_MIN_INTERVAL_MS ? AUTOSAVE_DEBOUNCE_MS : Math.max(AUTOSAVE_DEBOUNCE_MS, AUTOSAVE_MIN_INTERVAL_MS - elapsed);
}

export function scheduleAutosave(): void {
  cancelPendingAutosave();
  timer = setTimeout(() => {
    timer = null;
    if (!saver) return;
    saver(takeFullExportFlag())
      .then((result) => {
        if (!result.success) console.warn('[Autosave] Errors:', result.errors);
      })
      .catch((err: unknown) => console.warn('[Autosave] Errors:', [err instanceof Error ? err.message : String(err)]));
  }, autosaveDelay(Date.now(), lastSuccessfulSave));
}

/** Forgets the timing and the switch (for tests and a fresh start). */
export function resetAutosaveState(): void {
  cancelPendingAutosave();
  lastSuccessfulSave = 0;
  enabled = true;
  fullExport = false;
}

export const autosaveMiddleware: Middleware = (api) => (next) => (action) => {
  const result = next(action);
  const type = (action as { type?: unknown })?.type;
  if (!enabled || typeof type !== 'string') return result;
  if (!AUTOSAVE_ACTIONS.includes(type) && !AUTOSAVE_RECORD_ACTIONS.includes(type)) return result;
  const linked = (api.getState() as { workspaceSync?: { linkedWorkspace?: LinkedWorkspace | null } }).workspaceSync?.linkedWorkspace;
  if (!linked) return result;
  if (AUTOSAVE_DELETION_ACTIONS.includes(type) || type === 'collection/replaceCollection') fullExport = true;
  scheduleAutosave();
  return result;
};
