// The editors in the request's tabs stay mounted while another tab is shown, so that their fields
// keep their place. A hidden editor followed every change of the request all the same: a load of a
// request with thousands of headers laid out the hidden header rows along with the parameter rows
// in view. A hidden editor keeps the parts of the request it last drew, and draws the present ones
// when its tab is shown again.
import { createContext, useContext, useRef } from 'react';
import { useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';

/** Whether the tab around an editor is the one shown; true outside the tabs. */
export const TabShown = createContext(true);

/** `useAppSelector` for an editor in a tab: while the tab is hidden, the value it last drew. */
export function useTabSelector<T>(select: (state: RootState) => T): T {
  const shown = useContext(TabShown);
  const kept = useRef<{ value: T } | null>(null);
  const value = useAppSelector((state) => (shown || kept.current === null ? select(state) : kept.current.value));
  kept.current = { value };
  return value;
}
