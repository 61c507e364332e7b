import { describe, expect, it, vi } from 'vitest';
import { parseEnvText } from '../../formats/envText';

const saved = vi.hoisted(() => ({ calls: [] as unknown[][] }));
vi.mock('../../services/download', () => ({
  downloadTextFile: vi.fn(async (...args: unknown[]) => {
    saved.calls.push(args);
    return { success: true, path: '/downloads/x' };
  }),
}));

const { downloadEnvText } = await import('../../services/envDownload');

describe('downloadEnvText', () => {
  it('saves the written text as plain text, named ".env" unless told otherwise', async () => {
    const vars = { A: 'a b', B: 'C:\\temp' };
    expect(await downloadEnvText(vars)).toEqual({ success: true, path: '/downloads/x' });
    await downloadEnvText(vars, 'dev.env');
    expect(saved.calls.map(([, name, type]) => [name, type])).toEqual([
      ['.env', 'text/plain'],
      ['dev.env', 'text/plain'],
    ]);
    expect(parseEnvText(saved.calls[0][0] as string)).toEqual(vars);
  });
});
