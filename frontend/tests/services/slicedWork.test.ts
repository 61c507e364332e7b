// @vitest-environment node
import { createPace } from '../../services/slicedWork';
import { runAtOnce, type Steps } from '../../formats/steps';

function* counting(n: number, log: string[]): Steps<number> {
  for (let i = 0; i < n; i++) {
    log.push(`step ${i}`);
    yield;
  }
  return n * 10;
}

describe('a pace', () => {
  it.each([
    // [steps, time each step seems to take, slice] -> where the pauses fall
    [4, 1, 100, ['step 0', 'step 1', 'step 2', 'step 3']],
    [4, 5, 10, ['step 0', 'step 1', 'pause', 'step 2', 'step 3', 'pause']],
    // The end of the work counts too: what follows starts in a slice of its own.
    [2, 10, 10, ['step 0', 'pause', 'step 1', 'pause', 'pause']],
  ])('runs %i steps of %i ms each in slices of %i ms, pausing only when one is used up', async (n, stepMs, sliceMs, expected) => {
    const log: string[] = [];
    let clock = 0;
    const pace = createPace({
      sliceMs,
      now: () => (clock += stepMs),
      pause: async () => {
        log.push('pause');
      },
    });
    expect(await pace.run(counting(n, log))).toBe(runAtOnce(counting(n, [])));
    expect(log).toEqual(expected);
  });
});
