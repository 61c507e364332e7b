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

/** Request pane width during a side-by-side drag; null when the result falls outside (200, innerWidth - 200). */
export function dragRequestWidth(startWidth: number, startX: number, x: number, innerWidth: number): number | null {
  const width = startWidth + (x - startX);
  return width > 200 && width < innerWidth - 200 ? width : null;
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

/** On window resize a pane only ever shrinks, to half the width or 40 % of the height. */
export function sizesAfterWindowResize(mode: LayoutMode, sizes: PaneSizes, innerWidth: number, innerHeight: number): PaneSizes {
  if (mode === 'horizontal') return { ...sizes, requestWidth: Math.min(innerWidth * 0.5, sizes.requestWidth) };
  if (mode === 'vertical') return { ...sizes, responseHeight: Math.min(innerHeight * 0.4, sizes.responseHeight) };
  return sizes;
}
