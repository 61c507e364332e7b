// One-off moves between the app and a workspace folder that is not linked: exporting everything
// into a new folder and reading a folder's records into the store. Both wait in the workspace
// queue like every other folder operation, and answer result records instead of throwing.

import type { Dispatch } from '@reduxjs/toolkit';
import { emptyWorkspaceStats } from '../../formats/workspaceLayout';
import { applyCollectionsSnapshot } from '../../store/collectionSlice';
import { applyEnvironmentsSnapshot } from '../../store/environmentSlice';
import { markWorkspaceChanges } from '../../store/workspaceSyncSlice';
import type { Collection, Environment } from '../../store/records';
import { runInWorkspaceQueue } from './workspaceQueue';
import { exportWorkspace, type WorkspaceExportResult } from './workspaceWriter';
import { emptyValidation, importWorkspace, protectAppRecords, validateWorkspace, type WorkspaceImportResult, type WorkspaceValidation } from './workspaceReader';
import { bridgeWorkspaceFs, type WorkspaceFs } from './workspaceFs';

export const FOLDER_EXPORT_WORKSPACE_NAME = 'Korvanex Export';

function messageOf(err: unknown): string | null {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err) return err;
  return null;
}

export function failedValidation(err: unknown): WorkspaceValidation {
  return { ...emptyValidation(''), errors: [messageOf(err) ?? 'Failed to validate folder'] };
}

export function failedImport(err: unknown): WorkspaceImportResult {
  return {
    success: false,
    workspaceName: 'Unknown',
    stats: emptyWorkspaceStats(),
    collections: [],
    environments: [],
    warnings: [],
    error: messageOf(err) ?? 'Import failed',
    damagedCollectionIds: [],
    unreadEnvironmentIds: [],
    seenFiles: {},
    fileOwners: {},
  };
}

export function failedExport(path: string, err: unknown): WorkspaceExportResult {
  return { success: false, path, stats: emptyWorkspaceStats(), error: messageOf(err) ?? 'Export failed', warnings: [] };
}

export async function validateFolder(folder: string, fs: WorkspaceFs = bridgeWorkspaceFs): Promise<WorkspaceValidation> {
  try {
    return await runInWorkspaceQueue('import', () => validateWorkspace(folder, fs));
  } catch (err) {
    return failedValidation(err);
  }
}

export async function readWorkspaceFolder(folder: string, fs: WorkspaceFs = bridgeWorkspaceFs): Promise<WorkspaceImportResult> {
  try {
    return await runInWorkspaceQueue('import', () => importWorkspace(folder, fs));
  } catch (err) {
    return failedImport(err);
  }
}

export interface FolderExportOutcome {
  result: WorkspaceExportResult;
  /** The user declined replacing the workspace already at the target: nothing was written. */
  declined: boolean;
}

/**
 * Exports everything into "<parent>/korvanex-export". A folder there that is not one of our
 * workspaces is refused; one of ours is replaced only after `confirmReplace` agrees.
 */
export async function exportToFolder(
  collections: readonly Collection[],
  environments: readonly Environment[],
  parent: string,
  includeEnvironmentValues: boolean,
  confirmReplace: (question: string) => Promise<boolean>,
  fs: WorkspaceFs = bridgeWorkspaceFs,
): Promise<FolderExportOutcome> {
  const run = (overwriteExisting: boolean) =>
    runInWorkspaceQueue('export', () =>
      exportWorkspace(collections, environments, parent, { workspaceName: FOLDER_EXPORT_WORKSPACE_NAME, includeEnvironmentValues, overwriteExisting }, fs),
    );
  try {
    const first = await run(false);
    if (first.errorCode !== 'TARGET_IS_WORKSPACE') return { result: first, declined: false };
    let agreed = false;
    try {
      agreed = await confirmReplace(first.error ?? '');
    } catch {
      agreed = false;
    }
    if (!agreed) return { result: first, declined: true };
    return { result: await run(true), declined: false };
  } catch (err) {
    return { result: failedExport(parent, err), declined: false };
  }
}

/**
 * Merges a folder's records into the store by id. Parts the read could not take in (a damaged
 * collection, an environment without its values) keep the app's copy. While another folder is
 * linked, the merged records are marked as changed so they reach that folder too.
 */
export function applyFolderImport(
  dispatch: Dispatch,
  state: { collection: { collections: Collection[] }; environment: { environments: Environment[] }; workspaceSync: { linkedWorkspace: unknown } },
  read: WorkspaceImportResult,
): void {
  const safe = protectAppRecords(read, state.collection.collections, state.environment.environments);
  if (safe.collections.length) dispatch(applyCollectionsSnapshot({ collections: safe.collections, mode: 'upsert' }));
  if (safe.environments.length) dispatch(applyEnvironmentsSnapshot({ environments: safe.environments, mode: 'upsert' }));
  if (state.workspaceSync.linkedWorkspace && (safe.collections.length || safe.environments.length)) {
    dispatch(
      markWorkspaceChanges({
        collections: safe.collections.map((c) => c.id),
        environments: safe.environments.map((e) => e.id),
      }),
    );
  }
}
