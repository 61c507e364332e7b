// The content card's look. Its soft shadow is cast by four thin strips along its edges, under the
// card, rather than by the card itself: the web view repaints a box's whole shadow whenever anything
// inside the box repaints, and a shadow the size of the window made every keystroke and every frame
// of a menu's animation cost about 100 ms. Strips thicker than the blur give the same shadow outside
// the card, and the card hides what they cast inwards.

import type { CSSProperties } from 'react';

export const CARD_RADIUS = 4;
const STRIP = 8;

export function cardShadow(dark: boolean): string {
  return dark ? '0 1px 2px rgba(0,0,0,0.2)' : '0 1px 2px rgba(0,0,0,0.05)';
}

/** The card itself: painted above the strips, without a shadow of its own. */
export function cardStyle(dark: boolean): CSSProperties {
  return {
    position: 'relative',
    background: dark ? '#1f1f1f' : '#fff',
    borderRadius: CARD_RADIUS,
    border: dark ? '1px solid #303030' : 'none',
    display: 'flex',
    flexDirection: 'column',
    height: '100%',
    overflow: 'hidden',
  };
}

/** The box that holds the strips: exactly over the card, inside the content's padding of `inset`. */
export function shadowFrameStyle(inset: number): CSSProperties {
  return { position: 'absolute', top: inset, right: inset, bottom: inset, left: inset, pointerEvents: 'none' };
}

/** The four strips, top, right, bottom and left, each casting the card's shadow along its edge. */
export function shadowStripStyles(dark: boolean): CSSProperties[] {
  const strip: CSSProperties = { position: 'absolute', borderRadius: CARD_RADIUS, boxShadow: cardShadow(dark) };
  return [
    { ...strip, top: 0, left: 0, right: 0, height: STRIP },
    { ...strip, top: 0, right: 0, bottom: 0, width: STRIP },
    { ...strip, left: 0, right: 0, bottom: 0, height: STRIP },
    { ...strip, top: 0, left: 0, bottom: 0, width: STRIP },
  ];
}
