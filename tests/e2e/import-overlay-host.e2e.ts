// The loading overlay reaches the screen before a model's parse holds the
// page's thread: in the real program, a pixel of its dim layer read off the X
// screen before "Added", from the first import after start-up on. FBX and
// QM3D files are parsed in one piece, from start to end, so without that
// wait nothing of the overlay would show before the model.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeBoxQM3D } from './support/box-qm3d';
import { realModelsDir } from './support/paths';
import { waitFor } from './support/processes';
import { ProgramSession } from './support/webdriver';
import { findWindow, watchPixel, windowOrigin, type PixelSample } from './support/x11';

/** A colour that the overlay's dim layer (black at 55 %) has darkened from `rest`. */
const dimmedFrom = (rest: PixelSample['rgb'], sample: PixelSample['rgb']) => sample.every((c, i) => c <= rest[i]! * 0.6 + 2);

describe('the loading overlay in the real program', () => {
  let session: ProgramSession;
  let point: { x: number; y: number };
  /** The colour of the pixel with no overlay over it. */
  let background: PixelSample['rgb'];

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'import-overlay' });
    await waitFor('the first frame on the screen', async () =>
      ((await session.execute<number>(`return performance.getEntriesByName('quillmoor:first-frame-shown').length`)) > 0 ? true : undefined));
    const origin = windowOrigin(await findWindow('Quillmoor3D Desktop Poser', undefined, session.programPid()));
    // High in the 3D view, right of the side panel: background, which no model
    // framed in the middle covers, and which only the dim layer darkens.
    const page = await session.execute<{ x: number; y: number }>(`
      const panel = document.getElementById('ui').getBoundingClientRect();
      return { x: Math.round(Math.max(innerWidth * 0.6, panel.right + 40)), y: Math.round(innerHeight * 0.04) };`);
    point = { x: origin.x + page.x, y: origin.y + page.y };
    const watch = await watchPixel(point.x, point.y);
    background = watch.samples[0]!.rgb;
    watch.stop();
  });
  afterAll(async () => session?.quit());

  /** Adds `path` by Add Model; what the pixel showed before the status said "Added". */
  async function importWatched(path: string): Promise<{ status: string; dimmedBeforeAdded: boolean }> {
    const watch = await watchPixel(point.x, point.y);
    try {
      // At rest, the overlay of the import before has gone from the screen, which a slow machine
      // may show well after "Added": the pixel has had the background's colour for a while.
      const atRest = () => {
        const last = watch.samples.at(-1)!;
        return last.rgb.every((c, i) => c === background[i]) && Date.now() - last.at > 300 ? last : undefined;
      };
      const rest = await waitFor('the pixel at rest', atRest);
      await session.execute(`
        const status = document.getElementById('status');
        window.qmAdded = new Promise((resolve) => {
          const observer = new MutationObserver(() => {
            if (!/^(Added|ERROR)/.test(status.textContent)) return;
            observer.disconnect();
            resolve({ at: performance.timeOrigin + performance.now(), status: status.textContent });
          });
          observer.observe(status, { childList: true, characterData: true, subtree: true });
        });`);
      await session.sendKeys('#fileInput', path);
      const added = await session.evaluate<{ at: number; status: string }>('return await window.qmAdded;');
      return {
        status: added.status.replace(/ Scene now .*/, ''),
        dimmedBeforeAdded: watch.samples.some((sample) => sample.at > rest.at && sample.at < added.at && dimmedFrom(rest.rgb, sample.rgb)),
      };
    } finally {
      watch.stop();
    }
  }

  it('is on the screen before "Added", for the first import after start-up and for later ones', async () => {
    const box = writeBoxQM3D(join(mkdtempSync(join(tmpdir(), 'qm-overlay-')), 'Crate.qm3d'), 'Crate', [-0.2, -0.2, 0], [0.2, 0.2, 0.4], 'outward');
    const huesitos = join(realModelsDir, 'fbx', 'huesitos.fbx');
    const seen = [];
    for (const path of [huesitos, huesitos, box]) seen.push(await importWatched(path));
    expect(seen).toEqual([
      { status: 'Added: Huesitos.', dimmedBeforeAdded: true },
      { status: 'Added: Huesitos 2.', dimmedBeforeAdded: true },
      { status: 'Added: Crate.', dimmedBeforeAdded: true },
    ]);
  });
});
