// Connects the workspace services to the application's store once, at start: the autosave timer
// saves through it and a close writes its stored state out.

import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import type { AppState } from '../../store/records';
import { connectAutosave } from './autosave';
import { setStoreFlusher } from './closeGuard';

export function connectWorkspaceServices(
  store: { getState: () => AppState; dispatch: Dispatch<UnknownAction> },
  persistor: { flush(): Promise<unknown> },
): void {
  connectAutosave(store);
  setStoreFlusher(() => persistor.flush());
}
