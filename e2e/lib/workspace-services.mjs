// The page's workspace writer and reader, bundled from the sources and installed into the running
// page as `window.__kvxWorkspace`, so tests drive them over the real bridge and host commands
// without a test-only path in the shipped page.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, '..', '..', 'frontend');

let bundled;

export async function workspaceServicesBundle() {
  if (bundled) return bundled;
  const rolldownPath = createRequire(path.join(frontend, 'package.json')).resolve('rolldown');
  const { rolldown } = await import(pathToFileURL(rolldownPath).href);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-ws-bundle-'));
  const entry = path.join(dir, 'entry.ts');
  const from = (rel) => JSON.stringify(path.join(frontend, rel));
  writeFileSync(
    entry,
    [
      `export * from ${from('services/workspace/workspaceWriter.ts')};`,
      `export * from ${from('services/workspace/workspaceReader.ts')};`,
      `export { bridgeWorkspaceFs } from ${from('services/workspace/workspaceFs.ts')};`,
      `export { forgetWorkspaceIds } from ${from('services/workspace/workspaceOwnership.ts')};`,
    ].join('\n'),
  );
  try {
    const bundle = await rolldown({ input: entry, platform: 'browser', logLevel: 'silent' });
    const { output } = await bundle.generate({ format: 'iife', name: '__kvxWorkspace' });
    bundled = output[0].code;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return bundled;
}

/** Installs the bundle into the app's page (again after every reload). */
export async function installWorkspaceServices(app) {
  const code = await workspaceServicesBundle();
  await app.driver.executeScript(`${code}\nwindow.__kvxWorkspace = __kvxWorkspace; return true;`);
}
