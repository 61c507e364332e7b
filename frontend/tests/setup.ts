import { beforeEach, vi } from 'vitest';
import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// A loaded machine (CI runs every suite at once) can take longer than the default second to show
// what a test waits for; a test that fails still fails, a few seconds later.
configure({ asyncUtilTimeout: 5000 });

// A deprecated antd prop still works but logs a warning on every render, and goes away at the next
// major version: the suite refuses it while the move to the current name is a one-word change.

beforeEach(() => {
  const original = console.error.bind(console);
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
    const text = args.map(String).join(' ');
    if (/\[antd: [^\]]+\].*is deprecated/.test(text)) throw new Error(`Deprecated antd usage: ${text}`);
    original(...args);
  });
});
