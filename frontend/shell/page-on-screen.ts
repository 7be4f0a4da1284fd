// Waiting for the page as it stands to reach the screen, before work that
// holds the page's thread for long (a model's parse): a change that has not
// been painted by then waits for the whole of that work.
//
// The rendering update of the next animation frame lays the change out and
// hands it to the engine's compositor; the second animation frame comes once
// the compositor has drawn it and handed it to the window, which paints it a
// little later. So the wait asks the desktop host, after the second frame,
// to answer once the window has painted. Without the host (a browser), it
// waits for the third frame instead, by which the window has mostly, but not
// always, painted (read off the X screen, 7 of 17 paints came 2-29 ms later).
import { hostEntry } from './host-api';

const FRAMES_HANDED_OVER = 2;

/** How long the wait lasts at most: a page whose frames or paints stop still gets on with its work. */
export const ON_SCREEN_WAIT_LIMIT_MS = 3000;

export interface FrameClock {
  requestAnimationFrame(callback: () => void): unknown;
  setTimeout(callback: () => void, ms: number): unknown;
  /** Whether the page is hidden: it draws no frames, so there is nothing to wait for. */
  hidden(): boolean;
  /** The host's answer once the window has painted, or null without a host that tells. */
  afterPaint: (() => Promise<unknown>) | null;
}

const pageClock = (): FrameClock => ({
  requestAnimationFrame: (callback) => requestAnimationFrame(() => callback()),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  hidden: () => document.visibilityState === 'hidden',
  afterPaint: hostEntry('afterPaint') ?? null,
});

/** Resolves once what the page shows now is on the screen, at the latest after `ON_SCREEN_WAIT_LIMIT_MS`. */
export function pageOnScreen(clock: FrameClock = pageClock()): Promise<void> {
  if (clock.hidden()) return Promise.resolve();
  return new Promise((resolve) => {
    const handedOver = (): void => {
      const { afterPaint } = clock;
      if (afterPaint) afterPaint().then(() => resolve(), () => resolve());
      else clock.requestAnimationFrame(() => resolve());
    };
    let left = FRAMES_HANDED_OVER;
    const frame = (): void => {
      left -= 1;
      if (left === 0) handedOver();
      else clock.requestAnimationFrame(frame);
    };
    clock.requestAnimationFrame(frame);
    clock.setTimeout(resolve, ON_SCREEN_WAIT_LIMIT_MS);
  });
}
