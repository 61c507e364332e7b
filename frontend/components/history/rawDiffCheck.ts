// Whether two texts are small and close enough for the Raw tab's line diff. Runs in a worker
// (rawDiff.worker.ts) with a time limit, so a pair of large, very different bodies costs the page
// nothing: past the limit, or with more changed lines than the diff view can lay out promptly, the
// Raw tab says the bodies are too large instead.
import { diffLines } from 'diff';
import { RAW_DIFF_LIMIT } from './compareRules';

/** How long the line diff may take, in ms. */
export const RAW_DIFF_BUDGET_MS = 1500;

/** More changed lines than this make the diff view's own layout slow; treated as too large. */
export const MAX_CHANGED_LINES = 5000;

export type RawDiffVerdict = { ok: true; changedLines: number } | { ok: false };

function lineCount(text: string): number {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return text.endsWith('\n') || text === '' ? n : n + 1;
}

export function checkRawDiff(baseline: string, compareTo: string, budgetMs = RAW_DIFF_BUDGET_MS): RawDiffVerdict {
  if (baseline.length > RAW_DIFF_LIMIT || compareTo.length > RAW_DIFF_LIMIT) return { ok: false };
  if (baseline === compareTo) return { ok: true, changedLines: 0 };
  const changes = diffLines(baseline, compareTo, { timeout: budgetMs });
  if (!changes) return { ok: false };
  let changedLines = 0;
  for (const c of changes) if (c.added || c.removed) changedLines += c.count ?? lineCount(c.value);
  return changedLines > MAX_CHANGED_LINES ? { ok: false } : { ok: true, changedLines };
}
