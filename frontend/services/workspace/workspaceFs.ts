// The one door through which every workspace-folder operation reaches the disk. The writer,
// the reader and the synchronisation take a `WorkspaceFs`; the app passes the bridge one, tests
// pass the in-memory fake or a disk-backed one.

import { invoke } from '../shell';

/** One entry of a folder listing, as the host's `read_dir` answers it. */
export interface WorkspaceFileEntry {
  name: string;
  path: string;
  /** A real folder; a symbolic link (even to a folder) is false, so it is never entered. */
  is_dir: boolean;
}

/**
 * The host's file commands. Every method rejects with an Error whose message is the host's text.
 * `writeFile` replaces the target through "<path>.tmp", so a file is either its old or its new
 * version; `removeDir` never follows links; `pathExists` follows them and never rejects.
 */
/** The failure text of a conditional write or removal whose file did not hold what was expected. */
export const CHANGED_ON_DISK = 'The file changed on disk';

export interface WorkspaceFs {
  readFile(path: string): Promise<string>;
  /**
   * With `expected`, writes only while the file holds exactly that text (null: while there is no
   * file), checked and written as one step against other processes; else fails with CHANGED_ON_DISK.
   */
  writeFile(path: string, contents: string, expected?: string | null): Promise<void>;
  readDir(path: string): Promise<WorkspaceFileEntry[]>;
  /** Creates the folder and any missing parents; an existing folder is fine. */
  createDir(path: string): Promise<void>;
  removeDir(path: string): Promise<void>;
  /** With `expected`, removes only while the file holds exactly that text (as `writeFile`). */
  removeFile(path: string, expected?: string | null): Promise<void>;
  pathExists(path: string): Promise<boolean>;
  /** Newest modification time (ms since 1970) of anything below the folder, links not entered. */
  folderMtime(path: string): Promise<number>;
}

/** The host commands over the shell bridge. */
export const bridgeWorkspaceFs: WorkspaceFs = {
  readFile: (path) => invoke<string>('read_file', { path }),
  writeFile: async (path, contents, expected) => {
    await invoke('write_file', expected === undefined ? { path, contents } : { path, contents, expected });
  },
  readDir: async (path) => (await invoke<WorkspaceFileEntry[] | null>('read_dir', { path })) ?? [],
  createDir: async (path) => {
    await invoke('create_dir', { path });
  },
  removeDir: async (path) => {
    await invoke('remove_dir', { path });
  },
  removeFile: async (path, expected) => {
    await invoke('remove_file', expected === undefined ? { path } : { path, expected });
  },
  pathExists: async (path) => {
    try {
      return (await invoke<boolean>('path_exists', { path })) === true;
    } catch {
      return false;
    }
  },
  folderMtime: async (path) => Number(await invoke<number>('get_folder_mtime', { path })),
};

/** The message of whatever a failed call rejected with. */
export function fsErrorText(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err) return err;
  try {
    const text = JSON.stringify(err);
    return text ? text : 'Unknown error occurred';
  } catch {
    return 'Unknown error occurred';
  }
}
