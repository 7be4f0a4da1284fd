// The undo and redo stacks. Pure: the entries are opaque snapshots.

/** Together the two stacks never hold more than this many entries. */
export const HISTORY_LIMIT = 100;

export class HistoryStacks<T> {
  readonly undoStack: T[] = [];
  readonly redoStack: T[] = [];

  constructor(readonly limit: number = HISTORY_LIMIT) {}

  /** A new step: the state before it goes onto the undo stack (oldest dropped past the limit); redo is emptied. */
  record(before: T): void {
    this.pushUndo(before);
    this.redoStack.length = 0;
  }

  /** Takes the newest undo entry and keeps `current` for redo; null when there is nothing to undo. */
  undo(current: T): T | null {
    const entry = this.undoStack.pop();
    if (entry === undefined) return null;
    this.redoStack.push(current);
    return entry;
  }

  /** Takes the newest redo entry and keeps `current` for undo; null when there is nothing to redo. */
  redo(current: T): T | null {
    const entry = this.redoStack.pop();
    if (entry === undefined) return null;
    this.pushUndo(current);
    return entry;
  }

  /** Empties both stacks; gives the function that puts back what they held, in place of what they hold then. */
  clear(): () => void {
    const undo = this.undoStack.splice(0);
    const redo = this.redoStack.splice(0);
    return () => {
      this.undoStack.splice(0, this.undoStack.length, ...undo);
      this.redoStack.splice(0, this.redoStack.length, ...redo);
    };
  }

  private pushUndo(entry: T): void {
    this.undoStack.push(entry);
    if (this.undoStack.length > this.limit) this.undoStack.splice(0, this.undoStack.length - this.limit);
  }
}
