// Texts and choices of the import dialog.

import type { CollectionFormat, EnvironmentFormat } from '../../formats/collectionImport';

export function formatLabel(format: CollectionFormat | EnvironmentFormat | string): string {
  if (format === 'pelmora' || format === 'tolvan') return 'Korvanex';
  if (format === 'postman') return 'Postman';
  return String(format).toUpperCase();
}

export const COLLECTION_FORMAT_CHOICES: { value: CollectionFormat; label: string }[] = [
  { value: 'unknown', label: 'Auto-detect' },
  { value: 'pelmora', label: 'Korvanex Format (.json)' },
  { value: 'postman', label: 'Postman Format (.json)' },
  { value: 'openapi', label: 'OpenAPI / Swagger (.json, .yaml)' },
  { value: 'curl', label: 'cURL commands' },
];

export const ENVIRONMENT_FORMAT_CHOICES: { value: EnvironmentFormat; label: string }[] = [
  { value: 'unknown', label: 'Auto-detect' },
  { value: 'tolvan', label: 'Korvanex Format (.json)' },
  { value: 'postman', label: 'Postman Format (.json)' },
];

export function dropHint(format: string): string {
  return format === 'unknown' ? 'Format will be automatically detected' : `Import as ${formatLabel(format)} format`;
}

export const MESSAGES = {
  unknownFile: 'Unknown file format. Supported formats: Postman Collection (JSON) or Korvanex Collection (JSON).',
  unknownUrl: 'Unknown file format. Please try a supported format.',
  noResult: 'Failed to import collection. Invalid format or structure.',
  unknownEnvironment: 'Unknown environment format. Supported formats: Postman Environment (JSON) or Korvanex Environment (JSON).',
} as const;

export function importFailed(message: string | undefined): string {
  return `Import failed: ${message || 'Unknown error'}`;
}
