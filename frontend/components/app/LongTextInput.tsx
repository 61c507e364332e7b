// Inputs for a name, value or description that may be very long: they edit the text's start and
// keep the rest (see longField.ts); a text that fits is edited whole, as by a plain input. While a
// part is kept aside, the field's clear button empties the whole text, so that it can be replaced.

import { useRef } from 'react';
import { Input, Typography, type InputProps } from 'antd';
import type { TextAreaProps } from 'antd/es/input/TextArea';
import { fieldParts, joinedValue, keptNote, type FieldParts } from './longField';

export interface LongTextInputProps extends Omit<InputProps, 'value' | 'onChange'> {
  value: string;
  onChange: (value: string) => void;
}

export interface LongTextAreaProps extends Omit<TextAreaProps, 'value' | 'onChange'> {
  value: string;
  onChange: (value: string) => void;
}

/** The split of `value` between the field and the part kept aside, kept from one drawing to the next. */
function useFieldParts(value: string): FieldParts {
  const tail = useRef('');
  const parts = fieldParts(value, tail.current);
  tail.current = parts.tail;
  return parts;
}

/** The value after a change event of the field; the clear button reports its click as the change. */
function changedValue(e: { type: string; target: { value: string } }, parts: FieldParts): string {
  return e.type === 'click' ? '' : joinedValue(e.target.value, parts);
}

function KeptNote({ parts }: { parts: FieldParts }) {
  if (!parts.tail) return null;
  return (
    <Typography.Text type="secondary" className="long-text-note" style={{ display: 'block', fontSize: 12, marginTop: 4 }}>
      {keptNote(parts)}
    </Typography.Text>
  );
}

export function LongTextInput({ value, onChange, ...rest }: LongTextInputProps) {
  const parts = useFieldParts(value);
  return (
    <>
      <Input {...rest} allowClear={parts.tail ? true : rest.allowClear} value={parts.field} onChange={(e) => onChange(changedValue(e, parts))} />
      <KeptNote parts={parts} />
    </>
  );
}

/** The text box of several lines for a text that may be very long (a description). */
export function LongTextArea({ value, onChange, ...rest }: LongTextAreaProps) {
  const parts = useFieldParts(value);
  return (
    <>
      <Input.TextArea {...rest} allowClear={parts.tail ? true : rest.allowClear} value={parts.field} onChange={(e) => onChange(changedValue(e, parts))} />
      <KeptNote parts={parts} />
    </>
  );
}
