// Worker side of the Raw tab's diff: one request, one answer.
import { computeRawDiff } from './rawDiffCompute';

self.onmessage = (event: MessageEvent<{ baseline: string; compareTo: string }>) => {
  self.postMessage(computeRawDiff(event.data.baseline, event.data.compareTo));
};
