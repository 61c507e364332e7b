// The last items opened from global search, newest first.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { createRecentsState, type AppState, type RecentItem, type RecentItemType, type RecentsState } from './records';

const recentsSlice = createSlice({
  name: 'recents',
  initialState: createRecentsState(),
  reducers: {
    addRecentItem(state, action: PayloadAction<{ id: string; type: RecentItemType; name: string; subtitle?: string }>) {
      const { id, type, name, subtitle } = action.payload;
      const item: RecentItem = { id, type, name, subtitle, timestamp: Date.now() };
      const rest = state.items.filter((i) => !(i.id === id && i.type === type));
      state.items = [item, ...rest].slice(0, Math.max(0, state.maxItems ?? 10));
    },
  },
});

export const { addRecentItem } = recentsSlice.actions;
export const recentsReducer = recentsSlice.reducer;
export default recentsSlice;

// Selectors
type WithRecents = Pick<AppState, 'recents'>;
export const selectRecentItems = (state: WithRecents): RecentItem[] => state.recents.items;
export const selectRecentsState = (state: WithRecents): RecentsState => state.recents;
