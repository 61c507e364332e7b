// Rules of the folder import and export dialogs: when their main buttons work, what the export
// summary counts, and how the waiting progress moves.

import type { Collection, Environment } from '../../store/records';
import { countRequestItems } from '../collections/treeRules';
import type { WorkspaceValidation } from '../../services/workspace/workspaceReader';

/** Import needs a chosen folder whose check found at least one collection or environment. */
export function canImportFolder(folder: string | null, validation: WorkspaceValidation | null): boolean {
  return !!folder && !!validation && validation.collectionCount + validation.environmentCount > 0;
}

/** Export needs a chosen folder and at least one collection. */
export function canExportFolder(folder: string | null, collectionCount: number): boolean {
  return !!folder && collectionCount > 0;
}

/** The export summary: collections, request items at any depth, environments. */
export function exportSummary(collections: readonly Collection[], environments: readonly Environment[]) {
  return {
    collections: collections.length,
    requests: collections.reduce((n, c) => n + countRequestItems(c.items), 0),
    environments: environments.length,
  };
}

/** One tick of the waiting progress: grows by `step` up to `cap`, never down. */
export function nextProgress(current: number, step: number, cap: number): number {
  return current >= cap ? current : Math.min(cap, current + step);
}

export const IMPORT_PROGRESS = { start: 10, step: 15, cap: 85, everyMs: 150 } as const;
export const EXPORT_PROGRESS = { start: 10, step: 10, cap: 90, everyMs: 200 } as const;

/** The note under the folder import's tree: where the app keeps environment values. */
export const ENV_VALUES_NOTE =
  "If .env files were gitignored, you'll need to re-enter sensitive values in the sidebar's Environments panel after import.";

export const IMPORT_TREE_LINES = [
  'workspace/',
  '├── workspace.json          # Workspace metadata',
  '├── collections/',
  '│   └── {collection-name}/',
  '│       ├── _collection.json',
  '│       └── {request}.json',
  '└── environments/',
  '    ├── _manifest.json',
  '    └── *.env               # Optional (usually gitignored)',
];

export function exportTreeLines(folder: string | null): string[] {
  return [
    `${folder || '/path/to/export'}/`,
    '└── korvanex-export/            # Export folder',
    '    ├── workspace.json          # Metadata',
    '    ├── .gitignore              # Protects secrets',
    '    ├── collections/',
    '    │   └── {collection-name}/',
    '    │       ├── _collection.json',
    '    │       └── {request}.json',
    '    └── environments/',
    '        ├── _manifest.json      # ✓ Safe to commit',
    '        └── *.env               # ✗ Gitignored',
  ];
}
