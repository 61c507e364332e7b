export interface DragBounds {
  left: number;
  top: number;
  bottom: number;
  right: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Bounds of a dialog's drag offset that keep each of its edges inside a W x H visible area. */
export function dialogDragBounds(box: Box, offset: { x: number; y: number }, width: number, height: number): DragBounds {
  return {
    left: offset.x - box.left,
    right: width - (box.right - offset.x),
    top: offset.y - box.top,
    bottom: height - (box.bottom - offset.y),
  };
}
