import { describe, it, expect } from 'vitest';
import { MemoryWorkspaceFs } from '../../../services/workspace/memoryWorkspaceFs';
import { exportWorkspace, writeWorkspaceInPlace } from '../../../services/workspace/workspaceWriter';
import { importWorkspace } from '../../../services/workspace/workspaceReader';
import { createCollection, createEnvironment, createFolder, createRequestItem } from '../../../store/records';

describe('smoke', () => {
  it('round trip', async () => {
    const fs = new MemoryWorkspaceFs();
    fs.mkdirp('/p');
    const c = createCollection('Users', 'd', [createFolder('F', undefined, [createRequestItem('b')]), createRequestItem('a')]);
    const e = createEnvironment('Dev', { A: 'x y', B: 'C:\\new' });
    const r = await exportWorkspace([c], [e], '/p', { workspaceName: 'My WS' }, fs);
    expect(r).toMatchObject({ success: true, path: '/p/my-ws' });
    
    const back = await importWorkspace('/p/my-ws', fs);
    const strip = (v: unknown) => JSON.parse(JSON.stringify(v, (k, x) => (k === 'description' && x === '' ? undefined : x)));
    expect(strip(back.collections)).toEqual(strip([c]));
    expect(back.environments).toEqual([e]);
    const r2 = await writeWorkspaceInPlace([{ ...c, name: 'Renamed' }], [], '/p/my-ws', fs);
    expect(r2.success).toBe(true);
    expect(Object.keys(fs.tree('/p')).filter((k) => k.includes('users'))).toEqual([]);
  });
});
