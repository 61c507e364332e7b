// jsdom lacks a few browser features that the component library touches on mount.
export function installDomStubs(prefersDark = false): void {
  window.matchMedia = ((query: string) => ({
    matches: prefersDark && query.includes('prefers-color-scheme: dark'),
    media: query,
    onchange: null,
    addListener: () => {},
    removeListener: () => {},
    addEventListener: () => {},
    removeEventListener: () => {},
    dispatchEvent: () => false,
  })) as unknown as typeof window.matchMedia;
  const original = window.getComputedStyle.bind(window);
  if (!(window.getComputedStyle as { stubbed?: boolean }).stubbed) {
    const patched = ((elt: Element) => original(elt)) as typeof window.getComputedStyle & { stubbed?: boolean };
    patched.stubbed = true;
    window.getComputedStyle = patched;
  }
}
