import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import MonacoCodeEditor from '../../../components/editor/MonacoCodeEditor';
import { LONG_TEXT_CHARS } from '../../../components/editor/longText';

// A stand-in for Monaco that records what is made and done, in order.
const fake = vi.hoisted(() => {
  const log: string[] = [];
  const state = { text: '', listener: null as null | (() => void), disposed: [] as string[] };
  const model = {
    getFullModelRange: () => ({}),
    pushEditOperations: (_s: unknown, ops: { text: string }[]) => {
      log.push(`edit ${ops[0].text.length}`);
      state.text = ops[0].text;
      state.listener?.();
    },
    dispose: () => state.disposed.push('model'),
  };
  const editor = {
    getValue: () => {
      log.push('read');
      return state.text;
    },
    getModel: () => model,
    pushUndoStop: () => {},
    updateOptions: () => {},
    layout: () => {},
    dispose: () => state.disposed.push('editor'),
    onDidChangeModelContent: (l: () => void) => {
      state.listener = l;
      return { dispose: () => (state.listener = null) };
    },
  };
  const api = {
    editor: {
      createModel: (t: string) => {
        log.push(`model ${t.length}`);
        state.text = t;
        return model;
      },
      getModel: () => null,
      create: () => {
        log.push('editor');
        return editor;
      },
      setModelLanguage: () => {},
      setTheme: () => {},
    },
  };
  /** What a key in the editor does: the model changes and tells its listener. */
  const type = (t: string) => {
    state.text = t;
    state.listener?.();
  };
  const reset = () => {
    log.length = 0;
    Object.assign(state, { text: '', listener: null, disposed: [] });
  };
  return { log, state, api, type, reset };
});
vi.mock('monaco-editor/esm/vs/editor/editor.api', () => fake.api);
vi.mock('monaco-editor/esm/vs/editor/edcore.main', () => ({}));
vi.mock('monaco-editor/esm/vs/language/json/monaco.contribution', () => ({}));
vi.mock('../../../components/editor/monacoEnvironment', () => ({}));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  fake.reset();
});

const props = { language: 'text', theme: 'vs', options: {}, height: '100%', width: '100%' };
const LONG = 'x'.repeat(LONG_TEXT_CHARS);

describe('the code editor', () => {
  it('makes the model of a long text in one turn and the editor over it in the next', () => {
    vi.useFakeTimers();
    render(<MonacoCodeEditor {...props} value={LONG} />);
    expect(fake.log).toEqual([`model ${LONG.length}`]);
    act(() => void vi.runAllTimers());
    expect(fake.log).toEqual([`model ${LONG.length}`, 'editor']);
  });

  it('makes a short text and its editor at once', () => {
    render(<MonacoCodeEditor {...props} value="short" />);
    expect(fake.log).toEqual(['model 5', 'editor']);
  });

  it('takes a value given while the long text’s editor was being made, and drops an editor not made yet', () => {
    vi.useFakeTimers();
    const view = render(<MonacoCodeEditor {...props} value={LONG} />);
    view.rerender(<MonacoCodeEditor {...props} value="replaced" />);
    act(() => void vi.runAllTimers());
    expect(fake.log).toEqual([`model ${LONG.length}`, 'editor', 'edit 8']);
    expect(fake.state.text).toBe('replaced');

    fake.reset();
    const gone = render(<MonacoCodeEditor {...props} value={LONG} />);
    gone.unmount();
    act(() => void vi.runAllTimers());
    expect(fake.log).toEqual([`model ${LONG.length}`]);
    expect(fake.state.disposed).toEqual(['model']);
  });

  it('reports an edit once and never reads back the text it holds', () => {
    let value = 'abc';
    const onChange = vi.fn((t: string) => (value = t));
    const view = render(<MonacoCodeEditor {...props} value={value} onChange={onChange} />);
    act(() => fake.type('abcd'));
    view.rerender(<MonacoCodeEditor {...props} value={value} onChange={onChange} />);
    view.rerender(<MonacoCodeEditor {...props} value={value} onChange={onChange} />);
    expect(onChange.mock.calls).toEqual([['abcd']]);
    expect(fake.log).toEqual(['model 3', 'editor', 'read']);
    view.unmount();
    expect(fake.state.disposed).toEqual(['editor', 'model']);
  });

  it.each([
    { name: 'a new text', steps: ['a', 'bb'], text: 'bb', edits: 1 },
    { name: 'the first text again after a key', steps: ['a', { type: 'ab' }, 'ab', 'a'], text: 'a', edits: 1 },
    { name: 'the same new text twice', steps: ['a', 'bb', 'bb'], text: 'bb', edits: 1 },
    { name: 'a key the value has not followed yet', steps: ['a', { type: 'ab' }, 'a'], text: 'ab', edits: 0 },
  ])('takes a value from elsewhere as an edit: $name', ({ steps, text, edits }) => {
    const [first, ...rest] = steps as [string, ...(string | { type: string })[]];
    const onChange = vi.fn();
    const view = render(<MonacoCodeEditor {...props} value={first} onChange={onChange} />);
    for (const step of rest) {
      if (typeof step === 'string') view.rerender(<MonacoCodeEditor {...props} value={step} onChange={onChange} />);
      else act(() => fake.type(step.type));
    }
    expect(fake.state.text).toBe(text);
    expect(fake.log.filter((l) => /^edit \d/.test(l))).toHaveLength(edits);
    // A value taken from outside is not reported back as the user's edit.
    expect(onChange.mock.calls.every(([t]) => steps.some((s) => typeof s === 'object' && s.type === t))).toBe(true);
  });
});
