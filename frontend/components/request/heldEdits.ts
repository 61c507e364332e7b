// Typing into a row of a long list. Each change of a row makes the store copy the whole list (a
// million rows: tens of milliseconds, and a full collection of the copies soon after), so a key
// typed into such a row held the window for most of a second. The field being typed in holds its
// text instead, and hands it to the store once: when typing pauses, when the field is left, or
// when something is about to read the request (a send, a save, a load over it), which calls
// `commitHeldEdits` first. Pure: no store, no DOM.

/** A row's text held by its field until it is committed. */
export interface HeldEdit {
  /** Holds `text` as typed, and (re)starts the wait before it is committed. */
  type(text: string): void;
  /** The text held, or null when nothing is held. */
  held(): string | null;
  /** Hands a held text to the store now; nothing when nothing is held. */
  commit(): void;
}

export interface HeldEditOptions {
  /** Hands the text to the store. */
  commit: (text: string) => void;
  /** Quiet time after the last key before the text is committed. */
  delayMs?: number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

/** How long typing pauses before a held text is committed. */
export const COMMIT_AFTER_MS = 600;

// Every field holding text now: a commit of all of them comes before anything reads the request.
const holding = new Set<HeldEdit>();

export function createHeldEdit({
  commit,
  delayMs = COMMIT_AFTER_MS,
  setTimer = (run, ms) => setTimeout(run, ms),
  clearTimer = (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
}: HeldEditOptions): HeldEdit {
  let text: string | null = null;
  let timer: unknown = null;
  const stopTimer = () => {
    if (timer !== null) clearTimer(timer);
    timer = null;
  };
  const edit: HeldEdit = {
    type(next) {
      text = next;
      holding.add(edit);
      stopTimer();
      timer = setTimer(() => {
        timer = null;
        edit.commit();
      }, delayMs);
    },
    held: () => text,
    commit() {
      stopTimer();
      holding.delete(edit);
      if (text === null) return;
      const committed = text;
      text = null;
      commit(committed);
    },
  };
  return edit;
}

/** Commits every held text, in the order the fields began holding. */
export function commitHeldEdits(): void {
  for (const edit of [...holding]) edit.commit();
}

/** Whether any field holds text not yet committed. */
export function hasHeldEdits(): boolean {
  return holding.size > 0;
}
