// A store over the real slices and both workspace middlewares, connected to the autosave, for
// tests of the workspace folder services and widget.

import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../../store/createAppStore';
import { autosaveMiddleware } from '../../../store/middleware/autosaveMiddleware';
import { workspaceDirtyMiddleware } from '../../../store/middleware/dirtyTrackingMiddleware';
import type { Collection, Environment } from '../../../store/records';
import { connectAutosave } from '../../../services/workspace/autosave';

export type TestState = ReturnType<typeof rootReducer>;

export function workspaceTestStore(collections: Collection[] = [], environments: Environment[] = []) {
  const s = rootReducer(undefined, { type: '@@init' });
  const store = configureStore({
    reducer: rootReducer,
    preloadedState: {
      ...s,
      collection: { ...s.collection, collections },
      environment: { ...s.environment, environments },
    },
    middleware: (gdm) => gdm({ serializableCheck: false, immutableCheck: false }).concat(workspaceDirtyMiddleware, autosaveMiddleware),
  });
  connectAutosave(store);
  return store;
}
