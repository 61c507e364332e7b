// Texts of the workspace status widget, as pure functions.

/** The last segment of a path split at "/" and "\" alike; the whole path when that segment is empty. */
export function folderNameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  const last = parts[parts.length - 1];
  return last ? last : path;
}

/** "Never", "Just now", "<m>m ago", "<h>h ago", else the date in the locale's short form. */
export function relativeSyncTime(at: number | null | undefined, now: number = Date.now(), locale?: string): string {
  if (at === null || at === undefined) return 'Never';
  const s = Math.floor((now - at) / 1000);
  const m = Math.floor(s / 60);
  const h = Math.floor(m / 60);
  if (s < 60) return 'Just now';
  if (m < 60) return `${m}m ago`;
  if (h < 24) return `${h}h ago`;
  return new Date(at).toLocaleDateString(locale);
}

/** The records a sync from the folder would overwrite or drop the unsaved changes of, by name. */
export function unsavedRecordNames(
  marks: { collections: string[]; environments: string[]; deletedCollections: string[]; deletedEnvironments: string[] },
  collections: { id: string; name: string }[],
  environments: { id: string; name: string }[],
): string[] {
  const name = (list: { id: string; name: string }[], id: string) => list.find((r) => r.id === id)?.name;
  const out: string[] = [];
  for (const id of marks.collections) {
    const n = name(collections, id);
    if (n !== undefined) out.push(`Collection "${n}"`);
  }
  for (const id of marks.environments) {
    const n = name(environments, id);
    if (n !== undefined) out.push(`Environment "${n}"`);
  }
  const deleted = marks.deletedCollections.length + marks.deletedEnvironments.length;
  if (deleted > 0) out.push(deleted === 1 ? '1 deleted record' : `${deleted} deleted records`);
  return out;
}

/**
 * What a read of the folder could not take in, for a toast; null when nothing worth telling.
 * A missing `.env` is how a teammate's checkout looks (they are gitignored), so it is not told.
 */
export function readWarningsText(warnings: readonly string[] | undefined): string | null {
  const shown = (warnings ?? []).filter(
    (w) => !w.startsWith('Environment file not found (may be gitignored)') && w !== 'No environments/_manifest.json found',
  );
  if (shown.length === 0) return null;
  const head = shown.slice(0, 3).join('; ');
  return `Workspace folder: ${shown.length > 3 ? `${head}; and ${shown.length - 3} more` : head}`;
}
