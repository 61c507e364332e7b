import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { JsonView, JSON_DARK_PALETTE, JSON_LIGHT_PALETTE, SCALAR_TITLE } from '../../../components/panels/JsonView';
import { parseJsonLossless } from '../../../components/panels/jsonText';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore, type TestState } from '../app/renderWithStore';

beforeAll(() => installDomStubs());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.removeAttribute('data-theme');
});

const envs = (active: string | null, ...list: [string, string][]) => (s: TestState): TestState => ({
  ...s,
  environment: { environments: list.map(([id, name]) => ({ id, name, variables: {} })), activeEnvironmentId: active },
});

const tree = () => screen.getByTestId('json-tree');
const lines = () => [...tree().querySelectorAll('.jv-line')].map((l) => l.textContent);
const scalarWithText = (text: string) => [...tree().querySelectorAll('.jv-s')].find((e) => e.textContent === text) as HTMLElement;

async function saveFromMenu(text: string) {
  fireEvent.contextMenu(scalarWithText(text), { clientX: 10, clientY: 10 });
  fireEvent.click(await screen.findByText('Save as Variable'));
  return screen.findByText('Save to Environment Variable');
}

describe('JsonView rendering', () => {
  it('draws members line by line with two-space indentation, quotes and commas', () => {
    renderWithStore(<JsonView data={parseJsonLossless('{"a":{"b":[1,"x",null]},"e":[],"t":true}')} />);
    expect(lines()).toEqual([
      '{',
      '  "a": {',
      '    "b": [',
      '      1,',
      '      "x",',
      '      null',
      '    ]',
      '  },',
      '  "e": [],',
      '  "t": true',
      '}',
    ]);
  });

  it('colours by role and gives every scalar the native title and the context-menu cursor class', () => {
    renderWithStore(<JsonView data={parseJsonLossless('{"s":"v","n":1,"b":false,"z":null}')} />);
    expect([...tree().querySelectorAll('.jv-s')].map((e) => e.className)).toEqual([
      'jv-s jv-string',
      'jv-s jv-number',
      'jv-s jv-boolean',
      'jv-s jv-null',
    ]);
    expect([...tree().querySelectorAll('.jv-s')].every((e) => e.getAttribute('title') === SCALAR_TITLE)).toBe(true);
    expect(tree().querySelectorAll('.jv-k')).toHaveLength(4);
    expect(tree().style.getPropertyValue('--jv-key')).toBe(JSON_LIGHT_PALETTE.key);
    expect(tree().style.background).toBe('rgb(250, 250, 250)');
  });

  it('takes the dark palette for "dark", and for "system" when the root says dark', () => {
    document.documentElement.setAttribute('data-theme', 'dark');
    renderWithStore(<JsonView data={[1]} />, makeStore((s) => ({ ...s, ui: { ...s.ui, theme: 'system' } })));
    expect(tree().style.getPropertyValue('--jv-string')).toBe(JSON_DARK_PALETTE.string);
  });

  it('shows texts as they are, as text: markup in a response is never rendered', () => {
    renderWithStore(<JsonView data={{ html: '<img src=x onerror="alert(1)"><b>bold</b>' }} />);
    expect(tree().querySelector('img, b')).toBeNull();
    expect(lines()[1]).toBe('  "html": "<img src=x onerror="alert(1)"><b>bold</b>"');
  });

  it('shows a number beyond double precision as written', () => {
    renderWithStore(<JsonView data={parseJsonLossless('[12345678901234567890, 1.10]')} />);
    expect(lines()).toEqual(['[', '  12345678901234567890,', '  1.10', ']']);
  });

  it.each([[null], [undefined], [false], [0], ['']])('shows "No data" for %j', (data) => {
    renderWithStore(<JsonView data={data} className="extra" />);
    expect(screen.getByText('No data')).toHaveClass('empty-json');
    expect(document.querySelector('.json-view.extra')).not.toBeNull();
  });

  it('renders a body nested 10,000 levels deep without exhausting the stack or the indentation', () => {
    const depth = 10_000;
    renderWithStore(<JsonView data={parseJsonLossless('['.repeat(depth) + '"deep"' + ']'.repeat(depth))} />);
    const rows = tree().querySelectorAll('.jv-line');
    expect(rows).toHaveLength(2 * depth + 1);
    const innermost = rows[depth] as HTMLElement;
    expect(innermost.textContent!.length).toBeLessThan(200);
    expect(innermost.style.paddingLeft).toBe(`${(depth - 64) * 2}ch`);
  });
});

describe('Save as Variable', () => {
  it('proposes the name from the key and the active environment, and stores the text value', async () => {
    const success = vi.spyOn(message, 'success').mockImplementation(() => undefined as never);
    const { store } = renderWithStore(
      <JsonView data={parseJsonLossless('{"user-id":"abc","id":12345678901234567890}')} />,
      makeStore(envs('e2', ['e1', 'Dev'], ['e2', 'Prod'])),
    );
    await saveFromMenu('"abc"');
    expect(screen.getByLabelText('Variable Name')).toHaveValue('USER_ID');
    expect(screen.getByDisplayValue('abc')).toHaveAttribute('readonly');
    expect(screen.getByText('Use as: {{USER_ID}}')).toBeInTheDocument();
    expect(screen.getByText('Prod (Active)')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Variable Name'), { target: { value: '  token ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(store.getState().environment.environments[1].variables).toEqual({ token: 'abc' });
    expect(success).toHaveBeenCalledWith('Saved "  token " to Prod');

    await saveFromMenu('12345678901234567890');
    expect(screen.getByLabelText('Variable Name')).toHaveValue('ID');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(store.getState().environment.environments[1].variables.ID).toBe('12345678901234567890');
  });

  it('uses the index as the key inside an array and "root" at the top', async () => {
    renderWithStore(<JsonView data={['first']} />, makeStore(envs(null, ['e1', 'Dev'])));
    await saveFromMenu('"first"');
    expect(screen.getByLabelText('Variable Name')).toHaveValue('0');
    cleanup();
    renderWithStore(<JsonView data={true} />, makeStore(envs(null, ['e1', 'Dev'])));
    await saveFromMenu('true');
    expect(screen.getByLabelText('Variable Name')).toHaveValue('ROOT');
  });

  it.each([
    ['a blank name', '   ', [['e1', 'Dev']] as [string, string][], 'Please enter a variable name'],
    ['no environment', 'NAME', [] as [string, string][], 'Please select an environment'],
  ])('refuses %s', async (_case, name, list, error) => {
    const failed = vi.spyOn(message, 'error').mockImplementation(() => undefined as never);
    const { store } = renderWithStore(<JsonView data={{ k: 'v' }} />, makeStore(envs(null, ...list)));
    const before = JSON.stringify(store.getState().environment);
    await saveFromMenu('"v"');
    fireEvent.change(screen.getByLabelText('Variable Name'), { target: { value: name } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(failed).toHaveBeenCalledWith(error);
    expect(JSON.stringify(store.getState().environment)).toBe(before);
    expect(screen.getByText('Save to Environment Variable')).toBeInTheDocument();
  });

  it('offers the menu on scalars only', async () => {
    renderWithStore(<JsonView data={{ k: 'v' }} />, makeStore(envs(null, ['e1', 'Dev'])));
    const bracket = tree().querySelector('.jv-b') as HTMLElement;
    const event = fireEvent.contextMenu(bracket);
    expect(event).toBe(true);
    await act(async () => {});
    await waitFor(() => expect(screen.queryByText('Save as Variable')).toBeNull());
  });
});
