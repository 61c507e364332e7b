// Converts the import-request dialog's pasted text off the page's thread, so that a large or
// hostile paste never holds the window; past the time limit the worker is ended and the dialog
// says so. Without workers (test environments) the text is converted in place.
import { convertPastedRequest, type PastedImport, type RequestImportFormat } from './importRequestRules';

/** How long a conversion may take, handing the text over included. */
export const PASTED_IMPORT_LIMIT_MS = 15_000;

export const PASTED_IMPORT_TOO_SLOW = `The pasted text could not be converted within ${PASTED_IMPORT_LIMIT_MS / 1000} seconds`;

export function convertPastedRequestOffThread(text: string, format: RequestImportFormat, limitMs = PASTED_IMPORT_LIMIT_MS): Promise<PastedImport> {
  if (typeof Worker === 'undefined') return Promise.resolve(convertPastedRequest(text, format));
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./pastedImport.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(convertPastedRequest(text, format));
      return;
    }
    const finish = (outcome: () => PastedImport) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(outcome());
    };
    const timer = setTimeout(() => finish(() => ({ ok: false, error: PASTED_IMPORT_TOO_SLOW })), limitMs);
    worker.onmessage = (event: MessageEvent<PastedImport>) => finish(() => event.data);
    // A worker that cannot start here: convert on the page after all.
    worker.onerror = (event) => {
      event.preventDefault();
      finish(() => convertPastedRequest(text, format));
    };
    worker.postMessage({ text, format });
  });
}
