// The part of the code editor that pulls in Monaco. Loaded on first use only (see CodeEditor.tsx),
// so the editor's weight is not paid at start-up.
import './monacoEnvironment';
import 'monaco-editor/esm/vs/editor/edcore.main';
import 'monaco-editor/esm/vs/language/json/monaco.contribution';
import MonacoEditor, { type EditorWillUnmount } from 'react-monaco-editor';
import type { CodeEditorImplProps } from './codeEditorOptions';

// The wrapper creates a model per editor but leaves it registered after the editor goes; a large
// body would stay in memory for good. Dispose of it with its editor.
const disposeModel: EditorWillUnmount = (editor) => {
  editor.getModel()?.dispose();
};

export default function MonacoCodeEditor({ value, language, theme, options, height, width, className, onChange }: CodeEditorImplProps) {
  return (
    <MonacoEditor
      value={value}
      language={language}
      theme={theme}
      options={options}
      height={height}
      width={width}
      className={className}
      onChange={onChange}
      editorWillUnmount={disposeModel}
    />
  );
}
