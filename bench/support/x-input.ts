// Real X input for the benchmarks: the pointer is moved and pressed through
// xdotool on the virtual display, so events reach the web view the way a
// user's do (through the window system and GTK), not as script events.
import { execFileSync } from 'node:child_process';
import { findWindow, windowOrigin } from '../../tests/e2e/support/x11';

/** The screen position of the window titled `title` (its client area: the window has no frame here). */
export async function windowOriginByTitle(title: string): Promise<{ x: number; y: number }> {
  return windowOrigin(await findWindow(title));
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
