import { theme as antdTheme, type ThemeConfig } from 'antd';

import type { ThemeMode } from '../../store/records';

export type ThemeChoice = ThemeMode;

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

export function systemPrefersDark(): boolean {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return false;
  return window.matchMedia(DARK_SCHEME_QUERY).matches;
}

/** Whether the document and the component library render dark: "dark", or "system" on a dark system. */
export function rendersDark(theme: ThemeChoice | string | undefined, prefersDark: boolean): boolean {
  return theme === 'dark' || (theme === 'system' && prefersDark);
}

/**
 * The text font. The component library's default list starts with macOS keywords and macOS and
 * Windows fonts that a Linux desktop does not have; the web view looks each name up with the
 * system's font matcher, for every size and weight the page uses, before it reaches one that
 * exists, and that took 100-200 ms of the first layout. This is the same list without them: on
 * Linux it picks the same font.
 */
export const FONT_FAMILY = "Roboto, Arial, 'Noto Sans', sans-serif, 'Noto Color Emoji'";

export const DARK_TOKENS = {
  colorPrimary: '#1890ff',
  colorBgBase: '#141414',
  colorTextBase: '#ffffff',
  colorBgContainer: '#1f1f1f',
  colorBorder: '#434343',
  colorTextSecondary: 'rgba(255, 255, 255, 0.85)',
  colorTextPlaceholder: 'rgba(255, 255, 255, 0.25)',
  colorIcon: 'rgba(255, 255, 255, 0.65)',
  colorBgLayout: '#141414',
  colorBgElevated: '#1f1f1f',
} as const;

export function themeConfigFor(theme: ThemeChoice | string | undefined, prefersDark: boolean): ThemeConfig {
  if (rendersDark(theme, prefersDark)) {
    return { algorithm: antdTheme.darkAlgorithm, token: { ...DARK_TOKENS, fontFamily: FONT_FAMILY } };
  }
  return { algorithm: antdTheme.defaultAlgorithm, token: { fontFamily: FONT_FAMILY } };
}

/** Sets or removes data-theme="dark" on the document root; the style sheet keys its dark colours on it. */
export function applyDocumentTheme(
  theme: ThemeChoice | string | undefined,
  prefersDark: boolean,
  root: HTMLElement = document.documentElement,
): void {
  root.removeAttribute('data-theme');
  if (rendersDark(theme, prefersDark)) root.setAttribute('data-theme', 'dark');
}
