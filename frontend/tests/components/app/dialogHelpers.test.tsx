import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Button, Modal, Tooltip } from 'antd';
import { useState } from 'react';
import { installDialogHelpers } from '../../../components/app/dialogHelpers';
import { installDomStubs } from './domStubs';

beforeAll(() => installDomStubs());
afterEach(() => cleanup());

function Page({ onCancel }: { onCancel: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Tooltip title="Opens the dialog" open={undefined} mouseEnterDelay={0}>
        <Button onClick={() => setOpen(true)}>Settings</Button>
      </Tooltip>
      <Modal
        open={open}
        title="Dialog"
        onCancel={() => {
          onCancel();
          setOpen(false);
        }}
      >
        body
      </Modal>
    </>
  );
}

// The style sheet hides a tooltip marked dismissed (seen in the real app; jsdom does not apply it).
const shownTips = () => [...document.querySelectorAll('.ant-tooltip')].filter((t) => !t.classList.contains('ant-tooltip-hidden') && !t.hasAttribute('data-kvx-dismissed'));

describe('dialog helpers', () => {
  it('a tooltip of a button behind an open dialog is not drawn; Escape outside the dialog closes it', async () => {
    const uninstall = installDialogHelpers();
    try {
      const onCancel = vi.fn();
      render(<Page onCancel={onCancel} />);
      const button = screen.getByRole('button', { name: 'Settings' });
      fireEvent.mouseEnter(button);
      await waitFor(() => expect(shownTips()).toHaveLength(1));
      fireEvent.click(button);
      await screen.findByText('body');
      // The pointer still rests on the button under the mask: its tooltip stays open but is not drawn.
      await waitFor(() => expect(shownTips()).toHaveLength(0));

      // Escape with focus on that button, behind the dialog.
      button.focus();
      act(() => void button.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
      expect(onCancel).toHaveBeenCalledTimes(1);
      await waitFor(() => expect(shownTips()).toHaveLength(1));
      fireEvent.click(button);
      await waitFor(() => expect(shownTips()).toHaveLength(0));

      act(() => (document.activeElement as HTMLElement | null)?.blur());
      expect(document.activeElement).toBe(document.body);
      act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
      expect(onCancel).toHaveBeenCalledTimes(2);
      // An Escape inside the dialog is the dialog's own business, and with no dialog open nothing happens.
      fireEvent.click(button);
      await screen.findByText('body');
      const field = document.createElement('input');
      document.querySelector('.ant-modal-body')!.appendChild(field);
      field.focus();
      act(() => void field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
      expect(onCancel).toHaveBeenCalledTimes(2);
      field.remove();
    } finally {
      uninstall();
    }
  });
});
