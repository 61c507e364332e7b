import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { JsonView, JSON_DARK_PALETTE, JSON_LIGHT_PALETTE, SCALAR_TITLE } from '../../../components/panels/JsonView';
import { parseJsonLossless, stringifyJson } from '../../../components/panels/jsonText';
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
// The text lines as shown: line feeds within blocks, and each deep line a block of its own.
function lines(): string[] {
  const out = [''];
  const add = (text: string) => {
    const parts = text.split('\n');
    out[out.length - 1] += parts[0];
    out.push(...parts.slice(1));
  };
  for (const block of tree().children) {
    for (const node of block.childNodes) {
      if (node instanceof HTMLElement && node.classList.contains('jv-deep')) {
        if (out[out.length - 1] !== '') out.push('');
        out[out.length - 1] += node.textContent;
        out.push('');
      } else add(node.textContent ?? '');
    }
  }
  if (out[out.length - 1] === '') out.pop();
  return out;
}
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
    const shown = lines();
    expect(shown).toHaveLength(2 * depth + 1);
    expect(shown[depth]).toBe(`${'  '.repeat(64)}"deep"`);
    expect(shown[depth + 1]).toBe(`${'  '.repeat(64)}],`.slice(0, -1));
    expect(Math.max(...shown.map((l) => l.length))).toBeLessThan(200);
    const innermost = [...tree().querySelectorAll('.jv-deep')].find((e) => e.textContent!.includes('deep')) as HTMLElement;
    expect(innermost.style.paddingLeft).toBe(`${(depth - 64) * 2}ch`);
    expect(tree().querySelectorAll('.jv-block').length).toBe(Math.ceil((2 * depth + 1) / 256));
  });
});

describe('JsonView on large bodies', () => {
  // A stand-in for the browser's observer: the test says which blocks come into view.
  class FakeObserver {
    static last: FakeObserver;
    observed = new Set<Element>();
    constructor(private readonly callback: IntersectionObserverCallback) {
      FakeObserver.last = this;
    }
    observe(el: Element) {
      this.observed.add(el);
    }
    unobserve(el: Element) {
      this.observed.delete(el);
    }
    disconnect() {
      this.observed.clear();
    }
    show(el: Element) {
      this.callback([{ target: el, isIntersecting: true } as unknown as IntersectionObserverEntry], this as unknown as IntersectionObserver);
    }
  }

  it('fills the first block at once and the others when they come into view', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    const items = Array.from({ length: 400 }, (_, i) => `{"id":${i},"token":"t${i}"}`);
    const { store } = renderWithStore(<JsonView data={parseJsonLossless(`[${items.join(',')}]`)} />, makeStore(envs('e1', ['e1', 'Dev'])));
    // Drawn first: the first block, and one box as high as the lines after it.
    expect([...tree().children].map((e) => [e.className, (e as HTMLElement).style.height])).toEqual([
      ['jv-block', ''],
      ['jv-rest', `${(2 + 400 * 4 - 64) * 1.5}em`],
    ]);
    await waitFor(() => expect(FakeObserver.last?.observed.size).toBe(Math.ceil((2 + 400 * 4 - 64) / 256)));
    const blocks = [...tree().children] as HTMLElement[];
    // A window 768 pixels high: the first block holds the fewest lines it may, 64; then 256 a block.
    expect(blocks).toHaveLength(1 + Math.ceil((2 + 400 * 4 - 64) / 256));
    expect(blocks.every((b) => b.className === 'jv-block')).toBe(true);
    expect(blocks[0].textContent!.split('\n')).toHaveLength(64 + 1);
    expect(blocks[1].textContent).toBe('');
    expect(blocks[1].style.height).toBe(`${256 * 1.5}em`);
    // The last block holds the lines left over.
    expect(blocks[7].style.height).toBe(`${(2 + 400 * 4 - 64 - 6 * 256) * 1.5}em`);
    expect(FakeObserver.last!.observed.size).toBe(blocks.length - 1);

    act(() => FakeObserver.last.show(blocks[5]));
    expect(blocks[5].style.height).toBe('');
    expect(blocks[2].textContent).toBe('');
    const token = [...blocks[5].querySelectorAll('.jv-s')].find((e) => e.textContent?.startsWith('"t')) as HTMLElement;
    const shownText = token.textContent!.slice(1, -1);

    fireEvent.contextMenu(token, { clientX: 5, clientY: 5 });
    fireEvent.click(await screen.findByText('Save as Variable'));
    await screen.findByText('Save to Environment Variable');
    expect(screen.getByLabelText('Variable Name')).toHaveValue('TOKEN');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(store.getState().environment.environments[0].variables.TOKEN).toBe(shownText);

    for (const b of blocks.slice(1)) act(() => FakeObserver.last.show(b));
    expect(lines()).toEqual(stringifyJson(parseJsonLossless(`[${items.join(',')}]`)).split('\n'));
    vi.unstubAllGlobals();
  });

  it.each([
    [768, 64],
    [1600, Math.ceil(1600 / 19.5)],
    [10_000, 256],
  ])('fills a window %i pixels high with the first block, %i lines, and leaves a small tree whole', (height, firstLines) => {
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(height);
    const large = renderWithStore(<JsonView data={parseJsonLossless(`[${Array.from({ length: 400 }, (_, i) => `{"id":${i}}`).join(',')}]`)} />);
    const firstBlock = tree().querySelector('.jv-block')!;
    expect(firstBlock.textContent!.split('\n')).toHaveLength(firstLines + 1);
    large.unmount();

    // 2 + 170 * 3 lines: at most two full blocks are drawn at once, as they cost little.
    renderWithStore(<JsonView data={parseJsonLossless(`[${Array.from({ length: 170 }, (_, i) => `{"id":${i}}`).join(',')}]`)} />);
    expect(lines()).toHaveLength(2 + 170 * 3);
    vi.unstubAllGlobals();
  });

  it('reads no computed style while a large tree is first drawn, and watches nothing once gone', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    const data = parseJsonLossless(`[${Array.from({ length: 400 }, (_, i) => `{"id":${i}}`).join(',')}]`);
    const styles = vi.spyOn(window, 'getComputedStyle');
    // Reading a computed style works out the styles of the whole new tree before its first frame.
    const first = renderWithStore(<div style={{ height: 300, overflow: 'auto' }}><JsonView data={data} /></div>);
    expect(styles).not.toHaveBeenCalled();
    await waitFor(() => expect(styles).toHaveBeenCalled());
    first.unmount();

    // A tree taken away before its second frame leaves no observer behind.
    const created = vi.fn();
    vi.stubGlobal(
      'IntersectionObserver',
      class extends FakeObserver {
        constructor(callback: IntersectionObserverCallback) {
          super(callback);
          created();
        }
      },
    );
    renderWithStore(<JsonView data={data} />).unmount();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(created).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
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
    const key = tree().querySelector('.jv-k') as HTMLElement;
    const event = fireEvent.contextMenu(key);
    expect(event).toBe(true);
    await act(async () => {});
    await waitFor(() => expect(screen.queryByText('Save as Variable')).toBeNull());
  });
});
