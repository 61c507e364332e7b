// Converts the import-request dialog's pasted text off the page's thread, so that a large or
// hostile paste never holds the window; past the time limit the worker is ended and the dialog
// says so. Without workers (test environments) the text is converted in place.
//
// The converted request reaches the page the way an imported collection does: its long row lists
// in parts, parsed a slice of time at a time, then frozen a slice at a time, so that neither taking
// the worker's answer nor the store's taking the request (it skips what is frozen) holds the page
// for the size of the request.
import { IMPORT_SLICE_MS, RequestAssembler, freezeDeepInSlices, type RequestOutline } from '../../services/collectionParts';
import { nextTask } from '../../store/partedStorage';
import { OPEN_ROW_LIST_LENGTH } from '../../store/requestSlice';
import { convertPastedRequest, type PastedImport, type RequestImportFormat } from './importRequestRules';

/** How long a conversion may take, handing the text over included. */
export const PASTED_IMPORT_LIMIT_MS = 15_000;

export const PASTED_IMPORT_TOO_SLOW = `The pasted text could not be converted within ${PASTED_IMPORT_LIMIT_MS / 1000} seconds`;

/** What the worker sends: parts of the request's long lists, then the answer. */
export type PastedImportMessage = { part: string } | (PastedImport & { lists?: RequestOutline['lists'] });

/** Row lists longer than this stay open when the request is frozen (see `freezeDeepInSlices`), as the store keeps them. */
export const OPEN_LIST_LENGTH = OPEN_ROW_LIST_LENGTH;

export async function convertPastedRequestOffThread(text: string, format: RequestImportFormat, limitMs = PASTED_IMPORT_LIMIT_MS): Promise<PastedImport> {
  const result = await convertInWorker(text, format, limitMs);
  if (result.ok) await freezeDeepInSlices(result.request, IMPORT_SLICE_MS, OPEN_LIST_LENGTH);
  return result;
}

async function convertInWorker(text: string, format: RequestImportFormat, limitMs: number): Promise<PastedImport> {
  const answer = await runWorker(text, format, limitMs);
  if (!('parts' in answer)) return answer;
  const { parts, outline, result } = answer;
  // The worker's messages are taken one after another without a turn for the page in between:
  // they are only kept there, and parsed here.
  const assembler = new RequestAssembler();
  try {
    let start = performance.now();
    for (const part of parts) {
      if (performance.now() - start >= IMPORT_SLICE_MS) {
        await nextTask();
        start = performance.now();
      }
      assembler.add(part);
    }
    return { ...result, request: assembler.finish(outline) };
  } catch (err) {
    return { ok: false, error: err instanceof Error ? err.message : String(err) };
  }
}

type WorkerAnswer = PastedImport | { parts: string[]; outline: RequestOutline; result: Extract<PastedImport, { ok: true }> };

function runWorker(text: string, format: RequestImportFormat, limitMs: number): Promise<WorkerAnswer> {
  if (typeof Worker === 'undefined') return Promise.resolve(convertPastedRequest(text, format));
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./pastedImport.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(convertPastedRequest(text, format));
      return;
    }
    const finish = (outcome: () => WorkerAnswer) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(outcome());
    };
    const timer = setTimeout(() => finish(() => ({ ok: false, error: PASTED_IMPORT_TOO_SLOW })), limitMs);
    const parts: string[] = [];
    worker.onmessage = (event: MessageEvent<PastedImportMessage>) => {
      const data = event.data;
      if ('part' in data) {
        parts.push(data.part);
        return;
      }
      finish(() => {
        if (!data.ok) return data;
        const { lists = [], ...result } = data;
        return { parts, outline: { request: result.request, lists }, result };
      });
    };
    // A worker that cannot start here: convert on the page after all.
    worker.onerror = (event) => {
      event.preventDefault();
      finish(() => convertPastedRequest(text, format));
    };
    worker.postMessage({ text, format });
  });
}
