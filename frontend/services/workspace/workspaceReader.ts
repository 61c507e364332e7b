// Reads a workspace folder back into collections and environments, keeping the stored ids.
// Damage never fails the read: what cannot be read is named in a warning, and the answer says
// which records are incomplete so that a caller applying them keeps its own copy instead.

import { v4 as uuidv4 } from 'uuid';
import {
  COLLECTION_DESCRIPTOR,
  COLLECTIONS_DIR,
  ENVIRONMENTS_DIR,
  FOLDER_DESCRIPTOR,
  MANIFEST_FILE,
  WORKSPACE_FILE,
  WORKSPACE_TYPE,
  collectionTreeIds,
  emptyWorkspaceStats,
  isWritableEnvName,
  joinPath,
  parseWorkspaceEnvText,
  parseWorkspaceJson,
  type WorkspaceStats,
} from '../../formats/workspaceLayout';
import { MAX_FOLDER_DEPTH, importedMethod } from '../../formats/importFields';
import { isFolder, type Collection, type CollectionItem, type Environment, type Folder, type Request, type RequestItem } from '../../store/records';
import { open as openDialog } from '../shellDialog';
import { rememberWorkspaceIds } from './workspaceOwnership';
import { baselineKey, fingerprint, loadBaseline, type BaselineFiles } from './workspaceBaseline';
import { bridgeWorkspaceFs, type WorkspaceFileEntry, type WorkspaceFs } from './workspaceFs';

export { parseWorkspaceEnvText } from '../../formats/workspaceLayout';

export interface WorkspaceValidation {
  valid: boolean;
  workspaceName: string;
  hasCollections: boolean;
  hasEnvironments: boolean;
  collectionCount: number;
  environmentCount: number;
  collectionNames: string[];
  environmentNames: string[];
  errors: string[];
}

export interface WorkspaceImportResult {
  success: boolean;
  workspaceName: string;
  stats: WorkspaceStats;
  collections: Collection[];
  environments: Environment[];
  warnings: string[];
  error?: string;
  /** Collections read without some of their files (a file that does not parse): keep the app's copy. */
  damagedCollectionIds: string[];
  /** Environments whose `.env` is missing or unreadable: their variables are unknown, not empty. */
  unreadEnvironmentIds: string[];
  /** What each file read held (fingerprints by path key); files that did not parse are left out. */
  seenFiles: BaselineFiles;
  /** The collection or environment id each file read belongs to (by path key). */
  fileOwners: Record<string, string>;
}

function errorMessage(err: unknown): string | null {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err) return err;
  return null;
}

async function readJson(fs: WorkspaceFs, path: string): Promise<unknown> {
  return parseWorkspaceJson(await fs.readFile(path));
}

function asRecord(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function idOf(value: unknown): string {
  return typeof value === 'string' && value !== '' ? value : uuidv4();
}

// ---------------------------------------------------------------------------------------------

export function emptyValidation(workspaceName: string): WorkspaceValidation {
  return {
    valid: false,
    workspaceName,
    hasCollections: false,
    hasEnvironments: false,
    collectionCount: 0,
    environmentCount: 0,
    collectionNames: [],
    environmentNames: [],
    errors: [],
  };
}

export async function validateWorkspace(folder: string, fs: WorkspaceFs = bridgeWorkspaceFs): Promise<WorkspaceValidation> {
  const v = emptyValidation('Unknown Workspace');
  try {
    const wsPath = joinPath(folder, WORKSPACE_FILE);
    if (!(await fs.pathExists(wsPath))) {
      v.errors.push('Missing workspace.json - this may not be a valid Tolvan workspace');
    } else {
      try {
        const d = asRecord(await readJson(fs, wsPath));
        if (!d) throw new Error('not an object');
        v.workspaceName = text(d.name) || 'Imported Workspace';
        if (d.type !== WORKSPACE_TYPE) v.errors.push(`workspace.json does not have type "${WORKSPACE_TYPE}"`);
      } catch {
        v.errors.push('Failed to parse workspace.json');
      }
    }
    const colDir = joinPath(folder, COLLECTIONS_DIR);
    if (await fs.pathExists(colDir)) {
      v.hasCollections = true;
      for (const e of await fs.readDir(colDir)) {
        if (!e.is_dir) continue;
        v.collectionCount++;
        let name = e.name;
        try {
          name = text(asRecord(await readJson(fs, joinPath(colDir, e.name, COLLECTION_DESCRIPTOR)))?.name) ?? e.name;
        } catch {
          // No readable descriptor: the folder's own name stands in.
        }
        v.collectionNames.push(name);
      }
    }
    const manifestPath = joinPath(folder, ENVIRONMENTS_DIR, MANIFEST_FILE);
    if (await fs.pathExists(manifestPath)) {
      v.hasEnvironments = true;
      try {
        const m = asRecord(await readJson(fs, manifestPath));
        if (!m) throw new Error('not an object');
        const list = Array.isArray(m.environments) ? m.environments : [];
        v.environmentCount = list.length;
        v.environmentNames = list.map((e) => text(asRecord(e)?.name) ?? '');
      } catch {
        v.errors.push('Failed to parse environments/_manifest.json');
      }
    }
    if (!v.hasCollections && !v.hasEnvironments) v.errors.push('No collections or environments found in workspace');
    v.valid = v.errors.length === 0;
    return v;
  } catch (err) {
    return { ...emptyValidation(v.workspaceName), errors: [errorMessage(err) ?? 'Unknown error validating workspace'] };
  }
}

// ---------------------------------------------------------------------------------------------

interface ReadContext {
  fs: WorkspaceFs;
  root: string;
  stats: WorkspaceStats;
  warnings: string[];
  damaged: Set<string>;
  /** Items whose file name is listed in their level's order (the copy to keep when an id repeats). */
  listed: WeakSet<object>;
  paths: WeakMap<object, string>;
  seen: BaselineFiles;
  owners: Record<string, string>;
}

/** Notes what a file held when read, for the writer's check that nobody changed it since. */
function noteRead(ctx: ReadContext, path: string, text: string, ownerId: string): void {
  const key = baselineKey(ctx.root, path);
  if (key === null) return;
  ctx.seen[key] = fingerprint(text);
  ctx.owners[key] = ownerId;
}

function relative(ctx: ReadContext, path: string): string {
  const prefix = ctx.root.endsWith('/') ? ctx.root : ctx.root + '/';
  return path.startsWith(prefix) ? path.slice(prefix.length) : path;
}

function damage(ctx: ReadContext, collectionId: string, message: string, err?: unknown): void {
  ctx.damaged.add(collectionId);
  ctx.warnings.push(message);
  console.warn('[Workspace Import]', message, err ?? '');
}

/** Host calls in flight at once; the host answers them in order, so this only saves round trips. */
const READ_DEPTH = 16;

type Settled<T> = { ok: true; value: T } | { ok: false; error: unknown };

/** Runs `run` over the list with a few calls in flight; the answers come back in list order. */
async function mapInOrder<T, R>(list: readonly T[], run: (item: T) => Promise<R>): Promise<Settled<R>[]> {
  const out: Settled<R>[] = new Array(list.length);
  let next = 0;
  const worker = async () => {
    while (next < list.length) {
      const i = next++;
      try {
        out[i] = { ok: true, value: await run(list[i]) };
      } catch (error) {
        out[i] = { ok: false, error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(READ_DEPTH, list.length) }, worker));
  return out;
}

async function readOrder(ctx: ReadContext, dir: string, entries: WorkspaceFileEntry[], collectionId: string): Promise<{ order: string[] | null; descriptor: Record<string, unknown> | null }> {
  if (!entries.some((e) => !e.is_dir && e.name === FOLDER_DESCRIPTOR)) return { order: null, descriptor: null };
  const path = joinPath(dir, FOLDER_DESCRIPTOR);
  try {
    const descriptorText = await ctx.fs.readFile(path);
    const d = asRecord(parseWorkspaceJson(descriptorText));
    if (!d) throw new Error('not an object');
    noteRead(ctx, path, descriptorText, collectionId);
    const order = Array.isArray(d.order) ? d.order.filter((o): o is string => typeof o === 'string') : null;
    return { order, descriptor: d };
  } catch (err) {
    damage(ctx, collectionId, `Failed to parse ${relative(ctx, path)}`, err);
    return { order: null, descriptor: null };
  }
}

// Folder levels read below a collection's folder (MAX_FOLDER_DEPTH): a deeper tree (hostile or
// broken) is left unread and its collection kept as the app has it.

/** The items of one level: request files, then sub-folders, sorted by the level's order of real file names. */
async function readLevel(ctx: ReadContext, dir: string, collectionId: string, depth = 0): Promise<{ items: CollectionItem[]; descriptor: Record<string, unknown> | null }> {
  const entries = await ctx.fs.readDir(dir);
  const { order, descriptor } = await readOrder(ctx, dir, entries, collectionId);
  const requests: Array<{ item: RequestItem; key: string }> = [];
  const folders: Array<{ item: Folder; key: string }> = [];
  const files = entries.filter((e) => !e.is_dir && e.name.endsWith('.json') && !e.name.startsWith('_'));
  const texts = await mapInOrder(files, (e) => ctx.fs.readFile(joinPath(dir, e.name)));
  files.forEach((e, i) => {
    const path = joinPath(dir, e.name);
    const read = texts[i];
    let value: Record<string, unknown> | null;
    try {
      if (!read.ok) throw read.error;
      value = asRecord(parseWorkspaceJson(read.value));
    } catch (err) {
      console.warn(`[Workspace Import] Failed to parse request file: ${path}`, err);
      damage(ctx, collectionId, `Failed to parse request file: ${relative(ctx, path)}`);
      return;
    }
    if (!value || asRecord(value.request) === null) {
      // Some other JSON a user keeps here; not a request and not damage.
      console.warn(`[Workspace Import] Not a request file: ${path}`);
      return;
    }
    noteRead(ctx, path, (read as { value: string }).value, collectionId);
    const stored = value.request as Record<string, unknown>;
    const request = { ...stored, method: importedMethod(stored.method) } as unknown as Request;
    const item: RequestItem = { id: idOf(value.id), name: text(value.name) ?? e.name.slice(0, -5), request };
    ctx.paths.set(item, path);
    requests.push({ item, key: e.name });
    ctx.stats.requests++;
  });
  for (const e of entries) {
    if (!e.is_dir) continue;
    const path = joinPath(dir, e.name);
    if (depth >= MAX_FOLDER_DEPTH) {
      damage(ctx, collectionId, `Folder nested too deep, not read: ${relative(ctx, path)}`);
      continue;
    }
    const level = await readLevel(ctx, path, collectionId, depth + 1);
    const d = level.descriptor;
    const item: Folder = { id: idOf(d?.id), name: text(d?.name) ?? e.name, items: level.items };
    const description = d ? text(d.description) : undefined;
    if (description !== undefined) item.description = description;
    ctx.paths.set(item, path);
    folders.push({ item, key: e.name + '/' });
    ctx.stats.folders++;
  }
  const all = [...requests, ...folders];
  if (order && order.length > 0) {
    const pos = new Map<string, number>();
    order.forEach((k, i) => {
      if (!pos.has(k)) pos.set(k, i);
    });
    for (const { item, key } of all) if (pos.has(key)) ctx.listed.add(item);
    const rank = (key: string) => pos.get(key) ?? Number.MAX_SAFE_INTEGER;
    all.sort((a, b) => rank(a.key) - rank(b.key));
  }
  return { items: all.map((x) => x.item), descriptor };
}

async function readCollection(ctx: ReadContext, dir: string): Promise<{ collection: Collection; modified: string } | null> {
  const descriptorPath = joinPath(dir, COLLECTION_DESCRIPTOR);
  if (!(await ctx.fs.pathExists(descriptorPath))) {
    console.warn(`[Workspace Import] No _collection.json in: ${dir}`);
    return null;
  }
  try {
    const descriptorText = await ctx.fs.readFile(descriptorPath);
    const d = asRecord(parseWorkspaceJson(descriptorText));
    if (!d) throw new Error('_collection.json does not hold an object');
    const id = idOf(d.id);
    noteRead(ctx, descriptorPath, descriptorText, id);
    const { items } = await readLevel(ctx, dir, id);
    const collection: Collection = { id, name: text(d.name) ?? '', description: text(d.description), items };
    return { collection, modified: text(d.modified) ?? '' };
  } catch (err) {
    console.error(`[Workspace Import] Failed to import collection: ${dir}`, err);
    ctx.warnings.push(`Failed to import collection: ${relative(ctx, dir)}`);
    return null;
  }
}

function countItems(items: readonly CollectionItem[], stats: WorkspaceStats, sign: 1 | -1): void {
  for (const item of items) {
    if (isFolder(item)) {
      stats.folders += sign;
      countItems(item.items, stats, sign);
    } else {
      stats.requests += sign;
    }
  }
}

/**
 * A record written twice (a rename or a move cut short) is kept once: the copy its level lists,
 * else the first. Items that only a dropped folder copy holds move into the kept copy.
 */
function dropDuplicateItems(ctx: ReadContext, collections: Collection[]): void {
  for (let changed = true; changed; ) {
    changed = false;
    const best = new Map<string, CollectionItem>();
    const walk = (items: CollectionItem[]) => {
      for (const item of items) {
        const seen = best.get(item.id);
        if (!seen || (!ctx.listed.has(seen) && ctx.listed.has(item))) best.set(item.id, item);
        if (isFolder(item)) walk(item.items);
      }
    };
    for (const c of collections) walk(c.items);
    const prune = (items: CollectionItem[]): CollectionItem[] =>
      items.filter((item) => {
        const keep = best.get(item.id)!;
        if (keep !== item) {
          changed = true;
          ctx.warnings.push(`Duplicate id ${item.id}: skipped ${relative(ctx, ctx.paths.get(item) ?? '')}`);
          if (isFolder(item) && isFolder(keep)) {
            keep.items.push(...item.items);
            ctx.stats.folders--;
          } else {
            countItems([item], ctx.stats, -1);
            // A skipped copy that differs from the one kept is someone's content: it is left
            // unseen, so that no save removes it.
            const same = !isFolder(item) && !isFolder(keep) && item.name === keep.name && JSON.stringify(item.request) === JSON.stringify(keep.request);
            const key = baselineKey(ctx.root, ctx.paths.get(item) ?? '');
            if (!same && key !== null) delete ctx.seen[key];
          }
          return false;
        }
        if (isFolder(item)) item.items = prune(item.items);
        return true;
      });
    for (const c of collections) c.items = prune(c.items);
  }
}

async function readEnvironments(ctx: ReadContext, folder: string, unread: Set<string>): Promise<Environment[]> {
  const envDir = joinPath(folder, ENVIRONMENTS_DIR);
  const manifestPath = joinPath(envDir, MANIFEST_FILE);
  const out: Environment[] = [];
  if (!(await ctx.fs.pathExists(manifestPath))) {
    ctx.warnings.push('No environments/_manifest.json found');
    return out;
  }
  try {
    const manifestText = await ctx.fs.readFile(manifestPath);
    const m = asRecord(parseWorkspaceJson(manifestText));
    if (!m) throw new Error('not an object');
    noteRead(ctx, manifestPath, manifestText, '');
    const seen = new Set<string>();
    for (const raw of Array.isArray(m.environments) ? m.environments : []) {
      const entry = asRecord(raw) ?? {};
      const env: Environment = { id: idOf(entry.id), name: text(entry.name) ?? '', variables: {} };
      if (seen.has(env.id)) {
        ctx.warnings.push(`Duplicate id ${env.id}: skipped environment "${env.name}"`);
        continue;
      }
      seen.add(env.id);
      const file = text(entry.file) ?? '';
      const plain = file !== '' && file !== '.' && file !== '..' && !/[\\/]/.test(file);
      const path = joinPath(envDir, file);
      if (plain && (await ctx.fs.pathExists(path))) {
        try {
          const envText = await ctx.fs.readFile(path);
          env.variables = parseWorkspaceEnvText(envText);
          noteRead(ctx, path, envText, env.id);
        } catch {
          unread.add(env.id);
          ctx.warnings.push(`Could not read environment file: ${file}`);
        }
      } else {
        unread.add(env.id);
        ctx.warnings.push(`Environment file not found (may be gitignored): ${file}`);
      }
      out.push(env);
    }
  } catch {
    ctx.warnings.push('Failed to parse environments manifest');
  }
  return out;
}

export async function importWorkspace(folder: string, fs: WorkspaceFs = bridgeWorkspaceFs): Promise<WorkspaceImportResult> {
  const ctx: ReadContext = {
    fs,
    root: folder,
    stats: emptyWorkspaceStats(),
    warnings: [],
    damaged: new Set(),
    listed: new WeakSet(),
    paths: new WeakMap(),
    seen: {},
    owners: {},
  };
  const collections: Collection[] = [];
  const environments: Environment[] = [];
  const unread = new Set<string>();
  try {
    const validation = await validateWorkspace(folder, fs);
    if (!validation.valid) ctx.warnings.push(...validation.errors);
    const workspaceName = validation.workspaceName || 'Imported Workspace';
    try {
      const wsPath = joinPath(folder, WORKSPACE_FILE);
      const wsText = await fs.readFile(wsPath);
      if (asRecord(parseWorkspaceJson(wsText))) noteRead(ctx, wsPath, wsText, '');
    } catch {
      // Missing or damaged: the validation has said so.
    }

    const colDir = joinPath(folder, COLLECTIONS_DIR);
    if (await fs.pathExists(colDir)) {
      const modified = new Map<string, string>();
      for (const e of await fs.readDir(colDir)) {
        if (!e.is_dir) continue;
        const read = await readCollection(ctx, joinPath(colDir, e.name));
        if (!read) continue;
        const { collection } = read;
        const at = collections.findIndex((c) => c.id === collection.id);
        if (at >= 0) {
          // The same collection in two folders (a rename cut short): the copy written last
          // counts, and items only the other copy holds are kept after its own.
          const keepNew = read.modified > (modified.get(collection.id) ?? '');
          const [winner, other] = keepNew ? [collection, collections[at]] : [collections[at], collection];
          ctx.warnings.push(`Duplicate id ${collection.id}: merged two folders of collection "${winner.name}"`);
          winner.items = [...winner.items, ...other.items];
          if (keepNew) {
            collections[at] = winner;
            modified.set(collection.id, read.modified);
          }
          continue;
        }
        modified.set(collection.id, read.modified);
        collections.push(collection);
        ctx.stats.collections++;
      }
      dropDuplicateItems(ctx, collections);
    }

    if (await fs.pathExists(joinPath(folder, ENVIRONMENTS_DIR))) {
      environments.push(...(await readEnvironments(ctx, folder, unread)));
      ctx.stats.environments = environments.length;
    }

    rememberWorkspaceIds(folder, [...environments.map((e) => e.id), ...collectionTreeIds(collections)]);
    loadBaseline(folder, ctx.seen);

    return {
      success: true,
      workspaceName,
      stats: ctx.stats,
      collections,
      environments,
      warnings: ctx.warnings,
      damagedCollectionIds: [...ctx.damaged],
      unreadEnvironmentIds: [...unread],
      seenFiles: ctx.seen,
      fileOwners: ctx.owners,
    };
  } catch (err) {
    console.error('[Workspace Import] Error:', err);
    return {
      success: false,
      workspaceName: 'Unknown',
      stats: ctx.stats,
      collections,
      environments,
      warnings: ctx.warnings,
      error: errorMessage(err) ?? 'Unknown error during import',
      damagedCollectionIds: [...ctx.damaged],
      unreadEnvironmentIds: [...unread],
      seenFiles: ctx.seen,
      fileOwners: ctx.owners,
    };
  }
}

/**
 * The records of a read to apply over the app's own, with nothing lost to missing or broken
 * input: a damaged collection stays as the app has it; an environment whose `.env` could not be
 * read keeps the app's variables; variables whose names no `.env` line can hold are kept.
 */
export function protectAppRecords(
  read: Pick<WorkspaceImportResult, 'collections' | 'environments' | 'damagedCollectionIds' | 'unreadEnvironmentIds'>,
  appCollections: readonly Collection[],
  appEnvironments: readonly Environment[],
): { collections: Collection[]; environments: Environment[] } {
  const damaged = new Set(read.damagedCollectionIds);
  const unread = new Set(read.unreadEnvironmentIds);
  const appCol = new Map(appCollections.map((c) => [c.id, c]));
  const appEnv = new Map(appEnvironments.map((e) => [e.id, e]));
  const collections = read.collections.map((c) => (damaged.has(c.id) && appCol.has(c.id) ? appCol.get(c.id)! : c));
  const environments = read.environments.map((env) => {
    const mine = appEnv.get(env.id);
    if (!mine) return env;
    if (unread.has(env.id)) return { ...env, variables: { ...mine.variables } };
    const kept = Object.entries(mine.variables ?? {}).filter(([k]) => !isWritableEnvName(k));
    return kept.length === 0 ? env : { ...env, variables: { ...env.variables, ...Object.fromEntries(kept) } };
  });
  return { collections, environments };
}

/** The folder picker for a workspace import; null when cancelled or when the picker fails. */
export async function selectImportFolder(): Promise<string | null> {
  try {
    const picked = await openDialog({ directory: true, multiple: false, title: 'Select Workspace Folder to Import' });
    return typeof picked === 'string' ? picked : null;
  } catch {
    return null;
  }
}
