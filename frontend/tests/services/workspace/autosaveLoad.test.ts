// The writing code of a save is loaded by the first save. A save whose code cannot be loaded must
// still settle (a close waits for it) and must not hold the folder's queue.
import type { Dispatch, UnknownAction } from '@reduxjs/toolkit';
import { performAutosave } from '../../../services/workspace/autosave';
import { isWorkspaceQueueBusy, whenWorkspaceQueueIdle } from '../../../services/workspace/workspaceQueue';
import { workspaceTestStore } from './workspaceStore';

vi.mock('../../../services/workspace/autosaveWrite', () => {
  throw new Error('Importing a module script failed.');
});

it('a save whose writing code cannot be loaded answers a failure and frees the queue', async () => {
  const store = workspaceTestStore();
  const dispatch = store.dispatch as Dispatch<UnknownAction>;
  const result = await performAutosave(store.getState, dispatch, { kind: 'save' });
  expect(result.success).toBe(false);
  expect(result.errors).toHaveLength(1);
  await whenWorkspaceQueueIdle();
  expect(isWorkspaceQueueBusy()).toBe(false);
});
