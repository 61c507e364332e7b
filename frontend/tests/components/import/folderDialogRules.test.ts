import { describe, expect, it } from 'vitest';
import { ENV_VALUES_NOTE, canExportFolder, canImportFolder, exportSummary, nextProgress, IMPORT_PROGRESS } from '../../../components/import/folderDialogRules';
import type { WorkspaceValidation } from '../../../services/workspace/workspaceReader';
import { createCollection, createFolder, createRequest, createRequestItem } from '../../../store/records';

const checked = (collectionCount: number, environmentCount: number, valid = false) =>
  ({ valid, collectionCount, environmentCount, errors: [] }) as unknown as WorkspaceValidation;

describe('folder dialog buttons', () => {
  it.each([
    { what: 'no folder', folder: null, validation: checked(2, 0, true), ok: false },
    { what: 'not yet checked', folder: '/w', validation: null, ok: false },
    { what: 'empty folder', folder: '/w', validation: checked(0, 0), ok: false },
    { what: 'no workspace.json but a collection', folder: '/w', validation: checked(1, 0), ok: true },
    { what: 'environments only', folder: '/w', validation: checked(0, 3), ok: true },
  ])('import: $what', ({ folder, validation, ok }) => {
    expect(canImportFolder(folder, validation)).toBe(ok);
  });

  it.each([
    [null, 3, false],
    ['/out', 0, false],
    ['/out', 1, true],
  ] as const)('export from %s with %i collections: %s', (folder, n, ok) => {
    expect(canExportFolder(folder, n)).toBe(ok);
  });
});

it('the export summary counts requests at any depth, not folders', () => {
  const r = (n: string) => createRequestItem(n, createRequest({ url: `https://h/${n}` }));
  const cols = [createCollection('A', undefined, [r('1'), createFolder('F', undefined, [r('2'), createFolder('G', undefined, [r('3')])])]), createCollection('B')];
  expect(exportSummary(cols, [])).toEqual({ collections: 2, requests: 3, environments: 0 });
});

it('the waiting progress grows to its cap and stays there', () => {
  const seen: number[] = [];
  let p: number = IMPORT_PROGRESS.start;
  for (let i = 0; i < 8; i++) seen.push((p = nextProgress(p, IMPORT_PROGRESS.step, IMPORT_PROGRESS.cap)));
  expect(seen).toEqual([25, 40, 55, 70, 85, 85, 85, 85]);
});

it('the note on environment values names the panel the app has, not a settings page', () => {
  expect(ENV_VALUES_NOTE).not.toMatch(/Settings >/);
  expect(ENV_VALUES_NOTE).toContain('Environments panel');
});
