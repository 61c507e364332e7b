import { COMMIT_AFTER_MS, commitHeldEdits, createHeldEdit, hasHeldEdits } from '../../../components/request/heldEdits';

// Timers the test runs by hand: `elapse` fires those due.
function clock() {
  let now = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  let next = 1;
  return {
    setTimer: (run: () => void, ms: number) => {
      timers.set(next, { at: now + ms, run });
      return next++;
    },
    clearTimer: (id: unknown) => void timers.delete(id as number),
    elapse(ms: number) {
      now += ms;
      for (const [id, t] of [...timers]) {
        if (t.at > now) continue;
        timers.delete(id);
        t.run();
      }
    },
    pending: () => timers.size,
  };
}

afterEach(() => commitHeldEdits());

describe('a held edit', () => {
  it('commits the last text typed once typing pauses, and only once', () => {
    const c = clock();
    const commits: string[] = [];
    const edit = createHeldEdit({ commit: (t) => commits.push(t), ...c });
    edit.type('a');
    c.elapse(COMMIT_AFTER_MS - 1);
    edit.type('ab');
    c.elapse(COMMIT_AFTER_MS - 1);
    expect(commits).toEqual([]);
    expect(edit.held()).toBe('ab');
    c.elapse(1);
    expect(commits).toEqual(['ab']);
    expect(edit.held()).toBeNull();
    c.elapse(COMMIT_AFTER_MS * 2);
    edit.commit();
    expect(commits).toEqual(['ab']);
  });

  it('commits at once when asked, its wait then dropped; an empty text is a text', () => {
    const c = clock();
    const commits: string[] = [];
    const edit = createHeldEdit({ commit: (t) => commits.push(t), ...c });
    edit.type('');
    edit.commit();
    expect(commits).toEqual(['']);
    expect(c.pending()).toBe(0);
  });

  it('is committed, with every other field holding text, before the request is read', () => {
    const c = clock();
    const commits: string[] = [];
    const first = createHeldEdit({ commit: (t) => commits.push(`first ${t}`), ...c });
    const second = createHeldEdit({ commit: (t) => commits.push(`second ${t}`), ...c });
    const idle = createHeldEdit({ commit: (t) => commits.push(`idle ${t}`), ...c });
    first.type('x');
    second.type('y');
    expect(hasHeldEdits()).toBe(true);
    commitHeldEdits();
    expect(commits).toEqual(['first x', 'second y']);
    expect(hasHeldEdits()).toBe(false);
    expect(idle.held()).toBeNull();
    expect(c.pending()).toBe(0);
  });

  it('a commit that throws leaves no text held', () => {
    const c = clock();
    const edit = createHeldEdit({
      commit: () => {
        throw new Error('refused');
      },
      ...c,
    });
    edit.type('x');
    expect(() => commitHeldEdits()).toThrow('refused');
    expect(hasHeldEdits()).toBe(false);
    expect(edit.held()).toBeNull();
  });
});
