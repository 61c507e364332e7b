// The last requests sent, with their responses but without response bodies (those live in the
// in-memory body cache), newest first.

import { createSlice, isDraft, original, type PayloadAction, type UnknownAction } from '@reduxjs/toolkit';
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

/** A copy of the state with entry `id` replaced by `change(entry)`; the state itself when no entry has that id. */
function withEntryChanged(state: HistoryState, id: string, change: (entry: HistoryEntry) => HistoryEntry): HistoryState {
  const at = state.entries.findIndex((e) => e.id === id);
  if (at < 0) return state;
  const entries = [...state.entries];
  entries[at] = change(entries[at]);
  return { ...state, entries };
}

/**
 * Each reducer makes the new state itself, never changing the state it is given. They run without
 * a draft (see `historyReducer`).
 */
const reducers = {
  addHistoryEntry: (state: HistoryState, action: PayloadAction<HistoryEntry>): HistoryState => withEntries(state, [action.payload]),
  /** Adds each entry as `addHistoryEntry` does, in order (a collection run's results at once). */
  addHistoryEntries: (state: HistoryState, action: PayloadAction<HistoryEntry[]>): HistoryState => withEntries(state, action.payload),
  clearHistory: (state: HistoryState): HistoryState => ({ ...state, entries: [] }),
  deleteHistoryEntry: (state: HistoryState, action: PayloadAction<string>): HistoryState => ({
    ...state,
    entries: state.entries.filter((e) => e.id !== action.payload),
  }),
  toggleFavorite: (state: HistoryState, action: PayloadAction<string>): HistoryState =>
    withEntryChanged(state, action.payload, (e) => ({ ...e, isFavorite: !e.isFavorite })),
  updateEntryNotes: (state: HistoryState, action: PayloadAction<{ id: string; notes: string }>): HistoryState =>
    withEntryChanged(state, action.payload.id, (e) => ({ ...e, notes: action.payload.notes })),
  bulkDeleteEntries: (state: HistoryState, action: PayloadAction<string[]>): HistoryState => {
    const ids = new Set(action.payload);
    return { ...state, entries: state.entries.filter((e) => !ids.has(e.id)) };
  },
};

const historySlice = createSlice({
  name: 'history',
  initialState: createHistoryState(),
  reducers,
});

const reducerByType = new Map<string, (state: HistoryState, action: PayloadAction<never>) => HistoryState>(
  (Object.keys(reducers) as (keyof typeof reducers)[]).map((name) => [
    historySlice.actions[name].type,
    reducers[name] as (state: HistoryState, action: PayloadAction<never>) => HistoryState,
  ]),
);

/**
 * The slice's reducer, run without a draft. Through one, a reducer's new state was walked whole
 * for drafts to finish, every object not frozen: each entry's request with all of its rows, at
 * every addition (a request of a million query rows in the history held the page for seconds at
 * every later send).
 */
export function historyReducer(state: HistoryState | undefined, action: UnknownAction): HistoryState {
  const current = state ?? historySlice.getInitialState();
  const reduce = reducerByType.get(action.type);
  return reduce ? reduce(current, action as PayloadAction<never>) : current;
}

export const { addHistoryEntry, addHistoryEntries, clearHistory, deleteHistoryEntry, updateEntryNotes, bulkDeleteEntries } = historySlice.actions;
/** "history/toggleFavorite" (the saved-request slice has its own action of the same reducer name). */
export const toggleHistoryFavorite = historySlice.actions.toggleFavorite;
export { toggleHistoryFavorite as toggleFavorite };

export default historySlice;

// Selectors
type WithHistory = Pick<AppState, 'history'>;
export const selectHistoryEntries = (state: WithHistory): HistoryEntry[] => state.history.entries;
export const selectHistoryState = (state: WithHistory): HistoryState => state.history;
