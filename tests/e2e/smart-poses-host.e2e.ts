// Smart poses in the real program: the figure fixture's three poses chosen
// with clicks, Pose Amount dragged with the X pointer, and each answer of the
// unsaved-changes dialog. The pose is read from the exported STL (which parts
// turned, and by how much), beside the panel's texts and the history buttons.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startWithFigure, type Stl } from './support/figure-session';
import { movedParts, partTurns, roundedTurns, turnsOf as turns } from './support/figure-stl';
import { moveSlider, statusOf } from './support/program-scene';
import { boneSlider, historyButtons, noteNextEvent, untilPage } from './support/program-pose';
import type { ProgramSession } from './support/webdriver';
import { WindowPointer } from './support/x11';

const CHOOSE = 'Choose a Smart Pose. You can still fine-tune individual bones afterward.';

describe('smart poses in the real program', () => {
  let session: ProgramSession;
  let pointer: WindowPointer;
  let rest: Stl;
  let exported: () => Promise<Stl>;

  beforeAll(async () => {
    let window: string;
    ({ session, window, rest, exported } = await startWithFigure('smart-poses'));
    pointer = new WindowPointer(window);
  });
  afterAll(async () => session?.quit());

  /** What the smart-pose panel and its dialog show. */
  const panel = () =>
    session.execute<{ active: string; count: string; rows: string[]; amount: string; clear: boolean; status: string; dialog: boolean }>(`
      const byId = (id) => document.getElementById(id);
      const slider = byId('customerSmartPosePreview');
      const modal = byId('smartPoseWarningModal');
      return {
        active: byId('activeSmartPoseModel').querySelector('.active-model-name').textContent,
        count: byId('customerSmartPoseModelName').textContent,
        rows: [...document.querySelectorAll('#customerSmartPoseList .customer-smart-pose-row')].map((row) => {
          const button = row.querySelector('button');
          return button.textContent + ': ' + row.querySelector('.small').textContent + (button.classList.contains('active') ? ' (chosen)' : '');
        }),
        amount: slider.value + ' ' + byId('customerSmartPosePreviewValue').textContent + (slider.disabled ? ' disabled' : ''),
        clear: !byId('clearCustomerSmartPoseButton').disabled,
        status: byId('customerSmartPoseStatus').textContent,
        dialog: modal.classList.contains('show') && getComputedStyle(modal).display !== 'none',
      };`);

  /** Clicks the pose button that reads `name`. */
  async function choose(name: string): Promise<void> {
    const index = await session.execute<number>(
      `return [...document.querySelectorAll('#customerSmartPoseList button')].findIndex((b) => b.textContent === arguments[0])`,
      name,
    );
    if (index < 0) throw new Error(`no pose button ${name}`);
    await session.click(`#customerSmartPoseList .customer-smart-pose-row:nth-child(${index + 1}) button`);
  }

  it('lists the figure\u2019s poses, none chosen', async () => {
    expect(await panel()).toEqual({
      active: 'Figure',
      count: 'Figure: 3 built-in poses',
      rows: ['Wave: 2 bones', 'Sit: 3 bones', 'Smart Pose: 1 bones'],
      amount: '0 0% disabled',
      clear: false,
      status: CHOOSE,
      dialog: false,
    });
  });

  // In a row, each replacing the last: nothing changed since the last applied
  // pose, so no dialog asks first.
  it.each([
    // The spine's gizmo rotation carries the head and both arms, and the body's top.
    ['Smart Pose', turns({ head: 30, 'left arm': 30, 'right arm': 30 }), ['body', 'head', 'left arm', 'right arm']],
    ['Wave', turns({ head: 15, 'left arm': 70 }), ['head', 'left arm']],
    // Sit also names the root bone, which a pose never moves: the body stays.
    ['Sit', turns({ 'left thigh': 90, 'right thigh': 90 }), ['left thigh', 'right thigh']],
  ])('applies %s in full as one undo step', async (name, expectedTurns, moved) => {
    await choose(name);
    const state = await panel();
    expect(state).toMatchObject({ amount: '100 100%', clear: true, status: `Applied: ${name}.`, dialog: false });
    expect(state.rows.filter((row) => row.endsWith('(chosen)'))).toEqual([expect.stringMatching(new RegExp(`^${name}: `))]);
    expect(await historyButtons(session)).toMatchObject({ undo: true, redo: false });
    const posed = await exported();
    expect(roundedTurns(rest, posed)).toEqual(expectedTurns);
    expect(movedParts(rest, posed)).toEqual(moved);
  });

  it('blends Sit with a drag of Pose Amount, one undo step', async () => {
    const box = await session.execute<{ left: number; right: number; y: number }>(`
      const slider = document.getElementById('customerSmartPosePreview');
      slider.scrollIntoView({ block: 'center' });
      const r = slider.getBoundingClientRect();
      return { left: r.left, right: r.right, y: r.top + r.height / 2 };`);
    // The thumb stands at the right end (100 %); the drag takes it to about the middle.
    const start = [box.right - 6, box.y] as const;
    const width = box.right - box.left;
    const released = await noteNextEvent(session, 'change');
    pointer.drag(start, [0.1, 0.2, 0.3, 0.4, 0.5].map((share) => [start[0] - share * width, box.y] as const));
    await released.noted();
    const state = await panel();
    const amount = Number(state.amount.split(' ')[0]);
    expect(amount).toBeGreaterThan(20);
    expect(amount).toBeLessThan(80);
    // The slider moves only its own label.
    expect(state).toMatchObject({ amount: `${amount} ${amount}%`, status: 'Applied: Sit.', dialog: false });
    const blended = await exported();
    const thighs = partTurns(rest, blended);
    expect(thighs['left thigh']).toBeCloseTo(0.9 * amount, 0);
    expect(thighs['right thigh']).toBeCloseTo(0.9 * amount, 0);

    // The drag was one gesture: one undo brings Sit back in full, and redo the blend.
    await session.click('#undoPoseButton');
    expect(roundedTurns(rest, await exported())).toEqual(turns({ 'left thigh': 90, 'right thigh': 90 }));
    await session.click('#redoPoseButton');
    expect((await exported()).positions).toEqual(blended.positions);
  });

  describe('the dialog before a pose replaces unsaved changes', () => {
    const WAVE = turns({ head: 15, 'left arm': 70 });

    // Each case first turns the head by hand, to an angle of its own, so that
    // the pose differs from the last one applied.
    it.each([
      { answer: 'Cancel', headRx: 25, give: () => session.click('#cancelSmartPoseWarningButton'), applies: false, saves: false },
      { answer: 'a click beside its card', headRx: 30, give: () => pointer.click(5, 5), applies: false, saves: false },
      { answer: 'Apply Anyway', headRx: 35, give: () => session.click('#applySmartPoseAnywayButton'), applies: true, saves: false },
      { answer: 'Save Current Pose First', headRx: 40, give: () => session.click('#saveThenApplySmartPoseButton'), applies: true, saves: true },
    ])('$answer', async ({ headRx, give, applies, saves }) => {
      await moveSlider(session, boneSlider('Head', 'rx'), headRx);
      const changed = await exported();
      const restoreBefore = (await historyButtons(session)).restore;
      const panelStatus = (await panel()).status;

      await choose('Wave');
      expect(await panel()).toMatchObject({ dialog: true });
      expect(await session.execute(`return document.getElementById('pendingSmartPoseName').textContent`)).toBe('Wave');
      const status = await statusOf(session);
      await give();
      await untilPage(session, `return !document.getElementById('smartPoseWarningModal').classList.contains('show')`, 'the dialog to close');
      expect(await panel()).toMatchObject({ dialog: false, status: applies ? 'Applied: Wave.' : panelStatus });
      expect(await statusOf(session)).toBe(saves ? 'Current pose saved as a temporary checkpoint.' : status);
      expect((await historyButtons(session)).restore).toBe(saves || restoreBefore);

      const now = await exported();
      if (applies) expect(roundedTurns(rest, now)).toEqual(WAVE);
      else expect(now.positions).toEqual(changed.positions);
      if (saves) {
        // The change by hand became the checkpoint before Wave replaced it.
        await session.click('#restorePoseButton');
        expect(await statusOf(session)).toBe('Restored the saved pose checkpoint.');
        expect((await exported()).positions).toEqual(changed.positions);
      }
    });
  });
});
