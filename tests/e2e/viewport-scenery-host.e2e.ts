// The camera-view buttons and the background and floor images in the real
// program, read off the screen. The scene is a cube with six face colours and
// a nose on its back face: seen from a side it shows that side's colour, and
// the nose shows which way is up.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cubeFaceColours, writeColourCubeGltf, type CubeFace } from './support/colour-cube-gltf';
import { addModelFile, statusOf } from './support/program-scene';
import { hueCensus, hueOf, type Hue } from './support/screen-colours';
import { grabRegion, openViewport, twoFrames, type ScreenRegion } from './support/viewport-screen';
import { ProgramSession } from './support/webdriver';

const TITLE = 'Quillmoor3D Desktop Poser';
const hueOfFace = (face: CubeFace): Hue => hueOf(...(cubeFaceColours[face].map((c) => 255 * c) as [number, number, number]))!;

let session: ProgramSession;
let folder: string;
let view: ScreenRegion;

beforeAll(async () => {
  session = await ProgramSession.start({ label: 'viewport-scenery' });
  folder = mkdtempSync(join(tmpdir(), 'qm-scenery-'));
  await addModelFile(session, writeColourCubeGltf(join(folder, 'ColourCube.gltf')));
  view = await openViewport(session, TITLE);
});
afterAll(async () => {
  await session?.quit();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

/**
 * Presses a camera-view button and waits until its move has ended: the page
 * notes the time of the press after its own handler, and the wait runs frame
 * by frame until a frame 360 ms later has been drawn and shown.
 */
async function pressView(name: string): Promise<Buffer> {
  await session.execute(`window.__viewPressedAt = null;
    document.addEventListener('click', () => { window.__viewPressedAt = performance.now(); }, { once: true });`);
  await session.click(`#viewGizmo button[data-view="${name}"]`);
  await session.evaluate(`
    const pressed = window.__viewPressedAt;
    if (pressed === null) throw new Error('the press did not reach the page');
    while ((await new Promise(requestAnimationFrame)) < pressed + 360);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
  return grabRegion(view);
}

describe('camera-view buttons', () => {
  /** Pixels of the face each view looks at, by view. */
  const faceArea = new Map<string, number>();

  it.each([
    // view, the faces seen, where the nose is on the screen (beside the faces' middle)
    ['front', ['front'], 'hidden'],
    ['back', ['back'], 'in front'],
    ['left', ['left'], 'left'],
    ['right', ['right'], 'right'],
    ['top', ['top'], 'above'],
    ['bottom', ['bottom'], 'below'],
    ['home', ['front', 'right', 'top'], 'hidden'],
  ] as [string, CubeFace[], 'hidden' | 'in front' | 'left' | 'right' | 'above' | 'below'][])(
    '%s shows the cube from its side, the right way up, and comes to rest',
    async (name, faces, nose) => {
      const pixels = await pressView(name);
      const census = hueCensus(pixels, view.width);
      const count = (hue: Hue) => census.get(hue)?.count ?? 0;
      const seen = faces.map(hueOfFace);
      const seenPixels = seen.reduce((sum, hue) => sum + count(hue), 0);
      for (const hue of seen) expect(count(hue), `${hue} of [${[...census.keys()]}]`).toBeGreaterThan(0.02 * view.width * view.height);
      // Exactly on the axis, no other face shows; blended edges give a few pixels of other hues.
      const others = [...census].filter(([hue]) => !seen.includes(hue) && (nose === 'hidden' || hue !== hueOfFace('back')));
      for (const [hue, patch] of others) expect(patch.count, `${hue} pixels`).toBeLessThan(0.005 * seenPixels);
      faceArea.set(name, seenPixels);

      if (nose !== 'hidden' && nose !== 'in front') {
        const face = census.get(seen[0]!)!;
        const marker = census.get(hueOfFace('back'))!;
        const [dx, dy] = [marker.x - face.x, marker.y - face.y];
        const along = { left: -dx, right: dx, above: -dy, below: dy }[nose];
        expect(along).toBeGreaterThan(50);
        expect(Math.abs(nose === 'left' || nose === 'right' ? dy : dx)).toBeLessThan(20);
      }
      // Nothing moves once the move is over.
      await twoFrames(session);
      expect(grabRegion(view).equals(pixels)).toBe(true);
    },
  );

  it('keeps the distance to the target: the left and right faces, equally far from it, fill the same area', () => {
    expect(faceArea.get('left')! / faceArea.get('right')!).toBeCloseTo(1, 2);
  });
});
