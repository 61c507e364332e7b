// An in-memory WorkspaceFs for tests. It follows the host commands' rules (writes through
// "<path>.tmp" and a rename, removals that never follow links, listings that report links as
// non-folders) and adds what the disk cannot do on demand: failures injected into chosen calls,
// a case-insensitive mode, and a listing order other than creation order.

import { CHANGED_ON_DISK, type WorkspaceFileEntry, type WorkspaceFs } from './workspaceFs';

type FsOp = keyof WorkspaceFs;

interface DirNode {
  kind: 'dir';
  name: string;
  mtime: number;
  children: Map<string, Node>;
}
interface FileNode {
  kind: 'file';
  name: string;
  mtime: number;
  contents: string;
}
interface LinkNode {
  kind: 'link';
  name: string;
  mtime: number;
  target: string;
}
type Node = DirNode | FileNode | LinkNode;

export interface MemoryFsCall {
  op: FsOp;
  path: string;
  /** 1-based count of calls of this op so far, this one included. */
  index: number;
}

/** Decides whether a call fails: an error text makes it reject, null lets it run. */
export type FailureRule = (call: MemoryFsCall) => string | null;

export interface MemoryWorkspaceFsOptions {
  /** Names compare without regard to letter case; an entry keeps the spelling it was created with. */
  caseInsensitive?: boolean;
  /** Listings in reverse creation order, to catch readers that rely on the order of the disk. */
  reverseListing?: boolean;
}

const ENOENT = 'No such file or directory (os error 2)';
const EEXIST = 'File exists (os error 17)';
const ENOTDIR = 'Not a directory (os error 20)';
const EISDIR = 'Is a directory (os error 21)';
const ELOOP = 'Too many levels of symbolic links (os error 40)';

function fail(text: string): never {
  throw new Error(text);
}

function splitPath(path: string): string[] {
  return path.split('/').filter((p) => p !== '' && p !== '.');
}

export class MemoryWorkspaceFs implements WorkspaceFs {
  readonly caseInsensitive: boolean;
  readonly reverseListing: boolean;
  /** Every call, in order. */
  readonly calls: MemoryFsCall[] = [];
  /** Rules consulted before each call; the first that answers a text fails it. */
  failureRules: FailureRule[] = [];
  /** When an injected failure hits `writeFile`, leave "<path>.tmp" behind as a crash would. */
  leaveTmpOnWriteFailure = true;
  private readonly counts = new Map<FsOp, number>();
  private clock = 1;
  private readonly root: DirNode = { kind: 'dir', name: '', mtime: 0, children: new Map() };

  constructor(options: MemoryWorkspaceFsOptions = {}) {
    this.caseInsensitive = options.caseInsensitive === true;
    this.reverseListing = options.reverseListing === true;
  }

  // ---- test helpers --------------------------------------------------------------------

  /** Fails the n-th call (1-based, counted from the fake's creation) of `op`. */
  failNth(op: FsOp, n: number, text = 'Injected failure'): void {
    this.failureRules.push((call) => (call.op === op && call.index === n ? text : null));
  }

  /** Fails every call of `op` whose path satisfies the test. */
  failPath(op: FsOp, test: (path: string) => boolean, text = 'Injected failure'): void {
    this.failureRules.push((call) => (call.op === op && test(call.path) ? text : null));
  }

  callCount(op: FsOp): number {
    return this.counts.get(op) ?? 0;
  }

  /** Writes a file directly, creating missing folders; not counted and never failed. */
  setFile(path: string, contents: string): void {
    const parts = splitPath(path);
    const dir = this.mkdirs(parts.slice(0, -1));
    this.putChild(dir, parts[parts.length - 1], { kind: 'file', name: parts[parts.length - 1], mtime: this.tick(), contents });
  }

  /** Creates a symbolic link at `path` pointing to the absolute `target`. */
  symlink(path: string, target: string): void {
    const parts = splitPath(path);
    const dir = this.mkdirs(parts.slice(0, -1));
    this.putChild(dir, parts[parts.length - 1], { kind: 'link', name: parts[parts.length - 1], mtime: this.tick(), target });
  }

  mkdirp(path: string): void {
    this.mkdirs(splitPath(path));
  }

  /** The file's text, or undefined; follows links. */
  fileText(path: string): string | undefined {
    const node = this.resolve(path, true);
    return node?.kind === 'file' ? node.contents : undefined;
  }

  /** Every file and link below `path` as relative path -> text ("-> target" for links); folders end in "/". */
  tree(path = '/'): Record<string, string> {
    const out: Record<string, string> = {};
    const start = this.resolve(path, true);
    if (start?.kind !== 'dir') return out;
    const walk = (dir: DirNode, prefix: string) => {
      for (const child of dir.children.values()) {
        const rel = prefix + child.name;
        if (child.kind === 'dir') {
          out[rel + '/'] = '';
          walk(child, rel + '/');
        } else if (child.kind === 'file') {
          out[rel] = child.contents;
        } else {
          out[rel] = '-> ' + child.target;
        }
      }
    };
    walk(start, '');
    return out;
  }

  // ---- WorkspaceFs ---------------------------------------------------------------------

  async readFile(path: string): Promise<string> {
    this.enter('readFile', path);
    const node = this.resolve(path, true);
    if (!node) fail(ENOENT);
    if (node.kind === 'dir') fail(EISDIR);
    return (node as FileNode).contents;
  }

  async writeFile(path: string, contents: string, expected?: string | null): Promise<void> {
    const parts = splitPath(path);
    const name = parts[parts.length - 1];
    const tmpName = name + '.tmp';
    let injected: string | null = null;
    try {
      this.enter('writeFile', path);
    } catch (err) {
      injected = (err as Error).message;
    }
    const dir = this.resolve('/' + parts.slice(0, -1).join('/'), true);
    if (!dir) fail(injected ?? ENOENT);
    if (dir.kind !== 'dir') fail(injected ?? ENOTDIR);
    const tmp = this.getChild(dir, tmpName);
    if (tmp?.kind === 'dir') fail(injected ?? EISDIR);
    if (tmp) this.deleteChild(dir, tmpName);
    if (injected !== null) {
      // A crash or a full disk between creating the temporary file and the rename.
      if (this.leaveTmpOnWriteFailure) {
        this.putChild(dir, tmpName, { kind: 'file', name: tmpName, mtime: this.tick(), contents: contents.slice(0, contents.length >> 1) });
      }
      fail(injected);
    }
    const existing = this.getChild(dir, name);
    if (existing?.kind === 'dir') fail(EISDIR);
    this.checkExpected(path, expected);
    // A rename over an entry replaces it (a link included, never its target); a case-insensitive
    // folder keeps the spelling the entry had.
    const keptName = existing ? existing.name : name;
    this.putChild(dir, keptName, { kind: 'file', name: keptName, mtime: this.tick(), contents });
  }

  async readDir(path: string): Promise<WorkspaceFileEntry[]> {
    this.enter('readDir', path);
    const node = this.resolve(path, true);
    if (!node) fail(ENOENT);
    if (node.kind !== 'dir') fail(ENOTDIR);
    const base = path.endsWith('/') ? path : path + '/';
    const entries = [...(node as DirNode).children.values()].map((c) => ({ name: c.name, path: base + c.name, is_dir: c.kind === 'dir' }));
    return this.reverseListing ? entries.reverse() : entries;
  }

  async createDir(path: string): Promise<void> {
    this.enter('createDir', path);
    if (path === '') return;
    this.mkdirs(splitPath(path), true);
  }

  async removeDir(path: string): Promise<void> {
    this.enter('removeDir', path);
    const { dir, name } = this.parentOf(path);
    const node = this.getChild(dir, name);
    if (!node) fail(ENOENT);
    if (node.kind !== 'dir') fail(ENOTDIR);
    this.deleteChild(dir, name);
  }

  async removeFile(path: string, expected?: string | null): Promise<void> {
    this.enter('removeFile', path);
    const { dir, name } = this.parentOf(path);
    const node = this.getChild(dir, name);
    if (!node) fail(ENOENT);
    if (node.kind === 'dir') fail(EISDIR);
    this.checkExpected(path, expected);
    this.deleteChild(dir, name);
  }

  async pathExists(path: string): Promise<boolean> {
    try {
      this.enter('pathExists', path);
    } catch {
      return false;
    }
    if (path === '') return false;
    try {
      return this.resolve(path, true) !== undefined;
    } catch {
      return false;
    }
  }

  async folderMtime(path: string): Promise<number> {
    this.enter('folderMtime', path);
    const node = this.resolve(path, true);
    if (!node) fail(ENOENT);
    if (node.kind !== 'dir') fail(ENOTDIR);
    let latest = 0;
    const walk = (dir: DirNode) => {
      for (const child of dir.children.values()) {
        latest = Math.max(latest, child.mtime);
        if (child.kind === 'dir') walk(child);
      }
    };
    walk(node as DirNode);
    return latest;
  }

  // ---- internals -----------------------------------------------------------------------

  /** The check of a conditional write or removal, made in the same step as the change. */
  private checkExpected(path: string, expected: string | null | undefined): void {
    if (expected === undefined) return;
    const node = this.resolve(path, true);
    const current = node?.kind === 'file' ? node.contents : node ? undefined : null;
    if (current !== expected) fail(CHANGED_ON_DISK);
  }

  private enter(op: FsOp, path: string): void {
    const index = (this.counts.get(op) ?? 0) + 1;
    this.counts.set(op, index);
    const call = { op, path, index };
    this.calls.push(call);
    for (const rule of this.failureRules) {
      const text = rule(call);
      if (text !== null) fail(text);
    }
  }

  private tick(): number {
    return this.clock++;
  }

  private key(name: string): string {
    return this.caseInsensitive ? name.toLowerCase() : name;
  }

  private getChild(dir: DirNode, name: string): Node | undefined {
    return dir.children.get(this.key(name));
  }

  private putChild(dir: DirNode, name: string, node: Node): void {
    const key = this.key(name);
    if (dir.children.has(key)) {
      const existing = dir.children.get(key)!;
      node.name = existing.name;
    }
    dir.children.set(key, node);
    dir.mtime = node.mtime;
  }

  private deleteChild(dir: DirNode, name: string): void {
    dir.children.delete(this.key(name));
    dir.mtime = this.tick();
  }

  /** Walks a path; links inside it are followed, the last one only when `followLast`. */
  private resolve(path: string, followLast: boolean, depth = 0): Node | undefined {
    if (depth > 40) fail(ELOOP);
    const parts = splitPath(path);
    let node: Node = this.root;
    for (let i = 0; i < parts.length; i++) {
      if (node.kind !== 'dir') return undefined;
      if (parts[i] === '..') fail('Parent references are not supported by the fake');
      const child = this.getChild(node, parts[i]);
      if (!child) return undefined;
      node = child;
      if (node.kind === 'link' && (followLast || i < parts.length - 1)) {
        const target = this.resolve(node.target, true, depth + 1);
        if (!target) return undefined;
        node = target;
      }
    }
    return node;
  }

  private parentOf(path: string): { dir: DirNode; name: string } {
    const parts = splitPath(path);
    if (parts.length === 0) fail(EISDIR);
    const dir = this.resolve('/' + parts.slice(0, -1).join('/'), true);
    if (!dir) fail(ENOENT);
    if (dir.kind !== 'dir') fail(ENOTDIR);
    return { dir: dir as DirNode, name: parts[parts.length - 1] };
  }

  private mkdirs(parts: string[], strict = false): DirNode {
    let dir = this.root;
    for (let i = 0; i < parts.length; i++) {
      let child: Node | undefined = this.getChild(dir, parts[i]);
      if (child?.kind === 'link') child = this.resolve('/' + parts.slice(0, i + 1).join('/'), true);
      if (!child) {
        const made: DirNode = { kind: 'dir', name: parts[i], mtime: this.tick(), children: new Map() };
        this.putChild(dir, parts[i], made);
        dir = made;
      } else if (child.kind === 'dir') {
        dir = child;
      } else {
        if (strict) fail(i === parts.length - 1 ? EEXIST : ENOTDIR);
        fail(ENOTDIR);
      }
    }
    return dir;
  }
}
