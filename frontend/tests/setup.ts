import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { installVisibilityStyles } from './visibilityStyles';

// A loaded machine (CI runs every suite at once) can take longer than the default second to show
// what a test waits for; a test that fails still fails, a few seconds later.
configure({ asyncUtilTimeout: 5000 });

installVisibilityStyles();
