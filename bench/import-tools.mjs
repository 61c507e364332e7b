// Shared by the import benchmark and the import corpus check: installs the pinned third-party
// packages into a temporary folder on demand (never into the project's lock files), and bundles
// the page's own converters so plain Node can run them.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const frontend = path.join(here, '..', 'frontend');

export const PINNED = { '@octokit/openapi': '24.0.0', 'openapi-to-postmanv2': '6.4.2' };

/** The folder the packages live in: $KVX_IMPORT_TOOLS, else a folder under the system's temp folder. */
export function toolsFolder() {
  return process.env.KVX_IMPORT_TOOLS || path.join(os.tmpdir(), 'kvx-import-tools');
}

/** Installs the pinned packages unless present; returns the folder, or throws with npm's message. */
export function ensurePackages() {
  const dir = toolsFolder();
  mkdirSync(dir, { recursive: true });
  const missing = Object.entries(PINNED).filter(([name, version]) => {
    const pkg = path.join(dir, 'node_modules', name, 'package.json');
    return !existsSync(pkg) || JSON.parse(readFileSync(pkg, 'utf8')).version !== version;
  });
  if (missing.length > 0) {
    if (!existsSync(path.join(dir, 'package.json'))) writeFileSync(path.join(dir, 'package.json'), '{"private":true}\n');
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--no-save', ...missing.map(([n, v]) => `${n}@${v}`)], { cwd: dir, stdio: 'inherit' });
  }
  return dir;
}

/** The GitHub REST OpenAPI document of the pinned package (its path). */
export function githubDocumentPath(dir = toolsFolder()) {
  return path.join(dir, 'node_modules', '@octokit', 'openapi', 'generated', 'api.github.com.json');
}

/** Bundles the page's converters for Node and imports them. */
export async function loadConverters() {
  const out = path.join(toolsFolder(), 'kvx-converters.mjs');
  const entry = path.join(toolsFolder(), 'kvx-entry.ts');
  mkdirSync(toolsFolder(), { recursive: true });
  writeFileSync(
    entry,
    `export * from ${JSON.stringify(path.join(frontend, 'formats', 'collectionImport.ts'))};\n` +
      `export * from ${JSON.stringify(path.join(frontend, 'formats', 'requestImport.ts'))};\n`,
  );
  execFileSync(path.join(frontend, 'node_modules', '.bin', 'rolldown'), [entry, '-o', out, '-f', 'esm', '-p', 'node'], { cwd: frontend, stdio: 'pipe' });
  return import(`${pathToFileURL(out).href}?t=${Date.now()}`);
}

/** openapi-to-postmanv2 from the tools folder, as a promise. */
export async function convertWithThirdParty(dir, documentText) {
  const { createRequire } = await import('node:module');
  const require = createRequire(path.join(dir, 'package.json'));
  const Converter = require('openapi-to-postmanv2');
  return new Promise((resolve, reject) => {
    Converter.convert({ type: 'string', data: documentText }, {}, (err, result) => {
      if (err) return reject(err);
      if (!result.result) return reject(new Error(result.reason));
      resolve(result.output[0].data);
    });
  });
}

export function countOperations(doc) {
  const methods = new Set(['get', 'post', 'put', 'delete', 'patch', 'options', 'head']);
  let n = 0;
  for (const item of Object.values(doc.paths ?? {})) for (const key of Object.keys(item ?? {})) if (methods.has(key.toLowerCase())) n++;
  return n;
}

/** Request items of one of our collections, at any depth. */
export function countRequests(items) {
  let n = 0;
  for (const item of items ?? []) n += Array.isArray(item.items) ? countRequests(item.items) : 1;
  return n;
}

/** Requests of a Postman collection, at any depth. */
export function countPostmanRequests(items) {
  let n = 0;
  for (const item of items ?? []) n += Array.isArray(item.item) ? countPostmanRequests(item.item) : item.request ? 1 : 0;
  return n;
}
