// The Raw tab's line diff, computed the way the diff view computes it, so that the work can run in
// a worker and the view only lays out the result. The view's package exposes only its component,
// so its two computing modules are imported from their files.

// @ts-expect-error the ES build of these modules ships without type declarations
import { computeLineInformation } from '../../node_modules/react-diff-viewer-continued/lib/esm/src/compute-lines.js';
// @ts-expect-error as above
import { computeHiddenBlocks } from '../../node_modules/react-diff-viewer-continued/lib/esm/src/compute-hidden-blocks.js';
import type { ComputedDiffResult } from 'react-diff-viewer-continued';
import { rawDiffText } from './compareRules';

/** Unchanged lines kept around each change when the view folds (the view's own default). */
const EXTRA_LINES = 3;

/**
 * Line information and fold blocks for two bodies, each re-indented first when it is JSON (see
 * `rawDiffText`), word differences marked inside changed lines.
 */
export function computeRawDiff(baselineBody: string, compareToBody: string): ComputedDiffResult {
  const baseline = rawDiffText(baselineBody);
  const compareTo = rawDiffText(compareToBody);
  const { lineInformation, diffLines } = (computeLineInformation as (...args: unknown[]) => { lineInformation: ComputedDiffResult['lineInformation']; diffLines: number[] })(
    baseline,
    compareTo,
    false,
    'diffChars',
    0,
    [],
    false,
  );
  const { lineBlocks, blocks } = (computeHiddenBlocks as (...args: unknown[]) => Pick<ComputedDiffResult, 'lineBlocks' | 'blocks'>)(lineInformation, diffLines, EXTRA_LINES);
  return { lineInformation, lineBlocks, blocks };
}
