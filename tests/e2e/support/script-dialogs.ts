// The web view's own alert and confirmation dialogs, drawn over the page:
// read through WebDriver, answered at the keyboard as a user does.
import { waitFor } from './processes';
import type { ProgramSession } from './webdriver';
import { findWindow, pressKeys } from './x11';

/**
 * Waits for the dialog that the page opened, answers it with `key` in the
 * window titled `title` (Return: OK, Escape: Cancel) and waits until it has
 * closed. Resolves with the dialog's text.
 */
export async function answerScriptDialog(session: ProgramSession, title: string, key: 'Return' | 'Escape'): Promise<string> {
  const text = await waitFor('the dialog', () => session.promptText().then((shown) => shown ?? undefined));
  pressKeys(await findWindow(title), key);
  await waitFor('the answered dialog to close', async () => ((await session.promptText()) === null ? true : undefined));
  return text;
}
