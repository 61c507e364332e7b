// Environment files for export: the app's own file (the environment record as JSON) and a Postman
// environment file, both of which the environment import reads back.

import type { Environment } from '../store/records';
import { exportFileName } from './exportFileName';

/** 'Production EU' gives 'production-eu' (lower case, each run of white space one hyphen). */
function baseName(name: string): string {
  return String(name ?? '').toLowerCase().replace(/\s+/g, '-');
}

export function environmentExportFileName(name: string): string {
  return exportFileName(baseName(name), '-environment.json', '');
}

export function postmanEnvironmentFileName(name: string): string {
  return exportFileName(baseName(name), '.postman_environment.json', '');
}

/** The environment record as the store holds it, indented by two spaces. */
export function environmentExportText(env: Environment): string {
  return JSON.stringify({ id: env.id, name: env.name, variables: env.variables ?? {} }, null, 2);
}

/** A Postman environment file: every variable an enabled value. */
export function postmanEnvironmentText(env: Environment): string {
  return JSON.stringify(
    {
      id: env.id,
      name: env.name,
      values: Object.entries(env.variables ?? {}).map(([key, value]) => ({ key, value: String(value), type: 'default', enabled: true })),
      _postman_variable_scope: 'environment',
    },
    null,
    2,
  );
}
