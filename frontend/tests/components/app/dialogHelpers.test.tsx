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
  it('Escape with focus on the body closes the top dialog; a tooltip under a dialog it opened is hidden', async () => {
    const uninstall = installDialogHelpers();
    try {
      const onCancel = vi.fn();
      render(<Page onCancel={onCancel} />);
      const button = screen.getByRole('button', { name: 'Settings' });
      fireEvent.mouseEnter(button);
      await waitFor(() => expect(shownTips()).toHaveLength(1));
      fireEvent.click(button);
      await screen.findByText('body');
      expect(shownTips()).toHaveLength(0);

      act(() => (document.activeElement as HTMLElement | null)?.blur());
      expect(document.activeElement).toBe(document.body);
      act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
      expect(onCancel).toHaveBeenCalledTimes(1);
      // Typing elsewhere (a field with focus) is left alone.
      const field = document.createElement('input');
      document.body.appendChild(field);
      field.focus();
      act(() => void field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
      expect(onCancel).toHaveBeenCalledTimes(1);
      field.remove();
    } finally {
      uninstall();
    }
  });
});
