// The "Headers" tab: header rows with name and value completion, secret values masked until
// the row's eye button is pressed, and a button that adds a few common headers.

import { useMemo, useRef, useState } from 'react';
import { AutoComplete, Button, Input, Tooltip } from 'antd';
import { DeleteOutlined, EyeInvisibleOutlined, EyeOutlined, PlusOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { commitHeldEdits } from './heldEdits';
import type { KeyValue } from '../../store/records';
import { addHeader, removeHeader, updateHeader, selectRequestHeaders, selectRequestId, selectRequestMethod } from '../../store/requestSlice';
import { COMMON_HEADER_NAMES, RowIdentities, commonHeadersFor, matchingOptions, valueField, valueSuggestionsFor } from './headerSuggestions';
import { useTabSelector } from './tabPane';
import { HeldText, NO_AUTOCORRECT, holdsTyping, rowEditPreparer, switchEnabledColumn } from './rowColumns';
import { RowTable, type RowColumn } from './RowTable';

// The completion fields are text fields: as search fields the web view would clear them on Escape.

const asOptions = (values: readonly string[]) => values.map((value) => ({ value }));

export function HeadersEditor() {
  const dispatch = useAppDispatch();
  const requestId = useTabSelector(selectRequestId);
  const method = useTabSelector(selectRequestMethod);
  const headers = useTabSelector(selectRequestHeaders);
  const identities = useRef(new RowIdentities());
  // Rows shown in clear, by row identity: removing a row never shows another row's secret.
  const [shown, setShown] = useState<ReadonlySet<string>>(new Set());
  // The secret row the user is typing in: masked only once the field is left.
  const [editing, setEditing] = useState<string | null>(null);

  // The table reads only the rows it draws, by their place: a draw never walks the list.
  const keys = identities.current.sync(requestId, headers.length);

  // What the value cells show besides their rows: a change draws the rows in view again.
  const cellState = useMemo(() => ({ shown, editing }), [shown, editing]);

  const store = useStore<RootState>();
  const update = (index: number, header: KeyValue) => dispatch(updateHeader({ index, header }));
  // A row of a long list holds what is typed into it (see heldEdits.ts); a change made otherwise
  // starts from the rows as they are now.
  const hold = holdsTyping(headers);
  const rowsNow = () => store.getState().request.headers;
  const current = (index: number) => rowsNow()[index];
  const prepare = rowEditPreparer(rowsNow);
  const remove = (index: number) => {
    commitHeldEdits();
    identities.current.remove(index);
    dispatch(removeHeader(index));
  };
  const toggleShown = (rowKey: string) =>
    setShown((prev) => {
      const next = new Set(prev);
      if (next.has(rowKey)) next.delete(rowKey);
      else next.add(rowKey);
      return next;
    });

  const renderValue = (index: number) => {
    const row = headers[index];
    const rowKey = keys[index];
    const isShown = shown.has(rowKey);
    const field = valueField(row, isShown, editing === rowKey);
    const commit = (value: string) => update(index, { ...current(index), value });
    let input;
    if (field.kind === 'suggest') {
      input = (
        <HeldText value={field.display} hold={hold} commit={commit} prepare={prepare}>
          {({ text, change, leave }) => (
            <AutoComplete
              style={{ width: '100%' }}
              value={text}
              options={asOptions(matchingOptions(valueSuggestionsFor(row.key) ?? [], text))}
              onChange={change}
              onBlur={leave}
            >
              <Input type="text" placeholder="Header value" aria-label="Header value" {...NO_AUTOCORRECT} />
            </AutoComplete>
          )}
        </HeldText>
      );
    } else {
      // One field element for the password, masked and plain forms, so typing never loses focus.
      input = (
        <HeldText value={field.display} hold={hold && !field.readOnly} commit={commit} prepare={prepare}>
          {({ text, change, leave }) => (
            <Input
              type={field.kind === 'password' ? 'password' : 'text'}
              placeholder="Header value"
              aria-label="Header value"
              autoComplete={field.kind === 'password' ? 'new-password' : 'off'}
              value={text}
              readOnly={field.readOnly}
              className={field.kind === 'masked' ? 'masked-header-value' : undefined}
              onChange={field.readOnly ? undefined : (e) => change(e.target.value)}
              onFocus={() => field.kind === 'password' && setEditing(rowKey)}
              onBlur={() => {
                leave();
                setEditing((cur) => (cur === rowKey ? null : cur));
              }}
              {...NO_AUTOCORRECT}
            />
          )}
        </HeldText>
      );
    }
    return (
      <div style={{ display: 'flex', gap: 4 }}>
        <div style={{ flex: 1, minWidth: 0 }}>{input}</div>
        {field.eye && (
          <Button
            aria-label={isShown ? 'Hide value' : 'Show value'}
            icon={isShown ? <EyeInvisibleOutlined /> : <EyeOutlined />}
            onClick={() => toggleShown(rowKey)}
          />
        )}
      </div>
    );
  };

  const columns: RowColumn[] = [
    switchEnabledColumn((index) => headers[index], update, rowsNow),
    {
      title: 'Key',
      key: 'key',
      render: (index) => (
        <HeldText value={headers[index].key} hold={hold} commit={(key) => update(index, { ...current(index), key })} prepare={prepare}>
          {({ text, change, leave }) => (
            <AutoComplete
              style={{ width: '100%' }}
              value={text}
              options={asOptions(matchingOptions(COMMON_HEADER_NAMES, text))}
              onChange={(key: string) => change(key)}
              onBlur={leave}
            >
              <Input type="text" placeholder="Header name (e.g., X-Custom-Header)" aria-label="Header name" {...NO_AUTOCORRECT} />
            </AutoComplete>
          )}
        </HeldText>
      ),
    },
    { title: 'Value', key: 'value', render: renderValue },
    {
      title: 'Actions',
      key: 'actions',
      width: 100,
      render: (index) => (
        <Tooltip title="Delete header">
          <Button aria-label="Delete header" danger type="text" icon={<DeleteOutlined />} onClick={() => remove(index)} />
        </Tooltip>
      ),
    },
  ];

  return (
    <div className="headers-editor">
      <div className="headers-toolbar" style={{ display: 'flex', gap: 8, marginBottom: 8 }}>
        <Button
          type="primary"
          icon={<PlusOutlined />}
          onClick={() => {
            commitHeldEdits();
            dispatch(addHeader({ key: '', value: '', enabled: true }));
          }}
        >
          Add Header
        </Button>
        <Button
          onClick={() => {
            commitHeldEdits();
            commonHeadersFor(method).forEach((row) => dispatch(addHeader(row)));
          }}
        >
          Add Common Headers
        </Button>
      </div>
      <RowTable className="headers-table" rows={headers} columns={columns} rowKey={(index) => keys[index]} deps={cellState} />
    </div>
  );
}

export default HeadersEditor;
