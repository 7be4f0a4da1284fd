// The viewport in the real program draws only when something visible changed:
// these cases read the screen itself (the virtual display, through
// ImageMagick) and check that every kind of change reaches it, and that a
// picture that stands still is really finished.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { fixturesDir, realModelsDir } from './support/paths';
import { addModelFile } from './support/program-scene';
import { waitFor } from './support/processes';
import { ProgramSession } from './support/webdriver';
import { displayFrames, findWindow, screenPixels, stillPicture, windowOrigin } from './support/x11';

const TITLE = 'Quillmoor3D Desktop Poser';

interface Region {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** How many pixels of two grabs of one region differ, and by how much at most. */
function difference(a: Buffer, b: Buffer): { pixels: number; largest: number } {
  let pixels = 0;
  let largest = 0;
  for (let i = 0; i < a.length; i += 3) {
    const d = Math.max(Math.abs(a[i]! - b[i]!), Math.abs(a[i + 1]! - b[i + 1]!), Math.abs(a[i + 2]! - b[i + 2]!));
    if (d > 0) pixels++;
    largest = Math.max(largest, d);
  }
  return { pixels, largest };
}

describe('what the viewport of the real program shows', () => {
  let session: ProgramSession;
  let view: Region;

  const grab = (region: Region = view) => screenPixels(region.x, region.y, region.width, region.height);
  /** Waits for two display frames of the page: whatever was drawn in the first is on the screen after the second. */
  const twoFrames = () => displayFrames(session, 2);
  const rested = (frames?: number, ms?: number) => stillPicture(session, () => grab(), frames, ms);

  const add = (path: string) => addModelFile(session, path, /^Added:/);

  /** The window's part right of the side panel and below the camera-view box, on the screen. */
  async function viewRegion(): Promise<Region> {
    const origin = windowOrigin(await findWindow(TITLE));
    const box = await session.execute<{ left: number; top: number; width: number; height: number }>(`
      const panel = document.getElementById('ui').getBoundingClientRect();
      const views = document.getElementById('viewGizmo').getBoundingClientRect();
      return { left: Math.ceil(panel.right) + 4, top: Math.ceil(views.bottom) + 4, width: innerWidth - Math.ceil(panel.right) - 8, height: innerHeight - Math.ceil(views.bottom) - 8 };`);
    return { x: origin.x + box.left, y: origin.y + box.top, width: box.width, height: box.height };
  }

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'viewport' });
    await session.setScriptTimeout(60000);
    view = await viewRegion();
  });
  afterAll(async () => session?.quit());

  it('holds still while nothing changes, and shows a slider input at once', async () => {
    await add(join(realModelsDir, 'gltf', 'RiggedSimple.glb'));
    const before = await rested();
    await displayFrames(session, 30);
    expect(difference(before, grab()).pixels).toBe(0);
    await session.execute(`
      const slider = [...document.querySelectorAll('#boneControls input[type=range][data-control="rz"]')].pop();
      slider.value = '70';
      slider.dispatchEvent(new Event('input', { bubbles: true }));`);
    await twoFrames();
    expect(difference(before, grab()).pixels).toBeGreaterThan(200);
  });

  it('draws one frame for an import: the one with the model, which "Added" comes with', async () => {
    await session.click('#clearModelsButton');
    await rested();
    // Each display frame that draws, with the status line as it stood at its first draw call.
    await session.execute(`
      const frames = window.__drawingFrames = [];
      const proto = WebGL2RenderingContext.prototype;
      const names = ['drawElements', 'drawArrays', 'drawElementsInstanced', 'drawArraysInstanced'];
      const originals = names.map((name) => proto[name]);
      const ask = window.requestAnimationFrame;
      let tick = 0;
      let drawing = -1;
      window.requestAnimationFrame = (callback) => ask.call(window, (time) => { tick++; callback(time); });
      names.forEach((name, k) => {
        proto[name] = function (...args) {
          if (drawing !== tick) frames.push({ status: document.getElementById('status').textContent, draws: 0 });
          drawing = tick;
          frames[frames.length - 1].draws++;
          return originals[k].apply(this, args);
        };
      });
      window.__restoreDrawing = () => {
        window.requestAnimationFrame = ask;
        names.forEach((name, k) => (proto[name] = originals[k]));
      };`);
    try {
      await add(join(realModelsDir, 'gltf', 'Fox.glb'));
      await twoFrames();
      const frames = await session.execute<{ status: string; draws: number }[]>('return window.__drawingFrames');
      // Choosing the file, its loading texts and its progress draw nothing: the
      // one frame is the model's, and "Added" was written right after it.
      expect(frames).toEqual([{ status: 'Loading: Fox.glb', draws: expect.any(Number) }]);
    } finally {
      await session.execute('window.__restoreDrawing()');
    }
  });

  it('shows a QM3D preview texture once the web view has decoded it', async () => {
    // Alone: added beside the grounded Rigged Simple, the small figure stands inside its base.
    await session.click('#clearModelsButton');
    await add(join(fixturesDir, 'figure.qm3d'));
    // The checker of the embedded image is red (200, 60, 40) and yellow (250, 220, 120); nothing else in the scene is.
    const texturedPixels = () => {
      const pixels = grab();
      let textured = 0;
      for (let i = 0; i < pixels.length; i += 3) if (pixels[i]! > 120 && pixels[i]! - pixels[i + 2]! > 70) textured++;
      return textured;
    };
    await waitFor('the preview texture on the screen', () => (texturedPixels() > 50 ? true : undefined));
  });

  it('comes to rest after an orbit where a fresh frame would draw it', async () => {
    const { x, y, width, height } = view;
    const before = grab();
    execFileSync('xdotool', [
      'mousemove', String(x + width / 2), String(y + height / 2), 'mousedown', '1',
      ...Array.from({ length: 12 }, (_, i) => ['mousemove', String(x + width / 2 + 15 * (i + 1)), String(y + height / 2), 'sleep', '0.03']).flat(),
      'mouseup', '1',
    ]);
    // Damping slows the camera frame by frame; on software GL under load frames
    // come a few a second, and coming to rest takes a few hundred of them.
    const atRest = await rested(60, 240_000);
    expect(difference(before, atRest).pixels).toBeGreaterThan(1000);
    // A click on the panel's heading asks for a frame of the camera as it stands now.
    await session.click('#ui h2');
    await twoFrames();
    const fresh = difference(atRest, grab());
    expect(fresh.pixels).toBeLessThan(0.01 * width * height);
  });

  it('draws the view again when the window is resized', async () => {
    const id = await findWindow(TITLE);
    execFileSync('xdotool', ['windowsize', id, '1200', '760']);
    await waitFor('the new size', async () => ((await session.execute<number>('return innerWidth')) === 1200 ? true : undefined));
    view = await viewRegion();
    const pixels = await rested();
    // The background (#202020), the grid and the floor fill the view: neither blank white nor black.
    let background = 0;
    let blank = 0;
    for (let i = 0; i < pixels.length; i += 3) {
      if (pixels[i] === 0x20 && pixels[i + 1] === 0x20 && pixels[i + 2] === 0x20) background++;
      if ((pixels[i]! > 250 && pixels[i + 2]! > 250) || (pixels[i] === 0 && pixels[i + 1] === 0 && pixels[i + 2] === 0)) blank++;
    }
    expect(background).toBeGreaterThan(pixels.length / 3 / 10);
    expect(blank).toBeLessThan(pixels.length / 3 / 100);
  });
});
