// Validation and variable building of the create-collection and create-environment dialogs.

export interface VariableRow {
  key: string;
  value: string;
}

export type NameCheck = { ok: true; name: string } | { ok: false; level: 'warning' | 'error'; message: string };

function checkName(raw: string, existingNames: readonly string[], emptyMessage: string, clash: (name: string) => string): NameCheck {
  const name = raw.trim();
  if (!name) return { ok: false, level: 'warning', message: emptyMessage };
  const lower = name.toLowerCase();
  if (existingNames.some((n) => n.toLowerCase() === lower)) return { ok: false, level: 'error', message: clash(name) };
  return { ok: true, name };
}

export function checkCollectionName(raw: string, existingNames: readonly string[]): NameCheck {
  return checkName(raw, existingNames, 'Please enter a collection name', (n) => `A collection with the name "${n}" already exists`);
}

export function checkEnvironmentName(raw: string, existingNames: readonly string[]): NameCheck {
  return checkName(raw, existingNames, 'Please enter an environment name', (n) => `An environment with the name "${n}" already exists`);
}

/**
 * Rows in order; a blank key (after trimming) is skipped, the key itself is kept as typed, and a later row
 * overwrites an earlier one. Keys are defined as own data properties so that names such as "__proto__"
 * are stored as ordinary variables instead of changing the object's prototype.
 */
export function buildVariables(rows: readonly VariableRow[]): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const row of rows) {
    if (!row.key.trim()) continue;
    Object.defineProperty(vars, row.key, { value: row.value, enumerable: true, writable: true, configurable: true });
  }
  return vars;
}
