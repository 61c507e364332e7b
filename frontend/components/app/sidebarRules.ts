export const SIDEBAR_MIN_WIDTH = 60;
export const SIDEBAR_MAX_WIDTH = 600;
export const SIDEBAR_DEFAULT_WIDTH = 300;

export function clampSidebarWidth(x: number, min = SIDEBAR_MIN_WIDTH, max = SIDEBAR_MAX_WIDTH): number {
  return Math.min(max, Math.max(min, x));
}

/** Width of the fixed sidebar column: the minimum while collapsed, else the stored width or the default. */
export function sidebarColumnWidth(
  collapsed: boolean,
  storedWidth: number | undefined | null,
  min = SIDEBAR_MIN_WIDTH,
  defaultWidth = SIDEBAR_DEFAULT_WIDTH,
): number {
  if (collapsed) return min;
  return storedWidth || defaultWidth;
}

import type { SidebarPanel } from '../../store/records';

export type SidebarPanelKey = SidebarPanel;

export interface RecentCreation {
  id: string;
  name: string;
  type: 'collection' | 'environment';
  date: number;
}

export const MAX_RECENT_CREATIONS = 5;

/** Newest first, at most five. */
export function pushRecentCreation(list: readonly RecentCreation[], entry: RecentCreation): RecentCreation[] {
  return [entry, ...list.slice(0, MAX_RECENT_CREATIONS - 1)];
}

export const PANEL_TITLES: Record<SidebarPanelKey, string> = {
  collections: 'Collections',
  environments: 'Environments',
  history: 'History',
  favorites: 'Favorites',
};
