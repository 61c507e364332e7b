import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { DraggableModal } from '../../../components/panels/DraggableModal';
import { installDomStubs } from '../app/domStubs';

beforeAll(() => installDomStubs());
afterEach(cleanup);

describe('DraggableModal', () => {
  it('puts the title in a move handle and passes dialog props through', () => {
    const onCancel = vi.fn();
    render(
      <DraggableModal title="Edit Variables" open onCancel={onCancel} okText="Keep">
        <p>body text</p>
      </DraggableModal>,
    );
    const handle = document.querySelector('.draggable-modal-title') as HTMLElement;
    expect(handle).toHaveTextContent('Edit Variables');
    expect(handle.style.cursor).toBe('move');
    expect(screen.getByText('body text')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Keep' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).toHaveBeenCalled();
  });

  it('moves only while the pointer is over the title row', () => {
    render(
      <DraggableModal title="Drag me" open>
        <p>content</p>
      </DraggableModal>,
    );
    const dragged = document.querySelector('.react-draggable') as HTMLElement;
    const drag = (from: Element, dx: number) => {
      fireEvent.mouseDown(from, { clientX: 100, clientY: 100, button: 0 });
      fireEvent.mouseMove(document, { clientX: 100 + dx, clientY: 100 });
      fireEvent.mouseUp(document, { clientX: 100 + dx, clientY: 100 });
    };
    // jsdom reports a zero-sized box at the origin in a zero-sized window, so any real move is clamped
    // to the window; what matters here is that the body never starts a drag.
    drag(screen.getByText('content'), 40);
    expect(dragged.className).not.toContain('react-draggable-dragged');
    const handle = document.querySelector('.draggable-modal-title') as HTMLElement;
    fireEvent.mouseOver(handle);
    drag(handle, 40);
    expect(dragged.className).toContain('react-draggable-dragged');
  });
});
