// Shortcut labels and bindings follow the platform the web view reports.
export function isMacPlatform(platform: string | undefined = typeof navigator !== 'undefined' ? navigator.platform : ''): boolean {
  return (platform ?? '').toUpperCase().includes('MAC');
}
