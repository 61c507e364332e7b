// Saves changes to a linked workspace folder after the reducers ran. For now it only passes
// actions on; saving comes with the workspace folder support.

import type { Middleware } from '@reduxjs/toolkit';

export const autosaveMiddleware: Middleware = () => (next) => (action) => next(action);
