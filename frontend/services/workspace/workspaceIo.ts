// What the workspace services need of the folder: the writer, the reader and two look-ups. One
// record, so that tests can run the services over the in-memory file system or over stand-ins.

import type { Collection, Environment } from '../../store/records';

export interface WorkspaceWriteResult {
  success: boolean;
  error?: string;
  path?: string;
}

export interface WorkspaceReadResult {
  success: boolean;
  error?: string;
  workspaceName?: string;
  collections: Collection[];
  environments: Environment[];
  warnings: string[];
}

export interface WorkspaceIo {
  pathExists(path: string): Promise<boolean>;
  /** The newest modification time below a folder (milliseconds); fails for a missing folder. */
  folderMtime(path: string): Promise<number>;
  writeWorkspaceInPlace(collections: Collection[], environments: Environment[], folder: string): Promise<WorkspaceWriteResult>;
  saveCollectionToWorkspace(collection: Collection, folder: string): Promise<WorkspaceWriteResult>;
  saveEnvironmentToWorkspace(environment: Environment, all: Environment[], folder: string): Promise<WorkspaceWriteResult>;
  exportWorkspace(
    collections: Collection[],
    environments: Environment[],
    parent: string,
    options: { workspaceName: string },
  ): Promise<WorkspaceWriteResult>;
  importWorkspace(folder: string): Promise<WorkspaceReadResult>;
  joinPath(...parts: string[]): string;
  slugify(name: string): string;
}

let current: WorkspaceIo | null = null;

export function setWorkspaceIo(io: WorkspaceIo | null): void {
  current = io;
}

export function workspaceIo(): WorkspaceIo {
  if (!current) throw new Error('Workspace folder access is not available');
  return current;
}
