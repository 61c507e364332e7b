import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { message } from 'antd';
import { CreateCollectionDialog } from '../../../components/app/CreateCollectionDialog';
import { CreateEnvironmentDialog } from '../../../components/app/CreateEnvironmentDialog';
import { installDomStubs } from './domStubs';

beforeAll(() => installDomStubs());

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function spyToasts() {
  return {
    success: vi.spyOn(message, 'success').mockImplementation((() => {}) as never),
    error: vi.spyOn(message, 'error').mockImplementation((() => {}) as never),
    warning: vi.spyOn(message, 'warning').mockImplementation((() => {}) as never),
  };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('CreateCollectionDialog', () => {
  function setup(existingNames: string[] = []) {
    const onClose = vi.fn();
    const onCreate = vi.fn();
    const toasts = spyToasts();
    const view = render(<CreateCollectionDialog open onClose={onClose} onCreateCollection={onCreate} existingNames={existingNames} />);
    return { onClose, onCreate, toasts, view };
  }

  it('selects the proposed name when it takes focus, so typing replaces it', async () => {
    vi.useFakeTimers();
    try {
      setup();
      await act(async () => {
        vi.runOnlyPendingTimers();
      });
      const field = screen.getByLabelText('Name') as HTMLInputElement;
      expect(field).toHaveFocus();
      expect([field.selectionStart, field.selectionEnd]).toEqual([0, 'My Collection'.length]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('creates with the trimmed name and the description as typed, then resets', () => {
    const { onClose, onCreate, toasts, view } = setup(['Other']);
    type('Name', '  Orders  ');
    type('Description (optional)', ' raw text ');
    fireEvent.click(screen.getByRole('button', { name: 'Create Collection' }));
    expect(onCreate).toHaveBeenCalledWith('Orders', ' raw text ');
    expect(toasts.success).toHaveBeenCalledWith('Collection "Orders" created successfully');
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<CreateCollectionDialog open onClose={onClose} onCreateCollection={onCreate} existingNames={[]} />);
    expect(screen.getByLabelText('Name')).toHaveValue('My Collection');
    expect(screen.getByLabelText('Description (optional)')).toHaveValue('A collection of API requests');
  });

  it.each([
    ['   ', 'warning', 'Please enter a collection name'],
    [' PETSTORE ', 'error', 'A collection with the name "PETSTORE" already exists'],
  ] as const)('refuses %j with a %s toast', (name, level, text) => {
    const { onClose, onCreate, toasts } = setup(['Petstore']);
    type('Name', name);
    fireEvent.keyDown(screen.getByLabelText('Name'), { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(toasts[level]).toHaveBeenCalledWith(text);
    expect(onCreate).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('Enter in the name field creates the collection', () => {
    const { onCreate } = setup();
    fireEvent.keyDown(screen.getByLabelText('Name'), { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(onCreate).toHaveBeenCalledWith('My Collection', 'A collection of API requests');
  });

  it('Cancel resets the fields and closes', () => {
    const { onClose, onCreate } = setup();
    type('Name', 'Draft');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onCreate).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Name')).toHaveValue('My Collection');
  });
});

describe('CreateEnvironmentDialog', () => {
  function setup(existingNames: string[] = []) {
    const onClose = vi.fn();
    const onCreate = vi.fn();
    const toasts = spyToasts();
    render(<CreateEnvironmentDialog open onClose={onClose} onCreateEnvironment={onCreate} existingNames={existingNames} />);
    return { onClose, onCreate, toasts };
  }
  const names = () => screen.getAllByLabelText('Variable name') as HTMLInputElement[];
  const values = () => screen.getAllByLabelText('Value') as HTMLInputElement[];

  it('builds variables from the rows: duplicate key once with the later value, blank key skipped', () => {
    const { onCreate, onClose, toasts } = setup();
    fireEvent.click(screen.getByRole('button', { name: /Add Variable/ }));
    fireEvent.click(screen.getByRole('button', { name: /Add Variable/ }));
    fireEvent.change(names()[1], { target: { value: '  ' } });
    fireEvent.change(values()[1], { target: { value: 'lost' } });
    fireEvent.change(names()[2], { target: { value: 'baseUrl' } });
    fireEvent.change(values()[2], { target: { value: 'http://127.0.0.1:8080' } });
    type('Name', ' Staging ');
    fireEvent.click(screen.getByRole('button', { name: 'Create Environment' }));
    expect(onCreate).toHaveBeenCalledWith('Staging', 'Environment variables for development', { baseUrl: 'http://127.0.0.1:8080' });
    expect(toasts.success).toHaveBeenCalledWith('Environment "Staging" created successfully');
    expect(onClose).toHaveBeenCalled();
    // Reset: one example row again.
    expect(names()).toHaveLength(1);
    expect(names()[0]).toHaveValue('baseUrl');
  });

  it('refuses a name used by another environment regardless of case', () => {
    const { onCreate, toasts } = setup(['Development']);
    fireEvent.click(screen.getByRole('button', { name: 'Create Environment' }));
    expect(toasts.error).toHaveBeenCalledWith('An environment with the name "Development" already exists');
    expect(onCreate).not.toHaveBeenCalled();
  });

  it('Enter in the name field does nothing', () => {
    const { onCreate } = setup();
    fireEvent.keyDown(screen.getByLabelText('Name'), { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(onCreate).not.toHaveBeenCalled();
  });

  it('offers a delete button only while more than one row exists', () => {
    setup();
    const list = () => document.querySelector('.variables-list') as HTMLElement;
    expect(within(list()).queryAllByRole('button', { name: 'Delete variable' })).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: /Add Variable/ }));
    fireEvent.change(names()[1], { target: { value: 'second' } });
    expect(within(list()).getAllByRole('button', { name: 'Delete variable' })).toHaveLength(2);
    fireEvent.click(within(list()).getAllByRole('button', { name: 'Delete variable' })[0]);
    expect(names().map((n) => n.value)).toEqual(['second']);
    expect(within(list()).queryAllByRole('button', { name: 'Delete variable' })).toHaveLength(0);
  });

  it('focuses the name field on opening', async () => {
    vi.useFakeTimers();
    try {
      setup();
      await act(async () => {
        vi.runOnlyPendingTimers();
      });
      expect(screen.getByLabelText('Name')).toHaveFocus();
    } finally {
      vi.useRealTimers();
    }
  });
});
