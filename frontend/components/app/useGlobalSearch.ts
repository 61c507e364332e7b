import { useCallback, useEffect, useState } from 'react';
import { isMacPlatform } from './platform';
import { isSearchShortcut } from './shortcuts';

export interface GlobalSearchState {
  isOpen: boolean;
  open: () => void;
  close: () => void;
  toggle: () => void;
}

/** Open state of the search palette; binds Cmd+K (macOS) or Ctrl+K (elsewhere) while in use. */
export function useGlobalSearch(): GlobalSearchState {
  const [isOpen, setIsOpen] = useState(false);
  const open = useCallback(() => setIsOpen(true), []);
  const close = useCallback(() => setIsOpen(false), []);
  const toggle = useCallback(() => setIsOpen((v) => !v), []);

  useEffect(() => {
    const mac = isMacPlatform();
    const onKeyDown = (e: KeyboardEvent) => {
      if (!isSearchShortcut(e, mac)) return;
      e.preventDefault();
      setIsOpen((v) => !v);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return { isOpen, open, close, toggle };
}
