// Runs the Raw tab's diff check off the page's thread. The worker is ended when the budget is
// spent (plus a margin for handing the texts over), whatever it is doing.
import { RAW_DIFF_LIMIT } from './compareRules';
import { RAW_DIFF_BUDGET_MS, checkRawDiff, type RawDiffVerdict } from './rawDiffCheck';

const HAND_OVER_MARGIN_MS = 1000;

export interface RawDiffRun {
  result: Promise<RawDiffVerdict>;
  cancel(): void;
}

export function runRawDiffCheck(baseline: string, compareTo: string, budgetMs = RAW_DIFF_BUDGET_MS): RawDiffRun {
  if (baseline.length > RAW_DIFF_LIMIT || compareTo.length > RAW_DIFF_LIMIT) {
    return { result: Promise.resolve({ ok: false }), cancel: () => {} };
  }
  if (typeof Worker === 'undefined') {
    // Test environments without workers: small texts only, checked in place.
    return { result: Promise.resolve(checkRawDiff(baseline, compareTo, budgetMs)), cancel: () => {} };
  }
  let worker: Worker | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let settle: (v: RawDiffVerdict) => void = () => {};
  const finish = (verdict: RawDiffVerdict) => {
    if (timer !== undefined) clearTimeout(timer);
    worker?.terminate();
    worker = null;
    settle(verdict);
  };
  const result = new Promise<RawDiffVerdict>((resolve) => {
    settle = resolve;
    try {
      worker = new Worker(new URL('./rawDiff.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      finish({ ok: false });
      return;
    }
    worker.onmessage = (event: MessageEvent<RawDiffVerdict>) => finish(event.data);
    worker.onerror = () => finish({ ok: false });
    timer = setTimeout(() => finish({ ok: false }), budgetMs + HAND_OVER_MARGIN_MS);
    worker.postMessage({ baseline, compareTo, budgetMs });
  });
  return { result, cancel: () => finish({ ok: false }) };
}
