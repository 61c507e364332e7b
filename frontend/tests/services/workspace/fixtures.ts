// Shared pieces of the workspace-folder tests: backends, awkward trees and comparisons.

import * as fsp from 'node:fs/promises';
import * as os from 'node:os';
import * as path from 'node:path';
import { collectionTreeIds } from '../../../formats/workspaceLayout';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import type { WorkspaceFs } from '../../../services/workspace/workspaceFs';
import {
  createCollection,
  createEnvironment,
  createFolder,
  createRequest,
  createRequestItem,
  type Collection,
  type Environment,
} from '../../../store/records';
import { createNodeWorkspaceFs } from './nodeWorkspaceFs';

export interface Backend {
  name: string;
  make(): Promise<{ fs: WorkspaceFs; root: string; done(): Promise<void> }>;
}

export const BACKENDS: Backend[] = [
  {
    name: 'memory',
    make: async () => {
      const fs = new MemoryWorkspaceFs();
      fs.mkdirp('/w');
      return { fs, root: '/w', done: async () => undefined };
    },
  },
  {
    name: 'memory, case-insensitive, reversed listings',
    make: async () => {
      const fs = new MemoryWorkspaceFs({ caseInsensitive: true, reverseListing: true });
      fs.mkdirp('/w');
      return { fs, root: '/w', done: async () => undefined };
    },
  },
  {
    name: 'disk',
    make: async () => {
      const root = await fsp.mkdtemp(path.join(os.tmpdir(), 'kvx-ws-'));
      return { fs: createNodeWorkspaceFs(), root, done: () => fsp.rm(root, { recursive: true, force: true }) };
    },
  },
];

const req = (name: string, url = `https://api.test/${encodeURIComponent(name)}`) =>
  createRequestItem(name, createRequest({ url, method: 'POST', headers: [{ key: 'X', value: name, enabled: true } as never] }));

/** Names that collide by slug and by case, start with "_" or ".", are long, hold control characters or device names. */
export function awkwardCollections(): Collection[] {
  const long = 'Ω'.repeat(150);
  const a = createCollection('Awkward', 'top level mixes folders and requests', [
    req('Zeta'),
    createFolder('Get Users', 'folder first of three', [req('inner')]),
    req('Get Users'),
    req('get-users'),
    req('GET USERS'),
    createFolder('x.json', undefined, []),
    req('x'),
    createFolder('y.json.tmp', undefined, [req('y')]),
    req('y'),
    req('_private'),
    req('.hidden'),
    req('_folder'),
    req('_collection'),
    req(long),
    req(long + ' 2'),
    req('tab\tand\u0001bell\u0007'),
    req('con'),
    req('CON.json'),
    req('???'),
    req('..'),
    req('e\u0301'),
    req('\u00e9'),
    req('A'),
    req('a'),
    createFolder('Deep', 'nested', [createFolder('Deeper', '', [createFolder('Deepest', undefined, [req('leaf')]), req('b'), req('a')])]),
    createFolder('Empty folder', undefined, []),
  ]);
  const b = createCollection('awkward', undefined, [req('one')]);
  const c = createCollection('AWKWARD', undefined, []);
  const d = createCollection('_collections', undefined, [req('r')]);
  const e = createCollection('con', undefined, [req('r')]);
  return [a, b, c, d, e];
}

export function awkwardEnvironments(): Environment[] {
  return [
    createEnvironment('Dev', { base: 'https://dev', path: 'C:\\new', quote: 'say "hi"', single: "it's", hash: '#x', dollar: '$HOME', crlf: 'a\r\nb', tab: '\tt', empty: '', 'a=b': 'unwritable' }),
    createEnvironment('dev', { only: 'one' }),
    createEnvironment('_manifest', {}),
    createEnvironment('con', { k: 'v' }),
  ];
}

/** A record as it reads back: an absent description is the empty text in the folder. */
export function normalise<T>(value: T): T {
  return JSON.parse(JSON.stringify(value, (k, v) => (k === 'description' && v === '' ? undefined : v)));
}

export const allIds = collectionTreeIds;

export function clone<T>(v: T): T {
  return JSON.parse(JSON.stringify(v));
}

/** Collections as read back, keyed by id: the folder keeps no order of the collections themselves. */
export function byId(collections: readonly Collection[]): Record<string, Collection> {
  return Object.fromEntries(normalise(collections).map((c) => [c.id, c]));
}
