// The camera-view buttons and the background and floor images in the real
// program, read off the screen. The scene is a cube with six face colours and
// a nose on its back face: seen from a side it shows that side's colour, and
// the nose shows which way is up.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cubeFaceColours, writeColourCubeGltf, type CubeFace } from './support/colour-cube-gltf';
import { addModelFile, statusOf } from './support/program-scene';
import { waitFor } from './support/processes';
import { answerScriptDialog } from './support/script-dialogs';
import { hueCensus, hueOf, hueRuns, shareNear, type Hue } from './support/screen-colours';
import { writeHalvesPng, writeSolidPng } from './support/tiny-images';
import { blockOf, openViewport, settledRegion, type ScreenRegion } from './support/viewport-screen';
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
 * by frame until a frame 360 ms later has been drawn, then until the screen holds it.
 */
async function pressView(name: string): Promise<Buffer> {
  await session.execute(`window.__viewPressedAt = null;
    document.addEventListener('click', () => { window.__viewPressedAt = performance.now(); }, { once: true });`);
  await session.click(`#viewGizmo button[data-view="${name}"]`);
  await session.evaluate(`
    const pressed = window.__viewPressedAt;
    if (pressed === null) throw new Error('the press did not reach the page');
    while ((await new Promise(requestAnimationFrame)) < pressed + 360);`);
  return settledRegion(session, view);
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
      expect((await settledRegion(session, view)).equals(pixels)).toBe(true);
    },
  );

  it('keeps the distance to the target: the left and right faces, equally far from it, fill the same area', () => {
    expect(faceArea.get('left')! / faceArea.get('right')!).toBeCloseTo(1, 2);
  });
});

describe('background and floor images', () => {
  const SKY: [number, number, number] = [90, 140, 220];
  const DEFAULT_BACKGROUND: [number, number, number] = [0x20, 0x20, 0x20];
  const controls = () => session.execute<{ removeBackground: boolean; removeFloor: boolean; repeatRow: string; repeat: string }>(`
    return {
      removeBackground: document.getElementById('removeBackgroundButton').disabled,
      removeFloor: document.getElementById('removeFloorButton').disabled,
      repeatRow: getComputedStyle(document.getElementById('floorRepeatLine')).display,
      repeat: document.getElementById('floorRepeatValue').textContent,
    };`);

  /** Chooses `path` in a file input as the file chooser would, and waits for the status text that starts with `status`. */
  async function choose(input: string, path: string, status: string): Promise<Buffer> {
    await session.execute(`document.getElementById('status').textContent = ''`);
    await session.sendKeys(`#${input}`, path);
    await waitFor(status, async () => ((await statusOf(session)).startsWith(status) ? true : undefined));
    return settledRegion(session, view);
  }

  /** The sky above the horizon in the front view, right of the cube (below the shadow of the camera-view box). */
  const skyOf = (pixels: Buffer) => blockOf(pixels, view, { left: 0.75, right: 1, top: 0.1, bottom: 0.3 });

  it('shows a background image behind the scene, and the default colour again after Remove', async () => {
    const before = await pressView('front');
    expect(shareNear(skyOf(before), DEFAULT_BACKGROUND, 1)).toBe(1);
    const shown = await choose('backgroundImageInput', writeSolidPng(join(folder, 'sky.png'), 30, 10, SKY), 'Background loaded: ');
    expect(await statusOf(session)).toBe('Background loaded: sky.png. Visual only; it will not be exported.');
    expect(shareNear(skyOf(shown), SKY, 3)).toBe(1);
    expect(await controls()).toMatchObject({ removeBackground: false, repeatRow: 'none' });

    await session.click('#removeBackgroundButton');
    expect(await statusOf(session)).toBe('Background image removed.');
    expect(shareNear(skyOf(await settledRegion(session, view)), DEFAULT_BACKGROUND, 1)).toBe(1);
    expect((await controls()).removeBackground).toBe(true);
  });

  /**
   * Where the red and blue stripes of the floor image meet along a row of the
   * floor below the cube in the top view: the middles of the few columns where
   * the texture's filter blends one into the other. Also the leftmost stripe's hue.
   */
  function stripeEdges(pixels: Buffer): { edges: number[]; leftmost: Hue } {
    const runs = hueRuns(pixels, view.width, Math.round(0.85 * view.height)).filter((run) => (run.hue === 'red' || run.hue === 'blue') && run.length > 3);
    const edges: number[] = [];
    for (let k = 1; k < runs.length; k++) {
      expect(runs[k]!.hue, `run ${k} of ${JSON.stringify(runs)}`).not.toBe(runs[k - 1]!.hue);
      edges.push((runs[k - 1]!.start + runs[k - 1]!.length + runs[k]!.start) / 2);
    }
    return { edges, leftmost: runs[0]!.hue };
  }
  const spacings = (edges: number[]) => edges.slice(1).map((edge, k) => edge - edges[k]!);
  const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

  /** Moves Floor Repeat with the keyboard, as a user on the focused slider does; waits for its label. */
  async function keyRepeat(key: string, label: string): Promise<Buffer> {
    await session.sendKeys('#floorRepeat', key);
    await waitFor(`Floor Repeat at ${label}`, async () => ((await controls()).repeat === label ? true : undefined));
    return settledRegion(session, view);
  }

  it('lays a floor image, repeated as Floor Repeat says, and brings the grid back after Remove', async () => {
    const floorHues = (pixels: Buffer) => [...hueCensus(pixels, view.width).keys()].filter((hue) => hue === 'red' || hue === 'blue');
    expect(floorHues(await pressView('top'))).toEqual([]);
    const tiles = writeHalvesPng(join(folder, 'tiles.png'), 64, 2, [200, 40, 40], [40, 40, 200]);
    const six = await choose('floorImageInput', tiles, 'Floor loaded: ');
    expect(await statusOf(session)).toBe('Floor loaded: tiles.png. Visual only; it will not be exported.');
    expect(await controls()).toMatchObject({ removeFloor: false, repeatRow: 'grid', repeat: '6×' });
    // Looking straight down, the stripes lie flat on the screen: equal widths, one edge under the target.
    const atSix = stripeEdges(six);

    const once = stripeEdges(await keyRepeat('\uE011', '1×')); // Home
    expect(once.leftmost).toBe('red');
    expect(once.edges).toHaveLength(1);
    expect(Math.abs(once.edges[0]! - view.middle.x)).toBeLessThanOrEqual(2);

    const atTwenty = stripeEdges(await keyRepeat('\uE010', '20×')); // End
    for (const { edges } of [atSix, atTwenty]) {
      expect(Math.min(...edges.map((edge) => Math.abs(edge - view.middle.x)))).toBeLessThanOrEqual(2);
      for (const spacing of spacings(edges)) expect(Math.abs(spacing - mean(spacings(edges)))).toBeLessThanOrEqual(2);
    }
    expect(spacings(atSix.edges).length).toBeGreaterThanOrEqual(1);
    expect(mean(spacings(atSix.edges)) / mean(spacings(atTwenty.edges))).toBeCloseTo(20 / 6, 1);

    await session.click('#removeFloorButton');
    expect(await statusOf(session)).toBe('Floor image removed; the original grid is back.');
    expect(floorHues(await settledRegion(session, view))).toEqual([]);
    // The slider keeps its value for the next floor image.
    expect(await controls()).toMatchObject({ removeFloor: true, repeatRow: 'none', repeat: '20×' });
  });

  it.each([
    ['background', 'backgroundImageInput'],
    ['floor', 'floorImageInput'],
  ])('a %s file that does not decode gives the alert and changes nothing', async (_, input) => {
    const broken = join(folder, 'notes.png');
    writeFileSync(broken, 'not an image at all');
    await session.execute(`document.getElementById('status').textContent = 'unchanged'`);
    const before = await settledRegion(session, view);
    await session.sendKeys(`#${input}`, broken);
    expect(await answerScriptDialog(session, TITLE, 'Return')).toBe('That image could not be opened.');
    expect(await statusOf(session)).toBe('unchanged');
    expect((await settledRegion(session, view)).equals(before)).toBe(true);
  });
});
