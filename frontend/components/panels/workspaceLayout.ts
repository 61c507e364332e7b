export type LayoutMode = 'horizontal' | 'vertical' | 'tabs';

export const LAYOUT_LABELS: Record<LayoutMode, string> = {
  horizontal: 'Side by Side',
  vertical: 'Top/Bottom',
  tabs: 'Tabbed',
};

const NEXT_LAYOUT: Record<LayoutMode, LayoutMode> = {
  horizontal: 'vertical',
  vertical: 'tabs',
  tabs: 'horizontal',
};

export function nextLayout(mode: LayoutMode): LayoutMode {
  return NEXT_LAYOUT[mode];
}

/**
 * Request pane width during a side-by-side drag; null when the result falls outside
 * (200, panelWidth - 200), where panelWidth is the workspace panel's own width.
 */
export function dragRequestWidth(startWidth: number, startX: number, x: number, panelWidth: number): number | null {
  const width = startWidth + (x - startX);
  return width > 200 && width < panelWidth - 200 ? width : null;
}

/** Response pane height during a top/bottom drag; null when outside (100, innerHeight - 200). */
export function dragResponseHeight(startHeight: number, startY: number, y: number, innerHeight: number): number | null {
  const height = startHeight - (y - startY);
  return height > 100 && height < innerHeight - 200 ? height : null;
}

export interface PaneSizes {
  requestWidth: number;
  responseHeight: number;
}

/**
 * When the panel (width) or the window (height) shrinks, a pane only ever shrinks: to half the
 * panel's width or 40 % of the window's height.
 */
export function sizesAfterWindowResize(mode: LayoutMode, sizes: PaneSizes, panelWidth: number, innerHeight: number): PaneSizes {
  if (mode === 'horizontal') return { ...sizes, requestWidth: Math.min(Math.round(panelWidth * 0.5), sizes.requestWidth) };
  if (mode === 'vertical') return { ...sizes, responseHeight: Math.min(innerHeight * 0.4, sizes.responseHeight) };
  return sizes;
}
