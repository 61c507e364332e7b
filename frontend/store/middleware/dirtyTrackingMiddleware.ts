// Marks what a workspace folder would need to save. Sees every action before the reducers.
// For now it only passes actions on; the tracking comes with the workspace folder support.

import type { Middleware } from '@reduxjs/toolkit';

export const dirtyTrackingMiddleware: Middleware = () => (next) => (action) => next(action);

export const workspaceDirtyMiddleware = dirtyTrackingMiddleware;
