// The camera-view buttons and the scene backdrop images in Chromium, on a build
// of the real page whose entry also exposes the camera and the backdrop's scene
// objects (support/viewport-extras-harness). Images are tiny PNGs written here.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage, type OpenedPage } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { buildViewportExtrasHarness } from './support/viewport-extras-harness/build';
import { writeSolidPng } from './support/tiny-images';
import { fixturesDir } from './support/paths';

type Triple = [number, number, number];

let browser: Browser;
let server: StaticServer;
let harnessDir: string | undefined;
let imageDir: string;
const opened: OpenedPage[] = [];

beforeAll(async () => {
  harnessDir = await buildViewportExtrasHarness();
  imageDir = mkdtempSync(join(tmpdir(), 'qm-backdrop-images-'));
  browser = await launchChromium();
  server = await startStaticServer(harnessDir);
});

afterAll(async () => {
  for (const page of opened) await page.close().catch(() => undefined);
  await browser?.close();
  await server?.close();
  if (harnessDir) rmSync(harnessDir, { recursive: true, force: true });
  if (imageDir) rmSync(imageDir, { recursive: true, force: true });
});

interface ExtrasPage {
  page: Page;
  consoleLines: string[];
  pageErrors: Error[];
  /** Texts of the alerts the page showed, in order (each is accepted). */
  alerts: string[];
}

/**
 * The harness page at 960 × 540 (16:9); object URLs made and revoked are recorded.
 * With `clock`, the page's time and animation frames come from Playwright's
 * clock, which runs as real time does until a test pauses it.
 */
async function openExtras({ clock = false, ...options }: { acceptDownloads?: boolean; clock?: boolean } = {}): Promise<ExtrasPage> {
  const result = await openPage(browser, `${server.url}/`, {
    viewport: { width: 960, height: 540 },
    ...options,
    beforeLoad: async (page) => {
      if (clock) await page.clock.install();
      await page.addInitScript(() => {
        const record = { created: [] as string[], revoked: [] as string[] };
        (window as unknown as { __objectUrls: typeof record }).__objectUrls = record;
        const create = URL.createObjectURL.bind(URL);
        const revoke = URL.revokeObjectURL.bind(URL);
        URL.createObjectURL = (blob: Blob | MediaSource) => {
          const url = create(blob);
          record.created.push(url);
          return url;
        };
        URL.revokeObjectURL = (url: string) => {
          record.revoked.push(url);
          revoke(url);
        };
      });
    },
  });
  opened.push(result);
  const alerts: string[] = [];
  result.page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  await result.page.waitForFunction(() => Boolean(window.__viewportExtras));
  return { ...result, alerts };
}

const objectUrls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __objectUrls: { created: string[]; revoked: string[] } }).__objectUrls);
const statusText = (page: Page) => page.evaluate(() => document.getElementById('status')!.textContent);

function expectClose(actual: number[], expected: number[], digits = 4): void {
  expect(actual.length).toBe(expected.length);
  actual.forEach((c, i) => expect(c, `component ${i} of [${actual}]`).toBeCloseTo(expected[i], digits));
}

// ---------------------------------------------------------------------------

describe('camera-view buttons', () => {
  let page: Page;
  let pageErrors: Error[];
  const start: Triple = [0, 2, 6];
  const target: Triple = [0, 0.8, 0];
  const d = Math.hypot(1.2, 6);

  beforeAll(async () => {
    ({ page, pageErrors } = await openExtras({ clock: true }));
  });

  /**
   * Stops the page's clock, presses the button of `view` and lets the move run
   * for `ms` of the page's time, frame by frame; the clock stays stopped, so
   * the move is still under way however slowly the machine runs.
   */
  async function pressViewAndRunFor(view: string, ms: number) {
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.click(`#viewGizmo button[data-view="${view}"]`);
    await page.clock.runFor(ms);
    expect(await page.evaluate(() => window.__viewportExtras.isCameraAnimating())).toBe(true);
  }

  /** Lets the page's clock run as real time does and waits until the move is over. */
  async function finishMove() {
    await page.clock.resume();
    await page.waitForFunction(() => !window.__viewportExtras.isCameraAnimating());
  }

  /** Places the camera, presses the button of `view` and waits until the move is over. */
  async function pressView(view: string, from: Triple = start, at: Triple = target) {
    await page.evaluate(([p, t]) => window.__viewportExtras.placeCamera(p, t), [from, at] as const);
    const started = Date.now();
    await page.click(`#viewGizmo button[data-view="${view}"]`);
    await page.waitForFunction(() => !window.__viewportExtras.isCameraAnimating());
    const elapsed = Date.now() - started;
    // The end state, read a few frames later: the loop's own updates keep it.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const camera = await page.evaluate(() => window.__viewportExtras.camera());
    const marked = await page.evaluate(() => [...document.querySelectorAll('#viewGizmo .active-view')].map((b) => b.getAttribute('data-view')));
    return { camera, marked, elapsed };
  }

  it.each([
    // view, end position, up, screen up
    ['front', [0, 0.8, d], [0, 1, 0], [0, 1, 0]],
    ['back', [0, 0.8, -d], [0, 1, 0], [0, 1, 0]],
    ['left', [-d, 0.8, 0], [0, 1, 0], [0, 1, 0]],
    ['right', [d, 0.8, 0], [0, 1, 0], [0, 1, 0]],
    ['top', [0, 0.8 + d, 0], [0, 0, -1], [0, 0, -1]],
    ['bottom', [0, 0.8 - d, 0], [0, 0, 1], [0, 0, 1]],
    ['home', [3.331, 3.021, 4.627], [0, 1, 0], null],
  ] as [string, Triple, Triple, Triple | null][])('%s ends looking at the target from its side at the same distance', async (view, position, up, screenUp) => {
    const { camera, marked, elapsed } = await pressView(view);
    expectClose(camera.position, position, 3);
    expectClose(camera.target, target, 6);
    expectClose(camera.up, up, 9);
    const towardsTarget = target.map((c, i) => (c - camera.position[i]) / d);
    expectClose(camera.direction, towardsTarget, 4);
    if (screenUp) expectClose(camera.screenUp, screenUp, 4);
    expect(marked).toEqual([view]);
    expect(elapsed).toBeGreaterThanOrEqual(300);
  });

  it('places the camera 5 units away when it was nearer than 0.1 to the target', async () => {
    const { camera } = await pressView('front', [0, 0.8, 0.05]);
    expectClose(camera.position, [0, 0.8, 5], 6);
  });

  it('lands exactly on the view although the camera is moved while it runs', async () => {
    await page.evaluate(([p, t]) => window.__viewportExtras.placeCamera(p, t), [start, target] as const);
    await pressViewAndRunFor('right', 90);
    // As framing or orbiting would: the move overrides it on the next frame.
    await page.evaluate(() => window.__viewportExtras.placeCamera([7, 7, 7], [1, 1, 1]));
    await finishMove();
    const camera = await page.evaluate(() => window.__viewportExtras.camera());
    expectClose(camera.position, [d, 0.8, 0], 4);
    expectClose(camera.target, target, 6);
  });

  it('a press during a move starts from where the camera is and keeps that, shorter, distance', async () => {
    await page.evaluate(([p, t]) => window.__viewportExtras.placeCamera(p, t), [[0, 0.8, d] as Triple, target] as const);
    // A quarter of the way from FRONT to RIGHT, the camera is nearer the target; then BACK is pressed.
    await pressViewAndRunFor('right', 90);
    const distanceAtPress = await page.evaluate(() => {
      const { position, target: t } = window.__viewportExtras.camera();
      return Math.hypot(position[0] - t[0], position[1] - t[1], position[2] - t[2]);
    });
    expect(distanceAtPress).toBeGreaterThan(d * 0.7);
    expect(distanceAtPress).toBeLessThan(d * 0.99);
    await page.click('#viewGizmo .view-back');
    await finishMove();
    const camera = await page.evaluate(() => window.__viewportExtras.camera());
    expectClose(camera.position, [0, 0.8, -distanceAtPress], 3);
    const marked = await page.evaluate(() => [...document.querySelectorAll('#viewGizmo .active-view')].map((b) => b.getAttribute('data-view')));
    expect(marked).toEqual(['back']);
  });

  it('passes through the target between opposite views (TOP then BOTTOM) without losing the camera', async () => {
    await pressView('top');
    // Every frame of the move, the clock stopped between them: position, up and direction stay finite.
    await pressViewAndRunFor('bottom', 0);
    const samples: number[][] = [];
    while (await page.evaluate(() => window.__viewportExtras.isCameraAnimating())) {
      const c = await page.evaluate(() => window.__viewportExtras.camera());
      samples.push([...c.position, ...c.up, ...c.direction]);
      await page.clock.runFor(16);
    }
    expect(samples.length).toBeGreaterThan(10);
    expect(samples.flat().every(Number.isFinite)).toBe(true);
    await finishMove();
    const camera = await page.evaluate(() => window.__viewportExtras.camera());
    expectClose(camera.position, [0, 0.8 - d, 0], 3);
    expectClose(camera.up, [0, 0, 1], 9);
    expect(pageErrors).toEqual([]);
  });
});

// ---------------------------------------------------------------------------

describe('scene backdrop images', () => {
  let extras: ExtrasPage;
  let page: Page;
  let wide: string;
  let portrait: string;
  let broken: string;
  const backdrop = () => page.evaluate(() => window.__viewportExtras.backdrop());
  const disabled = (id: string) => page.evaluate((i) => (document.getElementById(i) as HTMLButtonElement).disabled, id);
  const repeatRowShown = () => page.evaluate(() => getComputedStyle(document.getElementById('floorRepeatLine')!).display);
  const inputValue = (id: string) => page.evaluate((i) => (document.getElementById(i) as HTMLInputElement).value, id);

  /** Chooses `path` in the file input `inputId` and waits for the status line to change (or an alert). */
  async function choose(inputId: string, path: string): Promise<void> {
    const alertsBefore = extras.alerts.length;
    await page.evaluate(() => (document.getElementById('status')!.textContent = ''));
    await page.setInputFiles(`#${inputId}`, path);
    await expect.poll(async () => (await statusText(page)) !== '' || extras.alerts.length > alertsBefore).toBe(true);
  }

  /** Object URLs the page made before any image was chosen (not the backdrop's). */
  let otherUrls: string[];

  beforeAll(async () => {
    extras = await openExtras();
    page = extras.page;
    otherUrls = (await objectUrls(page)).created.slice();
    wide = writeSolidPng(join(imageDir, 'wide.png'), 30, 10, [200, 40, 40]);
    portrait = writeSolidPng(join(imageDir, 'portrait.png'), 3, 4, [40, 200, 40]);
    broken = join(imageDir, 'notes.png');
    writeFileSync(broken, 'not an image at all');
  });

  it('sets a background image cover-fitted to the view, and refits it on resize', async () => {
    const children = (await backdrop()).sceneChildren;
    // Other parts of the page may make object URLs of their own; only those made from here on count.
    const earlier = otherUrls.length;
    await choose('backgroundImageInput', wide);
    expect(await statusText(page)).toBe('Background loaded: wide.png. Visual only; it will not be exported.');
    let state = await backdrop();
    expect(state.background).toMatchObject({ width: 30, wrap: [1001, 1001], colorSpace: 'srgb' });
    const fitted = state.background as { repeat: number[]; offset: number[] };
    expectClose(fitted.repeat, [0.5926, 1]);
    expectClose(fitted.offset, [0.2037, 0]);
    expect(state.sceneChildren).toBe(children);
    expect(await disabled('removeBackgroundButton')).toBe(false);
    expect(await inputValue('backgroundImageInput')).toBe('');

    await choose('backgroundImageInput', portrait);
    state = await backdrop();
    expectClose((state.background as { repeat: number[] }).repeat, [1, 0.4219]);
    expectClose((state.background as { offset: number[] }).offset, [0, 0.2891]);
    // The replaced image's URL is released, the shown one is kept.
    const urls = await objectUrls(page);
    const made = urls.created.slice(earlier);
    expect(made).toHaveLength(2);
    expect(urls.revoked.filter((url) => made.includes(url))).toEqual([made[0]]);

    await page.setViewportSize({ width: 540, height: 960 });
    await expect.poll(async () => ((await backdrop()).background as { repeat: number[] }).repeat[0]).toBeCloseTo(0.75, 4);
    expect(((await backdrop()).background as { offset: number[] }).offset[0]).toBeCloseTo(0.125, 4);
    await page.setViewportSize({ width: 960, height: 540 });
    await expect.poll(async () => ((await backdrop()).background as { repeat: number[] }).repeat[1]).toBeCloseTo(0.4219, 4);
  });

  it('loads the same file again when it is chosen twice in a row', async () => {
    const before = extras.consoleLines.filter((l) => l.includes('Background loaded: portrait.png')).length;
    await choose('backgroundImageInput', portrait);
    await choose('backgroundImageInput', portrait);
    expect(extras.consoleLines.filter((l) => l.includes('Background loaded: portrait.png')).length).toBe(before + 2);
  });

  it('removes the background: colour back, button disabled, URL released', async () => {
    await page.click('#removeBackgroundButton');
    expect(await statusText(page)).toBe('Background image removed.');
    const state = await backdrop();
    expect(state.background).toEqual({ color: 0x202020 });
    expect(state.backgroundIsDefault).toBe(true);
    expect(await disabled('removeBackgroundButton')).toBe(true);
    const urls = await objectUrls(page);
    expect(urls.created.slice(otherUrls.length).filter((url) => !urls.revoked.includes(url))).toEqual([]);
  });

  it('lays a floor image, opaque and without the grid, repeated by Floor Repeat', async () => {
    await choose('floorImageInput', wide);
    expect(await statusText(page)).toBe('Floor loaded: wide.png. Visual only; it will not be exported.');
    let state = await backdrop();
    expect(state.floorMap).toMatchObject({ repeat: [6, 6], wrap: [1000, 1000], colorSpace: 'srgb', width: 30 });
    expect(state.floorMap!.anisotropy).toBeGreaterThanOrEqual(1);
    expect(state.floorMap!.anisotropy).toBeLessThanOrEqual(8);
    expect(state.floorMaterial).toEqual({ color: 0xffffff, opacity: 1, transparent: false, roughness: 0.85 });
    expect(state.gridVisible).toBe(false);
    expect(await repeatRowShown()).toBe('grid');
    expect(await disabled('removeFloorButton')).toBe(false);
    expect(await page.textContent('#floorRepeatValue')).toBe('6×');

    const historyBefore = await page.evaluate(() => (document.getElementById('undoPoseButton') as HTMLButtonElement).disabled);
    await page.fill('#floorRepeat', '1');
    expect(await page.textContent('#floorRepeatValue')).toBe('1×');
    state = await backdrop();
    expect(state.floorMap!.repeat).toEqual([1, 1]);
    // Scenery is not in the pose history.
    expect(await page.evaluate(() => (document.getElementById('undoPoseButton') as HTMLButtonElement).disabled)).toBe(historyBefore);
  });

  it('removes the floor: grid and translucent floor back, row hidden; the slider keeps its value', async () => {
    await page.click('#removeFloorButton');
    expect(await statusText(page)).toBe('Floor image removed; the original grid is back.');
    const state = await backdrop();
    expect(state.floorMap).toBeNull();
    expect(state.floorMaterial).toEqual({ color: 0x505050, opacity: 0.25, transparent: true, roughness: 0.85 });
    expect(state.gridVisible).toBe(true);
    expect(await repeatRowShown()).toBe('none');
    expect(await disabled('removeFloorButton')).toBe(true);
    const urls = await objectUrls(page);
    expect(urls.created.slice(otherUrls.length).filter((url) => !urls.revoked.includes(url))).toEqual([]);

    // Without a floor image only the label follows the slider.
    await page.evaluate(() => {
      const slider = document.getElementById('floorRepeat') as HTMLInputElement;
      slider.value = '12';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(await page.textContent('#floorRepeatValue')).toBe('12×');
    await choose('floorImageInput', portrait);
    expect((await backdrop()).floorMap!.repeat).toEqual([12, 12]);
    await page.click('#removeFloorButton');
  });

  it.each([
    ['background', 'backgroundImageInput'],
    ['floor', 'floorImageInput'],
  ])('a %s file that does not decode gives the alert and changes nothing', async (_, inputId) => {
    await choose('backgroundImageInput', wide);
    const before = await backdrop();
    const urlsBefore = await objectUrls(page);
    await page.evaluate(() => (document.getElementById('status')!.textContent = 'unchanged'));
    const alertsBefore = extras.alerts.length;
    await page.setInputFiles(`#${inputId}`, broken);
    await expect.poll(() => extras.alerts.length).toBe(alertsBefore + 1);
    expect(extras.alerts.at(-1)).toBe('That image could not be opened.');
    expect(await statusText(page)).toBe('unchanged');
    expect(await backdrop()).toEqual(before);
    const urls = await objectUrls(page);
    const failedUrl = urls.created.at(-1)!;
    expect(urls.created).toHaveLength(urlsBefore.created.length + 1);
    expect(urls.revoked.at(-1)).toBe(failedUrl);
    await page.click('#removeBackgroundButton');
  });
});

// ---------------------------------------------------------------------------

describe('export with backdrops', () => {
  it('writes the same STL data with both images set as without them', async () => {
    const { page, alerts } = await openExtras({ acceptDownloads: true });
    await page.setInputFiles('#fileInput', join(fixturesDir, 'Knight.glb'));
    await page.waitForFunction(() => /^(Added: |ERROR: )/.test(document.getElementById('status')!.textContent ?? ''));
    expect(await statusText(page)).toMatch(/^Added: /);

    const exportCombined = async (): Promise<Buffer> => {
      await page.click('#exportButton');
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#confirmCombinedExportButton')]);
      expect(await download.failure()).toBeNull();
      return readFileSync((await download.path())!);
    };
    const without = await exportCombined();
    await page.setInputFiles('#backgroundImageInput', writeSolidPng(join(imageDir, 'sky.png'), 8, 4, [90, 140, 220]));
    await page.waitForFunction(() => document.getElementById('status')!.textContent!.startsWith('Background loaded: '));
    await page.setInputFiles('#floorImageInput', writeSolidPng(join(imageDir, 'tiles.png'), 4, 4, [120, 120, 120]));
    await page.waitForFunction(() => document.getElementById('status')!.textContent!.startsWith('Floor loaded: '));
    const withBackdrops = await exportCombined();

    const triangles = (stl: Buffer) => stl.readUInt32LE(80);
    expect(triangles(without)).toBeGreaterThan(0);
    expect(triangles(withBackdrops)).toBe(triangles(without));
    expect(withBackdrops.length).toBe(84 + 50 * triangles(without));
    expect(withBackdrops.subarray(80).equals(without.subarray(80))).toBe(true);
    expect(alerts).toEqual([]);
  });
});
