// Whether the edited request holds edits that a load would throw away. Pure: no store, no DOM.
import { findItem } from '../../store/collectionSlice';
import { createRequestBody, fillRequestBody, isFolder, type Collection, type Request, type RequestItem } from '../../store/records';

/** The part of a request a user edits: no id, no link, every body part present. */
function content(request: Partial<Request> | null | undefined): Record<string, unknown> {
  const { id: _id, sourceInfo: _link, body, settings, ...rest } = (request ?? {}) as Partial<Request>;
  void _id;
  void _link;
  const record: Record<string, unknown> = { ...rest, body: fillRequestBody(body) };
  // An emptied override record and none at all send the same request.
  if (settings && Object.keys(settings).length > 0) record.settings = settings;
  return record;
}

function stableText(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(stableText).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const keys = Object.keys(value).filter((k) => (value as Record<string, unknown>)[k] !== undefined).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${stableText((value as Record<string, unknown>)[k])}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const definedKeys = (v: Record<string, unknown>) => Object.keys(v).filter((k) => v[k] !== undefined);

/**
 * Whether two values have the same text (key order aside), comparing lists row by row and records
 * member by member: what an edit left as it was is the same object, and is not read at all, so a
 * request of 100,000 rows with its URL edited compares at once.
 */
function sameContent(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((x, i) => sameContent(x, b[i]));
  if (isRecord(a) && isRecord(b)) {
    const keys = definedKeys(a);
    return keys.length === definedKeys(b).length && keys.every((k) => b[k] !== undefined && sameContent(a[k], b[k]));
  }
  return stableText(a) === stableText(b);
}

export function sameRequestContent(a: Partial<Request> | null | undefined, b: Partial<Request> | null | undefined): boolean {
  return a === b || sameContent(content(a), content(b));
}

/** The collection item the editor is linked to, when it still exists. */
export function linkedItem(request: Request, collections: readonly Collection[]): { collectionId: string; requestId: string; name: string; request: Request } | null {
  const link = request.sourceInfo;
  if (!link) return null;
  const owner = collections.find((c) => c.id === link.collectionId);
  const found = owner ? findItem(owner.items, link.requestId) : null;
  if (!found || isFolder(found.item)) return null;
  const item = found.item as RequestItem;
  return { collectionId: link.collectionId, requestId: item.id, name: item.name, request: item.request };
}

export interface UnsavedEdits {
  /** The item a Save writes to; null for a request that belongs to no item (Save asks where). */
  item: { collectionId: string; requestId: string; name: string } | null;
}

const BLANK: Partial<Request> = { method: 'GET', url: '', headers: [], params: [], bodyType: 'none', body: createRequestBody(), auth: { type: 'none' } };

/**
 * Edits a load would lose: a linked request is compared with its item as stored now; any other
 * request with what was last loaded into the editor or sent from it (`baseline`: a sent request
 * is kept in the history), or with a blank request when there is none.
 */
export function unsavedEdits(request: Request, collections: readonly Collection[], baseline: Request | undefined): UnsavedEdits | null {
  const item = linkedItem(request, collections);
  if (item) {
    if (sameRequestContent(request, item.request)) return null;
    return { item: { collectionId: item.collectionId, requestId: item.requestId, name: item.name } };
  }
  if (baseline === request || sameRequestContent(request, baseline ?? BLANK)) return null;
  return { item: null };
}
