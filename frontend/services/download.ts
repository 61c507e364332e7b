// Saving page-made text as a file. The desktop shell saves every page download in the user's
// download folder under a free name and then tells the page how it ended, so a caller can report
// a failed save instead of a success it never had.

import { isShellAvailable, listen, type ShellEvent } from './shell';

export interface DownloadResult {
  success: boolean;
  /** Where the shell wrote the file (absent outside the desktop shell). */
  path?: string;
  error?: string;
}

/** The shell's report of one download, matched to the page's call by the object URL. */
export const DOWNLOAD_FINISHED_EVENT = 'kvx://download-finished';

interface DownloadFinishedPayload {
  url: string;
  success: boolean;
  path?: string;
  error?: string;
}

/** How long a download may take before the page gives up waiting for the shell's report. */
export const DOWNLOAD_REPORT_TIMEOUT_MS = 60000;

/** A success toast's text with where the file went, when the shell said. */
export function savedToText(text: string, result: Pick<DownloadResult, 'path'>): string {
  return result.path ? `${text}. Saved to ${result.path}` : text;
}

function clickLink(url: string, fileName: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
  }
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Saves `text` as a file named `fileName` (a blob of `type`, downloaded through a temporary link).
 * Never throws: the result says whether the file was written and where.
 */
export async function downloadTextFile(text: string, fileName: string, type: string): Promise<DownloadResult> {
  let url = '';
  let stopListening: (() => unknown) | undefined;
  try {
    url = URL.createObjectURL(new Blob([text], { type }));
    if (!isShellAvailable()) {
      // A plain browser saves on its own and tells the page nothing.
      clickLink(url, fileName);
      return { success: true };
    }
    let settle: (result: DownloadResult) => void = () => {};
    const ended = new Promise<DownloadResult>((resolve) => {
      settle = resolve;
    });
    const objectUrl = url;
    stopListening = await listen<DownloadFinishedPayload>(
      DOWNLOAD_FINISHED_EVENT,
      (event: ShellEvent<DownloadFinishedPayload>) => {
        const p = event.payload;
        if (!p || p.url !== objectUrl) return;
        settle(
          p.success
            ? { success: true, ...(p.path ? { path: p.path } : {}) }
            : { success: false, error: p.error || 'The download failed' },
        );
      },
    );
    clickLink(url, fileName);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<DownloadResult>((resolve) => {
      timer = setTimeout(
        () => resolve({ success: false, error: 'The download did not finish' }),
        DOWNLOAD_REPORT_TIMEOUT_MS,
      );
    });
    const result = await Promise.race([ended, timedOut]);
    clearTimeout(timer);
    return result;
  } catch (err) {
    return { success: false, error: errorText(err) };
  } finally {
    if (stopListening) Promise.resolve(stopListening()).catch(() => {});
    // Revoked only once the shell has read the blob (or given up on it).
    if (url) URL.revokeObjectURL(url);
  }
}

/** Saves a value as JSON indented by 2 spaces. */
export function downloadJsonFile(value: unknown, fileName: string): Promise<DownloadResult> {
  let text: string;
  try {
    text = JSON.stringify(value, null, 2);
  } catch (err) {
    return Promise.resolve({ success: false, error: errorText(err) });
  }
  return downloadTextFile(text, fileName, 'application/json');
}
