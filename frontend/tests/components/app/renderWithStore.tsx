import type { ReactElement } from 'react';
import { Provider } from 'react-redux';
import { configureStore } from '@reduxjs/toolkit';
import { render } from '@testing-library/react';
import { rootReducer } from '../../../store/createAppStore';

export type TestState = ReturnType<typeof rootReducer>;

/** A store over the real slices without persistence; `patch` overrides parts of the initial state. */
export function makeStore(patch: (state: TestState) => TestState = (s) => s) {
  const initial = rootReducer(undefined, { type: '@@init' });
  return configureStore({ reducer: rootReducer, preloadedState: patch(initial), middleware: (gdm) => gdm({ serializableCheck: false, immutableCheck: false }) });
}

export function renderWithStore(ui: ReactElement, store = makeStore()) {
  return { store, ...render(<Provider store={store}>{ui}</Provider>) };
}
