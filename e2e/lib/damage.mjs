// What the app's window repaints: the X server's damage reports for the window, as rectangles in
// page coordinates (the web view fills the window). Drawn without compositing, the web view hands
// the window only the areas it repainted, so these show how far a change in the page spreads.
// Needs a C compiler, Xlib and the DAMAGE library (built once per test process).

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
let tool = null;

function damageTool() {
  if (!tool) {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'kvx-damage-'));
    tool = path.join(dir, 'x-damage');
    execFileSync('cc', ['-O2', '-o', tool, path.join(here, 'x-damage.c'), '-lX11', '-lXdamage']);
    process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  }
  return tool;
}

/**
 * Starts recording the repaints of the window titled `title`. Returns {rects(), clear(),
 * settled(ms), stop()}: `rects()` the rectangles {x, y, width, height} since the start or the last
 * `clear()`; `settled(ms)` waits until nothing has been repainted for `ms` (within 15 s).
 */
export async function watchRepaints(title = 'Korvanex') {
  const child = spawn(damageTool(), [title], { stdio: ['ignore', 'pipe', 'pipe'] });
  let rects = [];
  let last = Date.now();
  let ready = false;
  let pending = '';
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  child.stdout.on('data', (d) => {
    pending += d;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      if (line === 'ready') {
        ready = true;
        continue;
      }
      const [x, y, width, height] = line.split(' ').map(Number);
      rects.push({ x, y, width, height });
      last = Date.now();
    }
  });
  await waitFor(() => ready || child.exitCode !== null, 10000, 'the repaint watcher');
  if (!ready) throw new Error(`the repaint watcher did not start: ${errors}`);
  return {
    rects: () => [...rects],
    clear: () => {
      rects = [];
    },
    settled: (ms = 500) => waitFor(() => Date.now() - last >= ms, 15000, `${ms} ms without repaints`),
    stop: () => child.kill(),
  };
}

/** Whether two rectangles {x, y, width, height} overlap. */
export function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
