// "Import Request": one pasted request as cURL, Postman or OpenAPI text, optionally saved into a
// collection, handed to the host, which loads it into the editor.

import { useEffect, useRef, useState, type ClipboardEvent } from 'react';
import { Alert, Button, Checkbox, Divider, Input, Modal, Radio, Select, Space, Typography, message } from 'antd';
import { ApiOutlined, CodeOutlined, FileTextOutlined, FolderOutlined } from '@ant-design/icons';
import type { TextAreaRef } from 'antd/es/input/TextArea';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectTheme } from '../../store/uiSlice';
import { addRequest, selectCollections } from '../../store/collectionSlice';
import { loadRequest } from '../../store/requestSlice';
import { useEditorLoader } from './useEditorLoader';
import type { Request } from '../../store/records';
import { useDialogContainer } from '../app/appDialogs';
import { convertPastedRequestOffThread } from './pastedImportRunner';
import { nextTask } from '../../store/partedStorage';
import {
  IMPORT_PLACEHOLDERS,
  LARGE_PASTE_CHARS,
  importTip,
  largeTextNotice,
  largeTextPreview,
  textAfterPaste,
  nameTakenIn,
  nameTakenMessage,
  type RequestImportFormat,
} from './importRequestRules';

export interface ImportRequestModalProps {
  open: boolean;
  onCancel: () => void;
  onImport: (request: Request, format: RequestImportFormat) => void;
}

const { Text, Paragraph } = Typography;

const CURL_HELP_EXAMPLE =
  'curl -X POST "https://api.example.com/users" -H "Content-Type: application/json" -d \'{"name": "Jane Doe", "email": "jane@example.com"}\'';

const POSTMAN_HELP_EXAMPLE = JSON.stringify(
  {
    name: 'Example Request',
    request: {
      method: 'POST',
      header: [{ key: 'Content-Type', value: 'application/json' }],
      url: { raw: 'https://api.example.com/users', protocol: 'https', host: ['api', 'example', 'com'], path: ['users'] },
      body: { mode: 'raw', raw: '{"name": "Jane Doe", "email": "jane@example.com"}' },
    },
  },
  null,
  2,
);

const OPENAPI_HELP_EXAMPLE = JSON.stringify(
  {
    openapi: '3.0.0',
    paths: {
      '/users': {
        post: {
          summary: 'Create a user',
          requestBody: {
            content: {
              'application/json': {
                schema: { type: 'object', properties: { name: { type: 'string' }, email: { type: 'string' } } },
                example: { name: 'Jane Doe', email: 'jane@example.com' },
              },
            },
          },
          responses: { '201': { description: 'User created' } },
        },
      },
    },
  },
  null,
  2,
);

function HelpContent({ format, dark }: { format: RequestImportFormat; dark: boolean }) {
  const code = { background: dark ? '#262626' : '#f5f5f5', color: dark ? '#e6e6e6' : '#333', padding: 8, borderRadius: 4, whiteSpace: 'pre-wrap' as const, wordBreak: 'break-all' as const, fontSize: 12 };
  if (format === 'curl') {
    return (
      <div>
        <Paragraph>You can paste a cURL command (often copied from Chrome DevTools or other sources) to quickly create a request with the same properties.</Paragraph>
        <Text strong>Supported cURL features:</Text>
        <ul>
          <li>HTTP methods (GET, POST, PUT, DELETE, etc.)</li>
          <li>Headers (-H, --header)</li>
          <li>Request body (-d, --data, --data-raw)</li>
          <li>Form data (-F)</li>
          <li>URL-encoded data (--data-urlencode)</li>
          <li>Basic authentication (-u, --user)</li>
          <li>Bearer tokens (via Authorization header)</li>
        </ul>
        <Text strong>Example:</Text>
        <pre style={code}>{CURL_HELP_EXAMPLE}</pre>
      </div>
    );
  }
  if (format === 'postman') {
    return (
      <div>
        <Paragraph>You can paste a Postman Collection (v2.1) or a single request in JSON format to import it into Korvanex.</Paragraph>
        <Text strong>Example for a single request:</Text>
        <pre style={code}>{POSTMAN_HELP_EXAMPLE}</pre>
      </div>
    );
  }
  return (
    <div>
      <Paragraph>You can paste a single OpenAPI path and operation in JSON or YAML format to import it as a request.</Paragraph>
      <Text strong>Example (JSON):</Text>
      <pre style={code}>{OPENAPI_HELP_EXAMPLE}</pre>
    </div>
  );
}

export function ImportRequestModal({ open, onCancel, onImport }: ImportRequestModalProps) {
  const dispatch = useAppDispatch();
  const collections = useAppSelector(selectCollections);
  const dark = useAppSelector(selectTheme) === 'dark';

  const [text, setText] = useState('');
  // A long pasted text is kept here whole while the box shows only its start (read-only).
  const [textAside, setTextAside] = useState(false);
  const [format, setFormat] = useState<RequestImportFormat>('curl');
  const [error, setError] = useState<string | null>(null);
  const [helpShown, setHelpShown] = useState(false);
  const [saveToCollection, setSaveToCollection] = useState(false);
  const [collectionId, setCollectionId] = useState<string | undefined>(undefined);
  const [name, setName] = useState('');
  const [converting, setConverting] = useState(false);
  // Counts conversions started and dialogs cancelled: a conversion answers only if still current.
  const run = useRef(0);
  const textRef = useRef<TextAreaRef>(null);
  const container = useDialogContainer();

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => textRef.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [open]);

  const clear = () => {
    setText('');
    setTextAside(false);
    setError(null);
    setSaveToCollection(false);
    setCollectionId(undefined);
    setName('');
  };

  const cancel = () => {
    run.current++;
    setConverting(false);
    clear();
    setFormat('curl');
    setHelpShown(false);
    onCancel();
  };

  const onTextChange = (value: string) => {
    setText(value);
    setError(null);
    if (format !== 'curl' && value.trim().startsWith('curl ')) setFormat('curl');
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    if (textAside) return;
    const pasted = e.clipboardData?.getData('text/plain') ?? '';
    if (pasted.length < LARGE_PASTE_CHARS) return;
    e.preventDefault();
    const box = e.currentTarget;
    setTextAside(true);
    onTextChange(textAfterPaste(box.value, box.selectionStart ?? box.value.length, box.selectionEnd ?? box.value.length, pasted));
  };

  const doImport = async () => {
    const mine = ++run.current;
    setConverting(true);
    const result = await convertPastedRequestOffThread(text, format);
    if (mine !== run.current) return;
    const fail = (text: string) => {
      setConverting(false);
      setError(text);
    };
    if (!result.ok) {
      fail(result.error);
      return;
    }
    if (saveToCollection) {
      const collection = collections.find((c) => c.id === collectionId);
      if (!collection) {
        fail('Please select a collection to save to');
        return;
      }
      if (!name.trim()) {
        fail('Please enter a name for the request');
        return;
      }
      if (nameTakenIn(collection, null, name.trim())) {
        fail(nameTakenMessage(name.trim()));
        return;
      }
      dispatch(addRequest({ collectionId: collection.id, request: result.request, name: name.trim() }));
      // The tree and this dialog draw the new item in this turn, the editor the request in the next:
      // both in one turn made one long block of the window with a request of a million rows.
      await nextTask();
      if (mine !== run.current) return;
    }
    setConverting(false);
    if (result.notice) message.warning(result.notice, 8);
    onImport(result.request, format);
  };

  return (
    <Modal
      title="Import Request"
      open={open}
      getContainer={container}
      width={700}
      onCancel={cancel}
      footer={[
        <Button key="help" onClick={() => setHelpShown((h) => !h)}>
          Help
        </Button>,
        <Button key="clear" onClick={clear}>
          Clear
        </Button>,
        <Button key="import" type="primary" disabled={!text.trim()} loading={converting} onClick={() => void doImport()}>
          Import
        </Button>,
      ]}
    >
      {error && <Alert type="error" showIcon closable message="Import Error" description={error} onClose={() => setError(null)} style={{ marginBottom: 16 }} />}
      <Space>
        <Text>Import Format:</Text>
        <Radio.Group
          buttonStyle="solid"
          value={format}
          onChange={(e) => {
            setFormat(e.target.value as RequestImportFormat);
            setError(null);
          }}
        >
          <Radio.Button value="curl">
            <CodeOutlined /> cURL
          </Radio.Button>
          <Radio.Button value="postman">
            <ApiOutlined /> Postman
          </Radio.Button>
          <Radio.Button value="openapi">
            <FileTextOutlined /> OpenAPI
          </Radio.Button>
        </Radio.Group>
      </Space>
      <Divider />
      {helpShown && (
        <Alert
          type="info"
          closable
          message={`${format.toUpperCase()} Import Help`}
          description={<HelpContent format={format} dark={dark} />}
          onClose={() => setHelpShown(false)}
          style={{ marginBottom: 16 }}
        />
      )}
      {textAside && <Alert type="info" showIcon message={largeTextNotice(text)} style={{ marginBottom: 8 }} />}
      <Input.TextArea
        ref={textRef}
        aria-label="Import text"
        rows={10}
        value={textAside ? largeTextPreview(text) : text}
        readOnly={textAside}
        placeholder={IMPORT_PLACEHOLDERS[format]}
        onChange={(e) => {
          if (textAside) return;
          // A long text that came without a paste (dropped, or typed past the limit) is set aside too.
          if (e.target.value.length >= LARGE_PASTE_CHARS) setTextAside(true);
          onTextChange(e.target.value);
        }}
        onPaste={onPaste}
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
      />
      <Divider />
      <Checkbox checked={saveToCollection} onChange={(e) => setSaveToCollection(e.target.checked)}>
        <FolderOutlined /> Save to Collection
      </Checkbox>
      {saveToCollection && (
        <div style={{ marginLeft: 24, marginTop: 8, display: 'flex', flexDirection: 'column', gap: 8 }}>
          <div>
            <Text>Collection:</Text>
            <Select
              aria-label="Collection"
              style={{ width: '100%' }}
              placeholder="Select a collection"
              value={collectionId}
              onChange={setCollectionId}
              options={collections.map((c) => ({ value: c.id, label: c.name }))}
              notFoundContent="No collections found. Create one first."
            />
          </div>
          <div>
            <Text>Request Name:</Text>
            <Input aria-label="Request Name" value={name} placeholder="Enter request name (e.g., Get Users)" onChange={(e) => setName(e.target.value)} />
          </div>
        </div>
      )}
      <div style={{ marginTop: 16 }}>
        <Text type="secondary">{importTip(format)}</Text>
      </div>
    </Modal>
  );
}

/** The host's part: load the converted request into the editor, close, and say so. */
export function useImportIntoEditor(close: () => void) {
  const loadIntoEditor = useEditorLoader();
  return async (request: Request, format: RequestImportFormat) => {
    // Unlinked: an imported request is new, and a Save must not write it over the item open before.
    if (!(await loadIntoEditor(loadRequest(request)))) return;
    close();
    message.success(`Request imported from ${format.toUpperCase()} successfully`);
  };
}

export default ImportRequestModal;
