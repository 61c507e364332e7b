// State that enters the store without passing through a reducer's draft (a stored record read at
// start, a record loaded late) is not frozen. The reducers freeze deeply whatever they return that
// is not frozen yet, so the first edit of such a slice would walk all of it at once: with thousands
// of stored requests, a blocked page on the first "Add Request" after a start. This module freezes
// such state a slice of time at a time while the page is idle, so that edits find it frozen.
//
// Objects are frozen after everything below them (post-order): a frozen object always has a frozen
// subtree, which is what the reducers rely on when they skip frozen values, whenever the walk is
// interrupted. Pure module: no store, no DOM.

export interface BackgroundFreezeOptions {
  /** Time one slice of the walk may take, about. */
  sliceMs?: number;
  /** Runs the next slice later (the page's input and drawing go first). */
  schedule?: (next: () => void) => void;
}

export const FREEZE_SLICE_MS = 4;

const isDraftable = (v: unknown): v is object => {
  if (typeof v !== 'object' || v === null) return false;
  if (Array.isArray(v)) return true;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
};

interface Frame {
  value: object;
  children: unknown[];
  next: number;
}

/**
 * A queue of values to freeze deeply in the background. `add` takes any value (only plain objects
 * and arrays not frozen yet are walked); `pending` tells whether work is left.
 */
export function createBackgroundFreezer(options: BackgroundFreezeOptions = {}) {
  const { sliceMs = FREEZE_SLICE_MS, schedule = (next: () => void) => void setTimeout(next, 0) } = options;
  const roots: object[] = [];
  const queued = new WeakSet<object>();
  let stack: Frame[] = [];
  let scheduled = false;

  const frame = (value: object): Frame => ({ value, children: Array.isArray(value) ? value : Object.values(value), next: 0 });

  /** Walks until the time is up; true when everything queued is frozen. */
  const work = (until: number): boolean => {
    let ticks = 0;
    for (;;) {
      if (stack.length === 0) {
        const root = roots.shift();
        if (root === undefined) return true;
        if (!Object.isFrozen(root)) stack.push(frame(root));
        continue;
      }
      const top = stack[stack.length - 1];
      if (top.next < top.children.length) {
        const child = top.children[top.next++];
        if (isDraftable(child) && !Object.isFrozen(child)) stack.push(frame(child));
      } else {
        stack.pop();
        Object.freeze(top.value);
      }
      // The clock costs too: looked at every few values.
      if ((++ticks & 255) === 0 && performance.now() > until) return false;
    }
  };

  const run = () => {
    scheduled = false;
    if (!work(performance.now() + sliceMs)) kick();
  };

  const kick = () => {
    if (scheduled) return;
    scheduled = true;
    schedule(run);
  };

  return {
    add(value: unknown): void {
      if (!isDraftable(value) || Object.isFrozen(value) || queued.has(value)) return;
      queued.add(value);
      roots.push(value);
      kick();
    },
    pending(): boolean {
      return roots.length > 0 || stack.length > 0;
    },
    /** Freezes everything queued at once (tests). */
    finish(): void {
      work(Infinity);
      stack = [];
    },
  };
}
