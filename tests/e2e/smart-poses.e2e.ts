// Smart poses in Chromium: the built page with the posing probe (real markup and
// start-up, plus read-only access to controls and history), models added through
// `quillmoorAddQM3DText`. The figure fixture brings "Wave", "Sit" (which also
// names the root bone) and an unnamed pose with a gizmo quaternion.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage, type OpenedPage } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { fixturesDir } from './support/paths';
import { buildPosingProbe } from './support/posing-probe/build';

const figureText = readFileSync(join(fixturesDir, 'figure.qm3d'), 'utf8');

/** The figure with other smart poses in its metadata. */
function figureWithPoses(smartPoses: unknown): string {
  const document = JSON.parse(figureText) as Record<string, unknown>;
  document['quillmoor3d'] = { smartPoses };
  return JSON.stringify(document);
}

let browser: Browser;
let server: StaticServer;
const opened: OpenedPage[] = [];

beforeAll(async () => {
  const probeDir = await buildPosingProbe();
  browser = await launchChromium();
  server = await startStaticServer(probeDir);
});

afterAll(async () => {
  for (const page of opened) await page.close().catch(() => undefined);
  await browser?.close();
  await server?.close();
});

async function openProbe(): Promise<Page> {
  const result = await openPage(browser, `${server.url}/`, { viewport: { width: 1100, height: 800 } });
  opened.push(result);
  const { page } = result;
  page.on('dialog', (dialog) => void dialog.accept());
  await page.waitForFunction(() => Boolean(window.__posingProbe) && typeof (window as unknown as Record<string, unknown>).quillmoorAddQM3DText === 'function');
  return page;
}

const closePage = (page: Page | undefined) => page?.context().close().catch(() => undefined);

async function addModel(page: Page, text = figureText, fileName = 'figure.qm3d'): Promise<void> {
  await page.evaluate(
    async ([t, n]) => (window as unknown as { quillmoorAddQM3DText: (t: string, n: string) => Promise<true> }).quillmoorAddQM3DText(t, n),
    [text, fileName] as const,
  );
}

/** What the panel shows. */
async function panel(page: Page) {
  return page.evaluate(() => {
    const byId = (id: string) => document.getElementById(id)!;
    const slider = byId('customerSmartPosePreview') as HTMLInputElement;
    return {
      shown: byId('smartPosesPanel').style.display,
      active: byId('activeSmartPoseModel').querySelector('.active-model-name')!.textContent,
      count: byId('customerSmartPoseModelName').textContent,
      rows: [...document.querySelectorAll('#customerSmartPoseList .customer-smart-pose-row')].map((row) => {
        const button = row.querySelector('button')!;
        return `${button.dataset.customerSmartPoseId}:${button.textContent}:${row.querySelector('.small')!.textContent}${button.classList.contains('active') ? ':active' : ''}`;
      }),
      amount: `${slider.value} ${byId('customerSmartPosePreviewValue').textContent}${slider.disabled ? ' disabled' : ''}`,
      clearDisabled: (byId('clearCustomerSmartPoseButton') as HTMLButtonElement).disabled,
      status: byId('customerSmartPoseStatus').textContent,
      dialog: byId('smartPoseWarningModal').classList.contains('show'),
    };
  });
}

/** The controls of the named bones of a model (by load index), as plain values. */
async function controls(page: Page, names: string[], modelIndex = 0) {
  return page.evaluate(
    ([list, index]) => {
      const probe = window.__posingProbe;
      const record = probe.sceneState.modelRecords[index]!;
      return Object.fromEntries(
        list.map((name) => {
          const bone = record.bones.find((b) => b.name === name)!;
          const c = probe.boneControlsByUuid.get(bone.uuid)!;
          return [name, { tx: c.tx, ty: c.ty, tz: c.tz, rx: c.rx, ry: c.ry, rz: c.rz, sx: c.sx, gizmo: c.hasGizmoQuaternion ? c.gizmoQuaternion.toArray() : null }];
        }),
      );
    },
    [names, modelIndex] as const,
  );
}

const undoDepth = (page: Page) => page.evaluate(() => window.__posingProbe.poseHistoryState.undoStack.length);
const baseline = (page: Page) => page.evaluate(() => JSON.stringify(window.__posingProbe.getPoseBaseline()));

async function choose(page: Page, name: string): Promise<void> {
  await page.evaluate((text) => {
    const button = [...document.querySelectorAll<HTMLButtonElement>('#customerSmartPoseList button')].find((b) => b.textContent === text);
    if (!button) throw new Error(`no pose button ${text}`);
    button.click();
  }, name);
}

const click = (page: Page, id: string) => page.evaluate((target) => document.getElementById(target)!.click(), id);

/** Presses the Pose Amount thumb, moves by the offsets (pixels), releases: one gesture. */
async function dragPoseAmount(page: Page, offsets: number[]): Promise<void> {
  const slider = page.locator('#customerSmartPosePreview');
  await slider.scrollIntoViewIfNeeded();
  const value = Number(await slider.inputValue());
  const box = (await slider.boundingBox())!;
  const x = box.x + 8 + (value / 100) * (box.width - 16);
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const offset of offsets) await page.mouse.move(x + offset, y, { steps: 3 });
  await page.mouse.up();
}

/** A bone slider set as a user does: input, then change (one gesture). */
async function setBoneSlider(page: Page, boneName: string, field: string, value: number): Promise<void> {
  await page.evaluate(
    ([name, control, v]) => {
      const bone = window.__posingProbe.sceneState.modelRecords[0]!.bones.find((b) => b.name === name)!;
      const slider = document.querySelector<HTMLInputElement>(`#boneControls input[data-uuid="${bone.uuid}"][data-control="${control}"]`)!;
      slider.dispatchEvent(new Event('focusin', { bubbles: true }));
      slider.value = String(v);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
    },
    [boneName, field, value] as const,
  );
}

const CHOOSE = 'Choose a Smart Pose. You can still fine-tune individual bones afterward.';
const BLEND = 'Move Pose Amount to blend the selected pose.';
const zero = { tx: 0, ty: 0, tz: 0, rx: 0, ry: 0, rz: 0, sx: 1, gizmo: null };

describe('one figure: choose, blend, clear and the warning', () => {
  let page: Page;
  let rootAtStart: unknown;
  beforeAll(async () => {
    page = await openProbe();
    await addModel(page);
    rootAtStart = (await controls(page, ['Root'])).Root;
  });
  afterAll(() => closePage(page));

  it('lists the active model\u2019s poses with their bone counts; nothing selected yet', async () => {
    const ids = await page.evaluate(() => window.__posingProbe.sceneState.modelRecords[0]!.smartPoses.map((p) => p.id));
    expect(await panel(page)).toEqual({
      shown: 'block',
      active: 'Figure',
      count: 'Figure: 3 built-in poses',
      rows: [`${ids[0]}:Wave:2 bones`, `${ids[1]}:Sit:3 bones`, `${ids[2]}:Smart Pose:1 bones`],
      amount: '0 0% disabled',
      clearDisabled: true,
      status: CHOOSE,
      dialog: false,
    });
  });

  it('applies a chosen pose at 100 % as one undo step, without touching the root bone', async () => {
    await choose(page, 'Sit');
    const state = await panel(page);
    expect(state).toMatchObject({ amount: '100 100%', clearDisabled: false, status: 'Applied: Sit.', dialog: false });
    expect(state.rows[1]).toMatch(/:Sit:3 bones:active$/);
    expect(await controls(page, ['Thigh_L', 'Thigh_R', 'Root'])).toEqual({
      Thigh_L: { ...zero, rx: -90 },
      Thigh_R: { ...zero, rx: -90 },
      Root: rootAtStart,
    });
    expect(await undoDepth(page)).toBe(1);

    // Choosing it again with nothing changed: no dialog and no further step.
    await choose(page, 'Sit');
    expect((await panel(page)).dialog).toBe(false);
    expect(await undoDepth(page)).toBe(1);
  });

  it('replaces the previous pose and normalises a gizmo quaternion', async () => {
    await choose(page, 'Smart Pose');
    const { Thigh_L, Spine_01 } = await controls(page, ['Thigh_L', 'Spine_01']);
    expect(Thigh_L).toEqual(zero);
    const q = Spine_01!.gizmo!;
    expect(Math.hypot(...q)).toBeCloseTo(1, 9);
    expect(q[2]).toBeCloseTo(0.2588190451, 8);
    // The bone turned 30 degrees about its own Z from rest.
    const angle = await page.evaluate(() => {
      const probe = window.__posingProbe;
      const bone = probe.boneNamed('Spine_01')!;
      return (bone.quaternion.angleTo(probe.rest.restQuaternions.get(bone.uuid)!) * 180) / Math.PI;
    });
    expect(angle).toBeCloseTo(30, 3);
    expect(await undoDepth(page)).toBe(2);
  });

  it('blends with Pose Amount: one drag is one undo step and the baseline stays', async () => {
    await choose(page, 'Wave');
    const depth = await undoDepth(page);
    const before = await baseline(page);
    await dragPoseAmount(page, [-20, -40, -60]);
    const state = await panel(page);
    const value = Number(state.amount.split(' ')[0]);
    expect(value).toBeGreaterThan(0);
    expect(value).toBeLessThan(100);
    expect(state.amount).toBe(`${value} ${value}%`);
    const { Upper_Arm_L, Head } = await controls(page, ['Upper_Arm_L', 'Head']);
    expect(Upper_Arm_L!.rz).toBeCloseTo(70 * (value / 100), 9);
    expect(Head!.ry).toBeCloseTo(15 * (value / 100), 9);
    expect(await undoDepth(page)).toBe(depth + 1);
    expect(await baseline(page)).toBe(before);
  });

  it('asks before replacing a blended pose: Cancel and the backdrop change nothing, the card does not close it', async () => {
    const before = await controls(page, ['Upper_Arm_L', 'Thigh_L']);
    const depth = await undoDepth(page);
    await choose(page, 'Sit');
    expect(await page.locator('#pendingSmartPoseName').textContent()).toBe('Sit');
    expect((await panel(page)).dialog).toBe(true);
    await click(page, 'cancelSmartPoseWarningButton');
    expect((await panel(page)).dialog).toBe(false);

    await choose(page, 'Sit');
    await page.click('.smart-pose-warning-card p');
    expect((await panel(page)).dialog).toBe(true);
    await page.mouse.click(5, 5);
    expect((await panel(page)).dialog).toBe(false);
    expect(await controls(page, ['Upper_Arm_L', 'Thigh_L'])).toEqual(before);
    expect(await undoDepth(page)).toBe(depth);
  });

  it('"Apply Anyway" applies the waiting pose without saving', async () => {
    const checkpointBefore = await page.evaluate(() => JSON.stringify(window.__posingProbe.poseHistoryState.checkpoint()));
    await choose(page, 'Sit');
    await click(page, 'applySmartPoseAnywayButton');
    expect(await panel(page)).toMatchObject({ dialog: false, status: 'Applied: Sit.', amount: '100 100%' });
    expect((await controls(page, ['Thigh_L'])).Thigh_L!.rx).toBe(-90);
    expect(await page.evaluate(() => JSON.stringify(window.__posingProbe.poseHistoryState.checkpoint()))).toBe(checkpointBefore);
  });

  it('"Save Current Pose First" saves the manual change as the checkpoint, then applies', async () => {
    await setBoneSlider(page, 'Head', 'rx', 25);
    await choose(page, 'Wave');
    expect((await panel(page)).dialog).toBe(true);
    await click(page, 'saveThenApplySmartPoseButton');
    expect((await panel(page)).dialog).toBe(false);
    expect(await page.locator('#status').textContent()).toBe('Current pose saved as a temporary checkpoint.');
    expect(await page.locator('#restorePoseButton').isDisabled()).toBe(false);
    const checkpointHeadRx = await page.evaluate(() => {
      const probe = window.__posingProbe;
      const head = probe.boneNamed('Head')!;
      return (probe.poseHistoryState.checkpoint() as unknown as { bones: Record<string, { rx: number }> }).bones[head.uuid]!.rx;
    });
    expect(checkpointHeadRx).toBe(25);
    expect(await controls(page, ['Upper_Arm_L', 'Head', 'Thigh_L'])).toEqual({
      Upper_Arm_L: { ...zero, rz: 70 },
      Head: { ...zero, ry: 15 },
      Thigh_L: zero,
    });
  });

  it('undo keeps the pose marked; Clear resets every non-root bone as one step', async () => {
    await page.click('#undoPoseButton');
    expect((await controls(page, ['Upper_Arm_L'])).Upper_Arm_L!.rz).toBe(0);
    expect((await panel(page)).rows[0]).toMatch(/:Wave:2 bones:active$/);
    await page.click('#redoPoseButton');

    await setBoneSlider(page, 'Thigh_R', 'ry', 12);
    const depth = await undoDepth(page);
    await click(page, 'clearCustomerSmartPoseButton');
    const state = await panel(page);
    expect(state).toMatchObject({ amount: '0 0% disabled', clearDisabled: true, status: CHOOSE });
    expect(state.rows.some((row) => row.endsWith(':active'))).toBe(false);
    expect(await controls(page, ['Upper_Arm_L', 'Head', 'Thigh_R', 'Root'])).toEqual({
      Upper_Arm_L: zero, Head: zero, Thigh_R: zero, Root: rootAtStart,
    });
    expect(await undoDepth(page)).toBe(depth + 1);
    // The cleared pose is the baseline: choosing now needs no warning.
    await choose(page, 'Wave');
    expect((await panel(page)).dialog).toBe(false);
  });
});

describe('several models', () => {
  let page: Page;
  beforeAll(async () => {
    page = await openProbe();
    await addModel(page);
  });
  afterAll(() => closePage(page));

  it('a second model with poses becomes active; its ids continue the count and its pose moves only its bones', async () => {
    await addModel(page);
    const ids = await page.evaluate(() => window.__posingProbe.sceneState.modelRecords.map((r) => r.smartPoses.map((p) => p.id)));
    expect(ids[1]).toEqual(ids[0]!.map((id) => id + 3));
    const state = await panel(page);
    expect(state).toMatchObject({ active: 'Figure 2', count: 'Figure 2: 3 built-in poses' });
    expect(state.rows[0]).toBe(`${ids[1]![0]}:Wave:2 bones`);
    await choose(page, 'Wave');
    expect((await controls(page, ['Upper_Arm_L'], 1)).Upper_Arm_L!.rz).toBe(70);
    expect((await controls(page, ['Upper_Arm_L'], 0)).Upper_Arm_L!.rz).toBe(0);
  });

  it('selecting a bone makes its model active and forgets the selected pose; the bones keep their values', async () => {
    await page.evaluate(() => {
      const bone = window.__posingProbe.sceneState.modelRecords[0]!.bones.find((b) => b.name === 'Head')!;
      document.querySelector<HTMLButtonElement>(`#boneControls [data-gizmo-uuid="${bone.uuid}"]`)!.click();
    });
    const state = await panel(page);
    expect(state).toMatchObject({ active: 'Figure', clearDisabled: true, status: CHOOSE, amount: '100 100% disabled' });
    expect(state.rows.some((row) => row.endsWith(':active'))).toBe(false);
    expect((await controls(page, ['Upper_Arm_L'], 1)).Upper_Arm_L!.rz).toBe(70);
  });

  it('removing the active model hands on to the first remaining model with poses; the last removal hides the panel', async () => {
    // Make the second model active again, with a pose selected, then delete it.
    await page.evaluate(() => {
      const bone = window.__posingProbe.sceneState.modelRecords[1]!.bones.find((b) => b.name === 'Head')!;
      document.querySelector<HTMLButtonElement>(`#boneControls [data-gizmo-uuid="${bone.uuid}"]`)!.click();
    });
    expect((await panel(page)).active).toBe('Figure 2');
    await choose(page, 'Sit');
    expect((await panel(page)).rows[1]).toMatch(/:active$/);

    await page.evaluate(() => document.querySelector<HTMLButtonElement>('#boneControls [data-delete-model-id="2"]')!.click());
    const state = await panel(page);
    expect(state).toMatchObject({ shown: 'block', active: 'Figure', count: 'Figure: 3 built-in poses', clearDisabled: true, status: CHOOSE });
    expect(state.rows.some((row) => row.endsWith(':active'))).toBe(false);

    await page.evaluate(() => document.querySelector<HTMLButtonElement>('#boneControls [data-delete-model-id="1"]')!.click());
    expect(await panel(page)).toMatchObject({ shown: 'none', active: 'None' });
  });
});

describe('metadata edge cases', () => {
  let page: Page;
  beforeAll(async () => {
    page = await openProbe();
  });
  afterAll(() => closePage(page));

  it('keeps the panel hidden for smartPoses that are not a list', async () => {
    await addModel(page, figureWithPoses({ name: 'Wave', bones: [] }), 'object.qm3d');
    expect(await panel(page)).toMatchObject({ shown: 'none', active: 'None' });
  });

  it('shows one pose named with markup characters as typed and applies text numbers and out-of-range values', async () => {
    await addModel(page, figureWithPoses([{ name: 'Arm <&> up', bones: [{ bone: 'Upper_Arm_L', rx: '150', sx: 2 }] }]), 'one.qm3d');
    const state = await panel(page);
    expect(state).toMatchObject({ shown: 'block', count: 'One: 1 built-in pose' });
    expect(state.rows).toHaveLength(1);
    expect(state.rows[0]).toMatch(/:Arm <&> up:1 bones$/);
    await choose(page, 'Arm <&> up');
    const { Upper_Arm_L } = await controls(page, ['Upper_Arm_L'], 1);
    expect(Upper_Arm_L).toMatchObject({ rx: 150, sx: 2 });
    const shown = await page.evaluate(() => {
      const bone = window.__posingProbe.sceneState.modelRecords[1]!.bones.find((b) => b.name === 'Upper_Arm_L')!;
      return document.querySelector<HTMLInputElement>(`#boneControls input[data-uuid="${bone.uuid}"][data-control="rx"]`)!.value;
    });
    expect(shown).toBe('100');
  });

  it('names a pose whose name is null "null", counts bone entries that are not objects and applies the rest', async () => {
    await addModel(page, figureWithPoses([{ name: null, bones: [null, 'Upper_Arm_L', 3, { bone: 'Upper_Arm_L', rx: 30 }] }]), 'odd.qm3d');
    const state = await panel(page);
    expect(state).toMatchObject({ shown: 'block', count: 'Odd: 1 built-in pose' });
    expect(state.rows).toEqual([expect.stringMatching(/^\d+:null:4 bones$/)]);
    await choose(page, 'null');
    // The model added since the last applied pose counts as a change: the dialog asks first.
    expect((await panel(page)).dialog).toBe(true);
    await click(page, 'applySmartPoseAnywayButton');
    expect((await controls(page, ['Upper_Arm_L'], 2)).Upper_Arm_L).toMatchObject({ rx: 30, sx: 1 });
    expect((await panel(page)).status).toBe('Applied: null.');
  });
});
