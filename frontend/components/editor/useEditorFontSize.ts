import { useCallback, useContext, useSyncExternalStore } from 'react';
import { ReactReduxContext } from 'react-redux';
import type { RootState } from '../../store/store';

const noSubscribe = () => () => {};

/** The editor font size chosen in the settings, or undefined where the editor runs without a store. */
export function useEditorFontSize(): number | undefined {
  const context = useContext(ReactReduxContext);
  const store = context?.store;
  const subscribe = useCallback((fn: () => void) => (store ? store.subscribe(fn) : noSubscribe()), [store]);
  const read = () => (store ? (store.getState() as RootState).ui?.editorFontSize : undefined);
  return useSyncExternalStore(subscribe, read, read);
}
