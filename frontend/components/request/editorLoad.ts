// Every load into the editor (tree, history, saved requests, search, imports, New Request) passes
// here, so that edits the user has not saved are never replaced without a word: the user saves
// them, discards them or stays.
import type { UnknownAction } from '@reduxjs/toolkit';
import { updateRequest } from '../../store/collectionSlice';
import { unlinkedRequest } from '../../store/requestSlice';
import { commitHeldEdits } from './heldEdits';
import type { AppState, Request } from '../../store/records';
import { unsavedEdits, type UnsavedEdits } from './editorChanges';
import { shownText } from '../app/shownText';

export type UnsavedChoice = 'save' | 'discard' | 'cancel';
export type AskAboutUnsavedEdits = (edits: UnsavedEdits) => Promise<UnsavedChoice>;

export interface EditorStore {
  getState(): Pick<AppState, 'request' | 'collection'>;
  dispatch(action: UnknownAction): unknown;
}

/** Asks the URL bar to open its save dialog (a request that belongs to no item is saved there). */
export const OPEN_SAVE_REQUEST_EVENT = 'korvanex:open-save-request';

export interface LoadOptions {
  /** Null for a load the user asked for as a discard (Reset Request). */
  ask: AskAboutUnsavedEdits | null;
  notifySaved?: (text: string) => void;
  openSaveDialog?: () => void;
}

// What the editor held right after its last load, per store: edits are measured against it.
const baselines = new WeakMap<object, Request>();
// One question at a time: a second click while the first is asked is dropped.
const asking = new WeakSet<object>();

export function editorBaseline(store: EditorStore): Request | undefined {
  return baselines.get(store);
}

/** Records the editor's present request as loaded (or sent), so that it counts as unedited. */
export function noteEditorLoaded(store: EditorStore): void {
  baselines.set(store, store.getState().request);
}

export function pendingEdits(store: EditorStore): UnsavedEdits | null {
  const { request, collection } = store.getState();
  return unsavedEdits(request, collection.collections, baselines.get(store));
}

/**
 * Runs `load` (an action, or a function that dispatches several) once unsaved edits are dealt
 * with. Answers whether it loaded.
 */
export async function loadIntoEditor(store: EditorStore, load: UnknownAction | (() => void), options: LoadOptions): Promise<boolean> {
  // What a row's field still holds is an edit like any other.
  commitHeldEdits();
  const edits = options.ask ? pendingEdits(store) : null;
  if (edits && options.ask) {
    if (asking.has(store)) return false;
    asking.add(store);
    let choice: UnsavedChoice;
    try {
      choice = await options.ask(edits);
    } finally {
      asking.delete(store);
    }
    if (choice === 'cancel') return false;
    if (choice === 'save') {
      if (!edits.item) {
        // Where to save is the user's choice; the load waits for another click.
        (options.openSaveDialog ?? (() => window.dispatchEvent(new Event(OPEN_SAVE_REQUEST_EVENT))))();
        return false;
      }
      const { collectionId, requestId, name } = edits.item;
      store.dispatch(updateRequest({ collectionId, requestId, name, request: unlinkedRequest(store.getState().request) }));
      options.notifySaved?.(`Request "${shownText(name)}" updated successfully`);
    }
  }
  if (typeof load === 'function') load();
  else store.dispatch(load);
  noteEditorLoaded(store);
  return true;
}
