// Rules of the import-request and save-request dialogs: converting pasted text, the default name
// a request is saved under, the folder choices of a collection, and the dialogs' fixed texts.

import { isCurlCommand, isOpenApiSpec, parseCurlWithNotice, parseOpenApi, parsePostman } from '../../formats/requestImport';
import { findItem, namesClash } from '../../store/collectionSlice';
import { isFolder, type Collection, type CollectionItem, type Request } from '../../store/records';
import { shownText } from '../app/shownText';

export type RequestImportFormat = 'curl' | 'postman' | 'openapi';

export const ROOT_FOLDER = '__root__';

export const IMPORT_PLACEHOLDERS: Record<RequestImportFormat, string> = {
  curl: 'Paste your cURL command here. Example: curl -X GET "https://api.example.com/users" -H "Authorization: Bearer your-token"',
  postman: 'Paste your Postman Collection or Request JSON here.',
  openapi: 'Paste your OpenAPI definition (JSON or YAML) here.',
};

export function importTip(format: RequestImportFormat): string {
  return format === 'curl'
    ? 'Tip: You can copy cURL commands from browser DevTools (Network tab) or other API documentation.'
    : `Tip: This will create a new request based on the imported ${format.toUpperCase()} content.`;
}

/** `notice`: a part of the text that was not read (shown as a warning beside the import). */
export type PastedImport = { ok: true; request: Request; notice?: string } | { ok: false; error: string };

function messageOf(err: unknown, fallback: string): string {
  return err instanceof Error ? err.message : fallback;
}

/** Converts the pasted text in the chosen format, with the dialog's own error texts. */
export function convertPastedRequest(text: string, format: RequestImportFormat): PastedImport {
  let request: Request;
  let notice: string | undefined;
  try {
    if (format === 'curl') {
      if (!isCurlCommand(text)) return { ok: false, error: 'Invalid cURL command. Command must start with "curl"' };
      ({ request, notice } = parseCurlWithNotice(text));
    } else if (format === 'postman') {
      try {
        JSON.parse(text.replace(/^\uFEFF/, ''));
      } catch {
        return { ok: false, error: 'Invalid JSON format. Please paste a valid Postman collection or request.' };
      }
      request = parsePostman(text);
    } else {
      if (!isOpenApiSpec(text)) {
        return { ok: false, error: 'Invalid OpenAPI specification. Must be a valid OpenAPI 3.x spec in JSON or YAML format.' };
      }
      try {
        request = parseOpenApi(text);
      } catch (err) {
        return { ok: false, error: `OpenAPI parsing error: ${messageOf(err, 'Failed to parse OpenAPI specification')}` };
      }
    }
  } catch (err) {
    return { ok: false, error: messageOf(err, `Failed to parse ${format} content`) };
  }
  if (!request.url) return { ok: false, error: 'No valid URL found in the import content' };
  return notice ? { ok: true, request, notice } : { ok: true, request };
}

/**
 * The name a request is first offered under: method and last path segment, or the host. A very long
 * segment is offered by its start: the name field lays out its whole text, and no one keeps such a name.
 */
export function defaultSaveName(request: Pick<Request, 'method' | 'url'>): string {
  const url = (request.url ?? '').trim();
  if (!url) return 'New Request';
  try {
    // Only a scheme counts as one: "httpbin.test/x" is a host name, "HTTPS://" a scheme.
    const parsed = new URL(/^https?:\/\//i.test(url) ? url : `https://${url}`);
    const segments = parsed.pathname.split('/').filter((s) => s !== '');
    const last = segments.length > 0 ? decodeSegment(segments[segments.length - 1]) : parsed.hostname;
    return `${request.method} ${shownText(last)}`;
  } catch {
    return `${request.method} Request`;
  }
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export interface FolderNode {
  title: string;
  value: string;
  key: string;
  children?: FolderNode[];
}

/** The collection's root and its folders, nested as in the collection; requests are left out. */
export function folderTree(collection: Collection): FolderNode[] {
  const folders = (items: CollectionItem[]): FolderNode[] =>
    items.filter(isFolder).map((f) => {
      const children = folders(f.items);
      return { title: shownText(f.name), value: f.id, key: f.id, ...(children.length > 0 ? { children } : {}) };
    });
  const children = folders(collection.items);
  return [{ title: `${shownText(collection.name)} (Root)`, value: ROOT_FOLDER, key: ROOT_FOLDER, ...(children.length > 0 ? { children } : {}) }];
}

/**
 * Whether a request item of that name (without regard to case) already stands in the chosen
 * folder; the store refuses such an item silently, so the dialogs say so instead.
 */
export function nameTakenIn(collection: Collection, folderId: string | null | undefined, name: string): boolean {
  let siblings = collection.items;
  if (folderId && folderId !== ROOT_FOLDER) {
    const found = findItem(collection.items, folderId);
    if (!found || !isFolder(found.item)) return false;
    siblings = found.item.items;
  }
  return siblings.some((s) => namesClash(s.name, name));
}

export function nameTakenMessage(name: string): string {
  return `An item named "${name}" already exists there. Please choose another name.`;
}

/**
 * Pasted texts longer than this are kept aside and not put into the text box: laying out
 * megabytes in a text box holds the window for many seconds. Import reads the whole text.
 */
export const LARGE_PASTE_CHARS = 200_000;
/** How much of a text kept aside the box shows. */
export const LARGE_TEXT_PREVIEW_CHARS = 2_000;

/** The box's text after a paste of `pasted` over the selection from `start` to `end`. */
export function textAfterPaste(value: string, start: number, end: number, pasted: string): string {
  return value.slice(0, start) + pasted + value.slice(end);
}

/** What the dialog says about a text kept aside. */
export function largeTextNotice(text: string): string {
  const size = text.length >= 1e6 ? `${(text.length / 1e6).toFixed(1)} million` : `${Math.round(text.length / 1000)} thousand`;
  return `The pasted text (${size} characters) is too long to show; only its start is shown. Import reads all of it; Clear removes it.`;
}

/** The read-only start of a text kept aside. */
export function largeTextPreview(text: string): string {
  return `${text.slice(0, LARGE_TEXT_PREVIEW_CHARS)}\n…`;
}
