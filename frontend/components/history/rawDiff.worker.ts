// Worker side of the Raw tab's diff check: one request, one answer.
import { checkRawDiff } from './rawDiffCheck';

self.onmessage = (event: MessageEvent<{ baseline: string; compareTo: string; budgetMs: number }>) => {
  const { baseline, compareTo, budgetMs } = event.data;
  self.postMessage(checkRawDiff(baseline, compareTo, budgetMs));
};
