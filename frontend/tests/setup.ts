import { afterEach, beforeEach, vi } from 'vitest';
import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { installVisibilityStyles } from './visibilityStyles';

// A loaded machine (CI runs every suite at once) can take longer than the default second to show
// what a test waits for, most of all where a view's code loads when first shown and is compiled
// for the test on that first use; a test that fails still fails, a few seconds later.
configure({ asyncUtilTimeout: 20000 });

installVisibilityStyles();

// A deprecated antd prop still works but logs a warning on every render, and goes away at the next
// major version: the suite refuses it while the move to the current name is a one-word change.

const consoleError = console.error.bind(console);
let refuseDeprecated: { mockRestore(): void } | null = null;
beforeEach(() => {
  // Tests that spy on console.error themselves replace this for their own run.
  refuseDeprecated = vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
    const text = args.map(String).join(' ');
    if (/\[antd: [^\]]+\].*is deprecated/.test(text)) throw new Error(`Deprecated antd usage: ${text}`);
    consoleError(...args);
  });
});
afterEach(() => {
  refuseDeprecated?.mockRestore();
  refuseDeprecated = null;
});
