// The last requests sent, with their responses but without response bodies (those live in the
// in-memory body cache), newest first.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { utf8Size } from './byteLength';
import { createHistoryState, type AppState, type HistoryEntry, type HistoryState } from './records';

const historySlice = createSlice({
  name: 'history',
  initialState: createHistoryState(),
  reducers: {
    addHistoryEntry(state, action: PayloadAction<HistoryEntry>) {
      const given = action.payload;
      const body = given.response?.body;
      const entry: HistoryEntry = {
        ...given,
        bodySize: given.response ? utf8Size(typeof body === 'string' ? body : '') : 0,
        response: given.response ? { ...given.response, body: '' } : given.response,
      };
      state.entries.unshift(entry);
      const max = Math.max(0, state.maxEntries ?? 50);
      if (state.entries.length > max) state.entries.length = max;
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

export const { addHistoryEntry, clearHistory, deleteHistoryEntry, updateEntryNotes, bulkDeleteEntries } = historySlice.actions;
/** "history/toggleFavorite" (the saved-request slice has its own action of the same reducer name). */
export const toggleHistoryFavorite = historySlice.actions.toggleFavorite;
export { toggleHistoryFavorite as toggleFavorite };

export const historyReducer = historySlice.reducer;
export default historySlice;

// Selectors
type WithHistory = Pick<AppState, 'history'>;
export const selectHistoryEntries = (state: WithHistory): HistoryEntry[] => state.history.entries;
export const selectHistoryState = (state: WithHistory): HistoryState => state.history;
