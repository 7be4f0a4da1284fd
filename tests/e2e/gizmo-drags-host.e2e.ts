// Gizmo drags in the real program with the X pointer: the handle is found on
// the screen by its colour, pressed and dragged as a hand does. The drag shows
// in the bone's sliders and in the exported STL, the camera stays where it was,
// and Undo takes the whole drag back in one step.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startWithFigure, type Stl } from './support/figure-session';
import { commonShift, partTurns, roundedTurns, turnsOf } from './support/figure-stl';
import { handlePoint, type HandleColour } from './support/gizmo-handles';
import { statusOf } from './support/program-scene';
import { boneSlider, historyButtons, noteNextEvent, openBoneCard, sliderShown, untilPage } from './support/program-pose';
import { settledGrab } from './support/viewport-screen';
import type { ProgramSession } from './support/webdriver';
import { screenPixels, windowOrigin, WindowPointer } from './support/x11';

interface DragCase {
  gizmo: string;
  group: string;
  card: string;
  label: string;
  handle: HandleColour;
  /** The slider that shows the drag. */
  control: string;
  /** What the STL shows of a drag that the slider shows as `shown`. */
  expectShape(rest: Stl, posed: Stl, shown: number): void;
}

const CASES: DragCase[] = [
  {
    // The ring that faces the camera turns the head about its own Y axis.
    gizmo: 'the rotate gizmo on the head',
    group: 'head-face',
    card: 'Head',
    label: 'Rotation gizmo: Head',
    handle: 'green',
    control: 'ry',
    expectShape(rest, posed, shown) {
      // The slider shows whole degrees.
      const head = partTurns(rest, posed).head;
      expect(Math.abs(shown)).toBeGreaterThan(5);
      expect(Math.abs(head - Math.abs(shown))).toBeLessThanOrEqual(1);
      expect(roundedTurns(rest, posed)).toEqual(turnsOf({ head: Math.round(head) }));
    },
  },
  {
    // The X arrow carries the whole figure sideways: the STL is in thousandths
    // of the figure's units, and the Move X slider shows two decimals.
    gizmo: 'the move gizmo on the figure\u2019s root',
    group: 'roots',
    card: 'Figure',
    label: 'Move model gizmo: Object',
    handle: 'red',
    control: 'tx',
    expectShape(rest, posed, shown) {
      const [dx, dy, dz] = commonShift(rest, posed);
      expect(Math.abs(shown)).toBeGreaterThan(0.05);
      expect(Math.abs(dx - 1000 * shown)).toBeLessThanOrEqual(5);
      expect(Math.abs(dy)).toBeLessThan(0.01);
      expect(Math.abs(dz)).toBeLessThan(0.01);
    },
  },
];

describe('gizmo drags in the real program', () => {
  let session: ProgramSession;
  let pointer: WindowPointer;
  let rest: Stl;
  let exported: () => Promise<Stl>;
  /** The viewport right of the side panel, in window coordinates. */
  let view: { left: number; top: number; width: number; height: number };
  let origin: { x: number; y: number };

  beforeAll(async () => {
    let window: string;
    ({ session, window, rest, exported } = await startWithFigure('gizmo-drags'));
    pointer = new WindowPointer(window);
    origin = windowOrigin(window);
    view = await session.execute(`
      const panel = document.getElementById('ui').getBoundingClientRect();
      return { left: Math.ceil(panel.right), top: 0, width: innerWidth - Math.ceil(panel.right), height: innerHeight };`);
  });
  afterAll(async () => session?.quit());

  /** The viewport as the screen shows it, with the pointer off it (a handle under the pointer is drawn lit). */
  async function grabView(): Promise<Buffer> {
    // Two points, so that the pointer moves wherever it was.
    const moved = await noteNextEvent(session, 'pointermove');
    pointer.moveTo(view.left / 2, 5);
    pointer.moveTo(view.left / 2, 6);
    await moved.noted();
    return settledGrab(session, () => screenPixels(origin.x + view.left, origin.y + view.top, view.width, view.height));
  }

  const shownNumber = async (slider: string) => Number((await sliderShown(session, slider)).split(' ')[0]);

  it.each(CASES)('$gizmo: one drag, shown in its sliders and the STL, undone in one step', async (c) => {
    const card = await openBoneCard(session, c.group, c.card);
    await session.click(`${card} button[data-gizmo-uuid]`);
    expect(await session.execute(`return document.getElementById('selectedBoneName').textContent`)).toBe(c.label);
    const before = await grabView();

    const [x, y] = handlePoint(before, view.width, c.handle);
    const from = [view.left + x, view.top + y] as const;
    pointer.drag(from, Array.from({ length: 6 }, (_, i) => [from[0] + 7 * (i + 1), from[1]] as const));
    // The release ends the drag and records its step.
    await untilPage(session, `return !document.getElementById('undoPoseButton').disabled`, 'the end of the drag');

    const slider = boneSlider(c.card, c.control);
    const shown = await shownNumber(slider);
    c.expectShape(rest, await exported(), shown);
    expect(await historyButtons(session)).toMatchObject({ undo: true, redo: false });

    await session.click('#undoPoseButton');
    expect(await statusOf(session)).toBe('Undid the last pose change.');
    expect(await historyButtons(session)).toMatchObject({ undo: false, redo: true });
    expect(await shownNumber(slider)).toBe(0);
    expect((await exported()).positions).toEqual(rest.positions);
    // The same picture as before the drag: the pose is back and the drag did not orbit the camera.
    const after = await grabView();
    let changed = 0;
    for (let i = 0; i < before.length; i++) if (before[i] !== after[i]) changed++;
    expect(changed).toBe(0);
  });
});
