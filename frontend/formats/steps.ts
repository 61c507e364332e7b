// Work over long row lists written once as steps: a step function is a generator that yields now
// and then (every ROWS_PER_STEP rows) and returns its result. `runAtOnce` runs it to the end; a
// pace (services/slicedWork.ts) runs it a slice of time at a time, handing the page's thread back
// to input and drawing between slices.

/** Rows handled between two yields of a step function. */
export const ROWS_PER_STEP = 2048;

export type Steps<T> = Generator<void, T, void>;

/** Runs the steps to their end without pausing. */
export function runAtOnce<T>(steps: Steps<T>): T {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

/** Whether a step function that has just handled row `i` yields here. */
export const stepEnds = (i: number): boolean => i % ROWS_PER_STEP === ROWS_PER_STEP - 1;
