// Real X input for the benchmarks: the pointer is moved and pressed through
// xdotool on the virtual display, so events reach the web view the way a
// user's do (through the window system and GTK), not as script events.
import { execFileSync } from 'node:child_process';
import type { ProgramSession } from '../../tests/e2e/support/webdriver';
import { waitFor } from '../../tests/e2e/support/processes';
import { findWindow, windowGeometry, windowOrigin } from '../../tests/e2e/support/x11';

export interface ScreenPoint {
  x: number;
  y: number;
}

/** The screen position of the window titled `title` (its client area: the window has no frame here). */
export async function windowOriginByTitle(title: string): Promise<ScreenPoint> {
  return windowOrigin(await findWindow(title));
}

/** Puts the window titled `title` above the others, so that the pointer's events reach it. */
export async function raiseWindowByTitle(title: string): Promise<void> {
  execFileSync('xdotool', ['windowraise', await findWindow(title)]);
}

/**
 * Where the page's (0, 0) lies on the screen, for a window with bars around
 * its page (the peer browser's tool bar): the pointer is moved to the window's
 * middle and the page reports where it saw it.
 */
export async function pageOriginOnScreen(session: ProgramSession, title: string): Promise<ScreenPoint> {
  const window = await findWindow(title);
  const origin = windowOrigin(window);
  const size = windowGeometry(window);
  const at = { x: origin.x + Math.round(size.width / 2), y: origin.y + Math.round(size.height / 2) };
  await session.execute(`
    window.__benchPointer = null;
    window.__benchPointerSeen = (event) => { window.__benchPointer = { x: event.clientX, y: event.clientY }; };
    addEventListener('mousemove', window.__benchPointerSeen);`);
  execFileSync('xdotool', ['mousemove', String(at.x - 7), String(at.y), 'sleep', '0.1', 'mousemove', String(at.x), String(at.y), 'sleep', '0.2']);
  const seen = await waitFor('the pointer in the page', () => session.execute<ScreenPoint | null>(`
    const seen = window.__benchPointer;
    if (seen) removeEventListener('mousemove', window.__benchPointerSeen);
    return seen;`).then((point) => point ?? undefined), 5000);
  return { x: at.x - seen.x, y: at.y - seen.y };
}

/**
 * Presses the left button at (x, y) on the screen, moves the pointer to the
 * given x positions one after another (`stepMs` apart) and releases it.
 */
export function dragThrough(x: number, y: number, xs: readonly number[], stepMs: number): void {
  const pause = String(stepMs / 1000);
  const args = ['mousemove', String(x), String(y), 'mousedown', '1', 'sleep', pause];
  for (const to of xs) args.push('mousemove', String(Math.round(to)), String(y), 'sleep', pause);
  args.push('mouseup', '1');
  execFileSync('xdotool', args);
}
