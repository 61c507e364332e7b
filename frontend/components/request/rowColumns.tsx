// Table columns the request's row editors (headers, parameters, form fields) have in common.
import { Checkbox, Input, Switch } from 'antd';

/**
 * Row lists longer than this are drawn windowed: only the rows in view (and a few around them) are
 * laid out, so a request with thousands of headers or parameters opens at once. Shorter lists are
 * drawn whole, as a plain table.
 */
export const WINDOWED_ROWS_FROM = 100;
/** Height of the scrolling body of a windowed row list. */
export const WINDOWED_TABLE_HEIGHT = 400;

/** The Table props of a row editor holding `count` rows. */
export function rowTableProps(count: number): { virtual?: true; scroll?: { y: number } } {
  return count > WINDOWED_ROWS_FROM ? { virtual: true, scroll: { y: WINDOWED_TABLE_HEIGHT } } : {};
}

/** Text fields for names, values and secrets: no capitals, corrections or spelling marks. */
export const NO_AUTOCORRECT = { autoCapitalize: 'off', autoCorrect: 'off', spellCheck: false } as const;

interface EditableRow {
  key: string;
  value: string;
  enabled: boolean;
}

/** An untitled "Enabled" check box column; rows without the flag count as enabled. */
export function checkboxEnabledColumn<R extends EditableRow>(update: (row: R) => void) {
  return {
    key: 'enabled',
    width: 40,
    render: (_: unknown, row: R) => (
      <Checkbox aria-label="Enabled" checked={row.enabled !== false} onChange={(e) => update({ ...row, enabled: e.target.checked })} />
    ),
  };
}

/** An "Enabled" switch column. */
export function switchEnabledColumn<R extends EditableRow>(update: (row: R) => void) {
  return enabledColumn<R>((row) => row.enabled, (row, enabled) => update({ ...row, enabled }));
}

/** The "Enabled" column for rows that hold their record rather than being it. */
export function enabledColumn<R>(enabledOf: (row: R) => boolean, setEnabled: (row: R, enabled: boolean) => void) {
  return {
    title: 'Enabled',
    key: 'enabled',
    width: 80,
    render: (_: unknown, row: R) => (
      <Switch size="small" aria-label="Enabled" checked={enabledOf(row)} onChange={(enabled) => setEnabled(row, enabled)} />
    ),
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
