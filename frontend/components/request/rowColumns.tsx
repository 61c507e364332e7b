// Table columns the request's row editors (headers, parameters, form fields) have in common. A
// column reads its row by its place in the list, through the accessors it is given.
import { Checkbox, Input, Switch } from 'antd';
import type { RowColumn } from './RowTable';

/** Text fields for names, values and secrets: no capitals, corrections or spelling marks. */
export const NO_AUTOCORRECT = { autoCapitalize: 'off', autoCorrect: 'off', spellCheck: false } as const;

interface EditableRow {
  key: string;
  value: string;
  enabled?: boolean;
}

/** An untitled "Enabled" check box column; rows without the flag count as enabled. */
export function checkboxEnabledColumn<R extends EditableRow>(rowAt: (index: number) => R, update: (index: number, row: R) => void): RowColumn {
  return {
    key: 'enabled',
    width: 40,
    render: (index) => {
      const row = rowAt(index);
      return <Checkbox aria-label="Enabled" checked={row.enabled !== false} onChange={(e) => update(index, { ...row, enabled: e.target.checked })} />;
    },
  };
}

/** An "Enabled" switch column. */
export function switchEnabledColumn<R extends EditableRow>(rowAt: (index: number) => R, update: (index: number, row: R) => void): RowColumn {
  return {
    title: 'Enabled',
    key: 'enabled',
    width: 80,
    render: (index) => {
      const row = rowAt(index);
      return <Switch size="small" aria-label="Enabled" checked={row.enabled} onChange={(enabled) => update(index, { ...row, enabled })} />;
    },
  };
}

/** The text field of a row's name or value, greyed out while the row is disabled. */
export function RowTextField<R extends EditableRow>({
  row,
  field,
  placeholder,
  update,
}: {
  row: R;
  field: 'key' | 'value';
  placeholder: string;
  update: (row: R) => void;
}) {
  return (
    <Input
      placeholder={placeholder}
      value={row[field]}
      disabled={row.enabled === false}
      onChange={(e) => update({ ...row, [field]: e.target.value })}
      {...NO_AUTOCORRECT}
    />
  );
}
