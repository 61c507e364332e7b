// The coloured, read-only JSON tree. Built straight into the DOM from the flat line layout (no
// component, listener or popup per value): a large body renders in one pass, one context menu
// serves every scalar, and the tooltip is the element's native title. Texts are set as text
// nodes, so nothing in a response is ever interpreted as markup.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { Dropdown, Input, Modal, Select, Typography, message } from 'antd';
import { css } from '@emotion/css';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { addVariable } from '../../store/environmentSlice';
import { forEachJsonLine, scalarJson, type JsonLine, type JsonScalar } from './jsonText';
import { isEmptyJsonData, proposeVariableName, proposedEnvironmentId, scalarText } from './responseView';
import { useDarkTheme } from './useDarkTheme';

export interface JsonPalette {
  key: string;
  string: string;
  number: string;
  boolean: string;
  null: string;
  bracket: string;
  punctuation: string;
  background: string;
}

export const JSON_LIGHT_PALETTE: JsonPalette = {
  key: '#881391',
  string: '#c41a16',
  number: '#1c00cf',
  boolean: '#0d904f',
  null: '#808080',
  bracket: '#000000',
  punctuation: '#000000',
  background: '#fafafa',
};

export const JSON_DARK_PALETTE: JsonPalette = {
  key: '#c678dd',
  string: '#98c379',
  number: '#d19a66',
  boolean: '#56b6c2',
  null: '#5c6370',
  bracket: '#abb2bf',
  punctuation: '#abb2bf',
  background: '#1a1a1a',
};

export const SCALAR_TITLE = 'Right-click to save as variable';

/** Lines deeper than this are indented by padding rather than by spaces, so that a deeply nested
 * body does not turn into hundreds of megabytes of indentation. */
const MAX_SPACE_INDENT_DEPTH = 64;

const treeClass = css({
  margin: 0,
  '& .jv-line': { minHeight: '1.5em' },
  '& .jv-k': { color: 'var(--jv-key)' },
  '& .jv-p': { color: 'var(--jv-punctuation)' },
  '& .jv-b': { color: 'var(--jv-bracket)' },
  '& .jv-string': { color: 'var(--jv-string)' },
  '& .jv-number': { color: 'var(--jv-number)' },
  '& .jv-boolean': { color: 'var(--jv-boolean)' },
  '& .jv-null': { color: 'var(--jv-null)' },
  '& .jv-s': { cursor: 'context-menu' },
});

export function scalarKind(value: JsonScalar): 'string' | 'number' | 'boolean' | 'null' {
  if (value === null || value === undefined) return 'null';
  if (typeof value === 'string') return 'string';
  if (typeof value === 'boolean') return 'boolean';
  return 'number';
}

/** A scalar as the tree shows it: texts between double quotes exactly as they are. */
function scalarDisplay(value: JsonScalar): string {
  return typeof value === 'string' ? `"${value}"` : scalarJson(value);
}

function span(className: string, text: string): HTMLSpanElement {
  const el = document.createElement('span');
  el.className = className;
  el.textContent = text;
  return el;
}

export interface ScalarRef {
  key: string;
  value: JsonScalar;
}

/**
 * Fills `root` with the lines of `data`; returns the scalars in document order (the index is in
 * each scalar element's `data-i`).
 */
export function renderJsonLines(root: HTMLElement, data: unknown): ScalarRef[] {
  const scalars: ScalarRef[] = [];
  const fragment = document.createDocumentFragment();
  forEachJsonLine(data, (line: JsonLine) => {
    const row = document.createElement('div');
    row.className = 'jv-line';
    const spaces = Math.min(line.depth, MAX_SPACE_INDENT_DEPTH);
    if (line.depth > MAX_SPACE_INDENT_DEPTH) row.style.paddingLeft = `${(line.depth - MAX_SPACE_INDENT_DEPTH) * 2}ch`;
    if (spaces > 0) row.appendChild(document.createTextNode('  '.repeat(spaces)));
    if (line.member !== null) {
      row.appendChild(span('jv-k', `"${line.member}"`));
      row.appendChild(span('jv-p', ': '));
    }
    if (line.kind === 'scalar') {
      const value = line.value ?? null;
      const el = span(`jv-s jv-${scalarKind(value)}`, scalarDisplay(value));
      el.title = SCALAR_TITLE;
      el.dataset.i = String(scalars.length);
      scalars.push({ key: line.key!, value });
      row.appendChild(el);
    } else {
      row.appendChild(span('jv-b', line.bracket!));
    }
    if (line.comma) row.appendChild(span('jv-p', ','));
    fragment.appendChild(row);
  });
  root.replaceChildren(fragment);
  return scalars;
}

export interface JsonViewProps {
  data: unknown;
  className?: string;
  style?: CSSProperties;
}

interface MenuState {
  x: number;
  y: number;
  scalar: ScalarRef;
}

interface SaveState {
  key: string;
  value: string;
}

export function JsonView({ data, className, style }: JsonViewProps) {
  const dark = useDarkTheme();
  const palette = dark ? JSON_DARK_PALETTE : JSON_LIGHT_PALETTE;
  const treeRef = useRef<HTMLPreElement>(null);
  const scalars = useRef<ScalarRef[]>([]);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [saving, setSaving] = useState<SaveState | null>(null);
  const [variableName, setVariableName] = useState('');
  const [environmentId, setEnvironmentId] = useState<string | undefined>(undefined);
  const environments = useAppSelector((s) => s.environment.environments);
  const activeEnvironmentId = useAppSelector((s) => s.environment.activeEnvironmentId);
  const dispatch = useAppDispatch();
  const empty = isEmptyJsonData(data);

  useLayoutEffect(() => {
    if (empty || !treeRef.current) return;
    scalars.current = renderJsonLines(treeRef.current, data);
  }, [data, empty]);

  const treeStyle = useMemo(
    () =>
      ({
        fontFamily: "'Monaco', 'Menlo', 'Ubuntu Mono', 'Consolas', monospace",
        fontSize: 13,
        lineHeight: 1.5,
        padding: 12,
        borderRadius: 4,
        background: palette.background,
        color: palette.punctuation,
        whiteSpace: 'pre-wrap',
        wordBreak: 'break-all',
        overflowWrap: 'anywhere',
        '--jv-key': palette.key,
        '--jv-string': palette.string,
        '--jv-number': palette.number,
        '--jv-boolean': palette.boolean,
        '--jv-null': palette.null,
        '--jv-bracket': palette.bracket,
        '--jv-punctuation': palette.punctuation,
        ...style,
      }) as CSSProperties,
    [palette, style],
  );

  if (empty) {
    return (
      <div className={['json-view', className].filter(Boolean).join(' ')}>
        <div className="empty-json">No data</div>
      </div>
    );
  }

  const onContextMenu = (e: React.MouseEvent) => {
    const target = (e.target as HTMLElement).closest?.('.jv-s') as HTMLElement | null;
    if (!target || !treeRef.current?.contains(target)) return;
    const scalar = scalars.current[Number(target.dataset.i)];
    if (!scalar) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, scalar });
  };

  const openSave = (scalar: ScalarRef) => {
    setMenu(null);
    setSaving({ key: scalar.key, value: scalarText(scalar.value) });
    setVariableName(proposeVariableName(scalar.key));
    setEnvironmentId(proposedEnvironmentId(environments, activeEnvironmentId));
  };

  const onSave = () => {
    if (!saving) return;
    if (!variableName.trim()) {
      message.error('Please enter a variable name');
      return;
    }
    if (!environmentId) {
      message.error('Please select an environment');
      return;
    }
    dispatch(addVariable({ environmentId, key: variableName.trim(), value: saving.value }));
    const env = environments.find((e) => e.id === environmentId);
    message.success(`Saved "${variableName}" to ${env ? env.name : 'environment'}`);
    setSaving(null);
    setVariableName('');
  };

  return (
    <div className={['json-view', className].filter(Boolean).join(' ')}>
      <pre ref={treeRef} className={treeClass} style={treeStyle} onContextMenu={onContextMenu} data-testid="json-tree" />
      <Dropdown
        open={menu !== null}
        onOpenChange={(open) => {
          if (!open) setMenu(null);
        }}
        trigger={['contextMenu']}
        menu={{
          items: [{ key: 'save', label: 'Save as Variable' }],
          onClick: () => menu && openSave(menu.scalar),
        }}
      >
        <span style={{ position: 'fixed', left: menu?.x ?? 0, top: menu?.y ?? 0, width: 1, height: 1, pointerEvents: 'none' }} />
      </Dropdown>
      <Modal
        title="Save to Environment Variable"
        open={saving !== null}
        okText="Save"
        width={450}
        onOk={onSave}
        onCancel={() => setSaving(null)}
        destroyOnHidden
      >
        <p>Save this value to an environment variable for use in other requests.</p>
        <div style={{ marginBottom: 12 }}>
          <Typography.Text strong>Value</Typography.Text>
          <Input.TextArea value={saving?.value ?? ''} readOnly rows={2} style={{ fontFamily: 'monospace', fontSize: 12 }} />
        </div>
        <div style={{ marginBottom: 12 }}>
          <Typography.Text strong>Variable Name</Typography.Text>
          <Input
            value={variableName}
            onChange={(e) => setVariableName(e.target.value)}
            placeholder="e.g., ACCESS_TOKEN"
            style={{ fontFamily: 'monospace' }}
            aria-label="Variable Name"
          />
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            Use as: {`{{${variableName}}}`}
          </Typography.Text>
        </div>
        <div>
          <Typography.Text strong>Environment</Typography.Text>
          <Select
            value={environmentId}
            onChange={setEnvironmentId}
            placeholder="Select environment"
            style={{ width: '100%' }}
            aria-label="Environment"
            options={environments.map((env) => ({
              value: env.id,
              label: env.id === activeEnvironmentId ? `${env.name} (Active)` : env.name,
            }))}
          />
        </div>
      </Modal>
    </div>
  );
}

export default JsonView;
