// The folder operations are loaded by the first one. When their code cannot be loaded, the
// operation answers a failure the widget shows, rather than a promise that rejects. (Only the
// first import fails here: the test runner loads the module itself after a failed mock.)
import type { ReactNode } from 'react';
import { act, renderHook } from '@testing-library/react';
import { Provider } from 'react-redux';
import { useWorkspaceSync } from '../../../components/workspace/useWorkspaceSync';
import { linkWorkspace } from '../../../store/workspaceSyncSlice';
import { workspaceTestStore } from '../../services/workspace/workspaceStore';

vi.mock('../../../services/workspace/workspaceSync', () => {
  throw new Error('Importing a module script failed.');
});

it('a folder operation answers a failure when its code cannot be loaded', async () => {
  const store = workspaceTestStore();
  store.dispatch(linkWorkspace({ path: '/tmp/ws' }));
  const wrapper = ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider>;
  const { result } = renderHook(() => useWorkspaceSync({ syncOnFocus: false }), { wrapper });
  const answer = await act(async () => result.current.sync());
  expect(answer).toMatchObject({ success: false, error: expect.stringContaining('error when mocking a module') });
});
