// Rules of the environment panel that need no screen: search, names, export file name, the
// sensitive-name check and the texts built from counts.

import { exportFileName } from '../../formats/exportFileName';
import { isValidEnvText, parseEnvText, type EnvMergeResult } from '../../formats/envText';
import type { Environment } from '../../store/records';

export interface EnvironmentPanelColors {
  cardBackground: string;
  cardBorder: string;
  sectionBackground: string;
  itemBorder: string;
  tableBackground: string;
}

export const ENVIRONMENT_PANEL_COLORS: Record<'light' | 'dark', EnvironmentPanelColors> = {
  light: { cardBackground: '#fff', cardBorder: '#f0f0f0', sectionBackground: '#f5f5f5', itemBorder: '#e8e8e8', tableBackground: '#fff' },
  dark: { cardBackground: '#1f1f1f', cardBorder: '#434343', sectionBackground: '#262626', itemBorder: '#434343', tableBackground: '#1f1f1f' },
};

/** Names whose values are likely secrets; the export asks before writing them to a file. */
export const SENSITIVE_VARIABLE_PATTERN = /key|secret|token|password|auth|credential|api_key|apikey|private/i;

/** How many sensitive names the export warning lists before summing up the rest. */
export const SENSITIVE_NAMES_SHOWN = 10;

const asText = (value: unknown): string => String(value ?? '');

/** Environments whose name, or any variable's name or value, contains the term (without regard to case). */
export function filterEnvironments(environments: readonly Environment[], searchTerm: string): Environment[] {
  const term = searchTerm.toLowerCase();
  if (!term) return [...environments];
  return environments.filter(
    (env) =>
      env.name.toLowerCase().includes(term) ||
      Object.entries(env.variables).some(([name, value]) => name.toLowerCase().includes(term) || asText(value).toLowerCase().includes(term)),
  );
}

export interface VariableRow {
  name: string;
  value: string;
}

/** The variables as table rows, keeping those whose name or value contains the term. */
export function filterVariableRows(variables: Record<string, string>, searchTerm: string): VariableRow[] {
  const term = searchTerm.toLowerCase();
  const rows = Object.entries(variables).map(([name, value]) => ({ name, value: asText(value) }));
  if (!term) return rows;
  return rows.filter((row) => row.name.toLowerCase().includes(term) || row.value.toLowerCase().includes(term));
}

export function environmentCountLabel(count: number): string {
  return `${count} Environment${count === 1 ? '' : 's'}`;
}

/** The name proposed by "New"; it may already be taken, which the dialog's check then reports. */
export function proposedEnvironmentName(environmentCount: number): string {
  return `Environment ${environmentCount + 1}`;
}

/** Another environment (not `exceptId`) with the same name without regard to case, if any. */
export function findNameClash(environments: readonly Environment[], name: string, exceptId: string | null): Environment | undefined {
  const lower = name.toLowerCase();
  return environments.find((env) => env.id !== exceptId && env.name.toLowerCase() === lower);
}

/**
 * The refusal for a variable dialog whose name belongs to another variable of the environment
 * (adding, or renaming onto it), which would otherwise replace that variable's value without a word.
 */
export function variableNameClash(variables: Record<string, string>, name: string, oldName: string | null): string | null {
  if (name === oldName || !Object.prototype.hasOwnProperty.call(variables, name)) return null;
  return `A variable named "${name}" already exists in this environment`;
}

export function envExportFileName(environmentName: string): string {
  return exportFileName(environmentName.toLowerCase().replace(/\s+/g, '_'), '.env', 'environment');
}

export function sensitiveVariableNames(variables: Record<string, string>): string[] {
  return Object.keys(variables).filter((name) => SENSITIVE_VARIABLE_PATTERN.test(name));
}

/** "Variables imported: " with the non-zero counts. */
export function importSummary({ added, updated, skipped }: Pick<EnvMergeResult, 'added' | 'updated' | 'skipped'>): string {
  const parts = [
    [added, 'added'],
    [updated, 'updated'],
    [skipped, 'skipped'],
  ]
    .filter(([n]) => n !== 0)
    .map(([n, what]) => `${n} ${what}`);
  return `Variables imported: ${parts.join(', ')}`;
}

/** Values shown in the accent colour: URLs and anything that looks like a key. */
export function isHighlightedValue(value: unknown): boolean {
  return typeof value === 'string' && (value.startsWith('http') || value.includes('key'));
}

/** The import preview's short form of a value. */
export function previewValue(value: string): string {
  return value.length > 50 ? `${value.slice(0, 50)}...` : value;
}

/** The reference a request uses for a variable. */
export function variableReference(name: string): string {
  return `{{${name}}}`;
}

export const INVALID_ENV_FILE = 'Invalid .env file format. Expected KEY=value pairs.';
export const EMPTY_ENV_FILE = 'No variables found in the .env file';

export type EnvImportCheck =
  | { ok: true; variables: Record<string, string> }
  | { ok: false; level: 'error' | 'warning'; message: string };

/** What a chosen `.env` file yields for the import dialog, or the toast that refuses it. */
export function checkEnvImport(text: string): EnvImportCheck {
  if (!isValidEnvText(text)) return { ok: false, level: 'error', message: INVALID_ENV_FILE };
  const variables = parseEnvText(text);
  if (Object.keys(variables).length === 0) return { ok: false, level: 'warning', message: EMPTY_ENV_FILE };
  return { ok: true, variables };
}
