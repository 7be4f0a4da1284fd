import { describe, expect, it } from 'vitest';
import { ON_SCREEN_WAIT_LIMIT_MS, pageOnScreen, type FrameClock } from './page-on-screen';

/** A clock whose frames and timers run only when the test says so. */
function fakeClock(hidden = false, afterPaint: FrameClock['afterPaint'] = null) {
  let frames: (() => void)[] = [];
  const timers: { at: number; callback: () => void }[] = [];
  let now = 0;
  const clock: FrameClock = {
    requestAnimationFrame: (callback) => frames.push(callback),
    setTimeout: (callback, ms) => timers.push({ at: now + ms, callback }),
    hidden: () => hidden,
    afterPaint,
  };
  return {
    clock,
    frame(): void {
      const due = frames;
      frames = [];
      for (const callback of due) callback();
    },
    advance(ms: number): void {
      now += ms;
      for (const timer of timers.splice(0)) (timer.at <= now ? timer.callback() : timers.push(timer));
    },
  };
}

async function settled(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
}

describe('pageOnScreen', () => {
  it('asks the host after the second animation frame, when the change is handed to the window, and resolves with its answer', async () => {
    let painted = (): void => {};
    let asked = 0;
    const fake = fakeClock(false, () => {
      asked += 1;
      return new Promise((resolve) => (painted = () => resolve(true)));
    });
    const shown = pageOnScreen(fake.clock);
    fake.frame();
    expect(asked).toBe(0);
    fake.frame();
    fake.frame();
    expect([asked, await settled(shown)]).toEqual([1, false]);
    painted();
    expect(await settled(shown)).toBe(true);
  });

  it('resolves when the host cannot tell', async () => {
    const fake = fakeClock(false, () => Promise.reject(new Error('The window does not tell its paints.')));
    const shown = pageOnScreen(fake.clock);
    fake.frame();
    fake.frame();
    expect(await settled(shown)).toBe(true);
  });

  it('resolves at the third animation frame without a host', async () => {
    const fake = fakeClock();
    const shown = pageOnScreen(fake.clock);
    const seen: boolean[] = [];
    for (let frame = 0; frame < 3; frame++) {
      fake.frame();
      seen.push(await settled(shown));
    }
    expect(seen).toEqual([false, false, true]);
  });

  it.each([
    ['after the wait limit when no frame comes', false, ON_SCREEN_WAIT_LIMIT_MS, true],
    ['not before the wait limit', false, ON_SCREEN_WAIT_LIMIT_MS - 1, false],
    ['at once for a hidden page, which draws no frames', true, 0, true],
  ])('resolves %s', async (_what, hidden, waited, expected) => {
    const fake = fakeClock(hidden);
    const shown = pageOnScreen(fake.clock);
    fake.advance(waited);
    expect(await settled(shown)).toBe(expected);
  });
});
