import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Button, Dropdown, Modal } from 'antd';
import { useState } from 'react';
import { HoverTooltip, SHOW_DELAY_MS } from '../../../components/app/HoverTooltip';
import { installDialogHelpers } from '../../../components/app/dialogHelpers';
import { installDomStubs } from './domStubs';

beforeAll(() => installDomStubs());
afterEach(() => cleanup());

// Shown: not hidden by the library, nor marked dismissed by the dialog helpers (the style sheet hides those).
const shownTips = () => [...document.querySelectorAll('.ant-tooltip')].filter((t) => !t.classList.contains('ant-tooltip-hidden') && !t.hasAttribute('data-kvx-dismissed'));

describe('HoverTooltip', () => {
  it('makes no tooltip until the first hover, then shows and hides it over the same element, which it describes', async () => {
    const onMouseEnter = vi.fn();
    const onMouseLeave = vi.fn();
    render(
      <HoverTooltip title="Sends the request" placement="right">
        <Button onMouseEnter={onMouseEnter} onMouseLeave={onMouseLeave}>
          Send
        </Button>
      </HoverTooltip>,
    );
    const button = screen.getByRole('button', { name: 'Send' });
    expect(document.querySelector('.ant-tooltip, .hover-tooltip-anchor')).toBeNull();
    expect(button.hasAttribute('aria-describedby')).toBe(false);

    fireEvent.mouseEnter(button);
    await waitFor(() => expect(shownTips().map((t) => t.textContent)).toEqual(['Sends the request']));
    // The element was not drawn anew under the pointer, and the popup describes it.
    expect(screen.getByRole('button', { name: 'Send' })).toBe(button);
    const described = button.getAttribute('aria-describedby');
    expect(described).toBeTruthy();
    expect(shownTips()[0].querySelector(`[id="${described}"]`)).not.toBeNull();
    expect(onMouseEnter).toHaveBeenCalledTimes(1);

    fireEvent.mouseLeave(button);
    await waitFor(() => expect(shownTips()).toHaveLength(0));
    expect(onMouseLeave).toHaveBeenCalledTimes(1);
    fireEvent.mouseEnter(button);
    await waitFor(() => expect(shownTips()).toHaveLength(1));
  });

  it('makes nothing for a pointer that passes over the element quicker than the delay', () => {
    vi.useFakeTimers();
    try {
      render(
        <HoverTooltip title="Sends the request">
          <Button>Send</Button>
        </HoverTooltip>,
      );
      const button = screen.getByRole('button', { name: 'Send' });
      fireEvent.mouseEnter(button);
      act(() => void vi.advanceTimersByTime(SHOW_DELAY_MS / 2));
      fireEvent.mouseLeave(button);
      act(() => void vi.advanceTimersByTime(SHOW_DELAY_MS * 5));
      expect(document.querySelector('.hover-tooltip-anchor')).toBeNull();
      fireEvent.mouseEnter(button);
      act(() => void vi.advanceTimersByTime(SHOW_DELAY_MS));
      expect(document.querySelector('.hover-tooltip-anchor')).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('inside a click menu, passes the click and the class name on to its element', async () => {
    render(
      <Dropdown menu={{ items: [{ key: 'link', label: 'Link folder' }] }} trigger={['click']}>
        <HoverTooltip title="Workspace">
          <Button className="workspace-status">Workspace</Button>
        </HoverTooltip>
      </Dropdown>,
    );
    const button = screen.getByRole('button', { name: 'Workspace' });
    expect(button.classList.contains('workspace-status')).toBe(true);
    expect(button.classList.contains('ant-dropdown-trigger')).toBe(true);
    fireEvent.click(button);
    expect(await screen.findByText('Link folder')).toBeTruthy();
    fireEvent.mouseEnter(button);
    await waitFor(() => expect(shownTips().map((t) => t.textContent)).toEqual(['Workspace']));
  });

  it('is not drawn over a dialog its button opened', async () => {
    function Page() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <HoverTooltip title="Opens the dialog">
            <Button onClick={() => setOpen(true)}>Settings</Button>
          </HoverTooltip>
          <Modal open={open} title="Dialog" onCancel={() => setOpen(false)}>
            <HoverTooltip title="Inside">
              <Button>Apply</Button>
            </HoverTooltip>
          </Modal>
        </>
      );
    }
    const uninstall = installDialogHelpers();
    try {
      render(<Page />);
      const button = screen.getByRole('button', { name: 'Settings' });
      fireEvent.mouseEnter(button);
      await waitFor(() => expect(shownTips()).toHaveLength(1));
      fireEvent.click(button);
      await screen.findByText('Dialog');
      // The pointer still rests on the button under the mask: its tooltip stays open but is not drawn.
      await waitFor(() => expect(shownTips()).toHaveLength(0));
      // A tooltip of a button inside the dialog is drawn.
      fireEvent.mouseEnter(screen.getByRole('button', { name: 'Apply' }));
      await waitFor(() => expect(shownTips().map((t) => t.textContent)).toEqual(['Inside']));
    } finally {
      uninstall();
    }
  });
});
