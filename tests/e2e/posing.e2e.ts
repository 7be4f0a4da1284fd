// Posing from the bone panel, framing and the pose history in Chromium, with
// real models added through the page's own entry points. The shipped page
// (QM_DIST_DIR, default build/dist) checks the panel; a build of the same page
// with a read-only probe of the posing state (support/posing-probe) checks
// bones, history stacks and the camera.
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage, type OpenedPage } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { fixturesDir, repoRoot } from './support/paths';
import { buildPosingProbe } from './support/posing-probe/build';
import { modelSizeRange, moveRange, rangeShownValue, rotationRange, scaleRange } from '../../frontend/posing/slider-values';

const distDir = process.env.QM_DIST_DIR ?? resolve(repoRoot, 'build', 'dist');
const figureText = readFileSync(join(fixturesDir, 'figure.qm3d'), 'utf8');
const knightFile = join(fixturesDir, 'Knight.glb');

let browser: Browser;
let distServer: StaticServer;
let probeServer: StaticServer;
const opened: OpenedPage[] = [];

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`No built page in ${distDir}; build it first (npx vite build) or set QM_DIST_DIR`);
  }
  const probeDir = await buildPosingProbe();
  browser = await launchChromium();
  distServer = await startStaticServer(distDir);
  probeServer = await startStaticServer(probeDir);
});

afterAll(async () => {
  for (const page of opened) await page.close().catch(() => undefined);
  await browser?.close();
  await distServer?.close();
  await probeServer?.close();
});

/** Opens the page in its own context; each block closes its page when done, since an open page renders every frame. */
async function open(server: StaticServer): Promise<Page> {
  const result = await openPage(browser, `${server.url}/`, { viewport: { width: 1100, height: 800 } });
  opened.push(result);
  const { page } = result;
  page.on('dialog', (dialog) => void dialog.accept());
  await page.waitForFunction(() => typeof (window as unknown as Record<string, unknown>).quillmoorAddQM3DText === 'function');
  // Runs after the page's own keydown handler: records what it left of each key press.
  await page.evaluate(() => {
    const seen: { key: string; prevented: boolean }[] = [];
    (window as unknown as { __keys: typeof seen }).__keys = seen;
    window.addEventListener('keydown', (event) => seen.push({ key: event.key, prevented: event.defaultPrevented }));
  });
  return page;
}

const openProbe = async () => {
  const page = await open(probeServer);
  await page.waitForFunction(() => Boolean(window.__posingProbe));
  return page;
};

async function addFigure(page: Page, fileName = 'figure.qm3d'): Promise<void> {
  await page.evaluate(
    async ([text, name]) => (window as unknown as { quillmoorAddQM3DText: (t: string, n: string) => Promise<true> }).quillmoorAddQM3DText(text, name),
    [figureText, fileName] as const,
  );
}

async function addKnight(page: Page): Promise<void> {
  await page.setInputFiles('#fileInput', knightFile);
  await page.waitForFunction(() => document.getElementById('status')!.textContent!.startsWith('Added: Knight'));
}

/** Opens the card of the named bone (of the first model that has one) and its group; returns the bone's uuid. */
async function openCard(page: Page, boneName: string, modelIndex = 0): Promise<string> {
  return page.evaluate(
    ([name, index]) => {
      const probe = window.__posingProbe;
      const record = probe.sceneState.modelRecords[index]!;
      const bone = record.bones.find((b) => b.name === name);
      if (!bone) throw new Error(`no bone ${name}`);
      const card = document.querySelector<HTMLDetailsElement>(`#boneControls details.bone-card[data-bone-uuid="${bone.uuid}"]`)!;
      card.open = true;
      (card.closest('details.bone-group') as HTMLDetailsElement).open = true;
      return bone.uuid;
    },
    [boneName, modelIndex] as const,
  );
}

const sliderOf = (uuid: string, control: string) => `#boneControls input[data-uuid="${uuid}"][data-control="${control}"]`;

/** Presses the slider's thumb, moves the mouse by each offset in turn (pixels), releases. */
async function dragSlider(page: Page, selector: string, offsets: number[]): Promise<void> {
  const slider = page.locator(selector);
  await slider.scrollIntoViewIfNeeded();
  const { min, max, value } = await slider.evaluate((input: HTMLInputElement) => ({
    min: Number(input.min), max: Number(input.max), value: Number(input.value),
  }));
  const box = (await slider.boundingBox())!;
  const thumbHalf = 8;
  const x = box.x + thumbHalf + ((value - min) / (max - min)) * (box.width - 2 * thumbHalf);
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const offset of offsets) await page.mouse.move(x + offset, y, { steps: 2 });
  await page.mouse.up();
}

async function sliderState(page: Page, selector: string): Promise<{ value: string; label: string }> {
  return page.locator(selector).evaluate((input: HTMLInputElement) => ({
    value: input.value,
    label: input.parentElement!.querySelector('.value')!.textContent!,
  }));
}

async function historyButtons(page: Page) {
  return page.evaluate(() => {
    const disabled = (id: string) => (document.getElementById(id) as HTMLButtonElement).disabled;
    return { undo: disabled('undoPoseButton'), redo: disabled('redoPoseButton'), save: disabled('savePoseButton'), restore: disabled('restorePoseButton') };
  });
}

async function stackSizes(page: Page): Promise<[number, number]> {
  return page.evaluate(() => [window.__posingProbe.poseHistoryState.undoStack.length, window.__posingProbe.poseHistoryState.redoStack.length]);
}

const closePage = (page: Page | undefined) => page?.context().close().catch(() => undefined);

const statusText = (page: Page) => page.evaluate(() => document.getElementById('status')!.textContent);

async function control(page: Page, uuid: string) {
  return page.evaluate((id) => {
    const c = window.__posingProbe.boneControlsByUuid.get(id)!;
    return { ...c, gizmoQuaternion: c.gizmoQuaternion.toArray() };
  }, uuid);
}

/** The bone's local quaternion and its rest quaternion. */
async function boneVsRest(page: Page, uuid: string) {
  return page.evaluate((id) => {
    const probe = window.__posingProbe;
    const bone = probe.sceneRig()!.bones.find((b) => b.uuid === id)!;
    return {
      quaternion: bone.quaternion.toArray(),
      rest: probe.rest.restQuaternions.get(id)!.toArray(),
      position: bone.position.toArray(),
      restPosition: probe.rest.restPositions.get(id)!.toArray(),
    };
  }, uuid);
}

// ---------------------------------------------------------------------------

describe('bone panel on the shipped page', () => {
  let page: Page;
  beforeAll(async () => {
    page = await open(distServer);
    await addFigure(page);
  });
  afterAll(() => closePage(page));

  it('groups the cards in the fixed order with their titles, buttons and slider ranges', async () => {
    const panel = await page.evaluate(() => {
      const groups = [...document.querySelectorAll<HTMLDetailsElement>('#boneControls > details.bone-group')];
      return {
        groups: groups.map((g) => ({
          id: g.dataset.groupId,
          open: g.open,
          title: g.querySelector(':scope > summary > span')!.textContent,
          cards: [...g.querySelectorAll<HTMLDetailsElement>(':scope > .bone-group-body > details.bone-card')].map((c) => ({
            title: c.querySelector(':scope > summary > span')!.textContent,
            open: c.open,
            model: c.dataset.modelRecordId,
            buttons: [...c.querySelectorAll(':scope > .bone-body > button')].map((b) => `${b.getAttribute('type')}:${b.textContent}`),
            tools: c.querySelector('.model-tools-panel')?.textContent ?? null,
          })),
        })),
        sliders: [...document.querySelectorAll<HTMLInputElement>('#boneControls input[type="range"]')].map(
          (s) => `${s.dataset.control ?? 'size'} ${s.min} ${s.max} ${s.step} ${s.dataset.suffix}`,
        ),
        boneList: document.getElementById('boneList')!.textContent,
      };
    });
    expect(panel.groups.map((g) => [g.id, g.title, g.open])).toEqual([
      ['roots', 'Move Models & Objects', true],
      ['head-face', 'Head', false],
      ['body', 'Body', false],
      ['left-arm', 'Left Arm', false],
      ['right-arm', 'Right Arm', false],
      ['left-leg', 'Left Leg', false],
      ['right-leg', 'Right Leg', false],
    ]);
    const cards = panel.groups.flatMap((g) => g.cards);
    expect(cards.map((c) => c.title)).toEqual(['Figure', 'Head', 'Spine Base', 'Hips', 'Left Arm', 'Right Arm', 'Thigh L', 'Thigh R']);
    expect(cards.every((c) => !c.open && c.model === '1')).toBe(true);
    expect(cards[0]!.buttons).toEqual(['button:Show Move Gizmo', 'button:Turn on Ground', 'button:Frame Selected', 'button:Reset This Bone']);
    expect(cards[1]!.buttons).toEqual(['button:Show Rotation Gizmo', 'button:Frame Selected', 'button:Reset This Bone']);
    expect(cards[0]!.tools).toBe(
      'Entire Model SizeUniformly resize this complete GLB without changing its individual bone-scale controls.1.00×Reset Model SizeDelete Model',
    );
    expect(cards.slice(1).every((c) => c.tools === null)).toBe(true);
    const perCard = ['tx -1 1 0.01 ', 'ty -1 1 0.01 ', 'tz -1 1 0.01 ', 'rx -100 100 1 °', 'ry -100 100 1 °', 'rz -100 100 1 °', 'sx 0.5 2 0.01 ', 'sy 0.5 2 0.01 ', 'sz 0.5 2 0.01 '];
    expect(panel.sliders).toEqual(['size 0.10 3.00 0.01 ×', ...perCard, ...Array(7).fill(perCard).flat()]);
    expect(panel.boneList).toBe(
      'Bones found:\nRoot\nHips\nHead\nSpine_01\nUpper_Arm_L\nUpper_Arm_R\nThigh_L\nThigh_R\n_ik_target  (hidden helper)\nNEUTRAL-bone  (hidden helper)',
    );
  });

  it('shows values as the page\u2019s range inputs do', async () => {
    const cases = [
      [moveRange, [1.5, -2.5, 0.123, 0.005, 0.015, -0.005]],
      [rotationRange, [30.4, 57.5, -7.5, 150, -0.4]],
      [scaleRange, [0.2, 1.234, 1.995, 2.5]],
      [modelSizeRange, [0.05, 1.555, 3.2]],
    ] as const;
    const shown = await page.evaluate((list) => list.map(([range, values]) => values.map((v) => {
      const input = document.createElement('input');
      input.type = 'range';
      input.min = range.min;
      input.max = range.max;
      input.step = range.step;
      input.value = String(v);
      return Number(input.value);
    })), cases.map(([range, values]) => [range, [...values]] as const));
    expect(shown).toEqual(cases.map(([range, values]) => values.map((v) => rangeShownValue(v, range))));
  });

  it('prefixes regular titles with the model once a second model is added, and keeps posed values', async () => {
    await page.evaluate(() => {
      const head = [...document.querySelectorAll('#boneControls details.bone-card')].find((c) => c.textContent!.startsWith('Head'))!;
      const slider = head.querySelector<HTMLInputElement>('input[data-control="rx"]')!;
      slider.value = '30';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await addFigure(page);
    const titles = await page.evaluate(() => [...document.querySelectorAll('#boneControls details.bone-card > summary > span')].map((s) => s.textContent));
    expect(titles.slice(0, 4)).toEqual(['Figure', 'Figure 2', 'Figure \u2014 Head', 'Figure 2 \u2014 Head']);
    const headSliders = await page.evaluate(() =>
      [...document.querySelectorAll('#boneControls details.bone-card')]
        .filter((c) => c.textContent!.includes('Head'))
        .map((c) => {
          const s = c.querySelector<HTMLInputElement>('input[data-control="rx"]')!;
          return `${s.value} ${s.parentElement!.querySelector('.value')!.textContent}`;
        }),
    );
    expect(headSliders).toEqual(['30 30°', '0 0°']);
    expect(await historyButtons(page)).toEqual({ undo: true, redo: true, save: false, restore: true });
  });
});

describe('slider gestures', () => {
  let page: Page;
  let head: string;
  beforeAll(async () => {
    page = await openProbe();
    await addFigure(page);
    head = await openCard(page, 'Head');
    await openCard(page, 'Root');
  });
  afterAll(() => closePage(page));

  it('turns one Rotation drag, press to release, into one undo step', async () => {
    await dragSlider(page, sliderOf(head, 'rx'), [20, 45, 70]);
    const dragged = await control(page, head);
    expect(dragged.rx).toBeGreaterThan(10);
    expect(await stackSizes(page)).toEqual([1, 0]);
    const posed = await boneVsRest(page, head);
    expect(posed.quaternion).not.toEqual(posed.rest);

    await page.click('#undoPoseButton');
    expect(await control(page, head)).toMatchObject({ rx: 0 });
    expect(await sliderState(page, sliderOf(head, 'rx'))).toEqual({ value: '0', label: '0°' });
    const back = await boneVsRest(page, head);
    expect(back.quaternion).toEqual(back.rest);
    expect(await historyButtons(page)).toMatchObject({ undo: true, redo: false });
    expect(await statusText(page)).toBe('Undid the last pose change.');
  });

  it.each([
    ['Scene Zoom / Size', '#modelScale', () => window.__posingProbe.sceneState.modelGroup!.scale.x],
    ['Entire Model Size', '#boneControls input[data-model-resize-id="1"]', () => window.__posingProbe.sceneState.modelRecords[0]!.modelScale],
  ])('undoes a %s drag as a whole in one step', async (_name, selector, read) => {
    const [undoBefore] = await stackSizes(page);
    const start = await page.evaluate(read);
    await dragSlider(page, selector, [15, 30, 50]);
    expect(await page.evaluate(read)).not.toBe(start);
    expect((await stackSizes(page))[0]).toBe(undoBefore + 1);
    await page.click('#undoPoseButton');
    expect(await page.evaluate(read)).toBe(start);
    expect(Number((await page.locator(selector).inputValue()))).toBe(start);
  });

  it('records nothing for Floor Repeat', async () => {
    const [undoBefore] = await stackSizes(page);
    await page.evaluate(() => {
      const repeat = document.getElementById('floorRepeat') as HTMLInputElement;
      repeat.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      repeat.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
      repeat.value = '12';
      repeat.dispatchEvent(new Event('input', { bubbles: true }));
      repeat.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect((await stackSizes(page))[0]).toBe(undoBefore);
    expect(await page.evaluate(() => window.__posingProbe.poseHistoryState.sliderGestureSnapshot())).toBeNull();
  });

  it('records nothing for a slider moved away and back, and keeps the redo stack', async () => {
    await dragSlider(page, sliderOf(head, 'rz'), [40]);
    await page.click('#undoPoseButton');
    const [undoBefore, redoBefore] = await stackSizes(page);
    expect(redoBefore).toBeGreaterThan(0);

    await dragSlider(page, sliderOf(head, 'sx'), [0]);
    expect(await sliderState(page, sliderOf(head, 'sx'))).toEqual({ value: '1', label: '1.00' });
    await dragSlider(page, sliderOf(head, 'sx'), [30, 60, 20, 0]);
    expect(await control(page, head)).toMatchObject({ sx: 1 });
    expect(await stackSizes(page)).toEqual([undoBefore, redoBefore]);
    expect(await historyButtons(page)).toMatchObject({ redo: false });
  });

  it('takes a keyboard-focused slider\u2019s arrow steps back with one undo', async () => {
    const [undoBefore] = await stackSizes(page);
    await page.locator(sliderOf(head, 'ry')).focus();
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    expect(await control(page, head)).toMatchObject({ ry: 3 });
    expect((await stackSizes(page))[0]).toBe(undoBefore + 1);
    await page.click('#undoPoseButton');
    expect(await control(page, head)).toMatchObject({ ry: 0 });
  });

  it('drops a gizmo rotation when a Rotation slider moves, and keeps it for Scale', async () => {
    await page.evaluate((id) => {
      const c = window.__posingProbe.boneControlsByUuid.get(id)!;
      c.hasGizmoQuaternion = true;
      c.gizmoQuaternion.set(0, 0, Math.sin(0.5), Math.cos(0.5));
    }, head);
    await dragSlider(page, sliderOf(head, 'sy'), [25]);
    expect((await control(page, head)).hasGizmoQuaternion).toBe(true);
    await dragSlider(page, sliderOf(head, 'rx'), [25]);
    const after = await control(page, head);
    expect(after.hasGizmoQuaternion).toBe(false);
    expect(after.gizmoQuaternion).toEqual([0, 0, 0, 1]);
  });
});

describe('keyboard shortcuts', () => {
  let page: Page;
  let head: string;
  beforeAll(async () => {
    page = await openProbe();
    await addFigure(page);
    head = await openCard(page, 'Head');
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.type = 'text';
      field.id = 'probeTextField';
      document.getElementById('ui')!.appendChild(field);
    });
  });
  afterAll(() => closePage(page));

  async function press(focus: string | null, keys: string): Promise<{ stacks: [number, number]; prevented: boolean }> {
    if (focus) await page.locator(focus).focus();
    else await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press(keys);
    const prevented = await page.evaluate(() => (window as unknown as { __keys: { prevented: boolean }[] }).__keys.at(-1)!.prevented);
    return { stacks: await stackSizes(page), prevented };
  }

  it('acts like the buttons except while typing, and never with Alt', async () => {
    await dragSlider(page, sliderOf(head, 'rx'), [30]);
    await dragSlider(page, sliderOf(head, 'ry'), [30]);
    expect(await stackSizes(page)).toEqual([2, 0]);

    expect(await press('#probeTextField', 'Control+z')).toEqual({ stacks: [2, 0], prevented: false });
    expect(await press('#enableMoveAllBones', 'Control+z')).toEqual({ stacks: [2, 0], prevented: false });
    expect(await press(null, 'Control+Alt+z')).toEqual({ stacks: [2, 0], prevented: false });
    expect(await press(sliderOf(head, 'rz'), 'Control+z')).toEqual({ stacks: [1, 1], prevented: true });
    expect(await statusText(page)).toBe('Undid the last pose change.');
    expect(await press(null, 'Meta+z')).toEqual({ stacks: [0, 2], prevented: true });
    expect(await press(null, 'Control+z')).toEqual({ stacks: [0, 2], prevented: true });
    expect(await press(null, 'Control+Shift+Y')).toEqual({ stacks: [1, 1], prevented: true });
    expect(await statusText(page)).toBe('Redid the pose change.');
    expect(await press('#probeTextField', 'Control+y')).toEqual({ stacks: [1, 1], prevented: false });
    expect(await press(null, 'Control+Shift+Z')).toEqual({ stacks: [2, 0], prevented: true });
    expect(await press(null, 'Control+y')).toEqual({ stacks: [2, 0], prevented: true });
    expect(await press(null, 'Control+s')).toEqual({ stacks: [2, 0], prevented: false });
  });
});

describe('Frame Selected', () => {
  let page: Page;
  beforeAll(async () => {
    page = await openProbe();
    await addFigure(page);
    await addKnight(page);
  });
  afterAll(() => closePage(page));

  /** Clicks the bone's Frame Selected button; returns the camera before and after, and the expected framing. */
  async function frame(boneName: string, modelIndex: number) {
    const uuid = await openCard(page, boneName, modelIndex);
    const before = await page.evaluate(() => {
      const p = window.__posingProbe;
      return { position: p.camera().position.toArray(), target: p.orbitTarget().toArray() };
    });
    const [undoBefore] = await stackSizes(page);
    const statusBefore = await statusText(page);
    await page.locator(`#boneControls button[data-frame-uuid="${uuid}"]`).scrollIntoViewIfNeeded();
    await page.click(`#boneControls button[data-frame-uuid="${uuid}"]`);
    const after = await page.evaluate((id) => {
      const p = window.__posingProbe;
      const { Box3, Vector3 } = p.THREE;
      const bone = p.sceneRig()!.bones.find((b) => b.uuid === id)!;
      const group = p.sceneState.modelGroup!;
      const diagonal = new Box3().setFromObject(group).getSize(new Vector3()).length();
      return {
        position: p.camera().position.toArray(),
        target: p.orbitTarget().toArray(),
        near: p.camera().near,
        far: p.camera().far,
        boneWorld: bone.getWorldPosition(new Vector3()).toArray(),
        diagonal,
        character: (() => {
          const g = p.sceneState.exportGroups.find((e) => e.rootBone?.name === 'Root_Character');
          if (!g) return null;
          const box = new Box3();
          for (const mesh of g.meshes) box.expandByObject(mesh);
          return { center: box.getCenter(new Vector3()).toArray(), size: box.getSize(new Vector3()).toArray() };
        })(),
      };
    }, uuid);
    expect((await stackSizes(page))[0]).toBe(undoBefore);
    expect(await statusText(page)).toBe(statusBefore);
    return { before, after };
  }

  const sub = (a: number[], b: number[]) => a.map((v, i) => v - b[i]!);
  const length = (a: number[]) => Math.hypot(...a);
  const unit = (a: number[]) => a.map((v) => v / length(a));
  const expectClose = (a: number[], b: number[], digits = 6) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i]!, digits));
  const distanceFor = (side: number) => (Math.max(side, 0.1) / (2 * Math.tan(Math.PI / 8))) * 1.65;

  it('frames a small cube around a bone of a QM3D model, keeping the viewing direction', async () => {
    const { before, after } = await frame('Head', 0);
    const half = Math.max(0.08 * after.diagonal, 0.15);
    const distance = distanceFor(2 * half);
    expectClose(after.target, after.boneWorld);
    expect(length(sub(after.position, after.target))).toBeCloseTo(distance, 6);
    expectClose(unit(sub(after.position, after.target)), unit(sub(before.position, before.target)));
    expect(after.near).toBeCloseTo(Math.max(distance / 1000, 0.001), 9);
    expect(after.far).toBe(1000);
  });

  it('frames the whole character for a bone under its root', async () => {
    const { before, after } = await frame('Head', 1);
    expect(after.character).not.toBeNull();
    const distance = distanceFor(Math.max(...after.character!.size));
    expectClose(after.target, after.character!.center);
    expect(length(sub(after.position, after.target))).toBeCloseTo(distance, 6);
    expectClose(unit(sub(after.position, after.target)), unit(sub(before.position, before.target)));
    expect(after.far).toBeCloseTo(Math.max(distance * 100, 1000), 6);
  });
});

describe('Reset Pose', () => {
  let page: Page;
  let head: string;
  let root: string;
  beforeAll(async () => {
    page = await openProbe();
    await addFigure(page);
    head = await openCard(page, 'Head');
    root = await openCard(page, 'Root');
  });
  afterAll(() => closePage(page));

  it('returns every bone, root bones included, to rest as one undo step', async () => {
    await dragSlider(page, sliderOf(head, 'rx'), [40]);
    await dragSlider(page, sliderOf(root, 'tx'), [40]);
    await dragSlider(page, '#boneControls input[data-model-resize-id="1"]', [40]);
    const sizeBefore = await page.evaluate(() => window.__posingProbe.sceneState.modelRecords[0]!.modelScale);
    const [undoBefore] = await stackSizes(page);

    await page.click('#resetPoseButton');
    expect(await statusText(page)).toBe('Pose reset. Use Undo or Ctrl+Z to restore the previous pose.');
    for (const uuid of [head, root]) {
      expect(await control(page, uuid)).toMatchObject({ tx: 0, rx: 0, sx: 1, hasGizmoQuaternion: false });
      const state = await boneVsRest(page, uuid);
      expect(state.quaternion).toEqual(state.rest);
      expect(state.position).toEqual(state.restPosition);
    }
    expect(await sliderState(page, sliderOf(head, 'rx'))).toEqual({ value: '0', label: '0°' });
    expect(await sliderState(page, sliderOf(root, 'tx'))).toEqual({ value: '0', label: '0.00' });
    expect(await page.evaluate(() => window.__posingProbe.sceneState.modelRecords[0]!.modelScale)).toBe(sizeBefore);
    expect((await stackSizes(page))[0]).toBe(undoBefore + 1);
    expect(await page.evaluate(() => document.getElementById('customerSmartPosePreviewValue')!.textContent)).toBe('0%');

    await page.click('#resetPoseButton');
    expect((await stackSizes(page))[0]).toBe(undoBefore + 1);

    await page.click('#undoPoseButton');
    expect((await control(page, head)).rx).not.toBe(0);
    expect((await control(page, root)).tx).not.toBe(0);
  });
});

describe('pose checkpoint', () => {
  let page: Page;
  let head: string;
  beforeAll(async () => {
    page = await openProbe();
    await addFigure(page);
    head = await openCard(page, 'Head');
  });
  afterAll(() => closePage(page));

  it('saves without a step and restores as one step, as often as asked', async () => {
    expect(await historyButtons(page)).toEqual({ undo: true, redo: true, save: false, restore: true });
    await dragSlider(page, sliderOf(head, 'rx'), [30]);
    const saved = (await control(page, head)).rx;
    await page.click('#savePoseButton');
    expect(await statusText(page)).toBe('Current pose saved as a temporary checkpoint.');
    expect(await stackSizes(page)).toEqual([1, 0]);
    expect(await historyButtons(page)).toMatchObject({ restore: false });

    await dragSlider(page, sliderOf(head, 'rx'), [-60]);
    expect((await control(page, head)).rx).not.toBe(saved);
    await page.click('#restorePoseButton');
    expect(await statusText(page)).toBe('Restored the saved pose checkpoint.');
    expect((await control(page, head)).rx).toBe(saved);
    expect((await sliderState(page, sliderOf(head, 'rx'))).value).toBe(String(saved));
    expect(await stackSizes(page)).toEqual([3, 0]);

    await page.evaluate(() => (document.getElementById('status')!.textContent = ''));
    await page.click('#restorePoseButton');
    expect(await statusText(page)).toBe('Restored the saved pose checkpoint.');
    expect(await stackSizes(page)).toEqual([3, 0]);
  });

  it('survives adding a model, touching only what it knows, and goes with a removal', async () => {
    await addFigure(page);
    expect(await historyButtons(page)).toEqual({ undo: true, redo: true, save: false, restore: false });
    const otherHead = await openCard(page, 'Head', 1);
    await dragSlider(page, sliderOf(otherHead, 'rx'), [30]);
    await dragSlider(page, sliderOf(head, 'rx'), [-50]);
    const otherPosed = (await control(page, otherHead)).rx;
    await page.click('#restorePoseButton');
    expect((await control(page, otherHead)).rx).toBe(otherPosed);
    expect((await control(page, head)).rx).not.toBe(0);

    await openCard(page, 'Root', 1);
    await page.locator('#boneControls button[data-delete-model-id="2"]').scrollIntoViewIfNeeded();
    await page.click('#boneControls button[data-delete-model-id="2"]');
    await page.waitForFunction(() => window.__posingProbe.sceneState.modelRecords.length === 1);
    expect(await historyButtons(page)).toEqual({ undo: true, redo: true, save: false, restore: true });
  });
});
