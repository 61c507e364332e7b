// The request being edited. Not persisted: every page load starts from the default request.

import { createSlice, type PayloadAction, type Reducer } from '@reduxjs/toolkit';
import {
  DEFAULT_REQUEST,
  createRequest,
  fillRequestBody,
  type AppState,
  type Auth,
  type BodyType,
  type FormField,
  type HttpMethod,
  type KeyValue,
  type Request,
  type RequestBody,
  type RequestSettingsOverrides,
  type RequestSourceInfo,
} from './records';
import { nextTask } from './partedStorage';

/** A request as it may arrive from history, a collection or an import: its body may be partial or absent. */
export type IncomingRequest = Omit<Request, 'body'> & { body?: Partial<RequestBody> | null };

/** A part of a request for `setRequest`; body parts may be missing. */
export type RequestPatch = Partial<Omit<Request, 'body'>> & { body?: Partial<RequestBody> | null };

/**
 * Whether the request is frozen by its maker (the store's own records; an import freezes its record
 * a slice at a time) with every body part present. Such a record becomes the state without a new
 * record the store would look through again, every row of it, on the page's thread.
 */
function frozenWhole(request: IncomingRequest): request is Request {
  const body = request.body;
  return (
    Object.isFrozen(request) &&
    body != null &&
    body.json != null &&
    body.formData != null &&
    body.urlencoded != null &&
    body.raw != null &&
    body.binaryPath != null
  );
}

/** The request as the editor's state, linked to `sourceInfo` or to nothing. */
function loaded(request: IncomingRequest, sourceInfo?: RequestSourceInfo): Request {
  if (frozenWhole(request)) {
    if (request.sourceInfo === sourceInfo) return request;
    // Frozen as well: the store takes a frozen record as it is.
    const { sourceInfo: _link, ...rest } = request;
    void _link;
    return Object.freeze(sourceInfo ? { ...rest, sourceInfo: Object.freeze(sourceInfo) } : rest);
  }
  const { body, sourceInfo: _link, ...rest } = request;
  void _link;
  const next = { ...rest, body: fillRequestBody(body) } as Request;
  if (sourceInfo) next.sourceInfo = sourceInfo;
  return next;
}

/**
 * Splits a query string into rows. Keys and values are decoded as URI components ("+" stays);
 * a malformed escape throws, which leaves the state unchanged.
 */
function queryRows(query: string): KeyValue[] {
  const rows: KeyValue[] = [];
  for (const piece of query.split('&')) {
    const eq = piece.indexOf('=');
    if (eq >= 0) {
      const key = decodeURIComponent(piece.slice(0, eq));
      const value = decodeURIComponent(piece.slice(eq + 1));
      if (key === '') continue;
      rows.push({ key, value, enabled: true });
    } else if (piece !== '') {
      rows.push({ key: decodeURIComponent(piece), value: '', enabled: true });
    }
  }
  return rows;
}

function inRange(list: readonly unknown[], index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < list.length;
}

const requestSlice = createSlice({
  name: 'request',
  initialState: DEFAULT_REQUEST as Request,
  reducers: {
    setMethod(state, action: PayloadAction<HttpMethod>) {
      state.method = action.payload;
    },
    setUrl(state, action: PayloadAction<string>) {
      state.url = action.payload;
    },
    setUrlAndExtractParams(state, action: PayloadAction<string>) {
      const text = action.payload;
      if (text.includes('{{') && text.includes('}}')) {
        state.url = text;
        return;
      }
      const hash = text.indexOf('#');
      const noFragment = hash >= 0 ? text.slice(0, hash) : text;
      const q = noFragment.indexOf('?');
      if (q < 0) {
        state.url = noFragment;
        return;
      }
      // Decode first so that a malformed escape leaves the state as it was.
      const rows = queryRows(noFragment.slice(q + 1));
      state.url = noFragment.slice(0, q);
      state.params.push(...rows);
    },
    addHeader(state, action: PayloadAction<KeyValue>) {
      state.headers.push({ ...action.payload, enabled: true });
    },
    updateHeader(state, action: PayloadAction<{ index: number; header: KeyValue }>) {
      if (inRange(state.headers, action.payload.index)) state.headers[action.payload.index] = action.payload.header;
    },
    removeHeader(state, action: PayloadAction<number>) {
      if (inRange(state.headers, action.payload)) state.headers.splice(action.payload, 1);
    },
    addQueryParam(state, action: PayloadAction<KeyValue>) {
      state.params.push({ ...action.payload, enabled: true });
    },
    updateQueryParam(state, action: PayloadAction<{ index: number; param: KeyValue }>) {
      if (inRange(state.params, action.payload.index)) state.params[action.payload.index] = action.payload.param;
    },
    removeQueryParam(state, action: PayloadAction<number>) {
      if (inRange(state.params, action.payload)) state.params.splice(action.payload, 1);
    },
    setBodyType(state, action: PayloadAction<BodyType>) {
      state.bodyType = action.payload;
    },
    setJsonBody(state, action: PayloadAction<string>) {
      state.body.json = action.payload;
    },
    addFormData(state, action: PayloadAction<FormField>) {
      state.body.formData.push({ ...action.payload, enabled: true });
    },
    updateFormData(state, action: PayloadAction<{ index: number; data: FormField }>) {
      if (inRange(state.body.formData, action.payload.index)) state.body.formData[action.payload.index] = action.payload.data;
    },
    removeFormData(state, action: PayloadAction<number>) {
      if (inRange(state.body.formData, action.payload)) state.body.formData.splice(action.payload, 1);
    },
    addUrlEncoded(state, action: PayloadAction<KeyValue>) {
      state.body.urlencoded.push({ ...action.payload, enabled: true });
    },
    updateUrlEncoded(state, action: PayloadAction<{ index: number; param: KeyValue }>) {
      if (inRange(state.body.urlencoded, action.payload.index)) state.body.urlencoded[action.payload.index] = action.payload.param;
    },
    removeUrlEncoded(state, action: PayloadAction<number>) {
      if (inRange(state.body.urlencoded, action.payload)) state.body.urlencoded.splice(action.payload, 1);
    },
    setRawBody(state, action: PayloadAction<string>) {
      state.body.raw = action.payload;
    },
    setBinaryPath(state, action: PayloadAction<string>) {
      state.body.binaryPath = action.payload;
    },
    setAuth(state, action: PayloadAction<Auth>) {
      state.auth = action.payload;
    },
    updateSettings(state, action: PayloadAction<RequestSettingsOverrides>) {
      state.settings = { ...(state.settings ?? {}), ...action.payload };
    },
    clearSettings(state) {
      delete state.settings;
    },
    resetRequest() {
      return createRequest();
    },
    loadRequest(_state, action: PayloadAction<IncomingRequest>) {
      return loaded(action.payload);
    },
    loadRequestFromCollection(_state, action: PayloadAction<{ request: IncomingRequest; sourceInfo: RequestSourceInfo }>) {
      return loaded(action.payload.request, action.payload.sourceInfo);
    },
    setRequest(state, action: PayloadAction<RequestPatch>) {
      const { body, ...rest } = action.payload;
      let nextBody: RequestBody = state.body;
      if (body != null) {
        const cur = state.body as Partial<RequestBody>;
        nextBody = {
          json: body.json ?? cur.json ?? '{}',
          formData: body.formData ?? cur.formData ?? [],
          urlencoded: body.urlencoded ?? cur.urlencoded ?? [],
          raw: body.raw ?? cur.raw ?? '',
          binaryPath: body.binaryPath ?? cur.binaryPath ?? '',
        };
      }
      return { ...(state as Request), ...(rest as Partial<Request>), body: nextBody };
    },
  },
});

export const {
  setMethod,
  setUrl,
  setUrlAndExtractParams,
  addHeader,
  updateHeader,
  removeHeader,
  addQueryParam,
  updateQueryParam,
  removeQueryParam,
  setBodyType,
  setJsonBody,
  addFormData,
  updateFormData,
  removeFormData,
  addUrlEncoded,
  updateUrlEncoded,
  removeUrlEncoded,
  setRawBody,
  setBinaryPath,
  setAuth,
  updateSettings,
  clearSettings,
  resetRequest,
  loadRequest,
  loadRequestFromCollection,
  setRequest,
} = requestSlice.actions;

/**
 * Row lists longer than this are kept open (not frozen) in the state. The web view freezes a list,
 * and tells whether it is frozen, by a pass over every element (a quarter of a million rows: some
 * 300 ms), and reads a frozen list several times slower than an open one; an edit of one row
 * through the reducers' drafts copies the list and freezes the copy, so every key typed into a
 * row held the page for a second. Edits of such a list make an open copy with the one change, the
 * new row and the records around the list frozen (so that later edits of the request never walk it).
 */
export const OPEN_ROW_LIST_LENGTH = 10_000;

type RowListName = 'params' | 'headers' | 'formData' | 'urlencoded';
type RowEdit = 'add' | 'update' | 'remove';

const { actions } = requestSlice;
const ROW_EDITS: ReadonlyMap<string, { list: RowListName; edit: RowEdit; row?: string }> = new Map([
  [actions.addQueryParam.type, { list: 'params', edit: 'add' }],
  [actions.updateQueryParam.type, { list: 'params', edit: 'update', row: 'param' }],
  [actions.removeQueryParam.type, { list: 'params', edit: 'remove' }],
  [actions.addHeader.type, { list: 'headers', edit: 'add' }],
  [actions.updateHeader.type, { list: 'headers', edit: 'update', row: 'header' }],
  [actions.removeHeader.type, { list: 'headers', edit: 'remove' }],
  [actions.addFormData.type, { list: 'formData', edit: 'add' }],
  [actions.updateFormData.type, { list: 'formData', edit: 'update', row: 'data' }],
  [actions.removeFormData.type, { list: 'formData', edit: 'remove' }],
  [actions.addUrlEncoded.type, { list: 'urlencoded', edit: 'add' }],
  [actions.updateUrlEncoded.type, { list: 'urlencoded', edit: 'update', row: 'param' }],
  [actions.removeUrlEncoded.type, { list: 'urlencoded', edit: 'remove' }],
] as const);

const rowListOf = (state: Request, name: RowListName): readonly unknown[] | undefined =>
  name === 'formData' || name === 'urlencoded' ? state.body?.[name] : state[name];

/**
 * Copies of long row lists made ahead of an edit (see `prepareRowListEdit`), by the list they copy.
 * A list is never changed in place, so a copy stays equal to its list for as long as both live;
 * each copy is handed to one edit only.
 */
const spareCopies = new WeakMap<readonly unknown[], unknown[]>();
/** Copies still being made, by the list they copy. */
const copying = new WeakMap<readonly unknown[], unknown[]>();

/** Page time one slice of a copy made ahead may take, about. */
export const SPARE_COPY_SLICE_MS = 8;

/** Copies the rows of `list` that `copy` lacks, up to `end`. */
function copyOn(list: readonly unknown[], copy: unknown[], end: number): void {
  for (let i = copy.length; i < end; i++) copy.push(list[i]);
}

/**
 * Copies a long row list a slice at a time, for the next edit of one of its rows to take instead
 * of copying the list then: a field holding typed text (see heldEdits.ts) asks for it, and the
 * commit of the text, some hundreds of milliseconds later, then changes one row of the copy (an
 * edit that comes before the copy is ready copies the list itself, and the copy is given up). A
 * million rows copied at once held the window for tens of milliseconds, on top of the drawing of
 * the edit. Nothing is copied for a short list, or twice for the same one. Settles once the copy
 * is ready or given up (`wanted` answering false: nothing is held any more).
 */
export async function prepareRowListEdit(
  list: readonly unknown[],
  { pause = nextTask, sliceMs = SPARE_COPY_SLICE_MS, wanted = () => true }: { pause?: () => Promise<void>; sliceMs?: number; wanted?: () => boolean } = {},
): Promise<void> {
  if (list.length <= OPEN_ROW_LIST_LENGTH || spareCopies.has(list) || copying.has(list)) return;
  const copy: unknown[] = [];
  copying.set(list, copy);
  const step = 4096;
  while (copying.get(list) === copy) {
    const until = performance.now() + sliceMs;
    do copyOn(list, copy, Math.min(list.length, copy.length + step));
    while (copy.length < list.length && performance.now() < until);
    if (copy.length === list.length) {
      copying.delete(list);
      spareCopies.set(list, copy);
      return;
    }
    await pause();
    if (!wanted() && copying.get(list) === copy) copying.delete(list);
  }
}

/** An open copy of `list` for one edit: the one made ahead when there is one, else made now. */
function copyForEdit(list: readonly unknown[]): unknown[] {
  const spare = spareCopies.get(list);
  if (spare && spare.length === list.length) {
    spareCopies.delete(list);
    return spare;
  }
  // A copy still being made is given up: finishing it a row at a time took longer than copying
  // the list at once.
  copying.delete(list);
  return list.slice();
}

/** The edit of a long row list, as the reducers make it for a short one; null for any other action. */
function longRowListEdit(state: Request, action: { type: string; payload?: unknown }): Request | null {
  const edit = ROW_EDITS.get(action.type);
  if (!edit) return null;
  const list = rowListOf(state, edit.list);
  if (!list || list.length <= OPEN_ROW_LIST_LENGTH) return null;
  let next: unknown[];
  if (edit.edit === 'add') {
    next = copyForEdit(list);
    next.push(Object.freeze({ ...(action.payload as object), enabled: true }));
  } else {
    const payload = action.payload as Record<string, unknown> | number;
    const index = typeof payload === 'number' ? payload : (payload.index as number);
    if (!inRange(list, index)) return state;
    next = copyForEdit(list);
    if (edit.edit === 'remove') next.splice(index, 1);
    else next[index] = Object.freeze({ ...((payload as Record<string, unknown>)[edit.row ?? ''] as object) });
  }
  if (edit.list === 'formData' || edit.list === 'urlencoded') {
    return Object.freeze({ ...state, body: Object.freeze({ ...state.body, [edit.list]: next }) });
  }
  return Object.freeze({ ...state, [edit.list]: next });
}

/**
 * The edited request as a collection item keeps it: without its link to an item. Frozen when the
 * editor's record is (as the store's own records are), so that the store takes it as it is: a
 * record it has not seen frozen it walks to the last row of every list, asking each whether it is
 * frozen and freezing it (a million query rows held the window for a quarter of a second at each
 * save).
 */
export function unlinkedRequest(request: Request): Request {
  const { sourceInfo: _link, ...plain } = request;
  void _link;
  return Object.isFrozen(request) ? Object.freeze(plain) : plain;
}

export const requestReducer: Reducer<Request> = (state, action) => (state !== undefined && longRowListEdit(state, action)) || requestSlice.reducer(state, action);
export default requestSlice;

// Selectors
export const selectRequest = (state: Pick<AppState, 'request'>): Request => state.request;
export const selectRequestSourceInfo = (state: Pick<AppState, 'request'>): RequestSourceInfo | undefined => state.request.sourceInfo;
export const selectRequestId = (state: Pick<AppState, 'request'>): Request['id'] => state.request.id;
export const selectRequestMethod = (state: Pick<AppState, 'request'>): Request['method'] => state.request.method;
export const selectRequestUrl = (state: Pick<AppState, 'request'>): Request['url'] => state.request.url;
export const selectRequestHeaders = (state: Pick<AppState, 'request'>): Request['headers'] => state.request.headers;
export const selectRequestParams = (state: Pick<AppState, 'request'>): Request['params'] => state.request.params;
export const selectRequestBodyType = (state: Pick<AppState, 'request'>): Request['bodyType'] => state.request.bodyType;
export const selectRequestBody = (state: Pick<AppState, 'request'>): Request['body'] => state.request.body;
export const selectRequestAuth = (state: Pick<AppState, 'request'>): Request['auth'] => state.request.auth;
export const selectRequestSettings = (state: Pick<AppState, 'request'>): Request['settings'] => state.request.settings;
