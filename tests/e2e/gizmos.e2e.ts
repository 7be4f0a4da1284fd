// The rotate, move and ground-turn gizmos and click picking in Chromium, on a
// build of the page with a window on the gizmo state (support/gizmo-probe).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { fixturesDir } from './support/paths';
import { buildGizmoProbe } from './support/gizmo-probe/build';

const figureText = readFileSync(join(fixturesDir, 'figure.qm3d'), 'utf8');

let browser: Browser;
let server: StaticServer;

beforeAll(async () => {
  const dir = await buildGizmoProbe();
  browser = await launchChromium();
  server = await startStaticServer(dir);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function openFigurePage(): Promise<Page> {
  const { page } = await openPage(browser, `${server.url}/`, { viewport: { width: 1100, height: 800 } });
  page.on('dialog', (dialog) => void dialog.accept());
  await page.waitForFunction(() => Boolean(window.__gizmoProbe) && typeof (window as unknown as Record<string, unknown>).quillmoorAddQM3DText === 'function');
  await page.evaluate(
    (text) => (window as unknown as { quillmoorAddQM3DText: (t: string, n: string) => Promise<true> }).quillmoorAddQM3DText(text, 'figure.qm3d'),
    figureText,
  );
  return page;
}

const closePage = (page: Page | undefined) => page?.context().close().catch(() => undefined);

const uuidOf = (page: Page, name: string) =>
  page.evaluate((n) => window.__gizmoProbe.sceneRig()!.bones.find((b) => b.name === n)!.uuid, name);

/** Opens the card and its group, then clicks the button. */
async function press(page: Page, selector: string): Promise<void> {
  await page.evaluate((s) => {
    const button = document.querySelector<HTMLElement>(s)!;
    const card = button.closest<HTMLDetailsElement>('details.bone-card')!;
    card.open = true;
    card.closest<HTMLDetailsElement>('details.bone-group')!.open = true;
  }, selector);
  await page.locator(selector).scrollIntoViewIfNeeded();
  await page.click(selector);
}

/** What the gizmos, the label and the card buttons show. */
function gizmoView(page: Page) {
  return page.evaluate(() => {
    const p = window.__gizmoProbe;
    const describe = (g: ReturnType<typeof p.rotateGizmo>) => ({
      bone: g.object?.name ?? null,
      mode: g.mode,
      space: g.space,
      size: g.size,
      axes: [g.showX, g.showY, g.showZ],
      visible: g.visible,
    });
    return {
      rotate: describe(p.rotateGizmo()),
      move: describe(p.moveGizmo()),
      label: document.getElementById('selectedBoneName')!.textContent,
      mode: p.gizmoState.gizmoMode,
      selected: p.gizmoState.selectedBone?.name ?? null,
      active: [...document.querySelectorAll('#boneControls button.active')].map((b) => b.textContent),
      buttons: Object.fromEntries(
        [...document.querySelectorAll<HTMLElement>('#boneControls details.bone-card')].map((card) => [
          card.querySelector('summary')!.textContent,
          [...card.querySelectorAll('button.bone-gizmo-button')].map((b) => b.textContent),
        ]),
      ),
      activeModelCards: document.querySelectorAll('#boneControls .active-model-tab').length,
      moveDisabled: document.querySelectorAll('#boneControls .optional-move-controls.move-disabled').length,
    };
  });
}

async function setMoveAll(page: Page, on: boolean): Promise<void> {
  const box = page.locator('#enableMoveAllBones');
  await box.scrollIntoViewIfNeeded();
  if (on) await box.check();
  else await box.uncheck();
}

describe('attaching, switching and detaching', () => {
  let page: Page;
  let root: string;
  let head: string;
  beforeAll(async () => {
    page = await openFigurePage();
    root = await uuidOf(page, 'Root');
    head = await uuidOf(page, 'Head');
  });
  afterAll(() => closePage(page));

  it('gives a root card the move arrows, switches to the ground ring and back, and hides again', async () => {
    expect((await gizmoView(page)).label).toBe('Gizmo: None');
    await press(page, `button[data-gizmo-uuid="${root}"]`);
    let view = await gizmoView(page);
    expect(view.move).toEqual({ bone: 'Root', mode: 'translate', space: 'world', size: 0.72, axes: [true, true, true], visible: true });
    expect(view.rotate).toMatchObject({ bone: null, visible: false });
    expect(view.label).toBe('Move model gizmo: Object');
    expect(view.buttons['Figure']).toEqual(['Hide Move Gizmo', 'Turn on Ground']);
    expect(view.active).toEqual(['Hide Move Gizmo']);
    expect(view.activeModelCards).toBe(1);

    await press(page, `button[data-turn-gizmo-uuid="${root}"]`);
    view = await gizmoView(page);
    expect(view.rotate).toEqual({ bone: 'Root', mode: 'rotate', space: 'world', size: 0.75, axes: [false, true, false], visible: true });
    expect(view.move).toMatchObject({ bone: null, visible: false, axes: [true, true, true] });
    expect(view.label).toBe('Ground turn gizmo: Object');
    expect(view.buttons['Figure']).toEqual(['Show Move Gizmo', 'Hide Ground Turn Gizmo']);

    await press(page, `button[data-turn-gizmo-uuid="${root}"]`);
    view = await gizmoView(page);
    expect(view.rotate).toMatchObject({ bone: null, visible: false, axes: [true, true, true] });
    expect(view).toMatchObject({ label: 'Gizmo: None', mode: null, selected: null, active: [], activeModelCards: 0 });
    expect(view.buttons['Figure']).toEqual(['Show Move Gizmo', 'Turn on Ground']);
  });

  it('gives a regular bone rings only with move-all off, and arrows at once when it goes on and off', async () => {
    await press(page, `button[data-gizmo-uuid="${head}"]`);
    let view = await gizmoView(page);
    expect(view.rotate).toEqual({ bone: 'Head', mode: 'rotate', space: 'local', size: 0.88, axes: [true, true, true], visible: true });
    expect(view.move).toEqual({ bone: 'Head', mode: 'translate', space: 'world', size: 0.55, axes: [false, false, false], visible: false });
    expect(view.label).toBe('Rotation gizmo: Head');
    expect(view.buttons['Head']).toEqual(['Hide Rotation Gizmo']);
    expect(view.buttons['Hips']).toEqual(['Show Rotation Gizmo']);
    expect(view.moveDisabled).toBe(7);

    await setMoveAll(page, true);
    view = await gizmoView(page);
    expect(view.move).toMatchObject({ bone: 'Head', axes: [true, true, true], visible: true });
    expect(view.label).toBe('Rotate + Move gizmo: Head');
    expect(view.buttons['Head']).toEqual(['Hide Rotate + Move Gizmo']);
    expect(view.buttons['Hips']).toEqual(['Show Rotate + Move Gizmo']);
    expect(view.moveDisabled).toBe(0);
    expect(await page.textContent('#status')).toBe('Move Tool enabled for all bones.');

    await setMoveAll(page, false);
    view = await gizmoView(page);
    expect(view.move).toMatchObject({ bone: 'Head', axes: [false, false, false], visible: false });
    expect(view.label).toBe('Rotation gizmo: Head');
    expect(view.buttons['Head']).toEqual(['Hide Rotation Gizmo']);
    expect(view.buttons['Hips']).toEqual(['Show Rotation Gizmo']);
    expect(await page.textContent('#status')).toBe('Move Tool disabled for regular bones. Root bones remain movable.');
  });

  it('keeps a ground turn a ground turn across a move-all change', async () => {
    await press(page, `button[data-turn-gizmo-uuid="${root}"]`);
    await setMoveAll(page, true);
    const view = await gizmoView(page);
    expect(view.mode).toBe('turn');
    expect(view.rotate).toMatchObject({ bone: 'Root', axes: [false, true, false] });
    expect(view.buttons['Figure']).toEqual(['Show Move Gizmo', 'Hide Ground Turn Gizmo']);
    await setMoveAll(page, false);
  });

  it('attaches on a double-click of a card title only when the bone may move', async () => {
    await press(page, `button[data-turn-gizmo-uuid="${root}"]`);
    expect((await gizmoView(page)).mode).toBe(null);
    const dblclickTitle = (uuid: string) =>
      page.evaluate((id) => {
        const summary = document.querySelector(`details.bone-card[data-bone-uuid="${id}"] > summary`)!;
        summary.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
      }, uuid);
    const cameraAt = () => page.evaluate(() => window.__gizmoProbe.camera().position.toArray());

    const before = await cameraAt();
    await dblclickTitle(head);
    expect((await gizmoView(page)).mode).toBe(null);
    expect(await cameraAt()).toEqual(before);

    await dblclickTitle(root);
    let view = await gizmoView(page);
    expect(view).toMatchObject({ mode: 'move', selected: 'Root', label: 'Move model gizmo: Object' });
    expect(await cameraAt()).not.toEqual(before);

    await setMoveAll(page, true);
    await dblclickTitle(head);
    view = await gizmoView(page);
    expect(view).toMatchObject({ mode: 'combined', selected: 'Head', active: ['Hide Rotate + Move Gizmo'] });
    await setMoveAll(page, false);
  });

  it('keeps the holding button marked when the panel is rebuilt for a second model', async () => {
    await press(page, `button[data-gizmo-uuid="${root}"]`);
    await page.evaluate(
      (text) => (window as unknown as { quillmoorAddQM3DText: (t: string, n: string) => Promise<true> }).quillmoorAddQM3DText(text, 'figure.qm3d'),
      figureText,
    );
    const view = await gizmoView(page);
    expect(view).toMatchObject({ mode: 'move', selected: 'Root', active: ['Hide Move Gizmo'], activeModelCards: 1 });
    expect(view.buttons['Figure 2']).toEqual(['Show Move Gizmo', 'Turn on Ground']);
    await press(page, `button[data-gizmo-uuid="${root}"]`);
    expect((await gizmoView(page)).mode).toBe(null);
  });
});

/** Screen point of a bone's world position, in client pixels. */
function screenPointOf(page: Page, uuid: string) {
  return page.evaluate((id) => {
    const p = window.__gizmoProbe;
    const bone = p.sceneRig()!.bones.find((b) => b.uuid === id)!;
    const ndc = bone.getWorldPosition(new p.THREE.Vector3()).project(p.camera());
    const rect = p.canvas().getBoundingClientRect();
    return { x: rect.left + ((ndc.x + 1) / 2) * rect.width, y: rect.top + ((1 - ndc.y) / 2) * rect.height };
  }, uuid);
}

const undoDepth = (page: Page) => page.evaluate(() => window.__gizmoProbe.poseHistoryState.undoStack.length);

function boneState(page: Page, uuid: string) {
  return page.evaluate((id) => {
    const p = window.__gizmoProbe;
    const bone = p.sceneRig()!.bones.find((b) => b.uuid === id)!;
    const c = p.boneControlsByUuid.get(id)!;
    const slider = (name: string) => document.querySelector<HTMLInputElement>(`input[data-uuid="${id}"][data-control="${name}"]`)!.value;
    return {
      quaternion: bone.quaternion.toArray(),
      position: bone.position.toArray(),
      rest: p.rest.restQuaternions.get(id)!.toArray(),
      restPosition: p.rest.restPositions.get(id)!.toArray(),
      control: { ...c, gizmoQuaternion: c.gizmoQuaternion.toArray() },
      sliders: { rx: slider('rx'), ry: slider('ry'), rz: slider('rz'), tx: slider('tx') },
    };
  }, uuid);
}

const expectCloseArray = (a: number[], b: number[], digits = 6) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i]!, digits));

describe('gizmo drags', () => {
  let page: Page;
  let head: string;
  let root: string;
  beforeAll(async () => {
    page = await openFigurePage();
    head = await uuidOf(page, 'Head');
    root = await uuidOf(page, 'Root');
  });
  afterAll(() => closePage(page));

  /** A rotate drag about the bone's X ring through the gizmo's own pointer API, in several steps. */
  const rotateDrag = () =>
    page.evaluate(() => {
      type Pointer = { x: number; y: number; button: number };
      // The pointer methods that the gizmo's own canvas handlers call (untyped in three's declarations).
      const gizmo = window.__gizmoProbe.rotateGizmo() as ReturnType<typeof window.__gizmoProbe.rotateGizmo> & {
        pointerDown(pointer: Pointer): void;
        pointerMove(pointer: Pointer): void;
        pointerUp(pointer: Pointer): void;
      };
      gizmo.updateMatrixWorld(true);
      const start = gizmo.object!.getWorldPosition(new window.__gizmoProbe.THREE.Vector3()).project(window.__gizmoProbe.camera());
      gizmo.axis = 'X';
      gizmo.pointerDown({ x: start.x, y: start.y + 0.05, button: 0 });
      for (let i = 1; i <= 5; i++) gizmo.pointerMove({ x: start.x + 0.01 * i, y: start.y + 0.05 + 0.04 * i, button: -1 });
      gizmo.pointerUp({ x: start.x + 0.05, y: start.y + 0.25, button: 0 });
    });

  it('writes a rotate drag back as the gizmo quaternion and the shown angles, one undo step', async () => {
    await press(page, `button[data-gizmo-uuid="${head}"]`);
    const depth = await undoDepth(page);
    await rotateDrag();
    const state = await boneState(page, head);
    expect(state.control.hasGizmoQuaternion).toBe(true);
    expect(state.quaternion).not.toEqual(state.rest);
    const expected = await page.evaluate(
      ([rest, offset]) => new window.__gizmoProbe.THREE.Quaternion().fromArray(rest).multiply(new window.__gizmoProbe.THREE.Quaternion().fromArray(offset)).toArray(),
      [state.rest, state.control.gizmoQuaternion] as const,
    );
    expectCloseArray(state.quaternion, expected);
    for (const axis of ['rx', 'ry', 'rz'] as const) {
      expect(Math.abs(state.control[axis])).toBeLessThanOrEqual(100);
      expect(Number(state.sliders[axis])).toBe(Math.round(state.control[axis]));
    }
    expect(Math.abs(state.control.rx)).toBeGreaterThan(1);
    expect(await undoDepth(page)).toBe(depth + 1);

    await page.click('#undoPoseButton');
    const undone = await boneState(page, head);
    expectCloseArray(undone.quaternion, undone.rest);
    expect(undone.control.hasGizmoQuaternion).toBe(false);
  });

  it('drops the gizmo rotation when the Rotation X slider moves afterwards', async () => {
    await rotateDrag();
    await page.evaluate((id) => {
      const slider = document.querySelector<HTMLInputElement>(`input[data-uuid="${id}"][data-control="rx"]`)!;
      slider.value = '20';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }, head);
    const state = await boneState(page, head);
    expect(state.control.hasGizmoQuaternion).toBe(false);
    const expected = await page.evaluate(
      ([rest, c]) => {
        const { Euler, MathUtils, Quaternion } = window.__gizmoProbe.THREE;
        const offset = new Quaternion().setFromEuler(new Euler(c.rx * MathUtils.DEG2RAD, c.ry * MathUtils.DEG2RAD, c.rz * MathUtils.DEG2RAD));
        return new Quaternion().fromArray(rest).multiply(offset).toArray();
      },
      [state.rest, state.control] as const,
    );
    expect(state.control.rx).toBe(20);
    expectCloseArray(state.quaternion, expected);
  });

  it('writes a move drag on the X arrow back into the Move values, one undo step', async () => {
    await press(page, `button[data-gizmo-uuid="${root}"]`);
    const depth = await undoDepth(page);
    await page.evaluate(() => {
      type Pointer = { x: number; y: number; button: number };
      const gizmo = window.__gizmoProbe.moveGizmo() as ReturnType<typeof window.__gizmoProbe.moveGizmo> & {
        pointerDown(pointer: Pointer): void;
        pointerMove(pointer: Pointer): void;
        pointerUp(pointer: Pointer): void;
      };
      gizmo.updateMatrixWorld(true);
      const start = gizmo.object!.getWorldPosition(new window.__gizmoProbe.THREE.Vector3()).project(window.__gizmoProbe.camera());
      gizmo.axis = 'X';
      gizmo.pointerDown({ x: start.x, y: start.y, button: 0 });
      for (let i = 1; i <= 4; i++) gizmo.pointerMove({ x: start.x + 0.03 * i, y: start.y, button: -1 });
      gizmo.pointerUp({ x: start.x + 0.12, y: start.y, button: 0 });
    });
    const state = await boneState(page, root);
    const offset = state.position.map((v, i) => v - state.restPosition[i]!);
    expect(Math.hypot(...offset)).toBeGreaterThan(0.01);
    expectCloseArray([state.control.tx, state.control.ty, state.control.tz], offset, 9);
    expect(Number(state.sliders.tx)).toBeCloseTo(Math.max(-1, Math.min(1, state.control.tx)), 2);
    expect(await undoDepth(page)).toBe(depth + 1);
    expect((await gizmoView(page)).selected).toBe('Root');
  });
});

describe('click picking', () => {
  let page: Page;
  beforeAll(async () => {
    page = await openFigurePage();
  });
  afterAll(() => closePage(page));

  it('selects the model\u2019s bone nearest to the clicked point and shows its card alone', async () => {
    const target = await page.evaluate(() => {
      const p = window.__gizmoProbe;
      const { Raycaster, Vector2, Vector3 } = p.THREE;
      const record = p.sceneState.modelRecords[0]!;
      const head = record.bones.find((b) => b.name === 'Head')!;
      const ndc = head.getWorldPosition(new Vector3()).project(p.camera());
      const rect = p.canvas().getBoundingClientRect();
      // Scan round the head's screen point for one on the canvas that hits the figure.
      for (let r = 0; r < 60; r += 3) {
        for (const [dx, dy] of [[0, 0], [r, 0], [-r, 0], [0, r], [0, -r]]) {
          const x = rect.left + ((ndc.x + 1) / 2) * rect.width + dx!;
          const y = rect.top + ((1 - ndc.y) / 2) * rect.height + dy!;
          if (document.elementFromPoint(x, y) !== p.canvas()) continue;
          const ray = new Raycaster();
          ray.setFromCamera(new Vector2(((x - rect.left) / rect.width) * 2 - 1, -((y - rect.top) / rect.height) * 2 + 1), p.camera());
          const hit = ray.intersectObjects(record.meshes, false)[0];
          if (!hit) continue;
          let best = '';
          let bestDistance = Infinity;
          for (const bone of record.bones) {
            if (!p.boneControlsByUuid.has(bone.uuid)) continue;
            const d = bone.getWorldPosition(new Vector3()).distanceToSquared(hit.point);
            if (d < bestDistance) [best, bestDistance] = [bone.name, d];
          }
          return { x, y, expected: best };
        }
      }
      return null;
    });
    expect(target).not.toBeNull();
    await page.mouse.click(target!.x, target!.y);
    const view = await gizmoView(page);
    expect(view.selected).toBe(target!.expected);
    const cards = await page.evaluate(() => ({
      open: [...document.querySelectorAll<HTMLDetailsElement>('details.bone-card')].filter((c) => c.open).map((c) => c.classList.contains('selected-bone-card')),
      groups: [...document.querySelectorAll<HTMLDetailsElement>('details.bone-group')].filter((g) => g.open).length,
    }));
    expect(cards).toEqual({ open: [true], groups: 1 });
  });

  it('drops the gizmo and collapses the panel on a click on empty space; a drag picks nothing', async () => {
    const empty = await page.evaluate(() => {
      const p = window.__gizmoProbe;
      const rect = p.canvas().getBoundingClientRect();
      for (let x = rect.right - 20; x > rect.left; x -= 40) {
        const y = rect.top + 20;
        if (document.elementFromPoint(x, y) === p.canvas()) return { x, y };
      }
      return null;
    });
    expect(empty).not.toBeNull();
    // A press and release 6 pixels apart is a camera drag, not a click.
    await page.mouse.move(empty!.x, empty!.y);
    await page.mouse.down();
    await page.mouse.move(empty!.x + 6, empty!.y);
    await page.mouse.up();
    expect((await gizmoView(page)).selected).not.toBeNull();

    await page.mouse.click(empty!.x, empty!.y);
    const view = await gizmoView(page);
    expect(view).toMatchObject({ selected: null, label: 'Gizmo: None' });
    const open = await page.evaluate(() => document.querySelectorAll('details.bone-group[open], details.bone-card[open]').length);
    expect(open).toBe(0);
    expect(await page.evaluate(() => document.querySelectorAll('.selected-bone-card').length)).toBe(0);
  });
});
