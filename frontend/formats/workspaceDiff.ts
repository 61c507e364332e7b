// Comparison of the application's records with what a workspace folder holds, by id.

import type {
  Collection,
  CollectionItem,
  Environment,
  SyncItem,
  WorkspaceApplyResult,
  WorkspaceFolderState,
} from '../store/records';

function itemMap(collections: Collection[], environments: Environment[], at: number): Map<string, SyncItem> {
  const map = new Map<string, SyncItem>();
  const put = (item: SyncItem) => {
    // A later entry of the same id replaces the earlier one but keeps its place.
    map.set(item.id, item);
  };
  const walk = (items: CollectionItem[] | undefined, parent: string) => {
    for (const item of items ?? []) {
      const path = `${parent}/${item.name}`;
      const folder = 'items' in item && Array.isArray(item.items);
      put({ id: item.id, type: folder ? 'folder' : 'request', name: item.name, path, lastSeen: at });
      if (folder) walk((item as { items: CollectionItem[] }).items, path);
    }
  };
  for (const c of collections) {
    put({ id: c.id, type: 'collection', name: c.name, path: c.name, lastSeen: at });
    walk(c.items, c.name);
  }
  for (const e of environments) put({ id: e.id, type: 'environment', name: e.name, path: `environments/${e.name}`, lastSeen: at });
  return map;
}

function topLevel(map: Map<string, SyncItem>): SyncItem[] {
  const records = [...map.values()];
  return [...records.filter((i) => i.type === 'collection'), ...records.filter((i) => i.type === 'environment')];
}

/**
 * What applying the folder would do: records of the folder that the application lacks (`added`)
 * or holds (`updated`, contents not compared), and the application's records the folder lacks
 * (`removedFromFolder`). Collections and environments only, collections first.
 */
export function computeWorkspaceDiff(
  collections: Collection[],
  environments: Environment[],
  folder: WorkspaceFolderState,
): WorkspaceApplyResult {
  const at = folder.timestamp;
  const app = itemMap(collections, environments, at);
  const disk = itemMap(folder.collections, folder.environments, at);
  const diskTop = topLevel(disk);
  return {
    added: diskTop.filter((i) => !app.has(i.id)),
    updated: diskTop.filter((i) => app.has(i.id)),
    removedFromFolder: topLevel(app).filter((i) => !disk.has(i.id)),
    localOnly: [],
    errors: [],
  };
}
