import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShellBridge, ShellEvent } from '../../services/shell';
import {
  DOWNLOAD_FINISHED_EVENT,
  DOWNLOAD_REPORT_TIMEOUT_MS,
  downloadJsonFile,
  downloadTextFile,
} from '../../services/download';

type Report = { success: boolean; path?: string; error?: string } | null;

// A bridge whose shell reports each clicked download with `report(url)` (null: never reports).
function shellThatReports(report: (url: string) => Report, listenFails = false) {
  let handler: ((e: ShellEvent) => void) | undefined;
  const unlisten = vi.fn(async () => {});
  const bridge: ShellBridge = {
    invoke: vi.fn(async () => null),
    listen: vi.fn(async (_event: string, h: (e: ShellEvent) => void) => {
      if (listenFails) throw new Error('Command plugin:event|listen not allowed by ACL');
      handler = h;
      return unlisten;
    }),
  };
  const clicked: Array<{ href: string; download: string; text: Promise<string> }> = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ href: this.href, download: this.download, text: readBlob(blobs.get(this.href)!) });
    // Another download's report first: it must not settle this one.
    handler?.({ event: DOWNLOAD_FINISHED_EVENT, id: 1, payload: { url: 'blob:other', success: true, path: '/x' } });
    const r = report(this.href);
    if (r) queueMicrotask(() => handler?.({ event: DOWNLOAD_FINISHED_EVENT, id: 1, payload: { url: this.href, ...r } }));
  });
  return { bridge, clicked, unlisten };
}

const blobs = new Map<string, Blob>();
const readBlob = (b: Blob) =>
  new Promise<string>((resolve) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.readAsText(b);
  });
let seq = 0;

describe('downloadTextFile', () => {
  beforeEach(() => {
    blobs.clear();
    URL.createObjectURL = vi.fn((b: Blob) => {
      const url = `blob:korvanex://localhost/${++seq}`;
      blobs.set(url, b);
      return url;
    });
    URL.revokeObjectURL = vi.fn();
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
    delete window.__shell;
  });

  it.each([
    ['written', { success: true, path: '/home/u/Downloads/a (1).json' }, { success: true, path: '/home/u/Downloads/a (1).json' }],
    ['refused by the shell', { success: false, error: 'Permission denied' }, { success: false, error: 'Permission denied' }],
    ['failed without a reason', { success: false }, { success: false, error: 'The download failed' }],
  ])('reports a download %s as the shell says', async (_what, report, expected) => {
    const fake = shellThatReports(() => report);
    window.__shell = fake.bridge;
    const result = await downloadTextFile('héllo', 'a.json', 'application/json');
    expect(result).toEqual(expected);
    expect(fake.clicked).toHaveLength(1);
    expect(fake.clicked[0].download).toBe('a.json');
    expect(await fake.clicked[0].text).toBe('héllo');
    expect(fake.unlisten).toHaveBeenCalled();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(fake.clicked[0].href);
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });

  it('is a failure, not a success, when the shell never reports', async () => {
    vi.useFakeTimers();
    window.__shell = shellThatReports(() => null).bridge;
    const pending = downloadTextFile('x', 'a.txt', 'text/plain');
    await vi.advanceTimersByTimeAsync(DOWNLOAD_REPORT_TIMEOUT_MS);
    expect(await pending).toEqual({ success: false, error: 'The download did not finish' });
  });

  it('is a failure when the shell cannot report, and nothing is clicked', async () => {
    const fake = shellThatReports(() => ({ success: true }), true);
    window.__shell = fake.bridge;
    const result = await downloadTextFile('x', 'a.txt', 'text/plain');
    expect(result.success).toBe(false);
    expect(result.error).toContain('not allowed');
    expect(fake.clicked).toHaveLength(0);
  });

  it('saves JSON indented by two spaces; a value that cannot be written is a failure', async () => {
    const fake = shellThatReports(() => ({ success: true, path: '/d/v.json' }));
    window.__shell = fake.bridge;
    expect(await downloadJsonFile({ a: [1] }, 'v.json')).toEqual({ success: true, path: '/d/v.json' });
    expect(await fake.clicked[0].text).toBe('{\n  "a": [\n    1\n  ]\n}');
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect((await downloadJsonFile(cyclic, 'c.json')).success).toBe(false);
  });
});
