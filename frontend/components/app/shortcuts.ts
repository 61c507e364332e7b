// Key bindings of the frame. Both take the event's own fields so they can be tested without a window.
type KeyInfo = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>;

/** Cmd+N or Ctrl+N on every platform; the key value must be lower-case "n" (Shift+N does nothing). */
export function isNewRequestShortcut(e: KeyInfo): boolean {
  return (e.metaKey || e.ctrlKey) && e.key === 'n';
}

/** The hint under "New Request": the key the platform's users press (the shortcut takes either). */
export function newRequestHint(isMac: boolean): string {
  return isMac ? 'or press ⌘N' : 'or press Ctrl+N';
}

/** Cmd+K on macOS, Ctrl+K elsewhere. */
export function isSearchShortcut(e: KeyInfo, isMac: boolean): boolean {
  return e.key === 'k' && (isMac ? e.metaKey : e.ctrlKey);
}
