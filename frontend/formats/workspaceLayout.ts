// The workspace folder's layout as pure rules: names, file names, JSON texts and the `.env` text.
// Loads in plain Node; the writer and reader services do the disk work.

import { isFolder, type Collection, type CollectionItem, type Environment, type Folder, type RequestItem } from '../store/records';

export const WORKSPACE_FILE = 'workspace.json';
export const GITIGNORE_FILE = '.gitignore';
export const COLLECTIONS_DIR = 'collections';
export const ENVIRONMENTS_DIR = 'environments';
export const COLLECTION_DESCRIPTOR = '_collection.json';
export const FOLDER_DESCRIPTOR = '_folder.json';
export const MANIFEST_FILE = '_manifest.json';
export const TMP_SUFFIX = '.tmp';
export const WORKSPACE_TYPE = 'tolvan_workspace';
export const DEFAULT_WORKSPACE_NAME = 'Korvanex Workspace';

export const WORKSPACE_GITIGNORE = [
  '# Korvanex Workspace - Auto-generated',
  '# DO NOT commit secrets!',
  '',
  '# Environment files contain sensitive values',
  'environments/*.env',
  '',
  '# OS files',
  '.DS_Store',
  'Thumbs.db',
  '*.swp',
  '*~',
  '',
  '# Editor directories',
  '.idea/',
  '.vscode/',
  '',
].join('\n');

export interface WorkspaceStats {
  collections: number;
  requests: number;
  folders: number;
  environments: number;
}

export function emptyWorkspaceStats(): WorkspaceStats {
  return { collections: 0, requests: 0, folders: 0, environments: 0 };
}

/** The ids of the collections and of every folder and request below them, in tree order. */
export function collectionTreeIds(collections: readonly Collection[]): string[] {
  const out: string[] = [];
  const walk = (items: readonly CollectionItem[] | undefined) => {
    for (const item of items ?? []) {
      out.push(item.id);
      if (isFolder(item)) walk(item.items);
    }
  };
  for (const c of collections) {
    out.push(c.id);
    walk(c.items);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Names

const SLUG_DELETED = /[#@!$%^*()+=[\]{}|\\:;"'<>,?/]/g;

/** The slug of a name, as the layout's file and folder names and the order keys use it. */
export function slugify(name: string): string {
  const slug = String(name)
    .toLowerCase()
    .trim()
    .replace(/&/g, 'and')
    .replace(SLUG_DELETED, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  return slug === '' || /^\.+$/.test(slug) ? 'unnamed' : slug;
}

/** Longest name stem in UTF-8 bytes; with a suffix, ".json" and ".tmp" it stays far below 255. */
export const MAX_SLUG_BYTES = 100;

// Device names that no file or folder may take on Windows, with or without an extension.
const RESERVED_STEMS = /^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³])$/i;
const CONTROL_CHARS = /[\u0000-\u001f\u007f-\u009f]/g;
// Invisible format characters (direction overrides such as U+202E, zero-width spaces, joiners):
// in a file name they make it read as something else in every listing.
const FORMAT_CHARS = /\p{Cf}/gu;

function cutToBytes(text: string, maxBytes: number): string {
  let bytes = 0;
  let out = '';
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    const size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (bytes + size > maxBytes) break;
    bytes += size;
    out += ch;
  }
  return out;
}

/**
 * The slug made safe as a file or folder name on every system: NFC, no control or format characters, no
 * leading "." or "_" (which would hide it or make it a descriptor), at most MAX_SLUG_BYTES cut at a
 * character boundary, no trailing dots or blanks, and a "_" after a device name such as "con".
 */
export function safeSlug(name: string): string {
  let s = slugify(String(name).normalize('NFC')).normalize('NFC');
  s = s.replace(CONTROL_CHARS, '').replace(FORMAT_CHARS, '');
  s = s.replace(/^[._-]+/, '');
  s = cutToBytes(s, MAX_SLUG_BYTES);
  s = s.replace(/[.\s-]+$/, '');
  if (s === '') return 'unnamed';
  const dot = s.indexOf('.');
  const stem = dot < 0 ? s : s.slice(0, dot);
  if (RESERVED_STEMS.test(stem)) s = stem + '_' + s.slice(stem.length);
  return s;
}

/** How two names compare on a case-insensitive file system (and after normalisation). */
export function nameKey(name: string): string {
  return name.normalize('NFC').toUpperCase().toLowerCase();
}

export interface NameRequest {
  /** The safe slug to start from. */
  base: string;
  /** "" for a folder, ".json" or ".env" for a file. */
  ext: string;
}

/**
 * Real names for the entries of one folder level, in item order: the first of a colliding group
 * keeps its slug, the later ones get "-2", "-3" and so on. Names collide when they compare equal
 * without regard to case, also with the "<file>.tmp" that writing a file creates beside it.
 * `reserved` names are taken from the start; `blocked` refuses a name held on disk by something
 * that must not be written through (a link where a folder belongs, a folder where a file belongs).
 */
export function assignNames(
  requests: readonly NameRequest[],
  reserved: readonly string[] = [],
  blocked: (realName: string, isFile: boolean, index: number) => boolean = () => false,
): string[] {
  const taken = new Set<string>();
  for (const r of reserved) {
    taken.add(nameKey(r));
    taken.add(nameKey(r + TMP_SUFFIX));
  }
  return requests.map(({ base, ext }, index) => {
    const isFile = ext !== '';
    for (let k = 1; ; k++) {
      const real = (k === 1 ? base : `${base}-${k}`) + ext;
      const keys = isFile ? [nameKey(real), nameKey(real + TMP_SUFFIX)] : [nameKey(real)];
      if (keys.some((key) => taken.has(key)) || blocked(real, isFile, index)) continue;
      for (const key of keys) taken.add(key);
      return real;
    }
  });
}

/** Joins path parts with "/"; only "/" counts as a separator, so a Windows-style first part stays as it is. */
export function joinPath(...parts: string[]): string {
  const out: string[] = [];
  parts.forEach((part, i) => {
    const p = i === 0 ? String(part).replace(/\/+$/, '') : String(part).replace(/^\/+|\/+$/g, '');
    if (p !== '') out.push(p);
    else if (i === 0 && String(part).startsWith('/')) out.push('');
  });
  if (out.length === 1 && out[0] === '') return '/';
  return out.join('/');
}

/** The last segment of a linked folder's path, or "workspace"; "\" separates only in Windows paths. */
export function workspaceNameOfPath(path: string): string {
  const windows = /^[A-Za-z]:[\\/]|^\\\\/.test(path);
  const segments = path.split(windows ? /[\\/]/ : /\//);
  while (segments.length > 0 && segments[segments.length - 1] === '') segments.pop();
  const last = segments.length > 0 ? segments[segments.length - 1] : '';
  return last === '' ? 'workspace' : last;
}

// ---------------------------------------------------------------------------------------------
// JSON files

export function workspaceJsonText(value: unknown): string {
  return JSON.stringify(value, null, 2);
}

/** JSON text of a file, with a leading byte-order mark ignored. Throws on bad JSON. */
export function parseWorkspaceJson(text: string): unknown {
  return JSON.parse(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
}

export function workspaceDescriptor(name: string, time: string) {
  return { version: '1.0', type: WORKSPACE_TYPE, name, description: 'Exported from Korvanex', created: time, exported: time };
}

function descriptionOf(record: { description?: unknown }): string {
  return typeof record.description === 'string' ? record.description : '';
}

export function collectionDescriptor(collection: Collection, time: string) {
  return { id: collection.id, name: collection.name, description: descriptionOf(collection), created: time, modified: time };
}

/** `_folder.json`; also written in a collection's folder (with the collection's id) to keep its top-level order. */
export function folderDescriptor(folder: Pick<Folder, 'id' | 'name' | 'description'>, order: string[]) {
  return { id: folder.id, name: folder.name, description: descriptionOf(folder), order };
}

export function requestFile(item: RequestItem) {
  return { id: item.id, name: item.name, request: item.request };
}

export interface ManifestEntry {
  id: string;
  name: string;
  file: string;
  description: string;
}

export function environmentManifest(entries: ManifestEntry[]) {
  return { version: '1.0', environments: entries, default: entries.length > 0 ? entries[0].id : null };
}

// ---------------------------------------------------------------------------------------------
// `.env` text of a workspace folder

/** A variable name that reads back as itself from a `.env` line. */
export function isWritableEnvName(name: string): boolean {
  return name !== '' && !name.includes('=') && !/[\r\n]/.test(name) && !name.startsWith('#') && name.trim() === name;
}

const NEEDS_QUOTES = /[\s"'#$\\]/;

export function envValueText(value: string): string {
  if (!NEEDS_QUOTES.test(value)) return value;
  return '"' + value.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n') + '"';
}

export interface WorkspaceEnvText {
  text: string;
  /** Names left out because no `.env` line could hold them. */
  skipped: string[];
}

export function workspaceEnvText(environment: Environment, time: string): WorkspaceEnvText {
  // A line break in the name would start a line that reads as a variable.
  const lines = [`# Korvanex Environment: ${String(environment.name).replace(/[\r\n]+/g, ' ')}`, `# Generated: ${time}`, ''];
  const skipped: string[] = [];
  for (const [key, value] of Object.entries(environment.variables ?? {})) {
    if (!isWritableEnvName(key)) {
      skipped.push(key);
      continue;
    }
    lines.push(`${key}=${envValueText(String(value ?? ''))}`);
  }
  return { text: lines.join('\n'), skipped };
}

function unescapeEnvValue(inner: string): string {
  let out = '';
  for (let i = 0; i < inner.length; i++) {
    const ch = inner[i];
    if (ch === '\\' && i + 1 < inner.length) {
      const next = inner[i + 1];
      if (next === 'n') {
        out += '\n';
        i++;
        continue;
      }
      if (next === '"' || next === '\\') {
        out += next;
        i++;
        continue;
      }
    }
    out += ch;
  }
  return out;
}

/** Variables of a workspace `.env` text; every value the writer produces reads back unchanged. */
export function parseWorkspaceEnvText(text: string): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const raw of String(text).split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq < 0) continue;
    const key = line.slice(0, eq).trim();
    let value = line.slice(eq + 1).trim();
    if (key === '') continue;
    if (value.length >= 2 && ((value.startsWith('"') && value.endsWith('"')) || (value.startsWith("'") && value.endsWith("'")))) {
      value = unescapeEnvValue(value.slice(1, -1));
    }
    vars[key] = value;
  }
  return vars;
}
