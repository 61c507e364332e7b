// What is done once the stored state has been read and before the first screen is drawn.
import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import type { AppState } from '../../store/records';
import { initializeDefaultEnvironment } from '../../store/environmentSlice';

/**
 * A first run has no environment. The application makes the default one whenever none is left;
 * made here, the first screen is drawn with it rather than drawn a second time for it.
 */
export function beforeFirstScreen(store: { getState: () => Pick<AppState, 'environment'>; dispatch: Dispatch<UnknownAction> }): void {
  performance.mark('kvx:stored-state-read');
  if (store.getState().environment.environments.length === 0) store.dispatch(initializeDefaultEnvironment());
}
