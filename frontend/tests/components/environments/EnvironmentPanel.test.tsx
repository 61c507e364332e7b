import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { EnvironmentPanel } from '../../../components/environments/EnvironmentPanel';
import { addVariable } from '../../../store/environmentSlice';
import type { Environment } from '../../../store/records';
import { FIELD_HEAD_CHARS } from '../../../components/app/longField';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

const host = vi.hoisted(() => ({
  save: vi.fn(async (..._args: unknown[]): Promise<unknown> => null),
  remove: vi.fn(async (..._args: unknown[]): Promise<unknown> => null),
  download: vi.fn(async (..._args: unknown[]) => ({ success: true, path: '/tmp/x.env' }) as { success: boolean; path?: string; error?: string }),
}));
vi.mock('../../../services/sendRequest', () => ({ invokeSaveEnvironment: host.save, invokeDeleteEnvironment: host.remove }));
vi.mock('../../../services/envDownload', () => ({ downloadEnvText: host.download }));

const toasts = { success: [] as string[], error: [] as string[], warning: [] as string[] };

beforeAll(() => {
  installDomStubs();
  // jsdom's File has no text(); the web view's has.
  if (!File.prototype.text) {
    File.prototype.text = function text(this: File) {
      return new Promise<string>((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => reject(reader.error);
        reader.readAsText(this);
      });
    };
  }
});
beforeEach(() => {
  for (const level of ['success', 'error', 'warning'] as const) {
    toasts[level] = [];
    vi.spyOn(message, level).mockImplementation(((text: string) => void toasts[level].push(text)) as never);
  }
  host.save.mockClear();
  host.remove.mockClear();
  host.download.mockClear();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const env = (id: string, name: string, variables: Record<string, string> = {}): Environment => ({ id, name, variables });

function renderPanel(environments: Environment[], activeId: string | null = environments[0]?.id ?? null, searchTerm = '') {
  const store = makeStore((s) => ({ ...s, environment: { environments, activeEnvironmentId: activeId } }));
  return renderWithStore(<EnvironmentPanel searchTerm={searchTerm} />, store);
}

/** The last button with this text: dialogs render at the end of the document. */
const button = (text: string) => {
  const all = screen.getAllByText(text, { selector: 'button span' });
  return all[all.length - 1].closest('button') as HTMLElement;
};
const card = (name: string) => screen.getByText(name).closest('.environment-item') as HTMLElement;
const typeInto = (label: string, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const openTab = (label: string) => fireEvent.click(screen.getByRole('tab', { name: label }));
const dialogOpen = (title: string) => screen.queryAllByText(title, { selector: '.ant-modal-title *' }).length > 0;

describe('environment list', () => {
  it('activates from the card once and announces the record as active; the card buttons do not activate', async () => {
    const { store } = renderPanel([env('a', 'Alpha'), env('b', 'Beta', { x: '1' })]);
    fireEvent.click(card('Beta'));
    expect(store.getState().environment.activeEnvironmentId).toBe('b');
    expect(host.save).toHaveBeenCalledTimes(1);
    expect(host.save).toHaveBeenCalledWith({ id: 'b', name: 'Beta', variables: { x: '1' }, is_active: true });

    fireEvent.click(within(card('Alpha')).getByLabelText('Edit Environment'));
    expect(store.getState().environment.activeEnvironmentId).toBe('b');
    expect(host.save).toHaveBeenCalledTimes(1);

    fireEvent.click(within(card('Alpha')).getByText('Set Active').closest('button') as HTMLElement);
    expect(store.getState().environment.activeEnvironmentId).toBe('a');
    expect(host.save).toHaveBeenCalledTimes(2);
  });

  it('reports a refused activation', async () => {
    host.save.mockRejectedValueOnce(new Error('host down'));
    renderPanel([env('a', 'Alpha'), env('b', 'Beta')]);
    fireEvent.click(card('Beta'));
    await waitFor(() => expect(toasts.error).toEqual(['Failed to activate environment: host down']));
  });

  it('"New" proposes the next number even when taken and refuses the clash, keeping the dialog open', () => {
    const { store } = renderPanel([env('a', 'Environment 4'), env('b', 'B'), env('c', 'C')]);
    expect(screen.getByText('3 Environments')).toBeInTheDocument();
    fireEvent.click(button('New'));
    expect(screen.getByLabelText('Environment name')).toHaveValue('Environment 4');
    fireEvent.click(button('OK'));
    expect(toasts.error).toEqual(['An environment with the name "Environment 4" already exists']);
    expect(store.getState().environment.environments).toHaveLength(3);
    expect(dialogOpen('Edit Environment')).toBe(true);

    typeInto('Environment name', 'environment 5');
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments.map((e) => e.name)).toEqual(['Environment 4', 'B', 'C', 'environment 5']);
    // Only the first environment the store holds becomes active on its own.
    expect(store.getState().environment.activeEnvironmentId).toBe('a');
  });

  it('renames only the name, keeping a variable added while the dialog was open; an empty name does nothing', () => {
    const { store } = renderPanel([env('a', 'Alpha', { one: '1' }), env('b', 'Beta')]);
    fireEvent.click(within(card('Alpha')).getByLabelText('Edit Environment'));
    act(() => {
      store.dispatch(addVariable({ environmentId: 'a', key: 'two', value: '2' }));
    });
    expect(screen.getByText('Variables (2)')).toBeInTheDocument();
    typeInto('Environment name', '');
    fireEvent.click(button('OK'));
    expect(dialogOpen('Edit Environment')).toBe(true);
    typeInto('Environment name', 'ALPHA');
    fireEvent.click(button('OK'));
    expect(toasts.error).toEqual([]);
    expect(store.getState().environment.environments[0]).toEqual({ id: 'a', name: 'ALPHA', variables: { one: '1', two: '2' } });
  });

  it('"Manage Variables →" on a new environment stores it, activates it and shows its variables', () => {
    const { store } = renderPanel([env('a', 'Alpha')]);
    fireEvent.click(button('New'));
    typeInto('Environment name', 'Fresh');
    fireEvent.click(button('Manage Variables →'));
    const created = store.getState().environment.environments[1];
    expect(created.name).toBe('Fresh');
    expect(store.getState().environment.activeEnvironmentId).toBe(created.id);
    expect(host.save).toHaveBeenCalledWith({ ...created, is_active: true });
    expect(screen.getByText('Fresh Variables')).toBeInTheDocument();
  });

  it('a cancelled new environment leaves nothing behind', () => {
    const { store } = renderPanel([env('a', 'Alpha')]);
    fireEvent.click(button('New'));
    fireEvent.click(button('Cancel'));
    expect(store.getState().environment.environments).toHaveLength(1);
  });

  it('deletes after confirmation and announces it', async () => {
    const { store } = renderPanel([env('a', 'Alpha'), env('b', 'Beta')]);
    fireEvent.click(within(card('Alpha')).getByLabelText('Delete Environment'));
    await screen.findByText('Are you sure you want to delete this environment? This action cannot be undone.');
    fireEvent.click(button('Delete'));
    await waitFor(() => expect(store.getState().environment.environments.map((e) => e.id)).toEqual(['b']));
    expect(store.getState().environment.activeEnvironmentId).toBe('b');
    expect(host.remove).toHaveBeenCalledWith('a');
  });

  it('shows what the search leaves, or says that nothing matches', () => {
    renderPanel([env('a', 'Alpha', { host: 'beta.test' }), env('b', 'Beta'), env('c', 'Gamma')], 'a', 'BETA');
    expect(screen.getByText('2 Environments')).toBeInTheDocument();
    expect(screen.queryByText('Gamma')).toBeNull();
    cleanup();
    renderPanel([env('a', 'Alpha')], 'a', 'zzz');
    expect(screen.getByText('No environments matching "zzz"')).toBeInTheDocument();
  });
});

describe('variables tab', () => {
  it('adds, edits and deletes; refuses an empty value with the dialog left open', () => {
    const { store } = renderPanel([env('a', 'Alpha', { old: 'x' })]);
    openTab('Variables');
    fireEvent.click(button('Add Variable'));
    typeInto('Variable name', 'base');
    fireEvent.click(button('OK'));
    expect(dialogOpen('Add Variable')).toBe(true);
    expect(store.getState().environment.environments[0].variables).toEqual({ old: 'x' });

    typeInto('Variable value', 'http://h');
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments[0].variables).toEqual({ old: 'x', base: 'http://h' });

    fireEvent.click(screen.getAllByLabelText('Edit Variable')[0]);
    expect(screen.getByLabelText('Variable value')).toHaveValue('x');
    typeInto('Variable name', 'renamed');
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments[0].variables).toEqual({ base: 'http://h', renamed: 'x' });

    fireEvent.click(screen.getAllByLabelText('Delete Variable')[0]);
    expect(store.getState().environment.environments[0].variables).toEqual({ renamed: 'x' });
  });

  it('edits a 900 KB name or value by its start and saves the whole of it', () => {
    const longName = `k${'k'.repeat(900_000)}`;
    const longValue = 'v'.repeat(900_000);
    const { store } = renderPanel([env('a', 'e'.repeat(900_000), { [longName]: 'short', long: longValue })]);
    const fieldOf = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

    // The environment's name; its dialog lists the variables by their start.
    fireEvent.click(within(document.querySelector('.environment-item') as HTMLElement).getByLabelText('Edit Environment'));
    expect(fieldOf('Environment name').value.length).toBe(FIELD_HEAD_CHARS);
    expect(document.querySelector('.variable-list')?.textContent?.length).toBeLessThan(2000);
    typeInto('Environment name', `E${fieldOf('Environment name').value}`);
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments[0].name).toBe(`E${'e'.repeat(900_000)}`);

    // The variable's value: the field holds the start, one key typed, the rest kept.
    openTab('Variables');
    fireEvent.click(screen.getAllByLabelText('Edit Variable')[1]);
    expect(fieldOf('Variable value').value).toBe('v'.repeat(FIELD_HEAD_CHARS));
    expect(screen.getByText('Only the first 10,000 characters are shown; the other 890,000 are kept as they are (clear the field to replace the whole text).')).toBeInTheDocument();
    typeInto('Variable value', `${fieldOf('Variable value').value}X`);
    expect(fieldOf('Variable value').value).toBe(`${'v'.repeat(FIELD_HEAD_CHARS)}X`);
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments[0].variables.long).toBe(`${'v'.repeat(FIELD_HEAD_CHARS)}X${'v'.repeat(900_000 - FIELD_HEAD_CHARS)}`);

    // The variable's name, edited at its start.
    fireEvent.click(screen.getAllByLabelText('Edit Variable')[0]);
    expect(fieldOf('Variable name').value.length).toBe(FIELD_HEAD_CHARS);
    typeInto('Variable name', `K${fieldOf('Variable name').value.slice(1)}`);
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments[0].variables[`K${longName.slice(1)}`]).toBe('short');

  });

  it('refuses a name another variable has, adding or renaming, with the dialog left open', () => {
    const { store } = renderPanel([env('a', 'Alpha', { host: 'h', token: 't' })]);
    openTab('Variables');
    fireEvent.click(button('Add Variable'));
    typeInto('Variable name', 'host');
    typeInto('Variable value', 'other');
    fireEvent.click(button('OK'));
    expect(dialogOpen('Add Variable')).toBe(true);
    expect(toasts.error).toEqual(['A variable named "host" already exists in this environment']);
    fireEvent.click(button('Cancel'));

    fireEvent.click(screen.getAllByLabelText('Edit Variable')[1]);
    typeInto('Variable name', 'host');
    fireEvent.click(button('OK'));
    expect(dialogOpen('Edit Variable')).toBe(true);
    expect(store.getState().environment.environments[0].variables).toEqual({ host: 'h', token: 't' });
    // Keeping its own name only changes the value.
    typeInto('Variable name', 'token');
    typeInto('Variable value', 't2');
    fireEvent.click(button('OK'));
    expect(store.getState().environment.environments[0].variables).toEqual({ host: 'h', token: 't2' });
  });

  it('copies a reference', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    renderPanel([env('a', 'Alpha', { token: 't' })]);
    openTab('Variables');
    fireEvent.click(screen.getByLabelText('Copy as {{token}}'));
    await waitFor(() => expect(toasts.success).toEqual(['Variable reference copied: {{token}}']));
    expect(writeText).toHaveBeenCalledWith('{{token}}');
  });

  it('says so without an active environment or when the search leaves no row', () => {
    renderPanel([env('a', 'Alpha')], null);
    openTab('Variables');
    expect(screen.getByText('Select an environment to view variables')).toBeInTheDocument();
    cleanup();
    renderPanel([env('a', 'Alpha', { k: 'v' })], 'a', 'nope');
    openTab('Variables');
    expect(screen.getByText('No variables matching "nope" in Alpha')).toBeInTheDocument();
  });
});

describe('.env import', () => {
  const choose = async (text: string) => {
    const input = screen.getByLabelText('Import .env file') as HTMLInputElement;
    const file = new File([text], 'x.env', { type: 'text/plain' });
    await act(async () => {
      fireEvent.change(input, { target: { files: [file] } });
    });
  };

  it.each([
    [false, 'Variables imported: 1 added, 1 skipped', { A: 'mine', B: 'two' }],
    [true, 'Variables imported: 1 added, 1 updated', { A: 'theirs', B: 'two' }],
  ])('merges with overwrite %s', async (overwrite, summary, variables) => {
    const { store } = renderPanel([env('a', 'Alpha', { A: 'mine' })]);
    openTab('Variables');
    await choose('# exported\r\nA=theirs\r\nB="two"\r\n');
    await screen.findByText('Found 2 variables in the .env file:');
    if (overwrite) fireEvent.click(button('No, skip duplicates'));
    fireEvent.click(button('Import'));
    expect(toasts.success).toEqual([summary]);
    expect(store.getState().environment.environments[0].variables).toEqual(variables);
  });

  it.each([
    ['# only comments\n', 'error', 'Invalid .env file format. Expected KEY=value pairs.'],
    ['A="never closed\n', 'warning', 'No variables found in the .env file'],
  ] as const)('refuses %j', async (text, level, toast) => {
    renderPanel([env('a', 'Alpha')]);
    openTab('Variables');
    await choose(text);
    await waitFor(() => expect(toasts[level]).toEqual([toast]));
    expect(dialogOpen('Import Environment Variables')).toBe(false);
  });
});

describe('.env export', () => {
  it('asks first about sensitive names, listing ten, then saves under the derived name', async () => {
    const variables = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`token_${i}`, `v${i}`]));
    renderPanel([env('a', 'My  Test Env', { ...variables, host: 'h' })]);
    openTab('Variables');
    fireEvent.click(button('Export .env'));
    await screen.findAllByText('Security Warning');
    const warning = within(document.querySelector('.ant-modal-confirm-content') as HTMLElement);
    expect(warning.getByText('12')).toBeInTheDocument();
    expect(warning.getAllByText(/^token_/).map((e) => e.textContent)).toEqual(Object.keys(variables).slice(0, 10));
    expect(warning.getByText('...and 2 more')).toBeInTheDocument();
    expect(host.download).not.toHaveBeenCalled();
    // The toast names the file as saved, a free name in the download folder.
    host.download.mockResolvedValueOnce({ success: true, path: '/home/u/Downloads/my_test_env (1).env' });
    fireEvent.click(button('Export Anyway'));
    await waitFor(() => expect(toasts.success).toEqual(['Exported 13 variables to /home/u/Downloads/my_test_env (1).env']));
    expect(host.download).toHaveBeenCalledWith({ ...variables, host: 'h' }, 'my_test_env.env');
  });

  it('counts only the names it could write, and reports a failed save', async () => {
    renderPanel([env('a', 'Dev', { ok: '1', 'a=b': '2', ' pad': '3' })]);
    openTab('Variables');
    // Outside the desktop shell no path comes back: the name asked for is all there is to say.
    host.download.mockResolvedValueOnce({ success: true });
    fireEvent.click(button('Export .env'));
    await waitFor(() => expect(toasts.success).toEqual(['Exported 1 variables to dev.env']));
    expect(toasts.warning).toEqual(['Skipped 2 variables whose names cannot be written to a .env file']);

    host.download.mockResolvedValueOnce({ success: false, error: 'disk full' });
    fireEvent.click(button('Export .env'));
    await waitFor(() => expect(toasts.error).toEqual(['Failed to export .env file: disk full']));
    expect(toasts.success).toHaveLength(1);
  });

  it('has nothing to export from an empty environment', () => {
    renderPanel([env('a', 'Dev')]);
    openTab('Variables');
    fireEvent.click(button('Export .env'));
    expect(toasts.warning).toEqual(['No variables to export']);
    expect(host.download).not.toHaveBeenCalled();
  });
});

describe('very long names and values', () => {
  it('draws the environment name, a variable name and a value by their start; the record keeps them whole', () => {
    const [name, key, value] = ['e'.repeat(900_000), `k${'k'.repeat(900_000)}`, 'v'.repeat(900_000)];
    const { store } = renderPanel([env('long', name, { [key]: 'short', plain: value })]);
    expect(screen.getByText(`${'e'.repeat(300)}…`).closest('.environment-item')).not.toBeNull();
    openTab('Variables');
    expect(screen.getByText(`${'k'.repeat(300)}…`)).toBeInTheDocument();
    expect(screen.getByText(`${'v'.repeat(300)}…`)).toBeInTheDocument();
    expect(screen.getByText(`${'e'.repeat(300)}… Variables`)).toBeInTheDocument();
    expect(document.body.textContent!.length).toBeLessThan(20_000);
    const stored = store.getState().environment.environments[0];
    expect(stored.name).toBe(name);
    expect(stored.variables).toEqual({ [key]: 'short', plain: value });
  });
});
