import { describe, expect, it } from 'vitest';
import { historyShortcutCommand } from './history-shortcut';

const keys = (key: string, modifiers: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
  key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers,
});

describe('historyShortcutCommand', () => {
  it.each([
    ['Ctrl+Z', keys('z', { ctrlKey: true }), 'undo'],
    ['Cmd+Z', keys('z', { metaKey: true }), 'undo'],
    ['Ctrl+Shift+Z (key reads Z)', keys('Z', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Y', keys('y', { ctrlKey: true }), 'redo'],
    ['Ctrl+Shift+Y', keys('Y', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Z with Caps Lock', keys('Z', { ctrlKey: true }), 'undo'],
    ['Ctrl+Alt+Z', keys('z', { ctrlKey: true, altKey: true }), null],
    ['Z alone', keys('z'), null],
    ['Shift+Z', keys('Z', { shiftKey: true }), null],
    ['Ctrl+S', keys('s', { ctrlKey: true }), null],
    ['Ctrl alone', keys('Control', { ctrlKey: true }), null],
  ])('%s gives %s', (_case, pressed, command) => {
    expect(historyShortcutCommand(pressed)).toBe(command);
  });
});

