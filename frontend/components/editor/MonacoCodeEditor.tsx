// The part of the code editor that pulls in Monaco. Loaded on first use only (see CodeEditor.tsx),
// so the editor's weight is not paid at start-up.
import './monacoEnvironment';
import 'monaco-editor/esm/vs/editor/edcore.main';
import 'monaco-editor/esm/vs/language/json/monaco.contribution';
import * as monaco from 'monaco-editor/esm/vs/editor/editor.api';
import { useEffect, useRef } from 'react';
import { LONG_TEXT_CHARS } from './longText';
import type { CodeEditorImplProps } from './codeEditorOptions';

type Editor = monaco.editor.IStandaloneCodeEditor;

const cssSize = (size: number | string) => (typeof size === 'number' || /^\d+$/.test(size) ? `${size}px` : size);

/**
 * One Monaco editor over a model of its own, disposed of with it (a model left registered would
 * keep a large body in memory for good).
 *
 * For a long text the model is made in one turn and the editor over it in the next: each takes
 * tens of milliseconds for a text of megabytes (the model splits it into lines, the editor makes
 * its view of every line), and together they held the window through a paste of such a text.
 *
 * The `value` given is compared with the text the model is known to hold (the one it was made
 * with, the last one it reported, or the last one set), never read back whole from the model.
 */
export default function MonacoCodeEditor({ value, language, theme, options, height, width, className, onChange }: CodeEditorImplProps) {
  const container = useRef<HTMLDivElement>(null);
  const editor = useRef<Editor | null>(null);
  const model = useRef<monaco.editor.ITextModel | null>(null);
  const held = useRef(value);
  // Set while the editor takes a value given from outside: that is no edit of the user's.
  const applying = useRef(false);
  const latest = useRef({ value, options, theme, className, onChange });
  latest.current = { value, options, theme, className, onChange };

  const apply = (next: string) => {
    const ed = editor.current;
    const m = model.current;
    if (!ed || !m || next === held.current) return;
    held.current = next;
    applying.current = true;
    try {
      // An edit, not a new text: the user can undo back to what was there.
      ed.pushUndoStop();
      m.pushEditOperations([], [{ range: m.getFullModelRange(), text: next }], () => null);
      ed.pushUndoStop();
    } finally {
      applying.current = false;
    }
  };

  useEffect(() => {
    const m = monaco.editor.createModel(held.current, language);
    model.current = m;
    let subscription: monaco.IDisposable | null = null;
    const make = () => {
      if (!container.current) return;
      const { options: opts, theme: th, className: cls } = latest.current;
      const ed = monaco.editor.create(container.current, { ...opts, model: m, ...(cls ? { extraEditorClassName: cls } : {}), ...(th ? { theme: th } : {}) });
      editor.current = ed;
      subscription = ed.onDidChangeModelContent(() => {
        if (applying.current) return;
        const text = ed.getValue();
        held.current = text;
        latest.current.onChange?.(text);
      });
      // A value given while the editor was being made.
      apply(latest.current.value);
    };
    let timer: ReturnType<typeof setTimeout> | null = null;
    if (held.current.length >= LONG_TEXT_CHARS) timer = setTimeout(make, 0);
    else make();
    return () => {
      if (timer !== null) clearTimeout(timer);
      subscription?.dispose();
      editor.current?.dispose();
      editor.current = null;
      m.dispose();
      model.current = null;
    };
    // The editor lives as long as the component; later changes go through the effects below.
  }, []);

  // Only a value that changed is taken: a parent that has not taken the
  // user's edit yet does not undo it.
  useEffect(() => apply(value), [value]);

  useEffect(() => {
    if (model.current) monaco.editor.setModelLanguage(model.current, language);
  }, [language]);

  useEffect(() => {
    // The model is given once, at the editor's making.
    const { model: _model, ...rest } = options;
    void _model;
    editor.current?.updateOptions({ ...(className ? { extraEditorClassName: className } : {}), ...rest });
  }, [className, options]);

  useEffect(() => {
    editor.current?.layout();
  }, [width, height]);

  useEffect(() => {
    if (theme) monaco.editor.setTheme(theme);
  }, [theme]);

  return <div ref={container} className="react-monaco-editor-container" style={{ width: cssSize(width), height: cssSize(height) }} />;
}
