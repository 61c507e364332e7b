import { useMemo } from 'react';
import { useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { isDarkTheme } from './responseView';

/** Whether the response views use their dark forms; chosen again when the theme setting changes. */
export function useDarkTheme(): boolean {
  const theme = useAppSelector(selectTheme);
  return useMemo(() => isDarkTheme(theme, document.documentElement.getAttribute('data-theme')), [theme]);
}
