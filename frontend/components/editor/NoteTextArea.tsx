// A text box for short texts (descriptions, notes). A paste or drop that would make its text longer
// than the limit is refused with a notice, and typing stops at the limit: a text box holding
// megabytes would hold the window at each key (see longText.ts).
import type { ClipboardEvent, DragEvent } from 'react';
import { Input, message } from 'antd';
import type { TextAreaProps } from 'antd/es/input/TextArea';
import { LONG_TEXT_CHARS, lengthAfterInsert, tooLongForFieldMessage } from './longText';

export interface NoteTextAreaProps extends Omit<TextAreaProps, 'maxLength'> {
  /** Longest text the box takes (characters). */
  limit?: number;
}

/** Whether inserting `inserted` into the box over its selection is to be refused; says why if so. */
function refused(box: HTMLTextAreaElement, inserted: string, limit: number): boolean {
  const end = box.selectionEnd ?? box.value.length;
  const start = box.selectionStart ?? end;
  const length = lengthAfterInsert(box.value.length, start, end, inserted.length);
  if (length <= limit) return false;
  void message.warning(tooLongForFieldMessage(length, limit), 8);
  return true;
}

export function NoteTextArea({ limit = LONG_TEXT_CHARS, onPaste, onDrop, ...props }: NoteTextAreaProps) {
  const guardPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    if (refused(e.currentTarget, e.clipboardData?.getData('text/plain') ?? '', limit)) e.preventDefault();
    else onPaste?.(e);
  };
  const guardDrop = (e: DragEvent<HTMLTextAreaElement>) => {
    if (refused(e.currentTarget, e.dataTransfer?.getData('text/plain') ?? '', limit)) e.preventDefault();
    else onDrop?.(e);
  };
  return <Input.TextArea {...props} maxLength={limit} onPaste={guardPaste} onDrop={guardDrop} />;
}

export default NoteTextArea;
