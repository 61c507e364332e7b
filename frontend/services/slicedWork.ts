// Step functions (formats/steps.ts) run a slice of time at a time: between slices the page's
// thread goes back to input and drawing, so that a send of a request with a million rows never
// holds the window.

import { nextTask } from '../store/partedStorage';
import { runAtOnce, type Steps } from '../formats/steps';

export interface Pace {
  /**
   * Runs the steps to their end, pausing whenever the current slice of time is used up (at the
   * end too: what the caller does next starts in a slice of its own).
   */
  run<T>(steps: Steps<T>): Promise<T>;
}

export interface PaceOptions {
  /** Time the page's thread is held at once, about. */
  sliceMs?: number;
  now?: () => number;
  /** Hands the thread back; resolves when the work may go on. */
  pause?: () => Promise<void>;
}

export const SLICE_MS = 12;

/** A pace whose slices start with its creation and after each pause. */
export function createPace({ sliceMs = SLICE_MS, now = () => performance.now(), pause = nextTask }: PaceOptions = {}): Pace {
  let sliceStart = now();
  return {
    async run<T>(steps: Steps<T>): Promise<T> {
      for (;;) {
        const r = steps.next();
        if (now() - sliceStart >= sliceMs) {
          await pause();
          sliceStart = now();
        }
        if (r.done) return r.value;
      }
    },
  };
}

/** A pace that never pauses. */
export const AT_ONCE: Pace = { run: async (steps) => runAtOnce(steps) };
