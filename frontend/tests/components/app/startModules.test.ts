// What the page loads at start-up: the modules the entry reaches through static imports go into the
// main script, which is fetched, parsed and run before the first screen shows. Code the first
// screen does not show (other tabs, closed dialogs, import readers, the error view) must be reached
// through `import()` only, or it comes back into the main script without anyone noticing.

import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const ENTRY = 'components/app/main.tsx';

interface LoadedAtStart {
  /** Our own modules, relative to the page's folder. */
  files: Set<string>;
  /** Packages imported by them, by name. */
  packages: Set<string>;
  /** Names imported from 'antd', with the file importing each. */
  antdNames: Map<string, string>;
}

// `import x from`, `import { a, type B } from`, `import 'x'`, `export { a } from`, `export * from`;
// not `import type` / `export type` (erased) and not `import()` (a chunk of its own).
const STATIC_IMPORT = /^\s*(import|export)\s+(?!type\s)([^'";]*?\s+from\s+)?['"]([^'"]+)['"]/gm;

function resolveLocal(from: string, spec: string): string {
  const base = path.join(path.dirname(from), spec);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (/\.tsx?$/.test(candidate) && existsSync(path.join(root, candidate))) return candidate;
  }
  throw new Error(`${from}: cannot resolve ${spec}`);
}

function packageName(spec: string): string {
  const parts = spec.split('/');
  return spec.startsWith('@') ? parts.slice(0, 2).join('/') : parts[0];
}

function loadedAtStart(entry: string): LoadedAtStart {
  const seen: LoadedAtStart = { files: new Set(), packages: new Set(), antdNames: new Map() };
  const queue = [entry];
  while (queue.length) {
    const file = queue.pop()!;
    if (seen.files.has(file)) continue;
    seen.files.add(file);
    const text = readFileSync(path.join(root, file), 'utf8');
    for (const [, , clause = '', spec] of text.matchAll(STATIC_IMPORT)) {
      if (spec.startsWith('.')) {
        queue.push(resolveLocal(file, spec));
        continue;
      }
      seen.packages.add(packageName(spec));
      if (spec === 'antd') {
        const names = clause.match(/\{([^}]*)\}/)?.[1] ?? '';
        for (const name of names.split(',').map((n) => n.trim()))
          if (name && !name.startsWith('type ')) seen.antdNames.set(name.split(/\s+as\s+/)[0], file);
      }
    }
  }
  return seen;
}

describe('modules loaded at start-up', () => {
  const start = loadedAtStart(ENTRY);

  it('reaches the first screen through static imports', () => {
    // The walk itself: if these were missing, the checks below would pass for nothing.
    for (const file of ['components/app/App.tsx', 'components/request/RequestPanel.tsx', 'components/request/ParamsEditor.tsx', 'components/request/UrlBar.tsx'])
      expect(start.files, file).toContain(file);
    expect(start.packages).toContain('antd');
  });

  it.each([
    // The request editor's other tabs, its preview and its dialogs.
    'components/request/HeadersEditor.tsx',
    'components/request/BodyEditor.tsx',
    'components/request/AuthEditor.tsx',
    'components/request/RequestSettingsEditor.tsx',
    'components/request/RequestPreview.tsx',
    'components/request/ImportRequestModal.tsx',
    'components/request/SaveRequestModal.tsx',
    // The import readers (behind the import dialogs and the workspace reader).
    'formats/importText.ts',
    'formats/requestImport.ts',
    'formats/curlReader.ts',
    'formats/openApiReader.ts',
    'formats/postmanReader.ts',
    // Dialogs closed at start, the Favorites tab, the onboarding shown on a first run only.
    'components/app/CreateCollectionDialog.tsx',
    'components/app/CreateEnvironmentDialog.tsx',
    'components/history/SavedRequestsList.tsx',
    'components/onboarding/WelcomeModal.tsx',
    'components/onboarding/QuickTour.tsx',
    'components/import/ImportDialog.tsx',
    'components/settings/SettingsDialog.tsx',
    'components/search/GlobalSearch.tsx',
    // Shown after a failure only.
    'components/app/ErrorResult.tsx',
  ])('%s loads when first needed, not at start', (file) => {
    expect(existsSync(path.join(root, file)), `${file} was moved: update this list`).toBe(true);
    expect(start.files).not.toContain(file);
  });

  it.each(['yaml', 'js-yaml', 'monaco-editor', 'react-monaco-editor', 'diff', 'react-diff-viewer-continued'])(
    'the package %s is not loaded at start',
    (name) => {
      expect(start.packages).not.toContain(name);
    },
  );

  it("the component library's error view (with its large illustrations) is not loaded at start", () => {
    expect(start.antdNames.get('Result')).toBeUndefined();
  });
});
