import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { WorkspaceStatus } from '../../../components/workspace/WorkspaceStatus';
import { folderNameOf, readWarningsText, relativeSyncTime, unsavedRecordNames } from '../../../components/workspace/workspaceStatusRules';
import { updateCollection } from '../../../store/collectionSlice';
import { resetAutosaveState, setAutosaveEnabled } from '../../../store/middleware/autosaveMiddleware';
import { linkWorkspace, setFolderConflict } from '../../../store/workspaceSyncSlice';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { setWorkspaceFs } from '../../../services/workspace/workspaceIo';
import { workspaceTestStore } from '../../services/workspace/workspaceStore';
import { installDomStubs } from '../app/domStubs';
import { renderWithStore } from '../app/renderWithStore';

describe('status texts', () => {
  it.each([
    ['C:\\Users\\me\\api', 'api'],
    ['/home/me/api', 'api'],
    ['/home/me/api/', '/home/me/api/'],
    ['api', 'api'],
  ])('folder name of %s is %s', (path, name) => expect(folderNameOf(path)).toBe(name));

  const now = Date.UTC(2026, 0, 2, 12);
  it.each([
    [null, 'Never'],
    [now - 59_000, 'Just now'],
    [now - 61_000, '1m ago'],
    [now - (23 * 3600 + 59 * 60) * 1000, '23h ago'],
    [now - 24 * 3600 * 1000, new Date(now - 24 * 3600 * 1000).toLocaleDateString()],
  ])('last read at %s shows %s', (at, text) => expect(relativeSyncTime(at, now)).toBe(text));

  it('names the records whose unsaved changes a sync would discard', () => {
    const marks = { collections: ['A', 'gone'], environments: ['E'], deletedCollections: ['X'], deletedEnvironments: [] };
    expect(unsavedRecordNames(marks, [{ id: 'A', name: 'Alpha' }], [{ id: 'E', name: 'Dev' }])).toEqual([
      'Collection "Alpha"',
      'Environment "Dev"',
      '1 deleted record',
    ]);
  });

  it.each([
    [[], null],
    [['Environment file not found (may be gitignored): dev.env', 'No environments/_manifest.json found'], null],
    [['Failed to parse request file: collections/a/x.json'], 'Workspace folder: Failed to parse request file: collections/a/x.json'],
    [['a', 'b', 'c', 'd', 'e'], 'Workspace folder: a; b; c; and 2 more'],
  ])('read warnings %j are told as %j', (warnings, text) => expect(readWarningsText(warnings)).toBe(text));
});

describe('WorkspaceStatus', () => {
  beforeAll(() => installDomStubs());
  beforeEach(() => {
    resetAutosaveState();
    vi.spyOn(message, 'success').mockImplementation((() => {}) as never);
    vi.spyOn(message, 'error').mockImplementation((() => {}) as never);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    setWorkspaceFs(null);
    resetAutosaveState();
  });

  const store = () => workspaceTestStore([{ id: 'A', name: 'Alpha', items: [] }]);

  it('the unsaved badge follows the marks as they change, and a conflict is shown', async () => {
    const fs = new MemoryWorkspaceFs();
    fs.setFile('/w/api/workspace.json', '{}');
    setWorkspaceFs(fs);
    const st = store();
    // Only the menu saves here; the autosave timer would race it on a slow machine.
    setAutosaveEnabled(false);
    st.dispatch(linkWorkspace({ path: '/w/api' }));
    renderWithStore(<WorkspaceStatus />, st as never);
    expect(screen.getByText('api')).toBeInTheDocument();
    expect(screen.queryByText('(unsaved)')).toBeNull();
    act(() => {
      st.dispatch(updateCollection({ id: 'A', name: 'Alpha 2' }));
    });
    expect(screen.getByText('(unsaved)')).toBeInTheDocument();

    fireEvent.click(screen.getByLabelText('Workspace'));
    fireEvent.click(await screen.findByText('Save Changes', {}, { timeout: 10000 }));
    await waitFor(() => expect(message.success).toHaveBeenCalledWith('Saved to workspace'), { timeout: 10000 });
    expect(screen.queryByText('(unsaved)')).toBeNull();

    act(() => {
      st.dispatch(updateCollection({ id: 'A', name: 'Alpha 3' }));
      st.dispatch(setFolderConflict(true));
    });
    fireEvent.click(screen.getByLabelText('Workspace'));
    fireEvent.click(await screen.findByText('Save Changes', {}, { timeout: 10000 }));
    expect(await screen.findByText('Overwrite Workspace Folder?', {}, { timeout: 10000 })).toBeInTheDocument();
  });

  it('offers to open the folder in the file manager, by the name a Linux user knows', async () => {
    const st = store();
    st.dispatch(linkWorkspace({ path: '/w/api' }));
    renderWithStore(<WorkspaceStatus />, st as never);
    fireEvent.click(screen.getByLabelText('Workspace'));
    expect(await screen.findByText('Open Folder in File Manager', {}, { timeout: 10000 })).toBeInTheDocument();
    expect(screen.queryByText(/Finder/)).toBeNull();
  });

  it('Sync from Folder with unsaved changes lists them and asks first', async () => {
    const st = store();
    setAutosaveEnabled(false);
    st.dispatch(linkWorkspace({ path: '/w/api' }));
    renderWithStore(<WorkspaceStatus />, st as never);
    act(() => {
      st.dispatch(updateCollection({ id: 'A', name: 'Alpha 2' }));
    });
    fireEvent.click(screen.getByLabelText('Workspace'));
    fireEvent.click(await screen.findByText('Sync from Folder', {}, { timeout: 10000 }));
    expect(await screen.findByText('Discard Unsaved Changes?', {}, { timeout: 10000 })).toBeInTheDocument();
    expect(screen.getByText('Collection "Alpha 2"')).toBeInTheDocument();
  });

  it('Sync from Folder tells what it could not read', async () => {
    const fs = new MemoryWorkspaceFs();
    fs.setFile('/w/api/workspace.json', '{"version":"1.0","type":"tolvan_workspace","name":"api"}');
    fs.setFile('/w/api/collections/alpha/_collection.json', '{"id":"A","name":"Alpha"}');
    fs.setFile('/w/api/collections/alpha/x.json', '<<<<<<< HEAD');
    setWorkspaceFs(fs);
    const warning = vi.spyOn(message, 'warning').mockImplementation((() => {}) as never);
    const st = store();
    setAutosaveEnabled(false);
    st.dispatch(linkWorkspace({ path: '/w/api' }));
    renderWithStore(<WorkspaceStatus />, st as never);
    fireEvent.click(screen.getByLabelText('Workspace'));
    fireEvent.click(await screen.findByText('Sync from Folder', {}, { timeout: 10000 }));
    await waitFor(() => expect(warning).toHaveBeenCalledWith('Workspace folder: Failed to parse request file: collections/alpha/x.json'), { timeout: 10000 });
  });
});
