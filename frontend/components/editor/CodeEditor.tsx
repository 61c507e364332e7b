// The shared code editor: a thin wrapper over Monaco used by the response viewer's read-only views
// and by the request body editors. Monaco is loaded lazily on the first editor shown.
import { Suspense, lazy, memo, useMemo, type CSSProperties } from 'react';
import { Spin } from 'antd';
import { buildEditorOptions, monacoThemeName, type EditorOptions } from './codeEditorOptions';
import { useEditorFontSize } from './useEditorFontSize';

const MonacoCodeEditor = lazy(() => import('./MonacoCodeEditor'));

let readOnlyTexts = 0;

/** Starts loading Monaco ahead of the first editor (for instance when a response arrives). */
export function preloadCodeEditor(): void {
  void import('./MonacoCodeEditor');
}

export interface CodeEditorProps {
  /** The text shown; the editor takes it over only when it changes (compared by identity first). */
  value: string;
  /** Monaco language id; "text" (the default) has no colouring. */
  language?: string;
  /** "vs-light" (default) or "vs-dark". */
  theme?: string;
  readOnly?: boolean;
  height?: number | string;
  width?: number | string;
  wordWrap?: boolean;
  lineNumbers?: boolean;
  minimap?: boolean;
  fontSize?: number;
  /** Further Monaco options; pass a stable object. */
  options?: EditorOptions;
  className?: string;
  /** Style of the wrapper (for instance `flex: 1` inside a column). */
  style?: CSSProperties;
  /** Called with the whole text after each edit (not for read-only editors). */
  onChange?: (value: string) => void;
}

function CodeEditorComponent({
  value,
  language = 'text',
  theme,
  readOnly = false,
  height = '100%',
  width = '100%',
  wordWrap = true,
  lineNumbers = true,
  minimap = false,
  fontSize: fontSizeProp,
  options,
  className,
  style,
  onChange,
}: CodeEditorProps) {
  // Without an explicit size, editors follow the "Font Size" setting.
  const settingsFontSize = useEditorFontSize();
  const fontSize = fontSizeProp ?? settingsFontSize;
  // A read-only editor gets a fresh Monaco editor for each new text: handing the text over as an
  // edit would keep every earlier text (a whole response body) in the undo history.
  const readOnlyKey = useMemo(() => (readOnlyTexts += 1), [value]);
  const merged = useMemo(
    () => buildEditorOptions({ readOnly, wordWrap, lineNumbers, minimap, fontSize, extra: options }),
    [readOnly, wordWrap, lineNumbers, minimap, fontSize, options],
  );
  return (
    <div className={['code-editor', className].filter(Boolean).join(' ')} style={{ position: 'relative', height, width, minHeight: 0, ...style }}>
      <Suspense
        fallback={
          <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'center', height: '100%' }}>
            <Spin size="small" />
          </div>
        }
      >
        <MonacoCodeEditor
          key={readOnly ? readOnlyKey : 'editable'}
          value={value}
          language={language}
          theme={monacoThemeName(theme)}
          options={merged}
          height="100%"
          width="100%"
          onChange={onChange}
        />
      </Suspense>
    </div>
  );
}

/**
 * Memoised: a parent that re-renders with the same props (the same body text) never hands the
 * text to Monaco again.
 */
export const CodeEditor = memo(CodeEditorComponent);
export default CodeEditor;
