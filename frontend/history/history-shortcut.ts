// The keyboard shortcuts of the pose history: Ctrl (or Cmd) + Z undoes,
// Ctrl + Y and Ctrl + Shift + Z redo; never with Alt, never while typing.

export type HistoryCommand = 'undo' | 'redo';

export interface ShortcutKeys {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The command of a key press, ignoring where it happened; null for any other key. */
export function historyShortcutCommand(keys: ShortcutKeys): HistoryCommand | null {
  if (!(keys.ctrlKey || keys.metaKey) || keys.altKey) return null;
  const key = String(keys.key ?? '').toLowerCase();
  if (key === 'z') return keys.shiftKey ? 'redo' : 'undo';
  if (key === 'y') return 'redo';
  return null;
}

/** True for targets that take typing: inputs other than sliders, text areas, editable content. */
function targetTakesTyping(target: EventTarget | null): boolean {
  if (typeof HTMLElement === 'undefined' || !(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return target.type !== 'range';
  if (target instanceof HTMLTextAreaElement) return true;
  return target.isContentEditable;
}

/** The window's key handler: runs the command and keeps the page's own action for the key. */
export function dispatchHistoryShortcut(
  event: KeyboardEvent,
  run: Record<HistoryCommand, () => void>,
): void {
  const command = historyShortcutCommand(event);
  if (command === null || targetTakesTyping(event.target)) return;
  event.preventDefault();
  run[command]();
}
