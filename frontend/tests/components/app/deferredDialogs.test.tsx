import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { useEffect } from 'react';
import { MountWhenOpened } from '../../../components/app/deferredDialogs';

afterEach(() => cleanup());

describe('MountWhenOpened', () => {
  it('mounts its dialog the first time it opens and keeps it mounted through closing and reopening', () => {
    const log: string[] = [];
    function Dialog({ open }: { open: boolean }) {
      useEffect(() => {
        log.push('mount');
        return () => void log.push('unmount');
      }, []);
      return <div data-testid="dialog">{open ? 'open' : 'closed'}</div>;
    }
    const at = (open: boolean) => (
      <MountWhenOpened open={open}>
        <Dialog open={open} />
      </MountWhenOpened>
    );
    const view = render(at(false));
    const seen = [view.queryByTestId('dialog')?.textContent ?? null];
    for (const open of [false, true, false, true]) {
      view.rerender(at(open));
      seen.push(view.queryByTestId('dialog')?.textContent ?? null);
    }
    // Closed at first: nothing; once opened it stays, so it can play its closing animation.
    expect(seen).toEqual([null, null, 'open', 'closed', 'open']);
    expect(log).toEqual(['mount']);
  });
});
