// Pure parts of the code editor: theme names and the option set, kept apart from Monaco itself.
import type { editor } from 'monaco-editor';

export type EditorOptions = editor.IStandaloneEditorConstructionOptions;

export interface CodeEditorImplProps {
  value: string;
  language: string;
  theme: string;
  options: EditorOptions;
  height: number | string;
  width: number | string;
  className?: string;
  onChange?: (value: string) => void;
}

/** Monaco knows the light theme as "vs"; "vs-light" is accepted as its other name. */
export function monacoThemeName(theme: string | undefined): string {
  if (!theme || theme === 'vs-light') return 'vs';
  return theme;
}

export interface EditorOptionInputs {
  readOnly: boolean;
  wordWrap: boolean;
  lineNumbers: boolean;
  minimap: boolean;
  fontSize?: number;
  extra?: EditorOptions;
}

/** The option set handed to Monaco; callers memoise it so that a re-render changes nothing. */
export function buildEditorOptions({ readOnly, wordWrap, lineNumbers, minimap, fontSize, extra }: EditorOptionInputs): EditorOptions {
  return {
    readOnly,
    domReadOnly: readOnly,
    wordWrap: wordWrap ? 'on' : 'off',
    lineNumbers: lineNumbers ? 'on' : 'off',
    minimap: { enabled: minimap },
    scrollBeyondLastLine: false,
    automaticLayout: true,
    ...(fontSize ? { fontSize } : {}),
    ...extra,
  };
}
