// An input for a name or value that may be very long: it edits the value's start and keeps the rest
// (see longField.ts); a value that fits is edited whole, as by a plain input. While a part is kept
// aside, the field's clear button empties the whole value, so that it can be replaced.

import { useRef } from 'react';
import { Input, Typography, type InputProps } from 'antd';
import { fieldParts, joinedValue, keptNote } from './longField';

export interface LongTextInputProps extends Omit<InputProps, 'value' | 'onChange'> {
  value: string;
  onChange: (value: string) => void;
}

export function LongTextInput({ value, onChange, ...rest }: LongTextInputProps) {
  const tail = useRef('');
  const parts = fieldParts(value, tail.current);
  tail.current = parts.tail;
  return (
    <>
      <Input
        {...rest}
        allowClear={parts.tail ? true : rest.allowClear}
        value={parts.field}
        // The clear button reports its click as the change.
        onChange={(e) => onChange(e.type === 'click' ? '' : joinedValue(e.target.value, parts))}
      />
      {parts.tail && (
        <Typography.Text type="secondary" className="long-text-note" style={{ display: 'block', fontSize: 12, marginTop: 4 }}>
          {keptNote(parts)}
        </Typography.Text>
      )}
    </>
  );
}
