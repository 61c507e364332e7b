// The file system the workspace services use: the host's commands in the app; tests put the
// in-memory fake or a disk-backed one in its place.

import { bridgeWorkspaceFs, type WorkspaceFs } from './workspaceFs';

let current: WorkspaceFs = bridgeWorkspaceFs;

export function setWorkspaceFs(fs: WorkspaceFs | null): void {
  current = fs ?? bridgeWorkspaceFs;
}

export function workspaceFs(): WorkspaceFs {
  return current;
}
