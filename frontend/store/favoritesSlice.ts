// Named saved requests and the ids of the favourite ones.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { createFavoritesState, newId, type AppState, type FavoritesState, type Request, type SavedRequest } from './records';

function syncFavoriteId(state: FavoritesState, id: string, favourite: boolean): void {
  const index = state.favorites.indexOf(id);
  if (favourite && index < 0) state.favorites.push(id);
  else if (!favourite && index >= 0) state.favorites.splice(index, 1);
}

export interface SaveRequestPayload {
  name: string;
  description: string;
  request: Request;
  isFavorite?: boolean;
  tags?: string[];
}

const favoritesSlice = createSlice({
  name: 'favorites',
  initialState: createFavoritesState(),
  reducers: {
    saveRequest(state, action: PayloadAction<SaveRequestPayload>) {
      const { name, description, request } = action.payload;
      const isFavorite = action.payload.isFavorite ?? false;
      const tags = action.payload.tags ?? [];
      const now = Date.now();
      const lower = String(name).toLowerCase();
      const existing = state.savedRequests.find((s) => s.name.toLowerCase() === lower);
      if (existing) {
        existing.description = description;
        existing.request = request;
        existing.isFavorite = isFavorite;
        existing.tags = tags;
        existing.lastUsed = now;
        syncFavoriteId(state, existing.id, isFavorite);
        return;
      }
      const saved: SavedRequest = { id: newId(), name, description, isFavorite, lastUsed: now, createdAt: now, tags, request };
      state.savedRequests.push(saved);
      if (isFavorite) state.favorites.push(saved.id);
    },
    deleteSavedRequest(state, action: PayloadAction<string>) {
      const index = state.savedRequests.findIndex((s) => s.id === action.payload);
      if (index < 0) return;
      state.savedRequests.splice(index, 1);
      state.favorites = state.favorites.filter((id) => id !== action.payload);
    },
    toggleFavorite(state, action: PayloadAction<string>) {
      const saved = state.savedRequests.find((s) => s.id === action.payload);
      if (!saved) return;
      saved.isFavorite = !saved.isFavorite;
      syncFavoriteId(state, saved.id, saved.isFavorite);
    },
    markRequestUsed(state, action: PayloadAction<string>) {
      const saved = state.savedRequests.find((s) => s.id === action.payload);
      if (saved) saved.lastUsed = Date.now();
    },
  },
});

export const { saveRequest, deleteSavedRequest, markRequestUsed } = favoritesSlice.actions;
/** "favorites/toggleFavorite". */
export const toggleSavedRequestFavorite = favoritesSlice.actions.toggleFavorite;
export { toggleSavedRequestFavorite as toggleFavorite };

export const favoritesReducer = favoritesSlice.reducer;
export default favoritesSlice;

// Selectors
type WithFavorites = Pick<AppState, 'favorites'>;
export const selectSavedRequests = (state: WithFavorites): SavedRequest[] => state.favorites.savedRequests;
export const selectFavoriteIds = (state: WithFavorites): string[] => state.favorites.favorites;
export const selectFavoritesState = (state: WithFavorites): FavoritesState => state.favorites;
