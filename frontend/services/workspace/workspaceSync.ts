// Linking a workspace folder, reading it back into the store, and saving the whole workspace into
// it. Every folder operation runs in the workspace queue; results are records, never throws.

import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import { applyCollectionsSnapshot } from '../../store/collectionSlice';
import { applyEnvironmentsSnapshot } from '../../store/environmentSlice';
import type { ApplyMode, AppState, WorkspaceApplyResult } from '../../store/records';
import { hasMarks, marksOf } from '../../store/workspaceChanges';
import { isAutosaveEnabled, scheduleAutosave } from '../../store/middleware/autosaveMiddleware';
import {
  clearWorkspaceMarks,
  linkWorkspace,
  setApplyResult,
  setFolderConflict,
  setLastFolderMtime,
  setSyncInProgress,
  setWorkspaceBaseline,
  setSyncStatus,
  unlinkWorkspace,
  updateLastSyncTime,
} from '../../store/workspaceSyncSlice';
import { computeWorkspaceDiff } from '../../formats/workspaceDiff';
import { joinPath } from '../../formats/workspaceLayout';
import { workspaceFs } from './workspaceIo';
import { exportWorkspace, LINKED_FOLDER_MISSING, writeWorkspaceInPlace, type WorkspaceWriteGuard } from './workspaceWriter';
import { importWorkspace, protectAppRecords } from './workspaceReader';
import { forgetWorkspaceIds } from './workspaceOwnership';
import {
  baselineSnapshot,
  fingerprint,
  forgetBaseline,
  hasBaseline,
  loadBaseline,
  noteFileGone,
  noteFingerprint,
  type BaselineFiles,
} from './workspaceBaseline';
import type { WorkspaceFs } from './workspaceFs';
import { runInWorkspaceQueue } from './workspaceQueue';
import { FOLDER_CHANGED_MESSAGE } from './workspaceMessages';

export { computeWorkspaceDiff };

type StateReader = () => Pick<AppState, 'collection' | 'environment' | 'workspaceSync'>;
type AppDispatch = Dispatch<UnknownAction>;

export type SyncErrorCode = 'SYNC_IN_PROGRESS' | 'FOLDER_NOT_FOUND' | 'IMPORT_FAILED';

export interface SyncOptions {
  mode?: ApplyMode;
  skipIfUnchanged?: boolean;
}

export interface SyncResult {
  success: boolean;
  error?: string;
  errorCode?: SyncErrorCode;
  result?: WorkspaceApplyResult;
  /** Warnings of the read (unreadable files kept as they are in the application, and the like). */
  warnings?: string[];
  /** True when the folder was unchanged and nothing was read. */
  skipped?: boolean;
}

export interface LinkOptions {
  syncOnLink?: boolean;
  mode?: ApplyMode;
  initializeIfEmpty?: boolean;
  workspaceName?: string;
}

export interface LinkResult {
  success: boolean;
  error?: string;
  needsInitialization?: boolean;
}

export interface SimpleResult {
  success: boolean;
  error?: string;
}

export const FOLDER_NOT_FOUND_MESSAGE = LINKED_FOLDER_MISSING;
export const DEFAULT_LINK_WORKSPACE_NAME = 'Tolvan Workspace';

function messageOf(err: unknown, fallback: string): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err) return err;
  return fallback;
}

/**
 * The newest time below "<folder>/collections" and "<folder>/environments" (a hand edit of a `.env`
 * is a change too); a part the host cannot scan counts as 0; null on any other failure.
 */
export async function getWorkspaceMtime(folder: string): Promise<number | null> {
  try {
    const fs = workspaceFs();
    const scan = async (part: string) => {
      try {
        return await fs.folderMtime(joinPath(folder, part));
      } catch {
        return 0;
      }
    };
    const [collections, environments] = await Promise.all([scan('collections'), scan('environments')]);
    return Math.max(collections, environments);
  } catch {
    return null;
  }
}

/**
 * Takes up the stored copy of what the folder's files held, after a restart. A file that a save
 * was about to write or remove when the app stopped counts as ours when it holds what that save
 * meant it to hold (or is gone as meant); otherwise the stored fingerprint stands, so a change
 * made by someone else since is still one.
 */
export async function adoptStoredBaseline(folder: string, state: Pick<AppState, 'workspaceSync'>, fs: WorkspaceFs = workspaceFs()): Promise<void> {
  if (hasBaseline(folder)) return;
  const stored = state.workspaceSync.baseline;
  if (!stored || stored.path !== folder) return;
  const files = stored.files && typeof stored.files === 'object' ? { ...stored.files } : {};
  const pending = stored.pending && typeof stored.pending === 'object' ? Object.entries(stored.pending) : [];
  const landed = await Promise.all(
    pending.map(async ([rel, meant]) => {
      if (typeof rel !== 'string' || (meant !== null && typeof meant !== 'string')) return false;
      if (rel.split('/').some((part) => part === '' || part === '.' || part === '..')) return false;
      try {
        return fingerprint(await fs.readFile(joinPath(folder, rel))) === meant;
      } catch {
        return meant === null && !(await fs.pathExists(joinPath(folder, rel)));
      }
    }),
  );
  // Another read or write of this run may have come first while the files were read.
  if (hasBaseline(folder)) return;
  loadBaseline(folder, files);
  pending.forEach(([rel, meant], i) => {
    if (!landed[i]) return;
    const path = joinPath(folder, rel);
    if (meant === null) noteFileGone(folder, path);
    else noteFingerprint(folder, path, meant);
  });
}

/** Stores what the folder's files hold now, so that a restart knows what it last saw. */
export function storeBaseline(folder: string, dispatch: AppDispatch): void {
  const files = baselineSnapshot(folder);
  if (files) dispatch(setWorkspaceBaseline({ path: folder, files }));
}

/** True when "<folder>/workspace.json" exists. */
export async function isWorkspaceFolder(folder: string): Promise<boolean> {
  try {
    return await workspaceFs().pathExists(joinPath(folder, 'workspace.json'));
  } catch {
    return false;
  }
}

/** Records the folder's time after our own read or write, so that the next focus read is skipped. */
export async function recordFolderMtime(folder: string, dispatch: AppDispatch): Promise<void> {
  const mtime = await getWorkspaceMtime(folder);
  if (mtime !== null) dispatch(setLastFolderMtime(mtime));
}

/**
 * Reads the folder and applies it to the store (the folder wins for every record it holds).
 * `syncInProgress` is set before anything is awaited, so two syncs started together never both run.
 */
export async function syncWorkspace(
  folder: string,
  dispatch: AppDispatch,
  getState: StateReader,
  options: SyncOptions = {},
): Promise<SyncResult> {
  const mode = options.mode ?? 'upsert';
  const skipIfUnchanged = options.skipIfUnchanged ?? true;
  if (getState().workspaceSync.syncInProgress) {
    return { success: false, error: 'Sync already in progress', errorCode: 'SYNC_IN_PROGRESS' };
  }
  dispatch(setSyncInProgress(true));
  // The records as they are when the read is asked for: any edit after this moment is newer than
  // what the folder can tell us and is kept.
  const before = getState();
  try {
    return await runInWorkspaceQueue('sync', () => readAndApply(folder, dispatch, getState, mode, skipIfUnchanged, before));
  } finally {
    dispatch(setSyncInProgress(false));
  }
}

async function readAndApply(
  folder: string,
  dispatch: AppDispatch,
  getState: StateReader,
  mode: ApplyMode,
  skipIfUnchanged: boolean,
  before: ReturnType<StateReader>,
): Promise<SyncResult> {
  try {
    const fs = workspaceFs();
    if (!(await fs.pathExists(folder))) {
      dispatch(setSyncStatus('error'));
      return { success: false, error: FOLDER_NOT_FOUND_MESSAGE, errorCode: 'FOLDER_NOT_FOUND' };
    }
    const linked = getState().workspaceSync.linkedWorkspace;
    if (skipIfUnchanged && linked) {
      const mtime = await getWorkspaceMtime(folder);
      if (mtime !== null && linked.lastFolderMtime !== null && mtime <= linked.lastFolderMtime) {
        return { success: true, skipped: true };
      }
    }
    dispatch(setSyncStatus('syncing'));
    await adoptStoredBaseline(folder, getState(), fs);
    const mtimeBefore = await getWorkspaceMtime(folder);
    const known = baselineSnapshot(folder) ?? {};
    const read = await importWorkspace(folder, fs);
    if (!read.success) {
      dispatch(setSyncStatus('error'));
      return { success: false, error: read.error ?? 'Unknown sync error' };
    }
    const now = Date.now();
    const state = getState();
    // Missing or unreadable pieces never wipe what the application holds.
    const safe = protectAppRecords(read, state.collection.collections, state.environment.environments);
    // A record edited while the folder was read keeps the edit: applying the folder's copy over
    // it would lose it. Its change mark stays, and the save that follows is checked against what
    // the folder held before this read.
    const editedCollections = editedDuring(before.collection.collections, state.collection.collections);
    const editedEnvironments = editedDuring(before.environment.environments, state.environment.environments);
    const collections = safe.collections.filter((c) => !editedCollections.has(c.id));
    const environments = safe.environments.filter((e) => !editedEnvironments.has(e.id));
    const kept = new Set<string>([...editedCollections, ...editedEnvironments, ...read.damagedCollectionIds, ...read.unreadEnvironmentIds]);
    const diff = computeWorkspaceDiff(state.collection.collections, state.environment.environments, {
      collections: safe.collections,
      environments: safe.environments,
      sourcePath: folder,
      timestamp: now,
    });
    dispatch(applyCollectionsSnapshot({ collections, mode }));
    dispatch(applyEnvironmentsSnapshot({ environments, mode }));
    loadBaseline(folder, mergedBaseline(known, read.seenFiles, read.fileOwners, kept));
    storeBaseline(folder, dispatch);
    // The time from before the read: whatever changed while it ran is read by the next one.
    const mtime = mtimeBefore;
    dispatch(updateLastSyncTime(mtime === null ? { syncTime: now } : { syncTime: now, folderMtime: mtime }));
    dispatch(setFolderConflict(false));
    dispatch(setApplyResult(diff));
    dispatch(setSyncStatus('idle'));
    // Records the folder lacks keep their marks (added here before linking, say): write them soon,
    // or the folder would never get them and focus reads would stay off.
    if (hasMarks(getState().workspaceSync.changes) && isAutosaveEnabled()) scheduleAutosave();
    if (read.warnings.length) console.warn('[Workspace Sync] Warnings:', read.warnings);
    return { success: true, result: diff, warnings: read.warnings };
  } catch (err) {
    dispatch(setSyncStatus('error'));
    return { success: false, error: messageOf(err, 'Unknown sync error'), errorCode: 'IMPORT_FAILED' };
  }
}

export { FOLDER_CHANGED_MESSAGE };

/**
 * How a save may write into the folder: checked file by file against what we last saw there.
 * When nothing is known of the folder (a state stored before the app kept that), its files count
 * as seen only while the folder is unchanged since our last read; otherwise every file we would
 * write over must already hold what we write.
 */
export async function writeGuardFor(
  folder: string,
  state: Pick<AppState, 'workspaceSync'>,
  overwrite = false,
): Promise<WorkspaceWriteGuard> {
  await adoptStoredBaseline(folder, state);
  if (overwrite) return { overwrite: true };
  if (hasBaseline(folder)) return {};
  const last = state.workspaceSync.linkedWorkspace?.lastFolderMtime ?? null;
  if (last === null) return {};
  const mtime = await getWorkspaceMtime(folder);
  return mtime !== null && mtime <= last ? { trustUnknown: true } : {};
}

/** Ids of records whose object changed between two states (edited, or removed). */
function editedDuring(before: readonly { id: string }[], after: readonly { id: string }[]): Set<string> {
  const now = new Map(after.map((r) => [r.id, r]));
  const out = new Set<string>();
  for (const r of before) if (now.get(r.id) !== r) out.add(r.id);
  const had = new Set(before.map((r) => r.id));
  for (const r of after) if (!had.has(r.id)) out.add(r.id);
  return out;
}

/**
 * What the folder is known to hold after a read: what was read, except for the records the read
 * did not apply, whose files keep what we knew of them before, so that a save of those records
 * still sees an outside change it would otherwise write over.
 */
function mergedBaseline(old: BaselineFiles, read: BaselineFiles, owners: Record<string, string>, kept: Set<string>): BaselineFiles {
  const out: BaselineFiles = {};
  const keptDirs: string[] = [];
  for (const [key, fp] of Object.entries(read)) {
    if (kept.has(owners[key])) {
      if (old[key] !== undefined) out[key] = old[key];
      if (key.endsWith('/_collection.json')) keptDirs.push(key.slice(0, -'_collection.json'.length));
    } else {
      out[key] = fp;
    }
  }
  // Files of a kept collection that the read could not take (a file that does not parse).
  for (const [key, fp] of Object.entries(old)) {
    if (read[key] === undefined && keptDirs.some((dir) => key.startsWith(dir))) out[key] = fp;
  }
  return out;
}

/**
 * Writes the whole workspace into the linked folder. A folder that has vanished (no
 * workspace.json) is never re-created: a save needs an existing workspace.
 */
export async function saveLinkedWorkspace(folder: string, getState: StateReader, dispatch?: AppDispatch): Promise<SimpleResult> {
  return runInWorkspaceQueue('save', () => writeLinkedWorkspace(folder, getState, dispatch));
}

/** The body of `saveLinkedWorkspace`, for callers already running in the queue. */
export async function writeLinkedWorkspace(folder: string, getState: StateReader, dispatch?: AppDispatch): Promise<SimpleResult> {
  try {
    if (!(await isWorkspaceFolder(folder))) {
      dispatch?.(setSyncStatus('error'));
      return { success: false, error: FOLDER_NOT_FOUND_MESSAGE };
    }
    const state = getState();
    const revision = marksOf(state.workspaceSync.changes).revision;
    const guard = await writeGuardFor(folder, state);
    const written = await writeWorkspaceInPlace(state.collection.collections, state.environment.environments, folder, workspaceFs(), guard);
    if (dispatch) storeBaseline(folder, dispatch);
    if (!written.success) {
      if (written.errorCode === 'FOLDER_CHANGED') {
        dispatch?.(setFolderConflict(true));
        return { success: false, error: FOLDER_CHANGED_MESSAGE };
      }
      return { success: false, error: written.error ?? 'Unknown save error' };
    }
    if (dispatch) {
      dispatch(clearWorkspaceMarks({ upTo: revision }));
      dispatch(setFolderConflict(false));
      if (getState().workspaceSync.linkedWorkspace?.syncStatus === 'error') dispatch(setSyncStatus('idle'));
    }
    return { success: true };
  } catch (err) {
    return { success: false, error: messageOf(err, 'Unknown save error') };
  }
}

/** Exports the current workspace into "<parent>/<slug of the name>" (a new workspace folder). */
export async function initializeWorkspace(
  parent: string,
  getState: StateReader,
  workspaceName: string,
): Promise<SimpleResult & { path?: string }> {
  return runInWorkspaceQueue('initialise', async () => {
    try {
      const state = getState();
      const result = await exportWorkspace(state.collection.collections, state.environment.environments, parent, { workspaceName }, workspaceFs());
      return result.success
        ? { success: true, path: result.path }
        : { success: false, error: result.error ?? 'Failed to initialize workspace' };
    } catch (err) {
      return { success: false, error: messageOf(err, 'Failed to initialize workspace') };
    }
  });
}

export async function linkWorkspaceFolder(
  folder: string,
  dispatch: AppDispatch,
  getState: StateReader,
  options: LinkOptions = {},
): Promise<LinkResult> {
  const syncOnLink = options.syncOnLink ?? true;
  const mode = options.mode ?? 'upsert';
  const workspaceName = options.workspaceName ?? DEFAULT_LINK_WORKSPACE_NAME;
  try {
    if (!(await workspaceFs().pathExists(folder))) {
      return { success: false, error: 'The selected folder does not exist or is inaccessible.' };
    }
    if (!(await isWorkspaceFolder(folder))) {
      if (!options.initializeIfEmpty) {
        return { success: false, needsInitialization: true, error: 'This folder is empty or not a Korvanex workspace.' };
      }
      const revision = marksOf(getState().workspaceSync.changes).revision;
      const init = await initializeWorkspace(folder, getState, workspaceName);
      if (!init.success || !init.path) return { success: false, error: init.error };
      // The folder the export wrote (its name made safe for any file system).
      const linkedPath = init.path;
      dispatch(linkWorkspace({ path: linkedPath }));
      // Everything marked before the export is in the new folder now.
      dispatch(clearWorkspaceMarks({ upTo: revision }));
      storeBaseline(linkedPath, dispatch);
      await recordFolderMtime(linkedPath, dispatch);
      return { success: true };
    }
    dispatch(linkWorkspace({ path: folder }));
    if (syncOnLink) {
      const synced = await syncWorkspace(folder, dispatch, getState, { mode, skipIfUnchanged: false });
      if (!synced.success) {
        dispatch(unlinkWorkspace());
        return { success: false, error: `Failed to sync workspace: ${synced.error ?? ''}` };
      }
    }
    return { success: true };
  } catch (err) {
    return {
      success: false,
      error: err instanceof Error ? `Link failed: ${err.message}` : 'An unexpected error occurred while linking the workspace.',
    };
  }
}

/** Forgets the link and the change marks; the folder on disk is left as it is. */
export function unlinkWorkspaceFolder(dispatch: AppDispatch, getState?: StateReader): SimpleResult {
  const path = getState?.().workspaceSync.linkedWorkspace?.path;
  if (path) {
    forgetWorkspaceIds(path);
    forgetBaseline(path);
  }
  dispatch(unlinkWorkspace());
  dispatch(clearWorkspaceMarks());
  return { success: true };
}

/** Whether the state holds changes the folder has not seen. */
export function stateHasUnsavedChanges(state: Pick<AppState, 'workspaceSync'>): boolean {
  return hasMarks(state.workspaceSync.changes);
}
