// Runs the Raw tab's line diff off the page's thread with a time budget: a pair of large, very
// different bodies costs the page nothing, and past the budget (or above the size limit) the tab
// says the bodies are too large instead. The worker is ended when the budget is spent.
import type { ComputedDiffResult } from 'react-diff-viewer-continued';
import { rawDiffWithinLimit } from './compareRules';
import { computeRawDiff } from './rawDiffCompute';

/** How long the diff may take, in ms, handing the texts over included. */
export const RAW_DIFF_BUDGET_MS = 5000;

/** Without workers (test environments) texts up to this size are diffed in place. */
const IN_PLACE_LIMIT = 20_000;

export type RawDiffOutcome = { ok: true; result: ComputedDiffResult } | { ok: false };

export interface RawDiffRun {
  result: Promise<RawDiffOutcome>;
  cancel(): void;
}

export function runRawDiff(baseline: string, compareTo: string, budgetMs = RAW_DIFF_BUDGET_MS): RawDiffRun {
  if (!rawDiffWithinLimit(baseline, compareTo)) return { result: Promise.resolve({ ok: false }), cancel: () => {} };
  if (typeof Worker === 'undefined') {
    const small = baseline.length <= IN_PLACE_LIMIT && compareTo.length <= IN_PLACE_LIMIT;
    return { result: Promise.resolve(small ? { ok: true, result: computeRawDiff(baseline, compareTo) } : { ok: false }), cancel: () => {} };
  }
  let worker: Worker | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let settle: (outcome: RawDiffOutcome) => void = () => {};
  const finish = (outcome: RawDiffOutcome) => {
    if (timer !== undefined) clearTimeout(timer);
    worker?.terminate();
    worker = null;
    settle(outcome);
  };
  const result = new Promise<RawDiffOutcome>((resolve) => {
    settle = resolve;
    try {
      worker = new Worker(new URL('./rawDiff.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      finish({ ok: false });
      return;
    }
    worker.onmessage = (event: MessageEvent<ComputedDiffResult>) => finish({ ok: true, result: event.data });
    worker.onerror = () => finish({ ok: false });
    timer = setTimeout(() => finish({ ok: false }), budgetMs);
    worker.postMessage({ baseline, compareTo });
  });
  return { result, cancel: () => finish({ ok: false }) };
}
