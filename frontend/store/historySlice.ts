// The last requests sent, with their responses but without response bodies (those live in the
// in-memory body cache), newest first.

import { createSlice, isDraft, original, type PayloadAction } from '@reduxjs/toolkit';
import { utf8Size } from './byteLength';
import { createHistoryState, type AppState, type HistoryEntry, type HistoryState } from './records';

/** The entry as the history keeps it: the body's size in place of the body. */
function kept(given: HistoryEntry): HistoryEntry {
  const body = given.response?.body;
  return {
    ...given,
    bodySize: given.response ? utf8Size(typeof body === 'string' ? body : '') : 0,
    response: given.response ? { ...given.response, body: '' } : given.response,
  };
}

/**
 * The state after putting each entry first in turn, keeping the newest `maxEntries`. Built as a
 * new list over the stored entries rather than by shifting the draft's, which moved every entry
 * through the draft at each addition. Entries that a later one of the same batch pushes out are
 * not prepared at all.
 */
function withEntries(state: HistoryState, given: readonly HistoryEntry[]): HistoryState {
  const stored = isDraft(state) ? original(state)! : state;
  const max = Math.max(0, stored.maxEntries ?? 50);
  const newest = given.slice(Math.max(0, given.length - max)).reverse().map(kept);
  return { ...stored, entries: [...newest, ...stored.entries.slice(0, max)].slice(0, max) };
}

const historySlice = createSlice({
  name: 'history',
  initialState: createHistoryState(),
  reducers: {
    addHistoryEntry(state, action: PayloadAction<HistoryEntry>) {
      return withEntries(state, [action.payload]);
    },
    /** Adds each entry as `addHistoryEntry` does, in order (a collection run's results at once). */
    addHistoryEntries(state, action: PayloadAction<HistoryEntry[]>) {
      return withEntries(state, action.payload);
    },
    clearHistory(state) {
      state.entries = [];
    },
    deleteHistoryEntry(state, action: PayloadAction<string>) {
      state.entries = state.entries.filter((e) => e.id !== action.payload);
    },
    toggleFavorite(state, action: PayloadAction<string>) {
      const entry = state.entries.find((e) => e.id === action.payload);
      if (entry) entry.isFavorite = !entry.isFavorite;
    },
    updateEntryNotes(state, action: PayloadAction<{ id: string; notes: string }>) {
      const entry = state.entries.find((e) => e.id === action.payload.id);
      if (entry) entry.notes = action.payload.notes;
    },
    bulkDeleteEntries(state, action: PayloadAction<string[]>) {
      const ids = new Set(action.payload);
      state.entries = state.entries.filter((e) => !ids.has(e.id));
    },
  },
});

export const { addHistoryEntry, addHistoryEntries, clearHistory, deleteHistoryEntry, updateEntryNotes, bulkDeleteEntries } = historySlice.actions;
/** "history/toggleFavorite" (the saved-request slice has its own action of the same reducer name). */
export const toggleHistoryFavorite = historySlice.actions.toggleFavorite;
export { toggleHistoryFavorite as toggleFavorite };

export const historyReducer = historySlice.reducer;
export default historySlice;

// Selectors
type WithHistory = Pick<AppState, 'history'>;
export const selectHistoryEntries = (state: WithHistory): HistoryEntry[] => state.history.entries;
export const selectHistoryState = (state: WithHistory): HistoryState => state.history;
