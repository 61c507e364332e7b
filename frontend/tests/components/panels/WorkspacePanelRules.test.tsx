import { describe, expect, it } from 'vitest';
import {
  LAYOUT_LABELS,
  dragRequestWidth,
  dragResponseHeight,
  nextLayout,
  sizesAfterWindowResize,
  type LayoutMode,
} from '../../../components/panels/workspaceLayout';
import { dialogDragBounds } from '../../../components/panels/dragBounds';

describe('layout cycle', () => {
  it('goes Side by Side -> Top/Bottom -> Tabbed and back in three steps', () => {
    const seen: string[] = [];
    let mode: LayoutMode = 'horizontal';
    for (let i = 0; i < 3; i++) {
      mode = nextLayout(mode);
      seen.push(LAYOUT_LABELS[mode]);
    }
    expect(seen).toEqual(['Top/Bottom', 'Tabbed', 'Side by Side']);
  });
});

describe('split drag bounds', () => {
  // Width = start + (x - startX), accepted strictly between 200 and the panel's width - 200.
  it.each([
    [200, null],
    [201, 201],
    [799, 799],
    [800, null],
  ])('panel 1000 wide: width %d -> %s', (target, expected) => {
    expect(dragRequestWidth(500, 500, target, 1000)).toBe(expected);
  });

  // Height = start - (y - startY), accepted strictly between 100 and innerHeight - 200.
  it.each([
    [100, null],
    [101, 101],
    [699, 699],
    [700, null],
  ])('window 900 high: height %d -> %s', (target, expected) => {
    expect(dragResponseHeight(360, 400, 400 - (target - 360), 900)).toBe(expected);
  });
});

describe('window resize', () => {
  const sizes = { requestWidth: 600, responseHeight: 400 };
  it.each([
    ['horizontal', 1000, 900, { requestWidth: 500, responseHeight: 400 }],
    ['horizontal', 1600, 900, { requestWidth: 600, responseHeight: 400 }], // widening never widens
    ['vertical', 1000, 900, { requestWidth: 600, responseHeight: 360 }],
    ['vertical', 1000, 2000, { requestWidth: 600, responseHeight: 400 }],
    ['tabs', 100, 100, { requestWidth: 600, responseHeight: 400 }],
  ] as const)('%s at %dx%d', (mode, w, h, expected) => {
    expect(sizesAfterWindowResize(mode, sizes, w, h)).toEqual(expected);
  });
});

describe('dialog drag bounds', () => {
  it('lets each edge reach the window edge and no further', () => {
    // A 400x300 dialog at (300,100)-(700,400), already moved by (20,-10), in a 1000x800 window.
    const bounds = dialogDragBounds({ left: 300, top: 100, right: 700, bottom: 400 }, { x: 20, y: -10 }, 1000, 800);
    expect(bounds).toEqual({ left: -280, right: 320, top: -110, bottom: 390 });
    // At the left bound the dialog's left edge sits at 0; at the right bound its right edge at 1000.
    expect(300 + (bounds.left - 20)).toBe(0);
    expect(700 + (bounds.right - 20)).toBe(1000);
    expect(100 + (bounds.top + 10)).toBe(0);
    expect(400 + (bounds.bottom + 10)).toBe(800);
  });
});
