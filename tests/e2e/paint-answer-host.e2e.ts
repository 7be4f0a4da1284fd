// The window's answer to the page's paint question, in the real program: when
// it comes, the page's change is on the X screen, read off a pixel; it always
// comes; and questions asked while the page draws nothing cost the window
// process next to nothing, and are all answered.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { residentMiB, waitFor } from './support/processes';
import { ProgramSession } from './support/webdriver';
import { findWindow, watchPixel, windowOrigin, type PixelSample } from './support/x11';

const COLOURS = { red: [255, 0, 0], blue: [0, 0, 255] } as const;
type Colour = keyof typeof COLOURS;
const nearest = (rgb: PixelSample['rgb']): Colour => (rgb[0] > rgb[2] ? 'red' : 'blue');

/** How long an answer may take before it counts as never coming. */
const ANSWER_LIMIT_MS = 10_000;

describe('the paint answer in the real program', () => {
  let session: ProgramSession;
  let point: { x: number; y: number };

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'paint-answer' });
    await waitFor('the first frame on the screen', async () =>
      ((await session.execute<number>(`return performance.getEntriesByName('quillmoor:first-frame-shown').length`)) > 0 ? true : undefined));
    const origin = windowOrigin(await findWindow('Quillmoor3D Desktop Poser', undefined, session.programPid()));
    // A small square over the 3D view, right of the side panel, whose colour the tests change.
    const page = await session.execute<{ x: number; y: number }>(`
      const panel = document.getElementById('ui').getBoundingClientRect();
      const probe = document.createElement('div');
      probe.id = 'qmPaintProbe';
      const x = Math.round(Math.max(innerWidth * 0.6, panel.right + 40)), y = Math.round(innerHeight * 0.1);
      probe.style.cssText = 'position: fixed; width: 16px; height: 16px; z-index: 100; background: rgb(255, 0, 0); left: ' + x + 'px; top: ' + y + 'px';
      document.body.appendChild(probe);
      return { x: x + 8, y: y + 8 };`);
    point = { x: origin.x + page.x, y: origin.y + page.y };
  });
  afterAll(async () => session?.quit());

  /** Paints the square `colour`, asks once the change is handed to the window (as the import's wait does), and times the answer. */
  const paintAndAsk = (colour: Colour) =>
    session.evaluate<{ answered: number } | null>(`
      document.getElementById('qmPaintProbe').style.background = args[0];
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const answer = quillmoorHost.afterPaint().then(() => ({ answered: performance.timeOrigin + performance.now() }));
      return await Promise.race([answer, new Promise((resolve) => setTimeout(() => resolve(null), args[1]))]);`,
      `rgb(${COLOURS[colour].join(', ')})`, ANSWER_LIMIT_MS);

  it('answers every question, each once the change is on the screen', async () => {
    const watch = await watchPixel(point.x, point.y, 0.5, 120_000, true);
    try {
      await waitFor('the square on the screen', () => (nearest(watch.samples.at(-1)!.rgb) === 'red' ? true : undefined));
      const rounds: { colour: Colour; answered: boolean; oldColourAfterTheAnswer: number }[] = [];
      for (let round = 0; round < 12; round++) {
        const colour: Colour = round % 2 === 0 ? 'blue' : 'red';
        const reply = await paintAndAsk(colour);
        if (!reply) {
          rounds.push({ colour, answered: false, oldColourAfterTheAnswer: 0 });
          continue;
        }
        // Reads sent after the answer (2 ms for the two clocks' grain) show the new colour.
        const from = reply.answered + 2;
        await waitFor('reads after the answer', () => (watch.samples.some((s) => s.at > from + 20) ? true : undefined));
        const oldColourAfterTheAnswer = watch.samples.filter((s) => s.at >= from && nearest(s.rgb) !== colour).length;
        rounds.push({ colour, answered: true, oldColourAfterTheAnswer });
      }
      expect(rounds).toEqual(rounds.map(({ colour }) => ({ colour, answered: true, oldColourAfterTheAnswer: 0 })));
    } finally {
      watch.stop();
    }
  });

  it('holds a million questions asked while the page draws nothing in a few MiB of the window, and answers every one', async () => {
    await session.setScriptTimeout(300_000);
    const program = session.programPid();
    const before = residentMiB(program);
    const asked = await session.evaluate<{ answered: number; ms: number }>(`
      window.qmPaint = { answered: 0, failed: 0 };
      const start = performance.now();
      let last;
      for (let i = 0; i < 1e6; i++) last = quillmoorHost.afterPaint().then(() => qmPaint.answered++, () => qmPaint.failed++);
      window.qmLastQuestion = last.then(() => performance.now() - start);
      // What the window receives meanwhile has reached it once this answer comes back.
      await quillmoorHost.invoke('no_such_command').catch(() => {});
      return { answered: qmPaint.answered, ms: performance.now() - start };`);
    const grown = residentMiB(program) - before;
    const { answered, failed, ms } = await session.evaluate<{ answered: number; failed: number; ms: number }>(`
      const ms = await qmLastQuestion;
      return { ...qmPaint, ms };`);
    console.log(`a million paint questions: the window process grew ${grown.toFixed(1)} MiB; ${asked.answered} answered ${asked.ms.toFixed(0)} ms after the first, all ${ms.toFixed(0)} ms after it`);
    expect(grown).toBeLessThan(8);
    expect({ answered, failed }).toEqual({ answered: 1e6, failed: 0 });
  });

  it('holds what a page costs that posts to the paint handler itself to a few MiB, and answers every post', async () => {
    await session.setScriptTimeout(300_000);
    const flood = (count: number) =>
      session.evaluate<{ settled: number; painted: number; ms: number }>(`
        const handler = window.webkit.messageHandlers.quillmoorPainted;
        const start = performance.now();
        const seen = { settled: 0, painted: 0 };
        let last;
        for (let sent = 0; sent < args[0]; sent += 5000) {
          const batch = [];
          for (let i = 0; i < 5000; i++) batch.push(handler.postMessage(0).then((painted) => { seen.settled++; if (painted) seen.painted++; }));
          // Each post is answered false once the next one comes: the batch's last waits for a paint.
          await Promise.all(batch.slice(0, -1));
          last = batch.at(-1);
        }
        await last;
        return { ...seen, ms: performance.now() - start };`, count);
    const program = session.programPid();
    // The first posts set up the message machinery; a first flood takes the allocator to where a flood keeps it.
    await flood(100_000);
    const before = residentMiB(program);
    const { settled, painted, ms } = await flood(300_000);
    const grown = residentMiB(program) - before;
    console.log(`300,000 posts to the paint handler: the window process grew ${grown.toFixed(1)} MiB; all settled in ${ms.toFixed(0)} ms, ${painted} answered painted`);
    expect(grown).toBeLessThan(8);
    // Held, each post kept a reply and a script context in the window process.
    expect({ settled, painted: painted > 0 }).toEqual({ settled: 300_000, painted: true });
  });
});
