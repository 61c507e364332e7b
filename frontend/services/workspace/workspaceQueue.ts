// The one line that every operation on the workspace folder waits in: saves, autosaves,
// synchronisations, initialisation, exports, one-off folder imports and the save before closing. Two of them never touch
// the folder at once, so a read never sees half of a write and two writers never prune each other.

export type WorkspaceTaskKind = 'save' | 'autosave' | 'sync' | 'initialise' | 'export' | 'import' | 'close';

let tail: Promise<unknown> = Promise.resolve();
let running: WorkspaceTaskKind | null = null;
let waiting = 0;

/**
 * Runs `task` after every task queued before it has ended (whether it succeeded or failed) and
 * answers what the task answers. A failing task does not stop the queue.
 */
export function runInWorkspaceQueue<T>(kind: WorkspaceTaskKind, task: () => Promise<T>): Promise<T> {
  waiting += 1;
  const result = tail.then(async () => {
    waiting -= 1;
    running = kind;
    const started = performance.now();
    try {
      return await task();
    } finally {
      running = null;
      // How long each folder operation took, for anyone measuring (the page's performance timeline).
      try {
        performance.measure(`workspace:${kind}`, { start: started, end: performance.now() });
      } catch {
        /* a timeline without measures */
      }
    }
  });
  tail = result.catch(() => undefined);
  return result;
}

/** The kind of the task running now, or null. */
export function runningWorkspaceTask(): WorkspaceTaskKind | null {
  return running;
}

/** Whether a task runs or waits. */
export function isWorkspaceQueueBusy(): boolean {
  return running !== null || waiting > 0;
}

/** Resolves once every task queued so far has ended. */
export function whenWorkspaceQueueIdle(): Promise<void> {
  return tail.then(() => undefined);
}
