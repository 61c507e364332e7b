export { CodeEditor, preloadCodeEditor, type CodeEditorProps } from './CodeEditor';
export { monacoThemeName } from './codeEditorOptions';
