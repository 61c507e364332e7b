import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBackgroundFreezer } from '../../store/backgroundFreeze';

afterEach(() => vi.restoreAllMocks());

/** Every object below `value`, itself included. */
function objectsIn(value: unknown, out: object[] = []): object[] {
  if (typeof value !== 'object' || value === null) return out;
  out.push(value);
  for (const child of Object.values(value)) objectsIn(child, out);
  return out;
}

/** A frozen object never has an unfrozen object below it (what the reducers rely on to skip it). */
function frozenAreWhole(value: unknown): boolean {
  return objectsIn(value).every((o) => !Object.isFrozen(o) || objectsIn(o).every((c) => Object.isFrozen(c)));
}

describe('background freezer', () => {
  it('freezes deeply a slice at a time, keeping every frozen object whole, and leaves frozen and non-plain values alone', () => {
    const steps: (() => void)[] = [];
    const freezer = createBackgroundFreezer({ sliceMs: 0, schedule: (next) => steps.push(next) });
    const kept = Object.freeze({ inner: { open: true } });
    const date = new Date(0);
    const tree = { list: Array.from({ length: 2000 }, (_, i) => ({ i, deep: { tags: ['x', { y: i }] } })), kept, date };
    freezer.add(tree);
    freezer.add(tree);
    expect(steps).toHaveLength(1);
    let slices = 0;
    while (steps.length) {
      steps.shift()!();
      slices++;
      expect(frozenAreWhole(tree.list)).toBe(true);
    }
    expect(slices).toBeGreaterThan(1);
    expect(freezer.pending()).toBe(false);
    expect(objectsIn(tree.list).every((o) => Object.isFrozen(o))).toBe(true);
    expect(Object.isFrozen(tree)).toBe(true);
    // Frozen by someone else: not walked into. Not a plain object: not frozen.
    expect(Object.isFrozen(kept.inner)).toBe(false);
    expect(Object.isFrozen(date)).toBe(false);
  });

  it('ignores what is not an object or is frozen already', () => {
    const steps: (() => void)[] = [];
    const freezer = createBackgroundFreezer({ schedule: (next) => steps.push(next) });
    for (const v of [null, undefined, 3, 'text', Object.freeze({ a: 1 })]) freezer.add(v);
    expect(steps).toHaveLength(0);
    expect(freezer.pending()).toBe(false);
  });
});
