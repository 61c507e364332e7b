// The diff view laid out from a result computed elsewhere (in a worker): it never diffs on the
// page's thread, and it keys its cache by the result instead of re-serialising both texts on
// every render and scroll.
import type { ComponentType } from 'react';
import DiffViewer, { type ComputedDiffResult, type ReactDiffViewerProps } from 'react-diff-viewer-continued';

export interface PrecomputedDiffViewerProps extends ReactDiffViewerProps {
  computed: ComputedDiffResult;
}

const KEY = 'precomputed';

interface ViewerInternals {
  getMemoisedKey: () => string;
  memoisedCompute: () => Promise<void>;
  recalculateOffsets: () => void;
}

class PrecomputedDiffViewerClass extends DiffViewer {
  constructor(props: PrecomputedDiffViewerProps) {
    super(props);
    const internals = this as unknown as ViewerInternals;
    internals.getMemoisedKey = () => KEY;
    internals.memoisedCompute = async () => {
      const computed = (this.props as PrecomputedDiffViewerProps).computed;
      this.state.computedDiffResult[KEY] = computed;
      this.setState({ computedDiffResult: this.state.computedDiffResult, isLoading: false }, () => {
        if (this.props.infiniteLoading) requestAnimationFrame(() => internals.recalculateOffsets());
      });
    };
  }
}

/** The class above with its extra property in its props type. */
export const PrecomputedDiffViewer = PrecomputedDiffViewerClass as unknown as ComponentType<PrecomputedDiffViewerProps>;
