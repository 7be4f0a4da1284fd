// The page as the real program shows it: a clean start, the first status and
// a frame with the grid beside the side panel.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './support/processes';
import { ProgramSession } from './support/webdriver';
import { displayFrames, findWindow, screenPixels, sleep, windowOrigin } from './support/x11';

/** The pixels of one row of a PNG as [r, g, b] triples, read by ImageMagick. */
function pixelRow(png: string, y: number, x0: number, x1: number): number[][] {
  const text = execFileSync('convert', [png, '-crop', `${x1 - x0}x1+${x0}+${y}`, '-depth', '8', 'txt:-'], { encoding: 'utf8' });
  return [...text.matchAll(/\((\d+),(\d+),(\d+)/g)].map((m) => [Number(m[1]), Number(m[2]), Number(m[3])]);
}

describe('the page in the real program', () => {
  let session: ProgramSession;
  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'page' });
    await waitFor('the first frame on the screen', async () =>
      ((await session.execute<number>(`return performance.getEntriesByName('quillmoor:first-frame-shown').length`)) > 0 ? true : undefined));
  });
  afterAll(async () => session?.quit());

  it('starts without errors and shows the no-model status', async () => {
    expect(await session.execute(`return document.getElementById('status').textContent`)).toBe(
      'No model loaded. Click Add Model to choose a GLB, FBX, or QM3D file.',
    );
    expect(session.driver.output).not.toMatch(/CONSOLE (JS )?ERROR/);
  });

  it('draws the grid in the viewport beside the side panel', async () => {
    const png = join(mkdtempSync(join(tmpdir(), 'qm-shot-')), 'page.png');
    writeFileSync(png, await session.screenshot());
    const { width, height, panelRight } = await session.execute<{ width: number; height: number; panelRight: number }>(`
      return { width: innerWidth, height: innerHeight,
               panelRight: document.getElementById('ui')?.getBoundingClientRect().right ?? 0 };`);
    expect(panelRight).toBeGreaterThan(200);
    // Below the horizon, across the viewport: the grid's lines stand out from the background.
    const row = pixelRow(png, Math.round(height * 0.85), Math.round(panelRight) + 10, width - 10);
    const background = [0x20, 0x20, 0x20];
    const lit = row.filter((p) => p.some((c, i) => Math.abs(c - background[i]) > 24)).length;
    expect(lit).toBeGreaterThan(5);
    expect(lit).toBeLessThan(row.length / 2);
    // The panel itself is drawn over the view.
    const panel = pixelRow(png, 60, 5, Math.round(panelRight) - 5);
    expect(panel.some((p) => p.some((c, i) => Math.abs(c - background[i]) > 24))).toBe(true);
  });

  it('gives a side panel longer than the window a scroll bar that stays: the thin dark one, not an overlay that fades', async () => {
    // An overlay scroll bar takes no width; its fade after each scroll composites the window for seconds.
    const bar = await session.execute<{ overflows: boolean; width: number; thumb: string }>(`
      const ui = document.getElementById('ui');
      ui.style.maxHeight = '200px';
      const bar = { overflows: ui.scrollHeight > ui.clientHeight, width: ui.offsetWidth - ui.clientWidth,
                    thumb: getComputedStyle(ui, '::-webkit-scrollbar-thumb').backgroundColor };
      ui.style.maxHeight = '';
      return bar;`);
    expect(bar).toEqual({ overflows: true, width: 8, thumb: 'rgba(255, 255, 255, 0.28)' });
  });

  it('turns the loading spinner while the overlay shows, the page busy or not, and runs no animation once it hides', async () => {
    // A document of this web view that has run an animation ticks its clock on
    // every display frame ever after; the ring turns in a frame document of its own.
    const origin = windowOrigin(await findWindow('Quillmoor3D Desktop Poser', undefined, session.programPid()));
    await session.execute(`document.getElementById('loadingOverlay').classList.add('show')`);
    await displayFrames(session, 3);
    const box = await session.execute<{ x: number; y: number; size: number }>(`
      const r = document.querySelector('.spinner').getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), size: Math.round(r.width) };`);
    const grab = () => screenPixels(origin.x + box.x, origin.y + box.y, box.size, box.size);
    const whiteShare = (pixels: Buffer) => {
      let white = 0;
      for (let i = 0; i < pixels.length; i += 3) if (pixels[i]! > 230 && pixels[i + 1]! > 230 && pixels[i + 2]! > 230) white++;
      return white / (pixels.length / 3);
    };
    // The page's thread is held for a second; the compositor turns the ring meanwhile.
    const busy = session.execute(`const end = performance.now() + 1000; while (performance.now() < end) {} return true`);
    await sleep(150);
    const pictures = [grab()];
    for (let i = 0; i < 3; i++) {
      await sleep(200);
      pictures.push(grab());
    }
    await busy;
    for (const picture of pictures) expect(whiteShare(picture)).toBeGreaterThan(0.03);
    expect(new Set(pictures.map((p) => p.toString('base64'))).size).toBeGreaterThan(1);
    const shown = await session.execute(`
      const ring = document.querySelector('.spinner').contentDocument.querySelector('.ring');
      return { page: document.getAnimations().length, ring: ring.getAnimations().length, box: [ring.offsetWidth, getComputedStyle(ring).borderTopWidth] };`);
    expect(shown).toEqual({ page: 0, ring: 1, box: [46, '4px'] });

    // The ring stops as the overlay hides: the hidden overlay is still laid out,
    // and a turning ring there would keep the compositor drawing frames.
    const stopped = await session.evaluate(`
      document.getElementById('loadingOverlay').classList.remove('show');
      await null; // the spinner follows the class from a mutation observer
      return document.querySelector('.spinner').contentDocument.querySelector('.ring').getAnimations().length;`);
    expect(stopped).toBe(0);
    // Some time after the overlay hides, the used frame gives way to a fresh, still one.
    const hidden = await waitFor('a still spinner frame', async () => {
      const state = await session.execute<{ page: number; frame: number; ring: boolean }>(`
        const frame = document.querySelector('.spinner');
        return { page: document.getAnimations().length, frame: frame.contentDocument.getAnimations().length,
                 ring: Boolean(frame.contentDocument.querySelector('.ring')) };`);
      return state.frame === 0 ? state : undefined;
    });
    expect(hidden).toEqual({ page: 0, frame: 0, ring: true });
  });
});
