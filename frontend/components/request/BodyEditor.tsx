// The "Body" tab: the body type choice, locked by the Content-Type row, and the editor of the
// chosen type. Files for form data and binary bodies are picked with the native file dialog;
// their bytes are read only when the request is sent.

import { useEffect, useRef, type ClipboardEvent, type DragEvent } from 'react';
import { Button, Input, Radio, Typography, message } from 'antd';
import { CloseOutlined, DeleteOutlined, InboxOutlined, PaperClipOutlined, PlusOutlined, UploadOutlined } from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { commitHeldEdits } from './heldEdits';
import { DEFAULT_REQUEST_BODY, type BodyType, type FormField, type KeyValue } from '../../store/records';
import {
  addFormData,
  addUrlEncoded,
  removeFormData,
  removeUrlEncoded,
  setBinaryPath,
  setBodyType,
  setJsonBody,
  setRawBody,
  updateFormData,
  updateUrlEncoded,
  selectRequestBody,
  selectRequestBodyType,
  selectRequestHeaders,
  selectRequestId,
  selectRequestMethod,
} from '../../store/requestSlice';
import { CodeEditor } from '../editor';
import { LONG_TEXT_CHARS, textAfterInsert } from '../editor/longText';
import {
  bodyTypeLock,
  droppedFilePath,
  fileNameOfPath,
  formatJsonText,
  requiredBodyType,
  withFormFieldType,
  withPickedFile,
  withoutFile,
} from './bodyTypeLock';
import { NO_AUTOCORRECT, RowTextField, checkboxEnabledColumn, deleteRowColumn, holdsTyping, rowEditPreparer, rowNow } from './rowColumns';
import { RowTable, type RowColumn } from './RowTable';

export const BODY_TYPE_CHOICES: readonly { value: BodyType; label: string }[] = [
  { value: 'none', label: 'None' },
  { value: 'json', label: 'JSON' },
  { value: 'form-data', label: 'Form Data' },
  { value: 'x-www-form-urlencoded', label: 'URL Encoded' },
  { value: 'raw', label: 'Raw' },
  { value: 'binary', label: 'Binary' },
];

const JSON_EDITOR_OPTIONS = { formatOnType: true, formatOnPaste: true };

/**
 * Opens the native file picker for one file: the chosen path, or null when cancelled or when the
 * picker failed (the failure is reported to the user).
 */
export async function pickFile(): Promise<string | null> {
  try {
    const { open } = await import('../../services/shellDialog');
    const answer = await open({ multiple: false, title: 'Select File' });
    return typeof answer === 'string' && answer !== '' ? answer : null;
  } catch (err) {
    console.error('Failed to open file dialog:', err);
    void message.error('Failed to open file picker');
    return null;
  }
}

function FormDataEditor({ rows }: { rows: readonly FormField[] }) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const update = (index: number, data: FormField) => dispatch(updateFormData({ index, data }));
  // A row of a long list holds what is typed into it (see heldEdits.ts); a change made otherwise
  // starts from the rows as they are now.
  const hold = holdsTyping(rows);
  const rowsNow = () => store.getState().request.body.formData;
  const current = (index: number) => rowsNow()[index];
  const prepare = rowEditPreparer(rowsNow);

  const choose = async (index: number) => {
    const path = await pickFile();
    if (path !== null) update(index, withPickedFile(rowNow(rowsNow, index), path));
  };

  const columns: RowColumn[] = [
    checkboxEnabledColumn((index) => rows[index], update, rowsNow),
    {
      title: 'Key',
      key: 'key',
      render: (index) => (
        <RowTextField row={rows[index]} field="key" placeholder="Parameter name" update={(row) => update(index, row)} hold={hold} current={() => current(index)} prepare={prepare} />
      ),
    },
    {
      title: 'Value',
      key: 'value',
      render: (index) => {
        const row = rows[index];
        if (row.type !== 'file') {
          return <RowTextField row={row} field="value" placeholder="Parameter value" update={(next) => update(index, next)} hold={hold} current={() => current(index)} prepare={prepare} />;
        }
        const disabled = row.enabled === false;
        return (
          <div style={{ display: 'flex', gap: 4, alignItems: 'center' }}>
            <Button className="form-file-button" icon={<UploadOutlined />} disabled={disabled} onClick={() => void choose(index)}>
              {row.fileName || 'Select File'}
            </Button>
            {row.value && (
              <Button size="small" aria-label="Clear file" icon={<CloseOutlined />} disabled={disabled} onClick={() => update(index, withoutFile(rowNow(rowsNow, index)))} />
            )}
          </div>
        );
      },
    },
    {
      title: 'Type',
      key: 'type',
      width: 120,
      render: (index) => {
        const row = rows[index];
        return (
          <Radio.Group
            size="small"
            optionType="button"
            buttonStyle="solid"
            value={row.type ?? 'text'}
            disabled={row.enabled === false}
            onChange={(e) => update(index, withFormFieldType(rowNow(rowsNow, index), e.target.value))}
            options={[
              { value: 'text', label: 'Text' },
              { value: 'file', label: 'File' },
            ]}
          />
        );
      },
    },
    deleteRowColumn('Delete field', (index) => dispatch(removeFormData(index))),
  ];

  return (
    <div className="form-data-editor">
      <Button
        type="primary"
        icon={<PlusOutlined />}
        style={{ marginBottom: 16 }}
        onClick={() => {
          commitHeldEdits();
          dispatch(addFormData({ key: '', value: '', type: 'text', enabled: true }));
        }}
      >
        Add Field
      </Button>
      <RowTable rows={rows} columns={columns} rowKey={(index) => `form-${index}`} />
    </div>
  );
}

function UrlEncodedEditor({ rows }: { rows: readonly KeyValue[] }) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const update = (index: number, param: KeyValue) => dispatch(updateUrlEncoded({ index, param }));
  // As in the form-data editor above.
  const hold = holdsTyping(rows);
  const rowsNow = () => store.getState().request.body.urlencoded;
  const current = (index: number) => rowsNow()[index];
  const prepare = rowEditPreparer(rowsNow);
  const columns: RowColumn[] = [
    checkboxEnabledColumn((index) => rows[index], update, rowsNow),
    {
      title: 'Key',
      key: 'key',
      render: (index) => (
        <RowTextField row={rows[index]} field="key" placeholder="Parameter name" update={(row) => update(index, row)} hold={hold} current={() => current(index)} prepare={prepare} />
      ),
    },
    {
      title: 'Value',
      key: 'value',
      render: (index) => (
        <RowTextField row={rows[index]} field="value" placeholder="Parameter value" update={(row) => update(index, row)} hold={hold} current={() => current(index)} prepare={prepare} />
      ),
    },
    deleteRowColumn('Delete parameter', (index) => dispatch(removeUrlEncoded(index))),
  ];
  return (
    <div className="urlencoded-editor">
      <Button
        type="primary"
        icon={<PlusOutlined />}
        style={{ marginBottom: 16 }}
        onClick={() => {
          commitHeldEdits();
          dispatch(addUrlEncoded({ key: '', value: '', enabled: true }));
        }}
      >
        Add Parameter
      </Button>
      <RowTable rows={rows} columns={columns} rowKey={(index) => `url-${index}`} />
    </div>
  );
}

/**
 * The "Raw" body: a text box, or the code editor once the text is long (a text box lays out its
 * whole text at each key). A paste that makes the text long goes straight to the code editor, never
 * through the text box. The code editor stays until the text is emptied or another request loaded,
 * so that deleting part of a long text never swaps the editor under the user's hands.
 */
function RawBodyEditor({ text }: { text: string }) {
  const dispatch = useAppDispatch();
  const requestId = useAppSelector(selectRequestId);
  const inCodeEditor = useRef<{ requestId: string | undefined } | null>(null);
  if (inCodeEditor.current && (inCodeEditor.current.requestId !== requestId || text === '')) inCodeEditor.current = null;
  if (!inCodeEditor.current && text.length >= LONG_TEXT_CHARS) inCodeEditor.current = { requestId };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = e.clipboardData?.getData('text/plain') ?? '';
    const box = e.currentTarget;
    const end = box.selectionEnd ?? box.value.length;
    const next = textAfterInsert(box.value, box.selectionStart ?? end, end, pasted);
    if (next.length < LONG_TEXT_CHARS) return;
    e.preventDefault();
    dispatch(setRawBody(next));
  };

  if (inCodeEditor.current) {
    return (
      <div className="raw-body-editor raw-body-code-editor">
        {/* Unwrapped: wrapping has the editor measure every line of the text up front. */}
        <CodeEditor value={text} language="text" theme="vs-dark" height="300px" lineNumbers wordWrap={false} onChange={(value) => dispatch(setRawBody(value))} />
      </div>
    );
  }
  return (
    <Input.TextArea
      className="raw-body-editor"
      placeholder="Enter raw body content"
      autoSize={{ minRows: 10, maxRows: 20 }}
      value={text}
      onPaste={onPaste}
      onChange={(e) => dispatch(setRawBody(e.target.value))}
      {...NO_AUTOCORRECT}
    />
  );
}

export const DROP_NOT_A_FILE = 'The dropped item is not a local file. Click the area to select the file instead.';

function BinaryUploader({ path }: { path: string }) {
  const dispatch = useAppDispatch();
  const choose = async () => {
    const picked = await pickFile();
    if (picked !== null) dispatch(setBinaryPath(picked));
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    const dropped = droppedFilePath(e.dataTransfer?.getData('text/uri-list'));
    if (dropped) dispatch(setBinaryPath(dropped));
    else void message.warning(DROP_NOT_A_FILE);
  };
  return (
    <div className="binary-uploader">
      <div
        className="binary-drop-zone ant-upload ant-upload-drag"
        role="button"
        tabIndex={0}
        style={{ padding: 16, textAlign: 'center', cursor: 'pointer' }}
        onClick={() => void choose()}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') void choose();
        }}
        onDragOver={(e) => e.preventDefault()}
        onDrop={onDrop}
      >
        <p className="ant-upload-drag-icon">
          <InboxOutlined />
        </p>
        <p className="ant-upload-text">Click or drag file to this area to upload</p>
        <p className="ant-upload-hint">Support for a single file upload. The file will be sent as binary data.</p>
      </div>
      {path && (
        <div className="binary-file" style={{ display: 'flex', alignItems: 'center', gap: 8, marginTop: 8 }}>
          <PaperClipOutlined />
          <Typography.Text title={path}>{fileNameOfPath(path)}</Typography.Text>
          <Button size="small" type="text" aria-label="Remove file" icon={<DeleteOutlined />} onClick={() => dispatch(setBinaryPath(''))} />
        </div>
      )}
    </div>
  );
}

export interface BodyEditorProps {
  className?: string;
}

export function BodyEditor({ className }: BodyEditorProps) {
  const dispatch = useAppDispatch();
  const method = useAppSelector(selectRequestMethod);
  const bodyType = useAppSelector(selectRequestBodyType);
  const headers = useAppSelector(selectRequestHeaders);
  const stored = useAppSelector(selectRequestBody);
  const body = {
    json: stored?.json ?? DEFAULT_REQUEST_BODY.json,
    raw: stored?.raw ?? DEFAULT_REQUEST_BODY.raw,
    formData: stored?.formData ?? [],
    urlencoded: stored?.urlencoded ?? [],
    binaryPath: stored?.binaryPath ?? DEFAULT_REQUEST_BODY.binaryPath,
  };
  const lock = bodyTypeLock(headers);

  useEffect(() => {
    const required = requiredBodyType(method, bodyType, headers);
    if (required !== null) dispatch(setBodyType(required));
  }, [dispatch, method, bodyType, headers]);

  const formatJson = () => {
    const formatted = formatJsonText(body.json);
    if (formatted === null) void message.error('Invalid JSON');
    else dispatch(setJsonBody(formatted));
  };

  let content;
  switch (bodyType) {
    case 'json':
      content = (
        <div className="json-editor-container">
          <div className="editor-toolbar" style={{ marginBottom: 8 }}>
            <Button onClick={formatJson}>Format JSON</Button>
          </div>
          <CodeEditor
            value={body.json}
            language="json"
            theme="vs-dark"
            height="300px"
            minimap
            lineNumbers
            wordWrap
            options={JSON_EDITOR_OPTIONS}
            onChange={(text) => dispatch(setJsonBody(text))}
          />
        </div>
      );
      break;
    case 'raw':
      content = <RawBodyEditor text={body.raw} />;
      break;
    case 'form-data':
      content = <FormDataEditor rows={body.formData} />;
      break;
    case 'x-www-form-urlencoded':
      content = <UrlEncodedEditor rows={body.urlencoded} />;
      break;
    case 'binary':
      content = <BinaryUploader path={body.binaryPath} />;
      break;
    default:
      content = <p className="no-body-message">This request does not have a body.</p>;
  }

  return (
    <div className={className ? `body-editor ${className}` : 'body-editor'}>
      <div className="body-type-selector" style={{ marginBottom: 12 }}>
        <Radio.Group
          value={bodyType}
          onChange={(e) => dispatch(setBodyType(e.target.value))}
          options={BODY_TYPE_CHOICES.map((c) => ({ ...c, disabled: lock !== null && !lock.allowed.includes(c.value) }))}
        />
      </div>
      <div className="body-content">{content}</div>
    </div>
  );
}

export default BodyEditor;
