// The records the page keeps in its store. Everything here is plain JSON (no functions, class
// instances or dates) because the stored slices are serialised to JSON text.
//
// This module imports nothing of the page: every other layer builds on it.

import { v4 as uuidv4 } from 'uuid';

/** A fresh UUID v4 text from the web view's random source. */
export function newId(): string {
  return uuidv4();
}

// ---------------------------------------------------------------------------------------------
// Request

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE' | 'PATCH' | 'HEAD' | 'OPTIONS';
export const HTTP_METHODS: readonly HttpMethod[] = ['GET', 'POST', 'PUT', 'DELETE', 'PATCH', 'HEAD', 'OPTIONS'];

export type BodyType = 'none' | 'json' | 'form-data' | 'x-www-form-urlencoded' | 'raw' | 'binary';
export const BODY_TYPES: readonly BodyType[] = ['none', 'json', 'form-data', 'x-www-form-urlencoded', 'raw', 'binary'];

export interface KeyValue {
  key: string;
  value: string;
  enabled: boolean;
}

export type FormFieldType = 'text' | 'file';

export interface FormField {
  key: string;
  /** The field's text, or for a "file" row the absolute path of the file on disk. */
  value: string;
  type: FormFieldType;
  enabled: boolean;
  /** For a "file" row: the name shown and sent as the part's file name. */
  fileName?: string;
}

export interface RequestBody {
  json: string;
  formData: FormField[];
  urlencoded: KeyValue[];
  raw: string;
  binaryPath: string;
}

export type AuthType = 'none' | 'basic' | 'bearer' | 'oauth2' | 'apikey';
export type BasicAuthMode = 'credentials' | 'encoded';

export interface BasicCredentials {
  username: string;
  password: string;
}

export interface OAuth2Token {
  accessToken: string;
  tokenType: 'Bearer' | 'MAC';
}

export type ApiKeyLocation = 'header' | 'query';

export interface ApiKeyParam {
  key: string;
  value: string;
  in: ApiKeyLocation;
}

/** Members of every kind are optional and kept when `type` changes. */
export interface Auth {
  type: AuthType;
  basicAuthMode?: BasicAuthMode;
  basicAuth?: BasicCredentials;
  /** The ready base64 token of the "encoded" basic mode. */
  basicAuthToken?: string;
  bearerToken?: string;
  oauth2?: OAuth2Token;
  /** The API key applies only while this is true, whatever `type` says. */
  apiKeyEnabled?: boolean;
  apiKey?: ApiKeyParam;
}

export interface RequestSettings {
  /** Milliseconds; 0 = no time-out. */
  timeout_ms: number;
  followRedirects: boolean;
  maxRedirects: number;
  autoEncodeUrl: boolean;
  validateSsl: boolean;
}

/** A request's overrides: any subset of the settings; null counts as absent. */
export type RequestSettingsOverrides = { [K in keyof RequestSettings]?: RequestSettings[K] | null };

export interface RequestSourceInfo {
  collectionId: string;
  /** The id of the collection's request item, not of the request inside it. */
  requestId: string;
  requestName: string;
}

export interface Request {
  id: string;
  method: HttpMethod;
  url: string;
  headers: KeyValue[];
  params: KeyValue[];
  bodyType: BodyType;
  body: RequestBody;
  auth: Auth;
  settings?: RequestSettingsOverrides;
  sourceInfo?: RequestSourceInfo;
}

export const DEFAULT_REQUEST_BODY: Readonly<RequestBody> = Object.freeze({
  json: '{}',
  formData: [],
  urlencoded: [],
  raw: '',
  binaryPath: '',
}) as Readonly<RequestBody>;

export const DEFAULT_REQUEST_SETTINGS: Readonly<RequestSettings> = Object.freeze({
  timeout_ms: 0,
  followRedirects: false,
  maxRedirects: 10,
  autoEncodeUrl: false,
  validateSsl: true,
});

export const DEFAULT_API_KEY_PARAM: Readonly<ApiKeyParam> = Object.freeze({ key: 'X-API-Key', value: '', in: 'header' });
export const DEFAULT_OAUTH2_TOKEN: Readonly<OAuth2Token> = Object.freeze({ accessToken: '', tokenType: 'Bearer' });
export const DEFAULT_BASIC_CREDENTIALS: Readonly<BasicCredentials> = Object.freeze({ username: '', password: '' });

export function createRequestBody(): RequestBody {
  return { json: '{}', formData: [], urlencoded: [], raw: '', binaryPath: '' };
}

/** A new default request with a fresh id (what `DEFAULT_REQUEST` is, with its own id). */
export function createRequest(overrides: Partial<Request> = {}): Request {
  return {
    id: newId(),
    method: 'GET',
    url: '',
    headers: [],
    params: [],
    bodyType: 'none',
    body: createRequestBody(),
    auth: { type: 'none' },
    ...overrides,
  };
}

/** The default edited request; its id is made once, when the page loads. */
export const DEFAULT_REQUEST: Readonly<Request> = deepFreeze(createRequest());

function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value as object)) deepFreeze(v);
  }
  return value;
}

/**
 * All five body parts, each taken from `body` when present and not null, else from the defaults.
 * Accepts anything (a stored or imported request may carry no body or a partial one).
 */
export function fillRequestBody(body: unknown): RequestBody {
  const b = (body !== null && typeof body === 'object' ? body : {}) as Partial<Record<keyof RequestBody, unknown>>;
  return {
    json: b.json != null ? (b.json as string) : DEFAULT_REQUEST_BODY.json,
    formData: b.formData != null ? (b.formData as FormField[]) : [],
    urlencoded: b.urlencoded != null ? (b.urlencoded as KeyValue[]) : [],
    raw: b.raw != null ? (b.raw as string) : DEFAULT_REQUEST_BODY.raw,
    binaryPath: b.binaryPath != null ? (b.binaryPath as string) : DEFAULT_REQUEST_BODY.binaryPath,
  };
}

/**
 * The effective settings of a request: each field from the request's overrides when present and
 * not null, else from the global record (read as the defaults when absent).
 */
export function effectiveRequestSettings(
  overrides: RequestSettingsOverrides | null | undefined,
  global: Partial<RequestSettings> | null | undefined,
): RequestSettings {
  const g: RequestSettings = { ...DEFAULT_REQUEST_SETTINGS, ...(global ?? {}) };
  const out: RequestSettings = { ...g };
  if (overrides) {
    for (const k of Object.keys(DEFAULT_REQUEST_SETTINGS) as (keyof RequestSettings)[]) {
      const v = overrides[k];
      if (v !== undefined && v !== null) (out as unknown as Record<string, unknown>)[k] = v;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Collections

export interface RequestItem {
  id: string;
  name: string;
  request: Request;
}

export interface Folder {
  id: string;
  name: string;
  description?: string;
  items: CollectionItem[];
}

export type CollectionItem = Folder | RequestItem;

export interface Collection {
  id: string;
  name: string;
  description?: string;
  items: CollectionItem[];
  /** Imported collections may carry further members of their source format; kept unchanged. */
  [extra: string]: unknown;
}

/** A node is a folder exactly when its `items` is a list, even an empty one (`items: null` is not). */
export function isFolder(item: CollectionItem | null | undefined): item is Folder {
  return item != null && typeof item === 'object' && Array.isArray((item as { items?: unknown }).items);
}

export function isRequestItem(item: CollectionItem | null | undefined): item is RequestItem {
  return item != null && typeof item === 'object' && !isFolder(item);
}

export function createCollection(name: string, description?: string, items: CollectionItem[] = []): Collection {
  return { id: newId(), name, description, items };
}

export function createFolder(name: string, description?: string, items: CollectionItem[] = []): Folder {
  return { id: newId(), name, description, items };
}

export function createRequestItem(name: string, request: Request = createRequest()): RequestItem {
  return { id: newId(), name, request };
}

// ---------------------------------------------------------------------------------------------
// Environments

export interface Environment {
  id: string;
  name: string;
  /** Variable name to text value, in insertion order; names match case-sensitively. */
  variables: Record<string, string>;
}

export function createEnvironment(name: string, variables: Record<string, string> = {}): Environment {
  return { id: newId(), name, variables };
}

// ---------------------------------------------------------------------------------------------
// History

/** The parts of a transport result that the store keeps (structurally a `SendResult`). */
export interface ResponseMetadataRecord {
  status: number;
  time_ms?: number;
  headers?: Record<string, string>;
  size_bytes?: number;
}

export interface StoredResponse {
  body: string;
  metadata: ResponseMetadataRecord;
  /** Present on entries of the collection runner. */
  status?: number;
}

export interface HistoryRequest {
  method: string;
  /** For request-panel entries: the URL as typed, placeholders not substituted. */
  url: string;
  /** The headers as built for sending. */
  headers: Record<string, string>;
  /** A list of rows from the request panel, an object of name to value from the runner. */
  params: { key: string; value: string }[] | Record<string, string>;
  body?: string;
}

export interface HistoryEntry {
  id: string;
  /** When the send started (ms). */
  timestamp: number;
  request: HistoryRequest;
  /** Null when the send failed; the stored `body` is always the empty text. */
  response: StoredResponse | null;
  /** UTF-8 bytes of the response body when the entry was added. */
  bodySize: number;
  duration: number;
  status: number | null;
  error?: string;
  environment?: { id: string; name: string };
  tags?: string[];
  isFavorite?: boolean;
  notes?: string;
}

// ---------------------------------------------------------------------------------------------
// Saved requests

export interface SavedRequest {
  id: string;
  name: string;
  description: string;
  isFavorite: boolean;
  lastUsed: number;
  createdAt: number;
  tags: string[];
  request: Request;
}

// ---------------------------------------------------------------------------------------------
// Cookies

export type SameSite = 'Strict' | 'Lax' | 'None';

export interface Cookie {
  id: string;
  name: string;
  value: string;
  /** The Domain attribute as received (a leading "." stays), else the request's host name. */
  domain: string;
  path: string;
  /** The Expires attribute as received, not parsed. */
  expires?: string;
  httpOnly: boolean;
  secure: boolean;
  sameSite?: SameSite;
  /**
   * True when the response set no Domain attribute: the cookie then belongs to that exact host and
   * not to its sub-domains. Absent on cookies stored before the flag existed.
   */
  hostOnly?: boolean;
  createdAt: number;
  updatedAt: number;
}

// ---------------------------------------------------------------------------------------------
// Recent items

export type RecentItemType = 'collection' | 'request' | 'history' | 'environment';

export interface RecentItem {
  id: string;
  type: RecentItemType;
  name: string;
  subtitle?: string;
  timestamp: number;
}

// ---------------------------------------------------------------------------------------------
// Workspace folder link

export type SyncStatus = 'idle' | 'syncing' | 'error';
export type SyncItemType = 'collection' | 'folder' | 'request' | 'environment';

export interface SyncItem {
  id: string;
  type: SyncItemType;
  name: string;
  path: string;
  lastSeen: number;
}

export interface LinkedWorkspace {
  path: string;
  lastSyncTime: number | null;
  lastFolderMtime: number | null;
  syncStatus: SyncStatus;
  removedFromFolder: SyncItem[];
  localOnlyItems: SyncItem[];
}

export interface WorkspaceApplyResult {
  added: SyncItem[];
  updated: SyncItem[];
  removedFromFolder: SyncItem[];
  localOnly: SyncItem[];
  errors: unknown[];
}

/** What a synchronisation read from a workspace folder; not kept in the store. */
export interface WorkspaceFolderState {
  collections: Collection[];
  environments: Environment[];
  sourcePath: string;
  timestamp: number;
}

/** "replace" replaces the whole list; any other value merges by id (callers use "upsert"). */
export type ApplyMode = 'replace' | 'upsert' | (string & {});

export function createLinkedWorkspace(path: string): LinkedWorkspace {
  return { path, lastSyncTime: null, lastFolderMtime: null, syncStatus: 'idle', removedFromFolder: [], localOnlyItems: [] };
}

export function createWorkspaceApplyResult(): WorkspaceApplyResult {
  return { added: [], updated: [], removedFromFolder: [], localOnly: [], errors: [] };
}

// ---------------------------------------------------------------------------------------------
// Interface settings

export type ThemeMode = 'light' | 'dark' | 'system';
export type SidebarPanel = 'collections' | 'environments' | 'history' | 'favorites';

export interface OnboardingFlags {
  hasSeenWelcome: boolean;
  hasSeenTour: boolean;
  hasLoadedExamples: boolean;
}

export const DEFAULT_ONBOARDING_FLAGS: Readonly<OnboardingFlags> = Object.freeze({
  hasSeenWelcome: false,
  hasSeenTour: false,
  hasLoadedExamples: false,
});

export interface UiState {
  theme: ThemeMode;
  sidebarCollapsed: boolean;
  sidebarWidth: number;
  activeSidebarPanel: SidebarPanel;
  editorFontSize: number;
  responseView: string;
  requestPanelHeight: number;
  showLineNumbers: boolean;
  showMinimap: boolean;
  wordWrap: boolean;
  /** May be absent in a record stored by an earlier run: read as `DEFAULT_REQUEST_SETTINGS`. */
  globalRequestSettings?: RequestSettings;
  /** May be absent in a record stored by an earlier run: read as `DEFAULT_ONBOARDING_FLAGS`. */
  onboarding?: OnboardingFlags;
}

export function createUiState(): UiState {
  return {
    theme: 'light',
    sidebarCollapsed: false,
    sidebarWidth: 300,
    activeSidebarPanel: 'collections',
    editorFontSize: 14,
    responseView: 'pretty',
    requestPanelHeight: 300,
    showLineNumbers: true,
    showMinimap: false,
    wordWrap: true,
    globalRequestSettings: { ...DEFAULT_REQUEST_SETTINGS },
    onboarding: { ...DEFAULT_ONBOARDING_FLAGS },
  };
}

export const DEFAULT_UI_STATE: Readonly<UiState> = deepFreeze(createUiState());

/** The global request settings of a (possibly old) stored `ui` record. */
export function globalSettingsOf(ui: Partial<UiState> | null | undefined): RequestSettings {
  return ui?.globalRequestSettings ? { ...DEFAULT_REQUEST_SETTINGS, ...ui.globalRequestSettings } : { ...DEFAULT_REQUEST_SETTINGS };
}

/** The onboarding flags of a (possibly old) stored `ui` record. */
export function onboardingOf(ui: Partial<UiState> | null | undefined): OnboardingFlags {
  return ui?.onboarding ? { ...DEFAULT_ONBOARDING_FLAGS, ...ui.onboarding } : { ...DEFAULT_ONBOARDING_FLAGS };
}

// ---------------------------------------------------------------------------------------------
// Slice states and the root state

export interface EnvironmentState {
  environments: Environment[];
  activeEnvironmentId: string | null;
}

export interface CollectionState {
  collections: Collection[];
  activeCollectionId: string | null;
  activeItemId: string | null;
  /** Ids of favourite collection items. */
  favorites: string[];
}

export interface HistoryState {
  /** Newest first. */
  entries: HistoryEntry[];
  maxEntries: number;
}

export interface ResponseBodyCacheState {
  cache: Record<string, string>;
  /** Most recently cached first. */
  cacheOrder: string[];
  cacheSizes: Record<string, number>;
  maxCachedBodies: number;
  maxCacheBytes: number;
  currentCacheBytes: number;
  enabled: boolean;
}

export interface FavoritesState {
  savedRequests: SavedRequest[];
  /** Ids of the saved requests whose `isFavorite` is true, in the order they became favourites. */
  favorites: string[];
}

export interface CookieJarState {
  cookies: Cookie[];
  /** The distinct cookie domains, sorted ascending by character code. */
  domains: string[];
  enabled: boolean;
}

export interface RecentsState {
  /** Newest first. */
  items: RecentItem[];
  maxItems: number;
}

/**
 * Records changed or deleted since the workspace folder last saw them, in the order they were first
 * marked. `stamps` holds the revision of each id's latest mark ("c:", "e:", "dc:", "de:" + id), so
 * that a save clears only marks older than what it wrote.
 */
export interface WorkspaceChangeMarks {
  collections: string[];
  environments: string[];
  deletedCollections: string[];
  deletedEnvironments: string[];
  /** Folders and requests removed from collections: the folder's files of these ids are ours to remove. */
  deletedItems?: string[];
  stamps: Record<string, number>;
  revision: number;
}

export interface WorkspaceSyncState {
  linkedWorkspace: LinkedWorkspace | null;
  syncInProgress: boolean;
  lastApplyResult: WorkspaceApplyResult | null;
  /** Kept with the stored state so that unsaved marks outlive a crash or a closed window. */
  changes?: WorkspaceChangeMarks;
  /** The linked folder changed on disk while changes were unsaved; saving waits for the user. */
  folderConflict?: boolean;
  /** What each file of the linked folder held when last read or written (fingerprints by path). */
  baseline?: WorkspaceBaselineRecord | null;
}

export interface WorkspaceBaselineRecord {
  path: string;
  files: Record<string, string>;
  /**
   * Writes and removals under way since `files` was stored, recorded before each one starts: the
   * fingerprint the file is about to hold, or null when it is about to be removed (by path
   * relative to the folder, as written). A restart takes a file holding that as ours.
   */
  pending?: Record<string, string | null>;
}

export const MAX_HISTORY_ENTRIES = 50;
export const MAX_CACHED_BODIES = 10;
export const MAX_CACHE_BYTES = 10485760;
export const MAX_RECENT_ITEMS = 10;

export function createEnvironmentState(): EnvironmentState {
  return { environments: [], activeEnvironmentId: null };
}

export function createCollectionState(): CollectionState {
  return { collections: [], activeCollectionId: null, activeItemId: null, favorites: [] };
}

export function createHistoryState(): HistoryState {
  return { entries: [], maxEntries: MAX_HISTORY_ENTRIES };
}

export function createResponseBodyCacheState(): ResponseBodyCacheState {
  return {
    cache: {},
    cacheOrder: [],
    cacheSizes: {},
    maxCachedBodies: MAX_CACHED_BODIES,
    maxCacheBytes: MAX_CACHE_BYTES,
    currentCacheBytes: 0,
    enabled: true,
  };
}

export function createFavoritesState(): FavoritesState {
  return { savedRequests: [], favorites: [] };
}

export function createCookieJarState(): CookieJarState {
  return { cookies: [], domains: [], enabled: true };
}

export function createRecentsState(): RecentsState {
  return { items: [], maxItems: MAX_RECENT_ITEMS };
}

export function createWorkspaceChangeMarks(): WorkspaceChangeMarks {
  return { collections: [], environments: [], deletedCollections: [], deletedEnvironments: [], stamps: {}, revision: 0 };
}

export function createWorkspaceSyncState(): WorkspaceSyncState {
  return {
    linkedWorkspace: null,
    syncInProgress: false,
    lastApplyResult: null,
    changes: createWorkspaceChangeMarks(),
    folderConflict: false,
  };
}

/** The ten slices, in this order. */
export const SLICE_NAMES = [
  'request',
  'environment',
  'collection',
  'ui',
  'history',
  'responseBodyCache',
  'favorites',
  'cookieJar',
  'recents',
  'workspaceSync',
] as const;

/** The stored slices, in the order of the stored record. */
export const PERSISTED_SLICE_NAMES = [
  'environment',
  'collection',
  'ui',
  'history',
  'favorites',
  'cookieJar',
  'recents',
  'workspaceSync',
] as const;

export type SliceName = (typeof SLICE_NAMES)[number];
export type PersistedSliceName = (typeof PERSISTED_SLICE_NAMES)[number];

export interface PersistState {
  version: number;
  rehydrated: boolean;
}

/** The ten slices (without the persistence layer's `_persist`). */
export interface AppState {
  request: Request;
  environment: EnvironmentState;
  collection: CollectionState;
  ui: UiState;
  history: HistoryState;
  responseBodyCache: ResponseBodyCacheState;
  favorites: FavoritesState;
  cookieJar: CookieJarState;
  recents: RecentsState;
  workspaceSync: WorkspaceSyncState;
}

/** The store's state: the ten slices plus the persistence layer's member. */
export interface RootState extends AppState {
  _persist: PersistState;
}

/** The initial state of every slice (the edited request gets a fresh id). */
export function createInitialAppState(): AppState {
  return {
    request: createRequest(),
    environment: createEnvironmentState(),
    collection: createCollectionState(),
    ui: createUiState(),
    history: createHistoryState(),
    responseBodyCache: createResponseBodyCacheState(),
    favorites: createFavoritesState(),
    cookieJar: createCookieJarState(),
    recents: createRecentsState(),
    workspaceSync: createWorkspaceSyncState(),
  };
}
