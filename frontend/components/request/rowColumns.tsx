// Table columns the request's row editors (headers, parameters, form fields) have in common. A
// column reads its row by its place in the list, through the accessors it is given.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Checkbox, Input, Switch } from 'antd';
import { DeleteOutlined } from '@ant-design/icons';
import { OPEN_ROW_LIST_LENGTH, prepareRowListEdit } from '../../store/requestSlice';
import { commitHeldEdits, createHeldEdit, hasHeldEdits } from './heldEdits';
import type { RowColumn } from './RowTable';

/**
 * Whether a list is long enough for its rows' fields to hold what is typed (see heldEdits.ts): a
 * list the store copies at each change of a row. Shorter lists take every key at once.
 */
export const holdsTyping = (rows: readonly unknown[]): boolean => rows.length > OPEN_ROW_LIST_LENGTH;

/**
 * The `prepare` of a long list's held fields: the list as the store holds it is copied ahead of
 * the commit (see `prepareRowListEdit`), the copy given up once nothing is held any more.
 */
export const rowEditPreparer =
  (rowsNow: () => readonly unknown[]): (() => void) =>
  () =>
    void prepareRowListEdit(rowsNow(), { wanted: hasHeldEdits });

export interface HeldTextState {
  /** What the field shows: the text held, else the row's. */
  text: string;
  /** The field's change: held when holding, else committed at once. */
  change: (text: string) => void;
  /** The field is left: a held text is committed. */
  leave: () => void;
}

/**
 * A row's text field that holds what is typed while `hold` is set, and commits it when typing
 * pauses, when the field is left or taken out of the page, or when `commitHeldEdits` is called.
 * `commit` is called with the text; the latest one given is used. `prepare`, called at each key
 * held, readies the commit meanwhile (see `prepareRowListEdit`).
 */
export function HeldText({
  value,
  hold,
  commit,
  prepare,
  children,
}: {
  value: string;
  hold: boolean;
  commit: (text: string) => void;
  prepare?: () => void;
  children: (state: HeldTextState) => ReactNode;
}) {
  const [held, setHeld] = useState<string | null>(null);
  const latest = useRef(commit);
  latest.current = commit;
  const [edit] = useState(() =>
    createHeldEdit({
      commit: (text) => {
        latest.current(text);
        setHeld(null);
      },
    }),
  );
  useEffect(() => () => edit.commit(), [edit]);
  const change = (text: string) => {
    if (!hold && edit.held() === null) {
      commit(text);
      return;
    }
    edit.type(text);
    setHeld(text);
    prepare?.();
  };
  return <>{children({ text: held ?? value, change, leave: () => edit.commit() })}</>;
}

/** Text fields for names, values and secrets: no capitals, corrections or spelling marks. */
export const NO_AUTOCORRECT = { autoCapitalize: 'off', autoCorrect: 'off', spellCheck: false } as const;

interface EditableRow {
  key: string;
  value: string;
  enabled?: boolean;
}

/**
 * The row at `index` as the store holds it now, with what the fields of the rows still hold
 * committed first: a change of a row that does not come from its text fields (a switch, a file, a
 * removal) then neither loses nor undoes a key typed into a field.
 */
export function rowNow<R>(rowsNow: () => readonly R[], index: number): R {
  commitHeldEdits();
  return rowsNow()[index];
}

/**
 * An untitled "Enabled" check box column; rows without the flag count as enabled. `rowAt` gives
 * the row drawn, `rowsNow` the list as the store holds it when the box is clicked.
 */
export function checkboxEnabledColumn<R extends EditableRow>(rowAt: (index: number) => R, update: (index: number, row: R) => void, rowsNow: () => readonly R[]): RowColumn {
  return {
    key: 'enabled',
    width: 40,
    render: (index) => {
      const row = rowAt(index);
      return <Checkbox aria-label="Enabled" checked={row.enabled !== false} onChange={(e) => update(index, { ...rowNow(rowsNow, index), enabled: e.target.checked })} />;
    },
  };
}

/** An "Enabled" switch column (the accessors as for `checkboxEnabledColumn`). */
export function switchEnabledColumn<R extends EditableRow>(rowAt: (index: number) => R, update: (index: number, row: R) => void, rowsNow: () => readonly R[]): RowColumn {
  return {
    title: 'Enabled',
    key: 'enabled',
    width: 80,
    render: (index) => {
      const row = rowAt(index);
      return <Switch size="small" aria-label="Enabled" checked={row.enabled} onChange={(enabled) => update(index, { ...rowNow(rowsNow, index), enabled })} />;
    },
  };
}

/** The text field of a row's name or value, greyed out while the row is disabled. */
export function RowTextField<R extends EditableRow>({
  row,
  field,
  placeholder,
  update,
  hold = false,
  current = () => row,
  prepare,
}: {
  row: R;
  field: 'key' | 'value';
  placeholder: string;
  /** Called with the row as changed: the row as `current` gives it, with the field's text. */
  update: (row: R) => void;
  /** Whether the field holds what is typed (a row of a long list). */
  hold?: boolean;
  /** The row as the store holds it when the text is committed; the row drawn by default. */
  current?: () => R;
  /** Readies the commit of a held text (see HeldText). */
  prepare?: () => void;
}) {
  return (
    <HeldText value={row[field]} hold={hold} commit={(text) => update({ ...current(), [field]: text })} prepare={prepare}>
      {({ text, change, leave }) => (
        <Input
          placeholder={placeholder}
          value={text}
          disabled={row.enabled === false}
          onChange={(e) => change(e.target.value)}
          onBlur={leave}
          {...NO_AUTOCORRECT}
        />
      )}
    </HeldText>
  );
}

/** A column whose button removes its row, once what the rows' fields still hold is committed. */
export function deleteRowColumn(label: string, remove: (index: number) => void): RowColumn {
  return {
    key: 'delete',
    width: 50,
    render: (index) => (
      <Button
        aria-label={label}
        danger
        icon={<DeleteOutlined />}
        onClick={() => {
          commitHeldEdits();
          remove(index);
        }}
      />
    ),
  };
}
