// The editors in the request's tabs stay mounted while another tab is shown, so that their fields
// keep their place. A hidden editor followed every change of the request all the same: a load of a
// request with thousands of headers laid out the hidden header rows along with the parameter rows
// in view. A hidden editor keeps the parts of the request it last drew, and draws the present ones
// when its tab is shown again.
import { createContext, useContext, useRef, useSyncExternalStore } from 'react';
import { useStore } from 'react-redux';
import type { RootState } from '../../store/store';

/** Whether the tab around an editor is the one shown; true outside the tabs. */
export const TabShown = createContext(true);

/**
 * `useAppSelector` for an editor in a tab: while the tab is hidden, the value it last drew. `select`
 * is to be made once (outside the component) and to answer a part of the state as it is stored.
 */
export function useTabSelector<T>(select: (state: RootState) => T): T {
  const shown = useContext(TabShown);
  const store = useStore<RootState>();
  const kept = useRef<{ value: T } | null>(null);
  // Read straight from the store rather than through a memoising selector: the selector made at
  // each render (it follows `shown`) would keep the whole state it last read, a large response
  // body included, with the framework's copy of the previous render; this one keeps nothing.
  const value = useSyncExternalStore(store.subscribe, () => (shown || kept.current === null ? select(store.getState()) : kept.current.value));
  kept.current = { value };
  return value;
}
