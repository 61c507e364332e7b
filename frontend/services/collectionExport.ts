// Saves a collection or a request item as one of the single-file exports. Each entry answers a
// result record: written (with the path), nothing to write, or failed; it never throws.

import type { Collection, RequestItem } from '../store/records';
import {
  collectionCurlFile,
  collectionJsonFile,
  requestCurlFile,
  requestJsonFile,
  type ExportFile,
} from '../formats/collectionExport';
import { downloadTextFile, type DownloadResult } from './download';

export interface ExportResult extends DownloadResult {
  /** True when there was nothing to write (no file was made). */
  empty?: boolean;
}

export const NOTHING_TO_EXPORT = 'Nothing to export: no request with a URL';

async function save(make: () => ExportFile | null): Promise<ExportResult> {
  let file: ExportFile | null;
  try {
    file = make();
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : String(err) };
  }
  if (!file) return { success: false, empty: true, error: NOTHING_TO_EXPORT };
  return downloadTextFile(file.text, file.fileName, file.type);
}

export function exportToPelmora(collection: Collection): Promise<ExportResult> {
  return save(() => collectionJsonFile(collection));
}

/** The same export under its second name. */
export const exportToTolvan = exportToPelmora;

export function exportRequest(item: RequestItem): Promise<ExportResult> {
  return save(() => requestJsonFile(item));
}

export function exportRequestToCurl(item: RequestItem): Promise<ExportResult> {
  return save(() => {
    const file = requestCurlFile(item);
    if (!file && item?.request?.url) console.error('Cannot export request: URL is required');
    return file;
  });
}

export function exportCollectionToCurl(collection: Collection): Promise<ExportResult> {
  return save(() => collectionCurlFile(collection));
}
