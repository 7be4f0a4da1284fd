// The pose history in the real program: undo and redo by button and by real
// key presses, Save Current Pose and Restore Saved Pose, and Reset Pose. The
// pose is read from the exported STL of the figure fixture, beside the status
// line, the sliders and the history buttons.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startWithFigure, type Stl } from './support/figure-session';
import { roundedTurns, turnsOf } from './support/figure-stl';
import { fixturesDir } from './support/paths';
import { addModelFile, moveSlider, statusOf } from './support/program-scene';
import { boneSlider, historyButtons, sliderShown, untilPage } from './support/program-pose';
import type { ProgramSession } from './support/webdriver';
import { pressKeys } from './support/x11';

const UNDID = 'Undid the last pose change.';
const REDID = 'Redid the pose change.';

describe('the pose history in the real program', () => {
  let session: ProgramSession;
  let window: string;
  let rest: Stl;
  let exported: () => Promise<Stl>;

  beforeAll(async () => {
    ({ session, window, rest, exported } = await startWithFigure('pose-history'));
  });
  afterAll(async () => session?.quit());

  const click = (css: string) => () => session.click(css);
  /** Real key presses to the window; the page's answer is the status text, which the export just replaced. */
  const keys = (key: string, status: string) => async () => {
    pressKeys(window, key);
    await untilPage(session, `return document.getElementById('status').textContent === ${JSON.stringify(status)}`, `${key} to take effect`);
  };

  it('starts with nothing to undo, redo or restore', async () => {
    expect(await historyButtons(session)).toEqual({ undo: false, redo: false, save: true, restore: false });
  });

  // Each case turns a bone of its own on top of the cases before it.
  it.each([
    { by: 'the buttons', card: 'Head', part: 'head', undo: click('#undoPoseButton'), redo: click('#redoPoseButton') },
    { by: 'Ctrl+Z and Ctrl+Y', card: 'Thigh L', part: 'left thigh', undo: keys('ctrl+z', UNDID), redo: keys('ctrl+y', REDID) },
    { by: 'Ctrl+Z and Ctrl+Shift+Z', card: 'Thigh R', part: 'right thigh', undo: keys('ctrl+z', UNDID), redo: keys('ctrl+shift+z', REDID) },
  ] as const)('undoes and redoes a slider gesture with $by', async ({ card, part, undo, redo }) => {
    const before = await exported();
    const slider = boneSlider(card, 'rx');
    await moveSlider(session, slider, 40);
    const posed = await exported();
    expect(roundedTurns(before, posed)).toEqual(turnsOf({ [part]: 40 }));
    expect(await historyButtons(session)).toMatchObject({ undo: true, redo: false });

    await undo();
    expect(await statusOf(session)).toBe(UNDID);
    expect(await sliderShown(session, slider)).toBe('0 0°');
    expect(await historyButtons(session)).toMatchObject({ redo: true });
    expect((await exported()).positions).toEqual(before.positions);

    await redo();
    expect(await statusOf(session)).toBe(REDID);
    expect(await sliderShown(session, slider)).toBe('40 40°');
    expect(await historyButtons(session)).toMatchObject({ undo: true, redo: false });
    expect((await exported()).positions).toEqual(posed.positions);
  });

  it('saves a checkpoint without a step and restores it as one step', async () => {
    const saved = await exported();
    const before = await historyButtons(session);
    await session.click('#savePoseButton');
    expect(await statusOf(session)).toBe('Current pose saved as a temporary checkpoint.');
    expect(await historyButtons(session)).toEqual({ ...before, restore: true });

    await moveSlider(session, boneSlider('Head', 'rx'), -30);
    const changed = await exported();
    await session.click('#restorePoseButton');
    expect(await statusOf(session)).toBe('Restored the saved pose checkpoint.');
    expect(await sliderShown(session, boneSlider('Head', 'rx'))).toBe('40 40°');
    expect((await exported()).positions).toEqual(saved.positions);

    await session.click('#undoPoseButton');
    expect((await exported()).positions).toEqual(changed.positions);
  });

  it('returns every bone, the root included, to rest as one step, and forgets the smart pose', async () => {
    // Wave; the pose differs from the checkpoint saved above, so the dialog asks first.
    await session.click('#customerSmartPoseList .customer-smart-pose-row:first-child button');
    await session.click('#applySmartPoseAnywayButton');
    await moveSlider(session, boneSlider('Figure', 'tx'), 0.5);
    const posed = await exported();
    expect(posed.box.min.x - rest.box.min.x).toBeCloseTo(500, 0);

    await session.click('#resetPoseButton');
    expect(await statusOf(session)).toBe('Pose reset. Use Undo or Ctrl+Z to restore the previous pose.');
    expect(await sliderShown(session, boneSlider('Figure', 'tx'))).toBe('0 0.00');
    expect(await session.execute(`
      const slider = document.getElementById('customerSmartPosePreview');
      return [slider.value, document.getElementById('customerSmartPosePreviewValue').textContent, slider.disabled,
        document.querySelectorAll('#customerSmartPoseList button.active').length, document.getElementById('clearCustomerSmartPoseButton').disabled];`))
      .toEqual(['0', '0%', true, 0, true]);
    expect((await exported()).positions).toEqual(rest.positions);

    await session.click('#undoPoseButton');
    expect((await exported()).positions).toEqual(posed.positions);
  });

  it('keeps undo, redo and the saved pose through an add that fails part-way', async () => {
    const head = boneSlider('Head', 'rx');
    await moveSlider(session, head, 10);
    await session.click('#savePoseButton');
    const saved = await exported();
    await moveSlider(session, head, 20);
    const first = await exported();
    await moveSlider(session, head, 35);
    const second = await exported();
    await session.click('#undoPoseButton');
    const before = await historyButtons(session);
    expect(before).toEqual({ undo: true, redo: true, save: true, restore: true });

    // The bone panel fails once while the add builds it, after the add cleared the history.
    await session.execute(`
      const panel = document.getElementById('boneControls');
      const fail = () => { delete panel.innerHTML; throw new Error('the bone panel failed on purpose'); };
      Object.defineProperty(panel, 'innerHTML', { configurable: true, get: fail, set: fail });`);
    await addModelFile(session, join(fixturesDir, 'figure.qm3d'), /^ERROR: Could not parse that QM3D native rig file\.$/);
    expect(await session.execute(`return document.getElementById('loadedFileName').textContent`)).toBe('Loaded models (1):\n1. Figure');
    expect(await historyButtons(session)).toEqual(before);
    expect(await sliderShown(session, head)).toBe('20 20°');
    expect((await exported()).positions).toEqual(first.positions);

    await session.click('#redoPoseButton');
    expect((await exported()).positions).toEqual(second.positions);
    await session.click('#undoPoseButton');
    await session.click('#undoPoseButton');
    expect((await exported()).positions).toEqual(saved.positions);
    await moveSlider(session, head, -25);
    await session.click('#restorePoseButton');
    expect(await statusOf(session)).toBe('Restored the saved pose checkpoint.');
    expect((await exported()).positions).toEqual(saved.positions);
  });
});
