import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT, HistoryStacks } from './history-stacks';

describe('HistoryStacks', () => {
  it('keeps the newest 100 of 101 steps, so 100 undos reach the state after the first step', () => {
    const stacks = new HistoryStacks<number>();
    // State k is the pose after k steps; each step records the state before it.
    for (let k = 0; k < 101; k++) stacks.record(k);
    expect(stacks.undoStack).toHaveLength(HISTORY_LIMIT);
    let current = 101;
    for (let n = 0; n < 100; n++) current = stacks.undo(current)!;
    expect(current).toBe(1);
    expect(stacks.undo(current)).toBeNull();
    expect(stacks.redoStack).toHaveLength(100);
  });

  it('moves exactly one entry per undo and redo and never holds more than the limit in all', () => {
    const stacks = new HistoryStacks<string>(3);
    stacks.record('a');
    stacks.record('b');
    stacks.record('c');
    expect(stacks.undo('d')).toBe('c');
    expect(stacks.undo('c')).toBe('b');
    expect([stacks.undoStack, stacks.redoStack]).toEqual([['a'], ['d', 'c']]);
    expect(stacks.redo('b')).toBe('c');
    expect([stacks.undoStack, stacks.redoStack]).toEqual([['a', 'b'], ['d']]);
    expect(stacks.undoStack.length + stacks.redoStack.length).toBeLessThanOrEqual(3);
  });

  it('empties the redo stack on a new step after an undo', () => {
    const stacks = new HistoryStacks<string>();
    stacks.record('a');
    stacks.undo('b');
    stacks.record('b2');
    expect(stacks.redoStack).toEqual([]);
    expect(stacks.redo('x')).toBeNull();
    expect(stacks.undoStack).toEqual(['b2']);
  });
});
