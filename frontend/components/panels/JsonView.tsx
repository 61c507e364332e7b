// The coloured, read-only JSON tree. Built straight into the DOM from the flat line layout (no
// component, listener or popup per value): a large body renders in one pass, one context menu
// serves every scalar, and the tooltip is the element's native title. Texts are set as text
// nodes, so nothing in a response is ever interpreted as markup.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { Dropdown, Input, Modal, Select, Typography, message } from 'antd';
import { SHOWN_LINE_CHARS, shownText } from '../app/shownText';
import { css } from '@emotion/css';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { addVariable, selectActiveEnvironmentId, selectEnvironments } from '../../store/environmentSlice';
import { countJsonLines, jsonLineReader, scalarJson, type JsonLine, type JsonScalar } from './jsonText';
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
export const MAX_SPACE_INDENT_DEPTH = 64;

/** Lines per block. Blocks are filled when they come near the visible area, so a large tree
 * costs on first show only its first screens; the rest keep an estimated height until then. */
export const LINES_PER_BLOCK = 256;

/** The fewest lines the first block holds; it holds a window's height of lines when that is more. */
export const MIN_FIRST_BLOCK_LINES = 64;

/** How far outside the visible area blocks are filled ahead of scrolling. */
const FILL_MARGIN = '1200px 0px';

const LINE_HEIGHT_EM = 1.5;
const LINE_HEIGHT_PX = 13 * LINE_HEIGHT_EM;

/**
 * Lines in the first block, which is filled before the tree is first drawn: a screen's worth,
 * as laying out lines no one sees yet is most of what that first drawing costs.
 */
export function firstBlockLines(): number {
  const screen = typeof window === 'undefined' ? 0 : Math.ceil(window.innerHeight / LINE_HEIGHT_PX);
  return Math.min(LINES_PER_BLOCK, Math.max(MIN_FIRST_BLOCK_LINES, screen));
}

const treeClass = css({
  margin: 0,
  '& .jv-k': { color: 'var(--jv-key)' },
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
 * Writes `lines` into `block`. Brackets and punctuation share the tree's own colour, so only
 * keys and scalars get elements; the rest is plain text, one node per run. Scalars are appended
 * to `scalars`, their index in the element's `data-i`.
 */
function fillBlock(block: HTMLElement, lines: JsonLine[], scalars: ScalarRef[], lastBlock: boolean): void {
  let target: HTMLElement = block;
  let pending = '';
  const flush = () => {
    if (pending) target.appendChild(document.createTextNode(pending));
    pending = '';
  };
  for (const line of lines) {
    const deep = line.depth > MAX_SPACE_INDENT_DEPTH;
    if (deep) {
      flush();
      const row = document.createElement('div');
      row.className = 'jv-deep';
      row.style.paddingLeft = `${(line.depth - MAX_SPACE_INDENT_DEPTH) * 2}ch`;
      block.appendChild(row);
      target = row;
    }
    pending += '  '.repeat(Math.min(line.depth, MAX_SPACE_INDENT_DEPTH));
    if (line.member !== null) {
      flush();
      target.appendChild(span('jv-k', `"${line.member}"`));
      pending += ': ';
    }
    if (line.kind === 'scalar') {
      const value = line.value ?? null;
      flush();
      const el = span(`jv-s jv-${scalarKind(value)}`, scalarDisplay(value));
      el.title = SCALAR_TITLE;
      el.setAttribute('data-i', String(scalars.length));
      scalars.push({ key: line.key!, value });
      target.appendChild(el);
    } else {
      pending += line.bracket!;
    }
    if (line.comma) pending += ',';
    if (deep) {
      // A block of its own ends its line; the next line starts after it.
      flush();
      target = block;
    } else {
      pending += '\n';
    }
  }
  // A line feed after the very last line would not show, but would end up in copied text.
  if (lastBlock && pending.endsWith('\n')) pending = pending.slice(0, -1);
  flush();
}

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return null;
}

export interface MountedTree {
  /** The scalars of the blocks filled so far, by `data-i`. */
  scalars: ScalarRef[];
  dispose(): void;
}

/**
 * Shows the lines of `data` in `root`. Without IntersectionObserver (or for a tree of at most
 * `eagerLines` lines) every block is filled at once; otherwise the first block is (a screen's
 * worth of lines, see `firstBlockLines`), and the others, of `LINES_PER_BLOCK` lines each, as
 * they come near view.
 * Lines are laid out only as far as the blocks filled so far need them.
 */
export function mountJsonTree(root: HTMLElement, data: unknown, eagerLines = 2 * LINES_PER_BLOCK): MountedTree {
  const scalars: ScalarRef[] = [];
  const lineCount = countJsonLines(data);
  const lazy = typeof IntersectionObserver !== 'undefined' && lineCount > eagerLines;
  const first = lazy ? firstBlockLines() : LINES_PER_BLOCK;
  const blockCount = lineCount <= first ? 1 : 1 + Math.ceil((lineCount - first) / LINES_PER_BLOCK);
  const linesIn = (i: number) => (i === 0 ? Math.min(first, lineCount) : Math.min(LINES_PER_BLOCK, lineCount - first - (i - 1) * LINES_PER_BLOCK));
  const readLine = jsonLineReader(data);
  // The lines of blocks laid out but not filled yet (a block far down filled first needs those above
  // it laid out); a block's lines are dropped once it is filled.
  const laidOut: (JsonLine[] | null)[] = [];
  const linesOf = (i: number): JsonLine[] => {
    while (laidOut.length <= i) {
      const lines: JsonLine[] = [];
      const size = linesIn(laidOut.length);
      while (lines.length < size) {
        const line = readLine();
        if (!line) break;
        lines.push(line);
      }
      laidOut.push(lines);
    }
    const lines = laidOut[i]!;
    laidOut[i] = null;
    return lines;
  };
  const blocks = Array.from({ length: blockCount }, (_unused, i) => {
    const block = document.createElement('div');
    block.className = 'jv-block';
    block.setAttribute('data-b', String(i));
    return block;
  });
  const filled = new Set<number>();
  const fill = (i: number) => {
    if (filled.has(i)) return;
    filled.add(i);
    blocks[i].style.height = '';
    fillBlock(blocks[i], linesOf(i), scalars, i === blockCount - 1);
  };

  for (let i = 0; i < blockCount; i++) {
    if (!lazy || i === 0) fill(i);
    // An estimate: one line of text per line; wrapped lines make the block taller once filled.
    else blocks[i].style.height = `${linesIn(i) * LINE_HEIGHT_EM}em`;
  }
  if (!lazy) {
    root.replaceChildren(...blocks);
    return { scalars, dispose: () => {} };
  }

  // The blocks after the first are put in place from the second frame on, and watched from then:
  // until then one box of their height stands for them, as each box costs the first frame its
  // share of styles and layout (hundreds of them, most of that frame), and finding the scrolling
  // box reads computed styles, which would work them out before the frame. The first block
  // already fills the screen.
  const rest = document.createElement('div');
  rest.className = 'jv-rest';
  rest.style.height = `${(lineCount - first) * LINE_HEIGHT_EM}em`;
  root.replaceChildren(blocks[0], rest);
  let observer: IntersectionObserver | null = null;
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      rest.replaceWith(...blocks.slice(1));
      observer = observeBlocks(root, blocks, filled, fill);
    });
  });
  return {
    scalars,
    dispose: () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
    },
  };
}

/** Fills each block not filled yet as it comes near the visible part of the tree's scrolling box. */
function observeBlocks(root: HTMLElement, blocks: HTMLElement[], filled: Set<number>, fill: (i: number) => void): IntersectionObserver {
  const scroller = scrollParent(root);
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const block = entry.target as HTMLElement;
        observer.unobserve(block);
        const before = block.getBoundingClientRect();
        fill(Number(block.getAttribute('data-b')));
        // A block filled above the visible part must not push what the user is reading.
        const top = scroller ? scroller.getBoundingClientRect().top : 0;
        if (scroller && before.bottom <= top) scroller.scrollTop += block.getBoundingClientRect().height - before.height;
      }
    },
    { root: scroller, rootMargin: FILL_MARGIN },
  );
  blocks.forEach((block, i) => {
    if (!filled.has(i)) observer.observe(block);
  });
  return observer;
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
  const tree = useRef<MountedTree | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [saving, setSaving] = useState<SaveState | null>(null);
  const [variableName, setVariableName] = useState('');
  const [environmentId, setEnvironmentId] = useState<string | undefined>(undefined);
  const environments = useAppSelector(selectEnvironments);
  const activeEnvironmentId = useAppSelector(selectActiveEnvironmentId);
  const dispatch = useAppDispatch();
  const empty = isEmptyJsonData(data);

  useLayoutEffect(() => {
    if (empty || !treeRef.current) return;
    const mounted = mountJsonTree(treeRef.current, data);
    tree.current = mounted;
    return () => mounted.dispose();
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
        // Brackets and punctuation take the block's colour (the two roles share it in both palettes).
        color: palette.punctuation,
        whiteSpace: 'pre-wrap',
        wordBreak: 'break-all',
        overflowWrap: 'anywhere',
        '--jv-key': palette.key,
        '--jv-string': palette.string,
        '--jv-number': palette.number,
        '--jv-boolean': palette.boolean,
        '--jv-null': palette.null,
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
    const scalar = tree.current?.scalars[Number(target.getAttribute('data-i'))];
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
    message.success(`Saved "${shownText(variableName)}" to ${env ? shownText(env.name) : 'environment'}`);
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
          <Input.TextArea value={shownText(saving?.value ?? '', SHOWN_LINE_CHARS)} readOnly rows={2} style={{ fontFamily: 'monospace', fontSize: 12 }} />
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
              label: env.id === activeEnvironmentId ? `${shownText(env.name)} (Active)` : shownText(env.name),
            }))}
          />
        </div>
      </Modal>
    </div>
  );
}

export default JsonView;
