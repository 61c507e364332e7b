// Interface settings: theme, sidebar, editor font size, global request settings, onboarding flags.

import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import {
  DEFAULT_ONBOARDING_FLAGS,
  DEFAULT_REQUEST_SETTINGS,
  createUiState,
  globalSettingsOf,
  onboardingOf,
  type AppState,
  type OnboardingFlags,
  type RequestSettings,
  type SidebarPanel,
  type ThemeMode,
  type UiState,
} from './records';

function setFlag(state: UiState, flag: keyof OnboardingFlags, value: boolean): void {
  // A record stored by an earlier run may lack the flags altogether.
  if (!state.onboarding) state.onboarding = { ...DEFAULT_ONBOARDING_FLAGS };
  state.onboarding[flag] = value;
}

const uiSlice = createSlice({
  name: 'ui',
  initialState: createUiState(),
  reducers: {
    setTheme(state, action: PayloadAction<ThemeMode>) {
      state.theme = action.payload;
    },
    toggleSidebar(state) {
      state.sidebarCollapsed = !state.sidebarCollapsed;
    },
    setSidebarWidth(state, action: PayloadAction<number>) {
      state.sidebarWidth = action.payload;
    },
    setActiveSidebarPanel(state, action: PayloadAction<SidebarPanel>) {
      state.activeSidebarPanel = action.payload;
    },
    setEditorFontSize(state, action: PayloadAction<number>) {
      state.editorFontSize = action.payload;
    },
    updateGlobalRequestSettings(state, action: PayloadAction<Partial<RequestSettings>>) {
      // An old stored record without the member counts as the defaults.
      state.globalRequestSettings = { ...(state.globalRequestSettings ?? DEFAULT_REQUEST_SETTINGS), ...action.payload };
    },
    resetGlobalRequestSettings(state) {
      state.globalRequestSettings = { ...DEFAULT_REQUEST_SETTINGS };
    },
    setHasSeenWelcome(state, action: PayloadAction<boolean>) {
      setFlag(state, 'hasSeenWelcome', action.payload);
    },
    setHasSeenTour(state, action: PayloadAction<boolean>) {
      setFlag(state, 'hasSeenTour', action.payload);
    },
    setHasLoadedExamples(state, action: PayloadAction<boolean>) {
      setFlag(state, 'hasLoadedExamples', action.payload);
    },
    resetOnboarding(state) {
      state.onboarding = { ...DEFAULT_ONBOARDING_FLAGS };
    },
  },
});

export const {
  setTheme,
  toggleSidebar,
  setSidebarWidth,
  setActiveSidebarPanel,
  setEditorFontSize,
  updateGlobalRequestSettings,
  resetGlobalRequestSettings,
  setHasSeenWelcome,
  setHasSeenTour,
  setHasLoadedExamples,
  resetOnboarding,
} = uiSlice.actions;

export const uiReducer = uiSlice.reducer;
export default uiSlice;

// Selectors
type WithUi = Pick<AppState, 'ui'>;
export const selectUi = (state: WithUi): UiState => state.ui;
export const selectTheme = (state: WithUi): ThemeMode => state.ui.theme;
export const selectSidebarCollapsed = (state: WithUi): boolean => state.ui.sidebarCollapsed;
export const selectSidebarWidth = (state: WithUi): number => state.ui.sidebarWidth;
export const selectActiveSidebarPanel = (state: WithUi): UiState['activeSidebarPanel'] => state.ui.activeSidebarPanel;
export const selectEditorFontSize = (state: WithUi): number => state.ui.editorFontSize;
/** The global request settings as stored (absent from some stored records). */
export const selectStoredGlobalRequestSettings = (state: WithUi): UiState['globalRequestSettings'] => state.ui.globalRequestSettings;
/** The global request settings, or the defaults when a stored record lacks them. */
export const selectGlobalRequestSettings = (state: WithUi): RequestSettings =>
  state.ui.globalRequestSettings ?? (DEFAULT_REQUEST_SETTINGS as RequestSettings);
/** The onboarding flags, or the defaults when a stored record lacks them. */
export const selectOnboarding = (state: WithUi): OnboardingFlags => state.ui.onboarding ?? (DEFAULT_ONBOARDING_FLAGS as OnboardingFlags);
export { globalSettingsOf, onboardingOf };
