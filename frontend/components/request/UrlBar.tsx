// Top row of the request panel: method, URL with its {{variable}} overlay, environment switcher,
// import, save or update, preview and Send.

import { lazy, memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type ReactNode } from 'react';
import { Button, Divider, Input, Popover, Select, Space, Typography, message, type InputRef } from 'antd';
import { HoverTooltip } from '../app/HoverTooltip';
import {
  CheckOutlined,
  EnvironmentOutlined,
  EyeOutlined,
  ImportOutlined,
  InfoCircleOutlined,
  SaveOutlined,
  SendOutlined,
  ThunderboltOutlined,
} from '@ant-design/icons';
import { useStore } from 'react-redux';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import type { RootState } from '../../store/store';
import { HTTP_METHODS, isFolder, type Environment, type HttpMethod } from '../../store/records';
import { setMethod, setUrl, setUrlAndExtractParams, unlinkedRequest } from '../../store/requestSlice';
import { setActiveEnvironment } from '../../store/environmentSlice';
import { shownText } from '../app/shownText';
import { MountWhenOpened } from '../app/deferredDialogs';
import { WHOLE_TEXT_UP_TO, WrappedText } from './WrappedText';
import { findItem, updateRequest } from '../../store/collectionSlice';
import { OPEN_SAVE_REQUEST_EVENT } from './editorLoad';
import { commitHeldEdits } from './heldEdits';
import {
  OVERLAY_CHARS,
  editedUrl,
  extractedMessage,
  hasPlaceholder,
  highlightPieces,
  interceptsPaste,
  queryPieceCount,
  substitutedUrl,
  textAfterPaste,
} from './urlBarRules';

// The bar's selectors, made once: a selector made anew at each render leaves the state it last read
// with the component's previous render, which the framework keeps until the component draws twice
// more, and the URL bar seldom draws; that state may hold a large response body long replaced.
const selectEnvironments = (s: RootState) => s.environment;
const selectMethod = (s: RootState) => s.request.method;
const selectSource = (s: RootState) => s.request.sourceInfo;
const selectUrl = (s: RootState) => s.request.url;
const selectTheme = (s: RootState) => s.ui.theme;

export interface UrlBarProps {
  onSendRequest: () => void;
  loading?: boolean;
  /** Content of the "Request Preview" drawer. */
  preview?: ReactNode;
  /** The import dialog; the import button is disabled while none is given. */
  renderImportDialog?: (props: { open: boolean; onClose: () => void }) => ReactNode;
  /** The save dialog for requests not opened from a collection. */
  renderSaveDialog?: (props: { open: boolean; onClose: () => void }) => ReactNode;
}

const KNOWN_STYLE = { background: 'rgba(82, 196, 26, 0.1)', color: '#52c41a', border: '1px solid rgba(82, 196, 26, 0.3)' };
const UNKNOWN_STYLE = { background: 'rgba(255, 77, 79, 0.1)', color: '#ff4d4f', border: '1px solid rgba(255, 77, 79, 0.3)' };

function EnvironmentPopover({ dark, typed }: { dark: boolean; typed: string }) {
  const dispatch = useAppDispatch();
  const { environments, activeEnvironmentId } = useAppSelector(selectEnvironments);
  const active = environments.find((e) => e.id === activeEnvironmentId) ?? null;
  const substituted = substitutedUrl(typed, active);

  const choose = (env: Environment) => {
    dispatch(setActiveEnvironment(env.id));
    message.success(`Switched to "${shownText(env.name)}" environment`);
  };

  return (
    <div style={{ maxWidth: 320 }}>
      <Typography.Text strong>Select Environment:</Typography.Text>
      <div style={{ maxHeight: 150, overflowY: 'auto', marginTop: 8 }}>
        {environments.length === 0 ? (
          <Typography.Text type="secondary">No environments created. Create one in the Environments panel.</Typography.Text>
        ) : (
          environments.map((env) => {
            const isActive = env.id === activeEnvironmentId;
            return (
              <div
                key={env.id}
                role="button"
                className="environment-option"
                onClick={() => choose(env)}
                style={{
                  cursor: 'pointer',
                  padding: '4px 8px',
                  marginBottom: 4,
                  borderRadius: 4,
                  background: isActive ? (dark ? 'rgba(24, 144, 255, 0.2)' : 'rgba(24, 144, 255, 0.1)') : 'transparent',
                  border: isActive ? '1px solid #1890ff' : `1px solid ${dark ? '#434343' : '#d9d9d9'}`,
                }}
              >
                <Space>
                  <EnvironmentOutlined />
                  <span style={{ fontWeight: isActive ? 'bold' : undefined }}>{shownText(env.name)}</span>
                  <Typography.Text type="secondary">({Object.keys(env.variables ?? {}).length} vars)</Typography.Text>
                  {isActive && <CheckOutlined style={{ color: '#52c41a' }} />}
                </Space>
              </div>
            );
          })
        )}
      </div>
      {active && (
        <>
          <Divider style={{ margin: '8px 0' }} />
          <Typography.Text strong>{`Variables in "${shownText(active.name)}":`}</Typography.Text>
          <div style={{ maxHeight: 150, overflowY: 'auto', marginTop: 4 }}>
            {Object.keys(active.variables ?? {}).length === 0 ? (
              <Typography.Text type="secondary">No variables defined in this environment</Typography.Text>
            ) : (
              Object.entries(active.variables).map(([name, value]) => (
                <div key={name}>
                  <Typography.Text code copyable={{ text: `{{${name}}}` }}>{`{{${shownText(name)}}}`}</Typography.Text> → {shownText(value)}
                </div>
              ))
            )}
          </div>
          {substituted !== typed && (
            <div style={{ background: dark ? '#262626' : '#f0f2f5', padding: 8, marginTop: 8, borderRadius: 4, wordBreak: 'break-all' }}>
              <div>Preview URL:</div>
              {substituted.length > WHOLE_TEXT_UP_TO ? <WrappedText className="env-preview-url" text={substituted} /> : <div className="env-preview-url">{substituted}</div>}
            </div>
          )}
        </>
      )}
      <Divider style={{ margin: '8px 0' }} />
      <Typography.Text type="secondary">
        <InfoCircleOutlined /> Use <Typography.Text code>{'{{variableName}}'}</Typography.Text> syntax to reference environment
        variables
      </Typography.Text>
    </div>
  );
}

/** The method select; kept out of the URL field's renders. */
const MethodSelect = memo(function MethodSelect() {
  const dispatch = useAppDispatch();
  const method = useAppSelector(selectMethod);
  return (
    <Select<HttpMethod>
      aria-label="Method"
      value={method}
      style={{ width: 110 }}
      onChange={(m) => dispatch(setMethod(m))}
      options={METHOD_OPTIONS}
    />
  );
});

const RequestPreviewDrawer = lazy(() => import('./RequestPreviewDrawer').then((m) => ({ default: m.RequestPreviewDrawer })));

const METHOD_OPTIONS = HTTP_METHODS.map((m) => ({ value: m, label: m }));

/** The environment button and its popover, which reads the typed URL when it is drawn. */
const EnvironmentButton = memo(function EnvironmentButton({ dark, typed }: { dark: boolean; typed: { current: string } }) {
  const active = useActiveEnvironment();
  return (
    <Popover title="Environment" trigger="click" placement="bottom" content={() => <EnvironmentPopover dark={dark} typed={typed.current} />}>
      <Button icon={<EnvironmentOutlined />} style={active ? { color: '#1890ff', borderColor: '#1890ff' } : undefined}>
        {active ? shownText(active.name) : 'No Environment'}
      </Button>
    </Popover>
  );
});

interface UrlBarActionsProps extends Omit<UrlBarProps, 'onSendRequest'> {
  onSend: () => void;
}

/** Import, save or update, preview and Send, with their dialogs; kept out of the URL field's renders. */
const UrlBarActions = memo(function UrlBarActions({ onSend, loading = false, preview, renderImportDialog, renderSaveDialog }: UrlBarActionsProps) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const source = useAppSelector(selectSource);
  const [importOpen, setImportOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const [previewOpen, setPreviewOpen] = useState(false);

  const canSaveNew = renderSaveDialog !== undefined;
  // A load that found unsaved edits of a request outside the collections asks for this dialog.
  useEffect(() => {
    if (!canSaveNew) return;
    const onOpenSave = () => setSaveOpen(true);
    window.addEventListener(OPEN_SAVE_REQUEST_EVENT, onOpenSave);
    return () => window.removeEventListener(OPEN_SAVE_REQUEST_EVENT, onOpenSave);
  }, [canSaveNew]);

  const save = () => {
    // The request with every key typed into its rows, and the stored item as it is now: a save
    // never revives an old name or reports a save that did nothing.
    commitHeldEdits();
    const { request, collection } = store.getState();
    const link = request.sourceInfo;
    const owner = link ? collection.collections.find((c) => c.id === link.collectionId) : undefined;
    const found = owner && link ? findItem(owner.items, link.requestId) : null;
    if (!link || !found || isFolder(found.item)) {
      setSaveOpen(true);
      return;
    }
    const name = found.item.name;
    dispatch(updateRequest({ collectionId: link.collectionId, requestId: link.requestId, name, request: unlinkedRequest(request) }));
    message.success(`Request "${shownText(name)}" updated successfully`);
  };

  return (
    <>
      <HoverTooltip title="Import Request">
        <Button aria-label="Import Request" icon={<ImportOutlined />} disabled={!renderImportDialog} onClick={() => setImportOpen(true)} />
      </HoverTooltip>
      <HoverTooltip title={source ? `Save changes to "${shownText(source.requestName)}"` : 'Save request to collection'}>
        <Button
          aria-label="Save"
          icon={<SaveOutlined style={source ? { color: '#52c41a' } : undefined} />}
          style={source ? { borderColor: '#52c41a' } : undefined}
          disabled={!source && !renderSaveDialog}
          onClick={save}
        />
      </HoverTooltip>
      <HoverTooltip title="View full request details">
        <Button
          aria-label="View full request details"
          icon={<EyeOutlined />}
          onClick={() => {
            commitHeldEdits();
            setPreviewOpen(true);
          }}
        />
      </HoverTooltip>
      <Button type="primary" icon={<SendOutlined />} loading={loading} onClick={onSend}>
        Send
      </Button>
      <MountWhenOpened open={previewOpen}>
        <RequestPreviewDrawer open={previewOpen} onClose={() => setPreviewOpen(false)} preview={preview} />
      </MountWhenOpened>
      {renderImportDialog?.({ open: importOpen, onClose: () => setImportOpen(false) })}
      {renderSaveDialog?.({ open: saveOpen, onClose: () => setSaveOpen(false) })}
    </>
  );
});

function useActiveEnvironment(): Environment | null {
  const { environments, activeEnvironmentId } = useAppSelector(selectEnvironments);
  return environments.find((e) => e.id === activeEnvironmentId) ?? null;
}

/**
 * A keystroke in the URL field renders only the field and its overlay: the method select, the
 * environment button and the action buttons with their dialogs are memoised apart from it.
 */
export function UrlBar({ onSendRequest, loading = false, preview, renderImportDialog, renderSaveDialog }: UrlBarProps) {
  const dispatch = useAppDispatch();
  const requestUrl = useAppSelector(selectUrl);
  const theme = useAppSelector(selectTheme);
  const active = useActiveEnvironment();
  const dark = theme === 'dark';

  const [text, setText] = useState(requestUrl);
  const typed = useRef(text);
  typed.current = text;
  const onSendRef = useRef(onSendRequest);
  onSendRef.current = onSendRequest;
  const inputRef = useRef<InputRef>(null);

  useEffect(() => setText(requestUrl), [requestUrl]);

  // The web view lays out all of a field's text whenever its value is set (about a second per
  // million characters), though a field shows a few hundred. A long URL is therefore given to the
  // field whole only while the field has focus, to edit it; the rest of the time the field shows
  // its start, as far as the overlay draws.
  const [focused, setFocused] = useState(false);
  const shown = focused || text.length <= OVERLAY_CHARS ? text : shownText(text, OVERLAY_CHARS);
  // How much of the text the field holds: the field keeps only the first 524,288 characters of a
  // longer one, and an edit must not lose the rest.
  const held = useRef(text.length);
  useLayoutEffect(() => {
    held.current = inputRef.current?.input?.value.length ?? shown.length;
  }, [shown]);

  const pieces = useMemo(() => highlightPieces(text, active, OVERLAY_CHARS), [text, active]);
  const withVariables = hasPlaceholder(text);

  const commit = () => {
    if (text !== requestUrl) dispatch(setUrl(text));
  };

  const send = useCallback(() => {
    dispatch(setUrl(typed.current));
    onSendRef.current();
  }, [dispatch]);

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    const pasted = event.clipboardData.getData('text');
    if (!interceptsPaste(pasted)) return;
    event.preventDefault();
    const field = event.currentTarget;
    const start = field.selectionStart ?? text.length;
    const end = field.selectionEnd ?? start;
    const next = textAfterPaste(text, start, end, pasted);
    const count = queryPieceCount(next);
    try {
      dispatch(setUrlAndExtractParams(next));
    } catch {
      // A malformed escape in the query: nothing is inserted.
      return;
    }
    setText(next.split('?')[0]);
    if (count > 0) message.success(extractedMessage(count), 2);
  };

  return (
    // Wraps in a narrow pane, so that Send is never pushed out of sight.
    <div className="url-bar" style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' }}>
      <MethodSelect />
      <div className="url-input-wrapper" style={{ position: 'relative', flex: '1 1 180px', minWidth: 0 }}>
        <Input
          ref={inputRef}
          className={withVariables ? 'url-input-highlighted' : undefined}
          aria-label="URL"
          value={shown}
          placeholder="https://api.example.com/users or {{baseUrl}}/api/users"
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          onChange={(e) => setText(editedUrl(typed.current, held.current, e.target.value))}
          onFocus={() => setFocused(true)}
          onBlur={() => {
            setFocused(false);
            commit();
          }}
          onPressEnter={send}
          onPaste={onPaste}
          style={
            withVariables
              ? { color: 'transparent', caretColor: dark ? '#fff' : '#000', paddingRight: 24, background: 'transparent', position: 'relative', zIndex: 1 }
              : undefined
          }
        />
        {withVariables && (
          <>
            <div
              className="url-highlight-overlay"
              aria-hidden="true"
              style={{
                position: 'absolute',
                inset: 0,
                fontSize: 14,
                lineHeight: 1.5715,
                padding: '4px 11px',
                whiteSpace: 'nowrap',
                overflow: 'hidden',
                textOverflow: 'ellipsis',
                color: dark ? 'rgba(255, 255, 255, 0.85)' : 'rgba(0, 0, 0, 0.88)',
                background: dark ? '#141414' : '#ffffff',
                borderRadius: 6,
                pointerEvents: 'none',
              }}
            >
              {pieces.map((piece, i) =>
                piece.variable ? (
                  <span
                    key={i}
                    className="env-variable"
                    title={piece.variable.known ? `Will be replaced with: ${piece.variable.value}` : 'Variable not found in active environment'}
                    style={{ ...(piece.variable.known ? KNOWN_STYLE : UNKNOWN_STYLE), fontWeight: 'bold', borderRadius: 3, padding: '0 2px' }}
                  >
                    {piece.text}
                  </span>
                ) : (
                  <span key={i}>{piece.text}</span>
                ),
              )}
            </div>
            <VariablesIcon active={!!active} />
          </>
        )}
      </div>
      <EnvironmentButton dark={dark} typed={typed} />
      <UrlBarActions
        onSend={send}
        loading={loading}
        preview={preview}
        renderImportDialog={renderImportDialog}
        renderSaveDialog={renderSaveDialog}
      />
    </div>
  );
}

const VariablesIcon = memo(function VariablesIcon({ active }: { active: boolean }) {
  return (
    <HoverTooltip title="URL contains environment variables that will be substituted">
      <ThunderboltOutlined
        className="url-variables-icon"
        style={{ position: 'absolute', right: 8, top: '50%', transform: 'translateY(-50%)', zIndex: 2, color: active ? '#52c41a' : '#ff4d4f' }}
      />
    </HoverTooltip>
  );
});

export default UrlBar;
