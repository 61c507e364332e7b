// A WorkspaceFs on the real disk with the host commands' rules, for tests of the writer and the
// reader against a real file system (links, real listings). The host itself is not callable here.

import * as fsp from 'node:fs/promises';
import { constants } from 'node:fs';
import * as path from 'node:path';
import { CHANGED_ON_DISK, type WorkspaceFileEntry, type WorkspaceFs } from '../../../services/workspace/workspaceFs';

function osText(err: unknown): Error {
  const e = err as NodeJS.ErrnoException;
  return new Error(`${e.code ?? 'EIO'}: ${e.message}`);
}

async function wrap<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (err) {
    throw osText(err);
  }
}

/**
 * Like the host, runs one command at a time in the order they were called: a caller may send the
 * next command before the last one answered and still rely on that order.
 */
function oneAtATime(fs: WorkspaceFs): WorkspaceFs {
  let tail: Promise<unknown> = Promise.resolve();
  const out = {} as Record<keyof WorkspaceFs, unknown>;
  for (const [name, fn] of Object.entries(fs) as Array<[keyof WorkspaceFs, (...args: unknown[]) => Promise<unknown>]>) {
    out[name] = (...args: unknown[]) => {
      const run = tail.then(() => fn(...args));
      tail = run.catch(() => undefined);
      return run;
    };
  }
  return out as unknown as WorkspaceFs;
}

/** The check of a conditional write (one process here, so a read before the write will do). */
async function checkExpected(p: string, expected: string | null | undefined): Promise<void> {
  if (expected === undefined) return;
  let current: string | null;
  try {
    current = await fsp.readFile(p, 'utf8');
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== 'ENOENT') throw err;
    current = null;
  }
  if (current !== expected) throw new Error(CHANGED_ON_DISK);
}

export function createNodeWorkspaceFs(options: { fsync?: boolean } = {}): WorkspaceFs {
  const fsync = options.fsync === true;
  return oneAtATime({
    readFile: (p) => wrap(() => fsp.readFile(p, 'utf8')),
    writeFile: (p, contents, expected) =>
      wrap(async () => {
        await checkExpected(p, expected);
        const tmp = p + '.tmp';
        // Like the host: whatever lies at the temporary name is unlinked (a link never followed),
        // then the file is created exclusively and renamed over the target.
        try {
          await fsp.unlink(tmp);
        } catch (err) {
          if ((err as NodeJS.ErrnoException).code !== 'ENOENT') throw err;
        }
        const fh = await fsp.open(tmp, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL | constants.O_NOFOLLOW, 0o666);
        try {
          await fh.writeFile(contents, 'utf8');
          if (fsync) await fh.sync();
        } finally {
          await fh.close();
        }
        try {
          await fsp.rename(tmp, p);
        } catch (err) {
          await fsp.unlink(tmp).catch(() => undefined);
          throw err;
        }
      }),
    readDir: (p) =>
      wrap(async () => {
        const base = p.endsWith('/') ? p : p + '/';
        const list = await fsp.readdir(p, { withFileTypes: true });
        return list.map((d): WorkspaceFileEntry => ({ name: d.name, path: base + d.name, is_dir: d.isDirectory() }));
      }),
    createDir: (p) =>
      wrap(async () => {
        if (p !== '') await fsp.mkdir(p, { recursive: true });
      }),
    removeDir: (p) =>
      wrap(async () => {
        const st = await fsp.lstat(p);
        if (!st.isDirectory()) throw Object.assign(new Error('not a directory'), { code: 'ENOTDIR' });
        await fsp.rm(p, { recursive: true });
      }),
    removeFile: (p, expected) =>
      wrap(async () => {
        const st = await fsp.lstat(p);
        if (st.isDirectory()) throw Object.assign(new Error('is a directory'), { code: 'EISDIR' });
        await checkExpected(p, expected);
        await fsp.unlink(p);
      }),
    pathExists: async (p) => {
      if (p === '') return false;
      try {
        await fsp.stat(p);
        return true;
      } catch {
        return false;
      }
    },
    folderMtime: (p) =>
      wrap(async () => {
        let latest = 0;
        const walk = async (dir: string) => {
          for (const d of await fsp.readdir(dir, { withFileTypes: true })) {
            const full = path.join(dir, d.name);
            const st = await fsp.lstat(full);
            latest = Math.max(latest, Math.floor(st.mtimeMs));
            if (d.isDirectory()) await walk(full).catch(() => undefined);
          }
        };
        await walk(p);
        return latest;
      }),
  });
}
