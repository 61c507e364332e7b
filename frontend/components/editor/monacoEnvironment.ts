// Monaco's workers, bundled as separate files of the page, so they load from the app's own scheme
// (never from a blob: or data: URL, which the content security policy does not allow).
import EditorWorker from 'monaco-editor/esm/vs/editor/editor.worker?worker';
import JsonWorker from 'monaco-editor/esm/vs/language/json/json.worker?worker';

export function createMonacoWorker(label: string): Worker {
  return label === 'json' ? new JsonWorker() : new EditorWorker();
}

self.MonacoEnvironment = {
  getWorker: (_workerId: string, label: string) => createMonacoWorker(label),
};
