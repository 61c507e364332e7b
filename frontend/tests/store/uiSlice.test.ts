import { describe, expect, it } from 'vitest';
import {
  resetGlobalRequestSettings,
  resetOnboarding,
  selectGlobalRequestSettings,
  selectOnboarding,
  setHasSeenTour,
  toggleSidebar,
  uiReducer,
  updateGlobalRequestSettings,
} from '../../store/uiSlice';
import { DEFAULT_REQUEST_SETTINGS, createUiState, type UiState } from '../../store/records';

/** A `ui` record as stored by an earlier run, without the newer members. */
function oldRecord(): UiState {
  const ui = createUiState();
  delete ui.onboarding;
  delete ui.globalRequestSettings;
  return ui;
}

describe('ui slice', () => {
  it('lays partial global settings over the current ones and resets them', () => {
    const changed = uiReducer(createUiState(), updateGlobalRequestSettings({ timeout_ms: 5000 }));
    expect(changed.globalRequestSettings).toEqual({ ...DEFAULT_REQUEST_SETTINGS, timeout_ms: 5000 });
    const more = uiReducer(changed, updateGlobalRequestSettings({ validateSsl: false, maxRedirects: 3 }));
    expect(uiReducer(more, resetGlobalRequestSettings()).globalRequestSettings).toEqual({
      timeout_ms: 0,
      followRedirects: false,
      maxRedirects: 10,
      autoEncodeUrl: false,
      validateSsl: true,
    });
    expect(uiReducer(oldRecord(), updateGlobalRequestSettings({ followRedirects: true })).globalRequestSettings).toEqual({
      ...DEFAULT_REQUEST_SETTINGS,
      followRedirects: true,
    });
  });

  it('reads and recreates members missing from an old stored record', () => {
    const old = oldRecord();
    expect(selectGlobalRequestSettings({ ui: old })).toEqual(DEFAULT_REQUEST_SETTINGS);
    expect(selectOnboarding({ ui: old })).toEqual({ hasSeenWelcome: false, hasSeenTour: false, hasLoadedExamples: false });
    const s = uiReducer(old, setHasSeenTour(true));
    expect(s.onboarding).toEqual({ hasSeenWelcome: false, hasSeenTour: true, hasLoadedExamples: false });
    expect(uiReducer(s, resetOnboarding()).onboarding).toEqual({ hasSeenWelcome: false, hasSeenTour: false, hasLoadedExamples: false });
  });

  it('toggles the sidebar back and forth', () => {
    const start = createUiState();
    expect(uiReducer(uiReducer(start, toggleSidebar()), toggleSidebar())).toEqual(start);
    expect(uiReducer(start, toggleSidebar()).sidebarCollapsed).toBe(true);
  });
});
