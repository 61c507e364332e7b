import { act, fireEvent, screen } from '@testing-library/react';
import { message } from 'antd';
import { BodyEditor } from '../../../components/request/BodyEditor';
import { NoteTextArea } from '../../../components/editor/NoteTextArea';
import { LONG_TEXT_CHARS, charCount } from '../../../components/editor/longText';
import { setRequest } from '../../../store/requestSlice';
import { createRequestBody } from '../../../store/records';
import { installDomStubs } from '../app/domStubs';
import { makeStore, renderWithStore } from '../app/renderWithStore';

// Monaco does not run in jsdom; a text area stands in for the code editor.
vi.mock('../../../components/editor', () => ({
  CodeEditor: ({ value, onChange, language }: { value: string; onChange?: (v: string) => void; language?: string }) => (
    <textarea aria-label={`code ${language}`} value={value} onChange={(e) => onChange?.(e.target.value)} />
  ),
}));

vi.setConfig({ testTimeout: 30000 });
beforeAll(() => installDomStubs());
afterEach(() => vi.restoreAllMocks());

const LONG = 'a'.repeat(LONG_TEXT_CHARS - 2);
const paste = (box: HTMLElement, text: string) => fireEvent.paste(box, { clipboardData: { getData: () => text } });

describe('the raw body with a long text', () => {
  function setup(raw = '', id = 'r1') {
    const store = makeStore();
    store.dispatch(setRequest({ id, method: 'POST', bodyType: 'raw', body: { ...createRequestBody(), raw } }));
    renderWithStore(<BodyEditor />, store);
    return store;
  }
  const textBox = () => screen.queryByPlaceholderText('Enter raw body content') as HTMLTextAreaElement | null;
  const codeEditor = () => screen.queryByLabelText('code text') as HTMLTextAreaElement | null;

  it('takes a paste that makes the text long whole into the code editor, and keeps it there until emptied', () => {
    const store = setup('<<>>');
    const box = textBox()!;
    box.setSelectionRange(2, 2);
    expect(paste(box, LONG)).toBe(false);
    const whole = `<<${LONG}>>`;
    expect(store.getState().request.body.raw).toBe(whole);
    expect(textBox()).toBeNull();
    expect(codeEditor()!.value).toBe(whole);

    // Deleting part of it keeps the same editor.
    fireEvent.change(codeEditor()!, { target: { value: 'short now' } });
    expect(store.getState().request.body.raw).toBe('short now');
    expect(codeEditor()!.value).toBe('short now');
    fireEvent.change(codeEditor()!, { target: { value: '' } });
    expect(codeEditor()).toBeNull();
    expect(textBox()!.value).toBe('');
  });

  it('leaves a short paste to the text box, and opens a long stored body in the code editor', () => {
    const store = setup();
    expect(paste(textBox()!, 'hello')).toBe(true);
    act(() => {
      store.dispatch(setRequest({ id: 'r2', method: 'POST', bodyType: 'raw', body: { ...createRequestBody(), raw: `${LONG}${LONG}` } }));
    });
    expect(codeEditor()!.value).toBe(`${LONG}${LONG}`);
    act(() => {
      store.dispatch(setRequest({ id: 'r3', method: 'POST', bodyType: 'raw', body: { ...createRequestBody(), raw: 'small' } }));
    });
    expect(textBox()!.value).toBe('small');
  });
});

describe('a note box', () => {
  it.each([
    // [text in the box, selection, pasted length, taken]
    ['', [0, 0], LONG_TEXT_CHARS, true],
    ['', [0, 0], LONG_TEXT_CHARS + 1, false],
    ['abcd', [0, 4], LONG_TEXT_CHARS, true],
    ['abcd', [4, 4], LONG_TEXT_CHARS, false],
    ['abcd', [1, 3], 10_000_000, false],
  ] as const)('with %j, selection %j: a paste of %i characters taken: %s', (value, [start, end], length, taken) => {
    const warning = vi.spyOn(message, 'warning').mockImplementation((() => {}) as never);
    const onChange = vi.fn();
    renderWithStore(<NoteTextArea aria-label="Notes" value={value} onChange={onChange} />);
    const box = screen.getByLabelText('Notes') as HTMLTextAreaElement;
    box.setSelectionRange(start, end);
    expect(paste(box, 'x'.repeat(length))).toBe(taken);
    expect(box.maxLength).toBe(LONG_TEXT_CHARS);
    if (taken) expect(warning).not.toHaveBeenCalled();
    else expect(warning).toHaveBeenCalledWith(expect.stringContaining(`too long for this field, which holds up to ${charCount(LONG_TEXT_CHARS)} characters`), 8);
  });

  it('refuses a long dropped text the same way', () => {
    const warning = vi.spyOn(message, 'warning').mockImplementation((() => {}) as never);
    renderWithStore(<NoteTextArea aria-label="Notes" value="" onChange={vi.fn()} />);
    const dropped = fireEvent.drop(screen.getByLabelText('Notes'), { dataTransfer: { getData: () => 'x'.repeat(2_000_000) } });
    expect(dropped).toBe(false);
    expect(warning).toHaveBeenCalledWith(expect.stringContaining('The text (2.0 million characters) is too long'), 8);
  });
});
