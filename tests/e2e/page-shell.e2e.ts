// The page shell in Chromium: markup, phone notice, look, viewport, status line
// and control wiring. Markup, look and phone notice are checked on the built page
// (QM_DIST_DIR, default build/dist); the viewport and the wiring on a build of
// the same page whose start-up joins the shell to recording stand-ins for the
// other subsystems (support/shell-harness).
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage, type OpenedPage, type OpenPageOptions } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { buildShellHarness } from './support/shell-harness/build';
import type { RecordedCall } from './support/shell-harness/spies';
import { repoRoot } from './support/paths';

const distDir = process.env.QM_DIST_DIR ?? resolve(repoRoot, 'build', 'dist');
const screenshotDir = process.env.QM_SCREENSHOT_DIR;

const iPhoneAgent =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';
const windowsDesktopAgent =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0';

let browser: Browser;
let distServer: StaticServer;
let harnessServer: StaticServer;
let harnessDir: string | undefined;
// Pages opened by a test are closed after it (each one runs a software-rendered
// loop); pages that a group opens in its beforeAll are kept until the end.
const openedByTest: OpenedPage[] = [];
const kept: OpenedPage[] = [];
let inTest = false;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`No built page in ${distDir}; build it first (npx vite build) or set QM_DIST_DIR`);
  }
  harnessDir = await buildShellHarness();
  browser = await launchChromium();
  distServer = await startStaticServer(distDir);
  harnessServer = await startStaticServer(harnessDir);
});

beforeEach(() => {
  inTest = true;
});

afterEach(async () => {
  inTest = false;
  for (const page of openedByTest.splice(0)) await page.close().catch(() => undefined);
});

afterAll(async () => {
  for (const page of kept) await page.close().catch(() => undefined);
  await browser?.close();
  await distServer?.close();
  await harnessServer?.close();
  if (harnessDir) rmSync(harnessDir, { recursive: true, force: true });
});

async function open(server: StaticServer, options: OpenPageOptions = {}): Promise<OpenedPage> {
  const result = await openPage(browser, `${server.url}/`, options);
  (inTest ? openedByTest : kept).push(result);
  return result;
}

const openDist = (options?: OpenPageOptions) => open(distServer, options);

/**
 * The built page as its markup stands, with scripting off: the start-up later
 * rewrites some texts and states (loaded text, status line, history buttons).
 */
const openMarkup = (options?: OpenPageOptions) => openDist({ javaScriptEnabled: false, ...options });

/** The harness page; 1000 × 650 unless given, since software rendering costs per pixel. */
async function openHarness(options: OpenPageOptions = {}): Promise<OpenedPage> {
  const result = await open(harnessServer, { viewport: { width: 1000, height: 650 }, ...options });
  await result.page.waitForFunction(() => Boolean(window.__shellHarness));
  return result;
}

/** The stand-in calls that `action` causes. */
async function callsOf(page: Page, action: () => Promise<unknown>): Promise<RecordedCall[]> {
  await page.evaluate(() => {
    window.__shellHarness.calls.length = 0;
  });
  await action();
  return page.evaluate(() => window.__shellHarness.calls.slice());
}

const call = (name: string, ...args: unknown[]): RecordedCall => ({ name, args });

/** Waits for `count` animation frames of the page. */
const animationFrames = (page: Page, count: number) =>
  page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) await new Promise((r) => requestAnimationFrame(r));
  }, count);
const el = (selector: string) => ({ element: selector });
const ev = (type: string) => ({ event: type });

/** The page's start-up as the stand-ins see it: each step with the frames drawn by then. */
const startupSteps: RecordedCall[] = [
  call('startup:connectScene', 0),
  call('startup:connectGizmos', 0),
  call('startup:updateHistoryButtons', 0),
  call('startup:loadModelFromPageLink', 0),
  call('startup:clearSceneNativeRigs', 1),
  call('startup:installQuillmoorAddQM3DText', 1),
  call('startup:setUpLibraryOverlay', 1),
  call('startup:updateLibraryFolderBar', 1),
];
/** The steps that the viewport set-up's end makes. */
const viewportSetUpSteps = ['startup:updateHistoryButtons', 'startup:loadModelFromPageLink'];

// ---------------------------------------------------------------------------

describe('page markup', () => {
  const ids = [
    'mobileDeviceNotice', 'mobileNoticeTitle', 'mobileNoticeDescription', 'continueOnPhoneButton',
    'ui', 'fileInput', 'loadedFileName', 'loadOwnButton', 'clearModelsButton', 'fitButton', 'groundButton',
    'resetPoseButton', 'undoPoseButton', 'redoPoseButton', 'savePoseButton', 'restorePoseButton', 'exportButton',
    'sceneBackdropPanel', 'backgroundImageInput', 'floorImageInput', 'chooseBackgroundButton', 'removeBackgroundButton',
    'chooseFloorButton', 'removeFloorButton', 'floorRepeatLine', 'floorRepeat', 'floorRepeatValue',
    'exportObjectsPanel', 'exportObjectList', 'smartPosesPanel', 'activeSmartPoseModel', 'customerSmartPoseModelName',
    'customerSmartPosePreview', 'customerSmartPosePreviewValue', 'customerSmartPoseList', 'clearCustomerSmartPoseButton',
    'customerSmartPoseStatus', 'modelScale', 'selectedBoneName', 'moveToolPanel', 'enableMoveAllBones', 'boneControls',
    'status', 'boneList', 'exportConfirmModal', 'exportConfirmTitle', 'exportConfirmFiles', 'exportConfirmZipName',
    'confirmSeparateExportButton', 'confirmCombinedExportButton', 'cancelExportButton', 'smartPoseWarningModal',
    'smartPoseWarningTitle', 'pendingSmartPoseName', 'saveThenApplySmartPoseButton', 'applySmartPoseAnywayButton',
    'cancelSmartPoseWarningButton', 'loadingOverlay', 'loadingText', 'viewGizmo',
  ];

  let page: Page;
  let shared: OpenedPage;
  beforeAll(async () => {
    shared = await openMarkup();
    page = shared.page;
  });
  afterAll(() => shared.close());

  it('has the head of the page', async () => {
    const head = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]')?.getAttribute('content'),
      title: document.title,
      styleBlocks: document.head.querySelectorAll('style').length,
      links: document.querySelectorAll('link[rel="stylesheet"]').length,
      modules: [...document.querySelectorAll('script[type="module"]')].map((s) => ({
        inHead: s.parentElement === document.head,
        crossorigin: s.hasAttribute('crossorigin'),
        src: s.getAttribute('src'),
      })),
      inlineScripts: [...document.querySelectorAll('script:not([src])')].map((s) => s.parentElement?.tagName),
    }));
    expect(head).toMatchObject({
      lang: 'en', charset: 'UTF-8', viewport: 'width=device-width, initial-scale=1.0', title: 'Quillmoor3D Desktop Poser',
      styleBlocks: 1, links: 0, inlineScripts: ['BODY'],
    });
    expect(head.modules).toHaveLength(1);
    expect(head.modules[0]).toMatchObject({ inHead: true, crossorigin: true });
    expect(head.modules[0].src).toMatch(/^\/assets\/index-[\w-]+\.js$/);
  });

  it('has every id exactly once and no id twice', async () => {
    const counts = await page.evaluate(
      (wanted) => wanted.map((id) => document.querySelectorAll(`[id="${id}"]`).length),
      ids,
    );
    expect(Object.fromEntries(ids.map((id, i) => [id, counts[i]]))).toEqual(Object.fromEntries(ids.map((id) => [id, 1])));
    const duplicates = await page.evaluate(() => {
      const seen = new Map<string, number>();
      for (const e of document.querySelectorAll('[id]')) seen.set(e.id, (seen.get(e.id) ?? 0) + 1);
      return [...seen].filter(([, n]) => n > 1).map(([id]) => id);
    });
    expect(duplicates).toEqual([]);
  });

  it('lays out the body and the side panel in order', async () => {
    const order = await page.evaluate(() => {
      const sign = (e: Element) =>
        e.id ? `#${e.id}` : e.classList.length ? `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}` : e.tagName.toLowerCase();
      return {
        body: [...document.body.children].map(sign),
        ui: [...document.getElementById('ui')!.children].map(sign),
      };
    });
    expect(order.body).toEqual([
      '#mobileDeviceNotice', '#ui', '#exportConfirmModal', '#smartPoseWarningModal', '#loadingOverlay', '#viewGizmo',
      'script', '#qmLibraryButton', '#qmLibraryOverlay', 'style',
    ]);
    expect(order.ui).toEqual([
      'h2', '#fileInput', '#loadedFileName', '#loadOwnButton', '#clearModelsButton', '#fitButton', '#groundButton',
      '#resetPoseButton', 'div.pose-history-row', 'div.pose-history-row', 'div.small', '#exportButton',
      '#sceneBackdropPanel', '#exportObjectsPanel', '#smartPosesPanel', 'label', '#modelScale', 'hr',
      '#selectedBoneName', '#moveToolPanel', 'p.small', 'div.mini-button-row', '#boneControls', 'p.small', '#status',
      '#boneList',
    ]);
  });

  it('carries the initial texts', async () => {
    const texts: Array<[string, string]> = [
      ['#ui > h2', 'Quillmoor3D Desktop Poser'],
      ['#loadedFileName', 'Loaded:\nNo model loaded.'],
      ['#loadOwnButton', 'Add Model'],
      ['#clearModelsButton', 'Clear All Models'],
      ['#fitButton', 'Center Model'],
      ['#groundButton', 'Ground Model'],
      ['#resetPoseButton', 'Reset Pose'],
      ['#undoPoseButton', 'Undo'],
      ['#redoPoseButton', 'Redo'],
      ['#savePoseButton', 'Save Current Pose'],
      ['#restorePoseButton', 'Restore Saved Pose'],
      ['#ui > div.small', 'Ctrl+Z undoes. Ctrl+Y or Ctrl+Shift+Z redoes. Saved poses remain available until the page is reloaded or the model list changes.'],
      ['#exportButton', 'Export Selected STL'],
      ['.scene-title', 'Scene Background & Floor'],
      ['#chooseBackgroundButton', 'Add Background Image'],
      ['#removeBackgroundButton', 'Remove'],
      ['#chooseFloorButton', 'Add Floor Image'],
      ['#removeFloorButton', 'Remove'],
      ['label[for="floorRepeat"]', 'Floor Repeat'],
      ['#floorRepeatValue', '6×'],
      ['#sceneBackdropPanel > .small', 'Images are visual scenery only and are never included in STL or ZIP exports. The background fills the screen; the floor repeats in perspective.'],
      ['.export-title', 'Export Objects'],
      ['#exportObjectList', 'Add one or more GLB/FBX/QM3D models to detect characters and accessories.'],
      ['#exportObjectsPanel > .small', 'Use Show to display or hide a character in the scene. Use Export to include it in the STL, or in a ZIP when exporting multiple characters. Quillmoor3D .QM3D characters remain independently movable through their Root bones.'],
      ['.smart-poses-title', 'SMART POSES'],
      ['#activeSmartPoseModel', 'Active Model: None'],
      ['#activeSmartPoseModel > .active-model-name', 'None'],
      ['#customerSmartPoseModelName', 'Trained model controls'],
      ['label[for="customerSmartPosePreview"]', 'Pose Amount'],
      ['#customerSmartPosePreviewValue', '0%'],
      ['#customerSmartPoseList', 'No Smart Poses found.'],
      ['#clearCustomerSmartPoseButton', 'Clear Smart Pose'],
      ['#customerSmartPoseStatus', 'Load a trained GLB to use its built-in poses.'],
      ['#ui > label', 'Scene Zoom / Size'],
      ['#selectedBoneName', 'Gizmo: None'],
      ['#moveToolPanel > label', 'Enable Move Tool for All Bones'],
      ['#moveToolPanel > .small', 'Off by default for simpler posing. Turn it on to add Move arrows to regular bones for extra fine-tuning.'],
      ['#moveToolPanel + p.small', 'Click directly on the model to select the nearest useful bone. Selected bones use rotation rings and Move arrows together. Root bones still keep the separate Ground Turn gizmo. Turn off the optional Move Tool if you want regular bones to use rotation rings only.'],
      ['#openAllBonesButton', 'Open All'],
      ['#closeAllBonesButton', 'Collapse All'],
      ['#boneControls', 'Load a GLB or FBX and each useful bone will get Rotate X/Y/Z plus Scale X/Y/Z sliders. Root bones always get Move X/Y/Z. Turn on the optional Move Tool to reveal Move X/Y/Z for every other bone.'],
      ['#boneControls + p.small', 'Mouse wheel zooms. Left mouse rotates. Right mouse pans.\nThe Move Models & Objects group opens automatically and contains every ROOT_* control for the character, accessories, and posing helpers. Other body groups start collapsed. Use Rotate X/Y/Z for posing and Scale X/Y/Z to stretch, widen, or thicken a bone.'],
      ['#status', 'No model loaded. Click Add Model to choose an QM3D, GLB, GLTF, or FBX file.'],
      ['#boneList', 'No model loaded yet.'],
      ['#exportConfirmTitle', 'Export Scene'],
      ['.export-confirm-card > .small', 'Choose whether to keep the selected objects as separate STL files or bake the complete arranged scene into one STL file.'],
      ['#exportConfirmFiles', ''],
      ['#exportConfirmZipName', ''],
      ['#confirmSeparateExportButton', 'Export Separate Models (ZIP)'],
      ['#confirmCombinedExportButton', 'Export Scene STL (fast)'],
      ['#cancelExportButton', 'Cancel'],
      ['#smartPoseWarningTitle', 'Unsaved Pose Changes'],
      ['.smart-pose-warning-card > p:nth-of-type(1)', 'You have manual pose adjustments that have not been saved.'],
      ['.smart-pose-warning-card > p:nth-of-type(2)', 'Applying this Smart Pose will replace those adjustments.'],
      ['#pendingSmartPoseName', 'this Smart Pose'],
      ['#saveThenApplySmartPoseButton', 'Save Current Pose First'],
      ['#applySmartPoseAnywayButton', 'Apply Anyway'],
      ['#cancelSmartPoseWarningButton', 'Cancel'],
      ['#loadingText', 'Loading model...'],
      ['.view-title', 'CAMERA VIEW'],
      ['#mobileNoticeTitle', 'Please Use a Computer'],
      ['#mobileNoticeDescription', 'Quillmoor3D Poser is designed for desktop and laptop computers.'],
      ['#mobileNoticeDescription + p', 'For the full model view, posing controls, and STL export tools, reopen this link on a computer.'],
      ['#continueOnPhoneButton', 'Continue Anyway'],
    ];
    const found = await page.evaluate(
      (selectors) =>
        selectors.map((selector) => {
          const element = document.querySelector(selector);
          if (!element) return null;
          // Text as written, with <br> as a line break and the markup's indentation folded.
          const clone = element.cloneNode(true) as Element;
          clone.querySelectorAll('br').forEach((br) => br.replaceWith('\n'));
          const pre = getComputedStyle(element).whiteSpace.startsWith('pre');
          const text = clone.textContent ?? '';
          return pre ? text : text.split('\n').map((line) => line.replace(/\s+/g, ' ').trim()).join('\n').trim();
        }),
      texts.map(([selector]) => selector),
    );
    expect(Object.fromEntries(texts.map(([selector], i) => [selector, found[i]]))).toEqual(Object.fromEntries(texts));
  });

  it('has the markup-level details that other subsystems rely on', async () => {
    const details = await page.evaluate(() => {
      const input = (id: string) => document.getElementById(id) as HTMLInputElement;
      const range = (id: string) => {
        const r = input(id);
        return [r.type, r.min, r.max, r.step, r.value];
      };
      return {
        fileInput: [input('fileInput').type, input('fileInput').accept, input('fileInput').multiple],
        backgroundImageInput: [input('backgroundImageInput').type, input('backgroundImageInput').accept],
        floorImageInput: [input('floorImageInput').type, input('floorImageInput').accept],
        modelScale: range('modelScale'),
        floorRepeat: range('floorRepeat'),
        floorRepeatLabel: document.querySelector('label[for="floorRepeat"]') !== null,
        pose: range('customerSmartPosePreview'),
        checkbox: [input('enableMoveAllBones').type, input('enableMoveAllBones').checked],
        buttonTypes: [...document.querySelectorAll('button')].filter((b) => b.type !== 'button').map((b) => b.id || b.className),
        forms: document.querySelectorAll('form').length,
        dialogs: ['mobileDeviceNotice', 'exportConfirmModal', 'smartPoseWarningModal'].map((id) => {
          const d = document.getElementById(id)!;
          return [d.getAttribute('role'), d.getAttribute('aria-modal'), d.getAttribute('aria-labelledby')];
        }),
        noticeDescribedBy: document.getElementById('mobileDeviceNotice')!.getAttribute('aria-describedby'),
        noticeDescriptionBold: getComputedStyle(document.querySelector('#mobileNoticeDescription > *')!).fontWeight,
        pendingNameBold: getComputedStyle(document.getElementById('pendingSmartPoseName')!).fontWeight,
        cancelExportClass: document.getElementById('cancelExportButton')!.className,
        viewGizmoLabel: document.getElementById('viewGizmo')!.getAttribute('aria-label'),
        viewButtons: [...document.querySelectorAll('#viewGizmo button')].map((b) => {
          const style = getComputedStyle(b);
          return [b.getAttribute('data-view'), b.className, b.textContent, b.getAttribute('title'), style.gridColumnStart, style.gridRowStart];
        }),
      };
    });
    expect(details).toEqual({
      fileInput: ['file', '.qm3d,.glb,.gltf,.fbx,model/gltf-binary,model/gltf+json,application/octet-stream', false],
      backgroundImageInput: ['file', 'image/png,image/jpeg,image/webp'],
      floorImageInput: ['file', 'image/png,image/jpeg,image/webp'],
      modelScale: ['range', '0.05', '5', '0.01', '1'],
      floorRepeat: ['range', '1', '20', '1', '6'],
      floorRepeatLabel: true,
      pose: ['range', '0', '100', '1', '0'],
      checkbox: ['checkbox', false],
      buttonTypes: [],
      forms: 0,
      dialogs: [
        ['dialog', 'true', 'mobileNoticeTitle'],
        ['dialog', 'true', 'exportConfirmTitle'],
        ['dialog', 'true', 'smartPoseWarningTitle'],
      ],
      noticeDescribedBy: 'mobileNoticeDescription',
      noticeDescriptionBold: '700',
      pendingNameBold: '700',
      cancelExportClass: 'full-width',
      viewGizmoLabel: 'Camera view controls',
      viewButtons: [
        ['top', 'view-top', 'TOP', 'Top view', '2', '1'],
        ['left', 'view-left', 'LEFT', 'Left view', '1', '2'],
        ['front', 'view-front', 'FRONT', 'Front view', '2', '2'],
        ['right', 'view-right', 'RIGHT', 'Right view', '3', '2'],
        ['back', 'view-back', 'BACK', 'Back view', '1', '3'],
        ['bottom', 'view-bottom', 'BOTTOM', 'Bottom view', '2', '3'],
        ['home', 'view-home', 'HOME', 'Perspective home view', '3', '3'],
      ],
    });
  });

  it('starts with the dialogs, overlay and optional parts hidden and the right controls disabled', async () => {
    const state = await page.evaluate(() => {
      const shown = (id: string) => {
        const style = getComputedStyle(document.getElementById(id)!);
        return style.display !== 'none' && style.visibility !== 'hidden' && style.opacity !== '0';
      };
      const hidden = ['exportConfirmModal', 'smartPoseWarningModal', 'loadingOverlay', 'smartPosesPanel', 'floorRepeatLine',
        'fileInput', 'backgroundImageInput', 'floorImageInput', 'boneList', 'mobileDeviceNotice'].filter(shown);
      const disabled = [...document.querySelectorAll<HTMLButtonElement | HTMLInputElement>('button, input')]
        .filter((c) => c.disabled)
        .map((c) => c.id);
      return { wronglyShown: hidden, disabled };
    });
    expect(state.wronglyShown).toEqual([]);
    expect(state.disabled.sort()).toEqual(
      ['undoPoseButton', 'redoPoseButton', 'restorePoseButton', 'removeBackgroundButton', 'removeFloorButton',
        'customerSmartPosePreview', 'clearCustomerSmartPoseButton', 'qmLibAdd'].sort(),
    );
  });
});

// ---------------------------------------------------------------------------

describe('phone notice', () => {
  async function noticeState(page: Page) {
    return page.evaluate(() => ({
      shown: document.getElementById('mobileDeviceNotice')!.classList.contains('show'),
      display: getComputedStyle(document.getElementById('mobileDeviceNotice')!).display,
      focus: document.activeElement?.id ?? null,
      canvas: document.querySelector('body > canvas') !== null,
    }));
  }

  const phoneCases: Array<[string, OpenPageOptions]> = [
    ['a phone user agent', { userAgent: iPhoneAgent }],
    [
      'user-agent data that reports a mobile device',
      {
        userAgent: windowsDesktopAgent,
        beforeLoad: async (page, context) => {
          const cdp = await context.newCDPSession(page);
          await cdp.send('Emulation.setUserAgentOverride', {
            userAgent: windowsDesktopAgent,
            userAgentMetadata: {
              brands: [{ brand: 'Chromium', version: '120' }], fullVersionList: [], platform: 'Android',
              platformVersion: '14', architecture: '', model: 'Pixel', mobile: true,
            },
          });
        },
      },
    ],
    ['a touch screen 700 pixels wide', { userAgent: windowsDesktopAgent, viewport: { width: 700, height: 900 }, hasTouch: true }],
  ];

  it.each(phoneCases)('shows over a fully set-up page for %s, focused on Continue Anyway', async (_name, options) => {
    const { page, pageErrors } = await openDist(options);
    expect(await noticeState(page)).toEqual({ shown: true, display: 'flex', focus: 'continueOnPhoneButton', canvas: true });
    // It covers everything, an open dialog and the loading overlay included.
    await page.evaluate(() => {
      document.getElementById('exportConfirmModal')!.classList.add('show');
      document.getElementById('loadingOverlay')!.classList.add('show');
    });
    const size = page.viewportSize()!;
    const onTop = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest('#mobileDeviceNotice') !== null,
      [size.width / 2, 20],
    );
    expect(onTop).toBe(true);
    await page.keyboard.press('Enter');
    expect((await noticeState(page)).shown).toBe(false);
    expect(pageErrors).toEqual([]);
  });

  it('a tap on Continue Anyway hides it for good', async () => {
    const { page } = await openDist({ userAgent: iPhoneAgent, viewport: { width: 390, height: 844 }, hasTouch: true });
    await page.tap('#continueOnPhoneButton');
    expect((await noticeState(page)).shown).toBe(false);
    // The handler ran once: showing the notice again by hand keeps it shown after another press.
    await page.evaluate(() => document.getElementById('mobileDeviceNotice')!.classList.add('show'));
    await page.tap('#continueOnPhoneButton');
    expect((await noticeState(page)).shown).toBe(true);
  });

  const desktopCases: Array<[string, OpenPageOptions]> = [
    ['the desktop host (Windows agent, 1440 wide)', { userAgent: windowsDesktopAgent }],
    ['a wide touch screen', { userAgent: windowsDesktopAgent, viewport: { width: 1000, height: 800 }, hasTouch: true }],
    ['a narrow window with a mouse', { userAgent: windowsDesktopAgent, viewport: { width: 700, height: 800 } }],
  ];

  it.each(desktopCases)('stays hidden on %s', async (_name, options) => {
    const { page } = await openDist(options);
    expect((await noticeState(page)).shown).toBe(false);
  });

  it('is not brought up by narrowing the window after loading', async () => {
    const { page } = await openDist({ userAgent: windowsDesktopAgent, viewport: { width: 1000, height: 800 }, hasTouch: true });
    await page.setViewportSize({ width: 640, height: 800 });
    expect(await page.evaluate(() => matchMedia('(max-width: 700px) and (pointer: coarse)').matches)).toBe(true);
    expect((await noticeState(page)).shown).toBe(false);
  });
});

// ---------------------------------------------------------------------------

type StyleCase = [label: string, selector: string, expected: Record<string, string>, prepare?: string];

/** Computed styles of `selector` after running `prepare` (ids to give the class "show"). */
async function computedStyles(page: Page, cases: StyleCase[]) {
  return page.evaluate((list) => {
    return list.map(([, selector, expected, prepare]) => {
      if (prepare) for (const id of prepare.split(' ')) document.getElementById(id)!.classList.add('show');
      const element = document.querySelector(selector);
      if (!element) return null;
      const style = getComputedStyle(element) as unknown as Record<string, string>;
      const actual = Object.fromEntries(Object.keys(expected).map((key) => [key, style[key]]));
      if (prepare) for (const id of prepare.split(' ')) document.getElementById(id)!.classList.remove('show');
      return actual;
    });
  }, cases);
}

const white = 'rgb(255, 255, 255)';
const panelBox = { boxSizing: 'border-box' };

describe('layout and style', () => {
  const wide: StyleCase[] = [
    ['page body', 'body', { marginTop: '0px', marginLeft: '0px', overflowX: 'hidden', overflowY: 'hidden', fontFamily: 'Arial, sans-serif', backgroundColor: 'rgb(32, 32, 32)', color: white }],
    ['side panel', '#ui', { position: 'absolute', top: '10px', left: '10px', width: '360px', maxHeight: '880px', overflowY: 'auto', backgroundColor: 'rgba(0, 0, 0, 0.8)', paddingTop: '12px', paddingLeft: '12px', borderTopLeftRadius: '10px', zIndex: '10', ...panelBox }],
    ['panel heading', '#ui > h2', { fontSize: '18px', marginTop: '0px', marginBottom: '10px' }],
    ['label', '#ui > label', { display: 'block', marginTop: '10px', fontSize: '13px', fontWeight: '700' }],
    ['range input', '#modelScale', { width: '336px', boxSizing: 'border-box' }],
    ['button', '#clearModelsButton', { width: '336px', marginTop: '6px', cursor: 'pointer', boxSizing: 'border-box' }],
    ['Add Model', '#loadOwnButton', { fontWeight: '700', paddingTop: '8px', paddingLeft: '8px', marginTop: '8px', marginBottom: '4px', width: '336px' }],
    ['loaded text', '#loadedFileName', { marginTop: '6px', fontSize: '11px', backgroundColor: 'rgba(255, 255, 255, 0.08)', paddingTop: '6px', paddingLeft: '6px', borderTopLeftRadius: '6px', whiteSpace: 'pre-wrap' }],
    ['history hint', '.pose-history-row + .small', { fontSize: '12px', opacity: '0.85', lineHeight: '16.2px', marginTop: '6px' }],
    ['export hint', '#exportObjectsPanel > .small', { marginTop: '6px', fontSize: '12px' }],
    ['move-tool hint', '#moveToolPanel > .small', { marginTop: '6px' }],
    ['backdrop hint', '#sceneBackdropPanel > .small', { marginTop: '7px' }],
    ['picking hint', '#moveToolPanel + p.small', { marginTop: '0px', fontSize: '12px', opacity: '0.85' }],
    ['status', '#status', { marginTop: '8px', fontSize: '11px', maxHeight: '150px', overflowY: 'auto', backgroundColor: 'rgba(255, 255, 255, 0.08)', paddingTop: '6px', borderTopLeftRadius: '6px', whiteSpace: 'pre-wrap' }],
    ['bone list', '#boneList', { display: 'none', maxHeight: '150px', fontSize: '11px' }],
    ['rule', '#ui > hr', { borderTopWidth: '1px', borderTopStyle: 'solid', borderTopColor: 'rgba(255, 255, 255, 0.35)', borderBottomStyle: 'none', borderLeftStyle: 'none', marginTop: '12px', marginBottom: '12px' }],
    ['history row', '.pose-history-row', { display: 'grid', gridTemplateColumns: '165px 165px', columnGap: '6px', marginTop: '6px' }],
    ['history button', '#savePoseButton', { marginTop: '0px', paddingTop: '6px', fontSize: '12px', cursor: 'pointer', opacity: '1' }],
    ['disabled history button', '#undoPoseButton', { cursor: 'default', opacity: '0.45' }],
    ['mini row', '.mini-button-row', { display: 'grid', gridTemplateColumns: '165px 165px', columnGap: '6px', marginBottom: '8px' }],
    ['gizmo label', '#selectedBoneName', { marginTop: '8px', marginBottom: '8px', paddingTop: '6px', paddingLeft: '8px', borderTopLeftRadius: '6px', backgroundColor: 'rgba(255, 255, 255, 0.08)', fontSize: '12px' }],
    ['move-tool panel', '#moveToolPanel', { marginTop: '8px', marginBottom: '8px', paddingTop: '9px', borderTopWidth: '1px', borderTopColor: 'rgba(255, 255, 255, 0.24)', borderTopLeftRadius: '8px', backgroundColor: 'rgba(255, 255, 255, 0.055)' }],
    ['move-tool label', '#moveToolPanel > label', { display: 'flex', columnGap: '8px', alignItems: 'center', marginTop: '0px', cursor: 'pointer' }],
    ['move-tool checkbox', '#enableMoveAllBones', { width: '17px', height: '17px', marginTop: '0px', marginLeft: '0px', flexShrink: '0' }],
    ['object panel', '#exportObjectsPanel', { marginTop: '8px', paddingTop: '8px', borderTopColor: 'rgba(255, 255, 255, 0.24)', borderTopLeftRadius: '8px', backgroundColor: 'rgba(255, 255, 255, 0.055)' }],
    ['object title', '.export-title', { fontSize: '12px', fontWeight: '700', marginBottom: '5px' }],
    ['object list', '#exportObjectList', { display: 'flex', flexDirection: 'column', rowGap: '5px' }],
    ['backdrop panel', '#sceneBackdropPanel', { marginTop: '10px', paddingTop: '10px', borderTopColor: 'rgba(255, 255, 255, 0.22)', borderTopLeftRadius: '9px', backgroundColor: 'rgba(255, 255, 255, 0.035)' }],
    ['backdrop title', '.scene-title', { fontSize: '12px', fontWeight: '700', textTransform: 'uppercase', letterSpacing: '0.35px', marginBottom: '8px' }],
    ['image row', '.scene-image-row', { display: 'grid', gridTemplateColumns: '216px 92px', columnGap: '6px', marginTop: '6px' }],
    ['image row button', '#removeFloorButton', { marginTop: '0px' }],
    ['smart-pose panel', '#smartPosesPanel', { display: 'none', marginTop: '10px', paddingTop: '10px', borderTopColor: 'rgba(85, 210, 145, 0.78)', borderTopLeftRadius: '9px', backgroundColor: 'rgba(26, 120, 75, 0.18)' }],
    ['smart-pose list', '#customerSmartPoseList', { display: 'flex', flexDirection: 'column', rowGap: '5px', marginTop: '8px' }],
    ['bone panel', '#boneControls', { display: 'flex', flexDirection: 'column', rowGap: '8px' }],
    ['camera-view box', '#viewGizmo', { position: 'absolute', top: '14px', right: '14px', width: '150px', paddingTop: '9px', borderTopLeftRadius: '12px', backgroundColor: 'rgba(0, 0, 0, 0.68)', borderTopWidth: '1px', borderTopColor: 'rgba(255, 255, 255, 0.22)', boxShadow: 'rgba(0, 0, 0, 0.35) 0px 6px 24px 0px', userSelect: 'none', backdropFilter: 'blur(4px)', zIndex: '12' }],
    ['camera-view title', '.view-title', { marginBottom: '7px', textAlign: 'center', fontSize: '11px', fontWeight: '700', opacity: '0.9' }],
    ['camera-view grid', '.view-grid', { display: 'grid', gridTemplateRows: '34px 34px 34px', columnGap: '4px', rowGap: '4px' }],
    ['camera-view button', '.view-front', { marginTop: '0px', paddingTop: '2px', borderTopColor: 'rgba(255, 255, 255, 0.28)', borderTopLeftRadius: '6px', backgroundColor: 'rgba(255, 255, 255, 0.1)', color: white, fontSize: '10px', fontWeight: '700', cursor: 'pointer', height: '34px' }],
    ['loading overlay', '#loadingOverlay', { position: 'absolute', top: '0px', left: '0px', width: '1440px', height: '900px', backgroundColor: 'rgba(0, 0, 0, 0.55)', display: 'flex', alignItems: 'center', justifyContent: 'center', pointerEvents: 'none', zIndex: '9', opacity: '1' }, 'loadingOverlay'],
    ['loading card', '.loading-card', { backgroundColor: 'rgba(0, 0, 0, 0.82)', borderTopColor: 'rgba(255, 255, 255, 0.25)', borderTopLeftRadius: '12px', paddingTop: '18px', paddingLeft: '22px', textAlign: 'center', boxShadow: 'rgba(0, 0, 0, 0.45) 0px 8px 30px 0px', minWidth: '220px' }, 'loadingOverlay'],
    ['spinner frame', '.spinner', { display: 'block', width: '46px', height: '46px', borderTopWidth: '0px', marginBottom: '12px' }, 'loadingOverlay'],
    ['loading text', '#loadingText', { fontSize: '14px', fontWeight: '700' }, 'loadingOverlay'],
    ['export dialog', '#exportConfirmModal', { position: 'fixed', top: '0px', width: '1440px', height: '900px', display: 'flex', alignItems: 'center', justifyContent: 'center', paddingTop: '18px', boxSizing: 'border-box', backgroundColor: 'rgba(0, 0, 0, 0.72)', zIndex: '20000' }, 'exportConfirmModal'],
    ['export card', '.export-confirm-card', { width: '520px', maxHeight: '720px', overflowY: 'auto', paddingTop: '18px', borderTopLeftRadius: '12px', borderTopColor: 'rgba(255, 255, 255, 0.3)', backgroundColor: 'rgb(24, 24, 24)', boxShadow: 'rgba(0, 0, 0, 0.6) 0px 14px 50px 0px' }, 'exportConfirmModal'],
    ['export title', '#exportConfirmTitle', { fontSize: '18px', marginTop: '0px', marginBottom: '10px' }, 'exportConfirmModal'],
    ['export file list', '#exportConfirmFiles', { marginTop: '10px', marginBottom: '10px', paddingTop: '9px', borderTopLeftRadius: '7px', backgroundColor: 'rgba(255, 255, 255, 0.07)', fontSize: '12px', lineHeight: '18.6px', whiteSpace: 'pre-wrap' }, 'exportConfirmModal'],
    ['export buttons', '.export-confirm-buttons', { display: 'grid', columnGap: '8px', marginTop: '12px' }, 'exportConfirmModal'],
    ['export cancel', '#cancelExportButton', { gridColumnStart: '1', gridColumnEnd: '-1' }, 'exportConfirmModal'],
    ['warning dialog', '#smartPoseWarningModal', { position: 'fixed', display: 'flex', backgroundColor: 'rgba(0, 0, 0, 0.72)', zIndex: '21000', paddingTop: '18px' }, 'smartPoseWarningModal'],
    ['warning card', '.smart-pose-warning-card', { width: '500px', paddingTop: '18px', borderTopLeftRadius: '12px', borderTopColor: 'rgba(95, 235, 160, 0.48)', backgroundColor: 'rgb(24, 24, 24)', boxShadow: 'rgba(0, 0, 0, 0.62) 0px 14px 50px 0px' }, 'smartPoseWarningModal'],
    ['warning title', '#smartPoseWarningTitle', { fontSize: '18px', marginBottom: '10px' }, 'smartPoseWarningModal'],
    ['warning paragraph', '.smart-pose-warning-card > p', { marginTop: '7px', marginBottom: '7px', fontSize: '13px', lineHeight: '18.85px' }, 'smartPoseWarningModal'],
    ['warning buttons', '.smart-pose-warning-buttons', { display: 'grid', columnGap: '8px', marginTop: '14px' }, 'smartPoseWarningModal'],
    ['warning button', '#applySmartPoseAnywayButton', { marginTop: '0px', paddingTop: '8px', fontWeight: '700' }, 'smartPoseWarningModal'],
    ['warning cancel', '#cancelSmartPoseWarningButton', { gridColumnStart: '1', gridColumnEnd: '-1' }, 'smartPoseWarningModal'],
    ['phone notice', '#mobileDeviceNotice', { position: 'fixed', zIndex: '100000', display: 'flex', alignItems: 'center', justifyContent: 'center', paddingTop: '22px', boxSizing: 'border-box', backgroundColor: 'rgba(18, 18, 18, 0.98)', color: white, textAlign: 'center', fontFamily: 'Arial, sans-serif' }, 'mobileDeviceNotice'],
    ['phone card', '.mobile-notice-card', { width: '520px', paddingTop: '28px', paddingLeft: '22px', borderTopColor: 'rgba(255, 255, 255, 0.3)', borderTopLeftRadius: '14px', backgroundColor: 'rgba(0, 0, 0, 0.58)', boxShadow: 'rgba(0, 0, 0, 0.52) 0px 14px 44px 0px' }, 'mobileDeviceNotice'],
    ['phone heading', '#mobileNoticeTitle', { fontSize: '25px', marginTop: '0px', marginBottom: '14px' }, 'mobileDeviceNotice'],
    ['phone paragraph', '#mobileNoticeDescription', { fontSize: '16px', lineHeight: '24px', marginTop: '9px', marginBottom: '9px' }, 'mobileDeviceNotice'],
    ['phone button', '#continueOnPhoneButton', { minWidth: '180px', marginTop: '18px', paddingTop: '10px', paddingLeft: '18px', borderTopColor: 'rgba(255, 255, 255, 0.45)', borderTopLeftRadius: '7px', backgroundColor: 'rgb(62, 73, 185)', color: white, fontSize: '14px', fontWeight: '700', cursor: 'pointer' }, 'mobileDeviceNotice'],
  ];

  it('draws the spinner as a 38-pixel ring in a 4-pixel border that turns while the overlay shows', async () => {
    const { page } = await openDist();
    // The still ring is drawn into the frame once the first frame is on screen.
    await page.waitForFunction(() => Boolean((document.querySelector('.spinner') as HTMLIFrameElement).contentDocument?.querySelector('.ring')));
    const ring = () =>
      page.evaluate(() => {
        const element = (document.querySelector('.spinner') as HTMLIFrameElement).contentDocument!.querySelector('.ring')!;
        const style = getComputedStyle(element);
        return {
          width: style.width, height: style.height, borderTopWidth: style.borderTopWidth, borderTopColor: style.borderTopColor,
          borderLeftColor: style.borderLeftColor, borderTopLeftRadius: style.borderTopLeftRadius, animation:
          `${style.animationName} ${style.animationDuration} ${style.animationTimingFunction} ${style.animationIterationCount}`,
        };
      });
    const still = { width: '38px', height: '38px', borderTopWidth: '4px', borderTopColor: white, borderLeftColor: 'rgba(255, 255, 255, 0.25)', borderTopLeftRadius: '50%', animation: 'none 0s ease 1' };
    expect(await ring()).toEqual(still);
    await page.evaluate(() => document.getElementById('loadingOverlay')!.classList.add('show'));
    expect(await ring()).toEqual({ ...still, animation: 'qm-spin 0.9s linear infinite' });
  });

  it('matches the look of the page at 1440 × 900', async () => {
    const { page } = await openMarkup();
    const actual = await computedStyles(page, wide);
    expect(Object.fromEntries(wide.map(([label], i) => [label, actual[i]]))).toEqual(
      Object.fromEntries(wide.map(([label, , expected]) => [label, expected])),
    );
  });

  it('shrinks the camera-view box in a window 700 wide or narrower', async () => {
    const narrow: StyleCase[] = [
      ['box', '#viewGizmo', { top: '8px', right: '8px', width: '126px', paddingTop: '7px' }],
      ['grid', '.view-grid', { gridTemplateRows: '30px 30px 30px' }],
    ];
    const { page } = await openMarkup({ viewport: { width: 700, height: 800 } });
    expect(await computedStyles(page, narrow)).toEqual(narrow.map(([, , expected]) => expected));
    await page.setViewportSize({ width: 701, height: 800 });
    expect(await computedStyles(page, narrow)).toEqual([
      { top: '14px', right: '14px', width: '150px', paddingTop: '9px' },
      { gridTemplateRows: '34px 34px 34px' },
    ]);
  });

  it('fits the dialog cards into a window narrower than they are', async () => {
    const { page } = await openMarkup({ viewport: { width: 400, height: 700 } });
    const widths = await computedStyles(page, [
      ['export', '.export-confirm-card', { width: '' }, 'exportConfirmModal'],
      ['warning', '.smart-pose-warning-card', { width: '' }, 'smartPoseWarningModal'],
      ['phone', '.mobile-notice-card', { width: '' }, 'mobileDeviceNotice'],
    ]);
    expect(widths).toEqual([{ width: '364px' }, { width: '364px' }, { width: '356px' }]);
  });

  it('layers overlay, panel, box, dialogs and notice', async () => {
    const { page } = await openDist();
    const at = (x: number, y: number) =>
      page.evaluate(([px, py]) => {
        const hit = document.elementFromPoint(px, py);
        const owner = hit?.closest('#mobileDeviceNotice, #exportConfirmModal, #smartPoseWarningModal, #ui, #viewGizmo, #loadingOverlay');
        return owner ? owner.id : hit?.tagName.toLowerCase();
      }, [x, y]);
    const show = (id: string, on: boolean) =>
      page.evaluate(([i, o]) => document.getElementById(i as string)!.classList.toggle('show', o as boolean), [id, on]);
    const panel: [number, number] = [100, 100];
    const box: [number, number] = [1440 - 60, 60];
    const canvas: [number, number] = [800, 600];

    await show('loadingOverlay', true);
    expect([await at(...panel), await at(...box), await at(...canvas)]).toEqual(['ui', 'viewGizmo', 'canvas']);
    await show('exportConfirmModal', true);
    expect([await at(...panel), await at(...box), await at(720, 450)]).toEqual(['exportConfirmModal', 'exportConfirmModal', 'exportConfirmModal']);
    await show('smartPoseWarningModal', true);
    expect(await at(...panel)).toBe('smartPoseWarningModal');
    await show('mobileDeviceNotice', true);
    expect(await at(...panel)).toBe('mobileDeviceNotice');
  });

  it('scrolls a long side panel inside itself, never the page', async () => {
    const { page } = await openDist({ viewport: { width: 1000, height: 650 } });
    const layout = await page.evaluate(() => {
      const ui = document.getElementById('ui')!;
      window.scrollTo(0, 5000);
      ui.scrollTop = 100000;
      return {
        pageScrollY: window.scrollY,
        noPageScrollbar: document.documentElement.clientWidth === window.innerWidth,
        uiScrolls: ui.scrollHeight > ui.clientHeight && ui.scrollTop > 0,
        uiBottom: ui.getBoundingClientRect().bottom,
      };
    });
    expect(layout).toEqual({ pageScrollY: 0, noPageScrollbar: true, uiScrolls: true, uiBottom: 640 });
  });

  it('styles the generated bone-panel markup: markers, badges and marks', async () => {
    const { page } = await openMarkup();
    const result = await page.evaluate(() => {
      const panel = document.getElementById('boneControls')!;
      panel.innerHTML = `
        <details class="bone-group" data-group-id="roots" open><summary><span>Move Models &amp; Objects</span></summary>
          <div class="bone-group-body">
            <details class="bone-card active-model-tab" data-bone-uuid="a"><summary><span>Root</span></summary><div class="bone-body"></div></details>
          </div></details>
        <details class="bone-group" data-group-id="arms"><summary><span>Arms</span></summary>
          <div class="bone-group-body">
            <details class="bone-card selected-bone-card" data-bone-uuid="b"><summary><span>Upper Arm</span></summary>
              <div class="bone-body"><div class="optional-move-controls move-disabled"></div></div></details>
          </div></details>`;
      const pseudo = (selector: string, which: string) => getComputedStyle(document.querySelector(selector)!, which).content;
      const arms = document.querySelector<HTMLDetailsElement>('[data-group-id="arms"]')!;
      const closedMarker = pseudo('[data-group-id="arms"] > summary', '::after');
      const closedBackground = getComputedStyle(arms).backgroundColor;
      arms.open = true;
      return {
        rootsBadge: pseudo('[data-group-id="roots"] > summary', '::before'),
        rootsMarker: pseudo('[data-group-id="roots"] > summary', '::after'),
        closedMarker,
        openMarker: pseudo('[data-group-id="arms"] > summary', '::after'),
        backgrounds: [closedBackground, getComputedStyle(arms).backgroundColor],
        activeBadge: pseudo('.active-model-tab > summary', '::before'),
        plainCardBadge: pseudo('.selected-bone-card > summary', '::before'),
        selectedBorder: getComputedStyle(document.querySelector('.selected-bone-card')!).borderTopColor,
        moveBlock: getComputedStyle(document.querySelector('.optional-move-controls')!).display,
        nativeMarker: getComputedStyle(document.querySelector('.bone-card > summary')!).display,
      };
    });
    expect(result).toEqual({
      rootsBadge: '"MOVE"',
      rootsMarker: '"▼"',
      closedMarker: '"▶"',
      openMarker: '"▼"',
      // Chromium keeps alpha in 8 bits: 0.045 reads back as 0.043.
      backgrounds: ['rgba(255, 255, 255, 0.043)', 'rgba(255, 255, 255, 0.075)'],
      activeBadge: '"ACTIVE"',
      plainCardBadge: 'none',
      selectedBorder: 'rgba(255, 180, 60, 0.95)',
      moveBlock: 'none',
      nativeMarker: 'flex',
    });
  });

  it.runIf(Boolean(screenshotDir))('takes screenshots for a look by eye', async () => {
    mkdirSync(screenshotDir!, { recursive: true });
    for (const [width, height] of [[1440, 900], [1000, 650]]) {
      const { page } = await openDist({ viewport: { width, height } });
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(screenshotDir!, `page-${width}x${height}.png`) });
    }
    const { page } = await openDist({ viewport: { width: 1440, height: 900 } });
    await page.evaluate(() => {
      document.getElementById('smartPosesPanel')!.style.display = 'block';
      document.getElementById('floorRepeatLine')!.style.display = 'grid';
      document.getElementById('loadingOverlay')!.classList.add('show');
      document.querySelector('.view-front')!.classList.add('active-view');
    });
    await page.screenshot({ path: join(screenshotDir!, 'page-overlay-1440x900.png') });
    await page.evaluate(() => {
      document.getElementById('loadingOverlay')!.classList.remove('show');
      document.getElementById('exportConfirmFiles')!.textContent = 'Quillmoor3D_Scene.zip\n• hero.stl\n• sword.stl';
      document.getElementById('exportConfirmModal')!.classList.add('show');
    });
    await page.screenshot({ path: join(screenshotDir!, 'page-export-dialog.png') });
    await page.evaluate(() => {
      document.getElementById('exportConfirmModal')!.classList.remove('show');
      document.getElementById('smartPoseWarningModal')!.classList.add('show');
    });
    await page.screenshot({ path: join(screenshotDir!, 'page-warning-dialog.png') });
    const phone = await openDist({ userAgent: iPhoneAgent, viewport: { width: 390, height: 844 } });
    await phone.page.screenshot({ path: join(screenshotDir!, 'page-phone-notice.png') });
  });
});

// ---------------------------------------------------------------------------

describe('viewport', () => {
  it('draws the first frame during start-up, from (0, 2, 6) towards (0, 0.8, 0)', async () => {
    const { page, pageErrors } = await openHarness();
    const start = await page.evaluate(() => {
      const h = window.__shellHarness;
      return { framesAtStartup: h.framesAtStartup, startupCalls: h.startupCalls, firstFrame: h.firstFrameCamera };
    });
    expect(start.framesAtStartup).toBe(1);
    // The joins, then the viewport set-up ending with the history buttons and the
    // page link, then the first frame; every later step sees it.
    expect(start.startupCalls).toEqual(startupSteps);
    const { position, direction, target } = start.firstFrame!;
    const close = (actual: number[], expected: number[]) => actual.forEach((c, i) => expect(c).toBeCloseTo(expected[i], 9));
    close(position, [0, 2, 6]);
    close(target, [0, 0.8, 0]);
    close(direction, [0, -1.2, -6].map((c) => c / Math.hypot(1.2, 6)));
    expect(pageErrors).toEqual([]);
    // The loop goes on by itself, and draws only what changed: nothing while the scene stands still.
    await page.waitForFunction(() => window.__shellHarness.renderLoopTicks() > 10);
    const idle = await page.evaluate(async () => {
      const h = window.__shellHarness;
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await frames();
      const before = h.renderedFrameCount();
      for (let i = 0; i < 5; i++) await frames();
      const still = h.renderedFrameCount() - before;
      h.requestFrame();
      h.requestFrame();
      await frames();
      return { still, requested: h.renderedFrameCount() - before };
    });
    expect(idle).toEqual({ still: 0, requested: 1 });
  });

  it('makes the viewport objects as set', async () => {
    const { page } = await openHarness();
    const objects = await page.evaluate(() => {
      const v = window.__shellHarness.viewport;
      const scene = v.mainScene!;
      const camera = v.mainCamera!;
      const floor = v.floorPlane!;
      const controls = v.orbitControls!;
      return {
        background: (scene.background as { getHex(): number }).getHex(),
        children: scene.children.map((c) => c.type || c.constructor.name),
        gizmos: [v.rotateGizmo!, v.moveGizmo!].map((g) => [g.mode, g.space, g.size, g.visible, g.object === undefined]),
        gizmoOrder: [scene.children[0] === v.rotateGizmo, scene.children[1] === v.moveGizmo],
        camera: [camera.fov, camera.near, camera.far, camera.up.toArray()],
        controls: [controls.enableDamping, controls.dampingFactor, controls.enablePan, controls.enableZoom, controls.enabled],
        lights: scene.children.filter((c) => 'intensity' in c).map((l) => {
          const light = l as unknown as { color: { getHex(): number }; intensity: number; position: { toArray(): number[] }; castShadow: boolean; groundColor?: { getHex(): number } };
          return [light.color.getHex(), light.groundColor?.getHex() ?? null, light.intensity, light.position.toArray(), light.castShadow];
        }),
        grid: [v.sceneGrid!.userData.nonExportable, v.sceneGrid!.position.toArray()],
        floor: [
          floor.material.color.getHex(), floor.material.roughness, floor.material.transparent, floor.material.opacity,
          floor.material.side, floor.rotation.x, floor.userData.nonExportable,
          floor.geometry.parameters.width, floor.geometry.parameters.height,
        ],
        loaders: [Boolean(v.gltfLoader), Boolean(v.fbxLoader)],
        renderer: [v.mainRenderer!.shadowMap.enabled, v.mainRenderer!.toneMapping, v.mainRenderer!.getContext().getContextAttributes()?.antialias],
        canvasIsLastChild: document.body.lastElementChild === v.mainRenderer!.domElement,
        canvasStyle: [getComputedStyle(v.mainRenderer!.domElement).display, v.mainRenderer!.domElement.clientWidth, v.mainRenderer!.domElement.clientHeight, innerWidth, innerHeight],
      };
    });
    expect(objects).toEqual({
      background: 0x202020,
      children: ['Object3D', 'Object3D', 'HemisphereLight', 'DirectionalLight', 'GridHelper', 'Mesh'],
      gizmos: [['rotate', 'local', 0.88, false, true], ['translate', 'world', 0.55, false, true]],
      gizmoOrder: [true, true],
      camera: [45, 0.01, 10000, [0, 1, 0]],
      controls: [true, 0.05, true, true, true],
      lights: [[0xffffff, 0x444444, 2.4, [0, 1, 0], false], [0xffffff, null, 2.2, [4, 8, 6], false]],
      grid: [true, [0, 0, 0]],
      floor: [0x505050, 0.85, true, 0.25, 0, -Math.PI / 2, true, 20, 20],
      loaders: [true, true],
      renderer: [false, 0, true],
      canvasIsLastChild: true,
      canvasStyle: ['block', 1000, 650, 1000, 650],
    });
  });

  it('shows the grid over the translucent floor on the dark background', async () => {
    const { page } = await openHarness();
    const pixels = await page.evaluate(() => {
      const v = window.__shellHarness.viewport;
      const renderer = v.mainRenderer!;
      renderer.render(v.mainScene!, v.mainCamera!);
      const gl = renderer.domElement;
      const copy = document.createElement('canvas');
      copy.width = gl.width;
      copy.height = gl.height;
      const context = copy.getContext('2d')!;
      context.drawImage(gl, 0, 0);
      const at = (fx: number, fy: number) => [...context.getImageData(Math.round(fx * gl.width), Math.round(fy * gl.height), 1, 1).data];
      // Top of the view: above the horizon. The grid's centre line and the floor beside it sit below the target.
      let gridLine = false;
      for (let y = 0.6; y < 0.95 && !gridLine; y += 0.002) {
        const [r] = at(0.5, y);
        if (r > 60) gridLine = true;
      }
      return { sky: at(0.5, 0.05), floor: at(0.53, 0.8), gridLine };
    });
    expect(pixels.sky).toEqual([32, 32, 32, 255]);
    expect(pixels.floor[0]).toBeGreaterThan(32);
    expect(pixels.gridLine).toBe(true);
  });

  const ratioCases: Array<[number, number]> = [[3, 2], [2, 2], [1, 1]];
  it.each(ratioCases)('on a screen with device pixel ratio %s draws at %s', async (screenRatio, drawnRatio) => {
    const { page } = await openDist({ viewport: { width: 1000, height: 650 }, deviceScaleFactor: screenRatio });
    const canvas = await page.evaluate(() => {
      const c = document.querySelector('body > canvas') as HTMLCanvasElement;
      return [c.width, c.height, c.clientWidth, c.clientHeight];
    });
    expect(canvas).toEqual([1000 * drawnRatio, 650 * drawnRatio, 1000, 650]);
  });

  it('follows a resize without distortion and keeps the pixel ratio chosen at start-up', async () => {
    const { page, context } = await openHarness({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: 3 });
    const calls = await callsOf(page, async () => {
      const cdp = await context.newCDPSession(page);
      // Another screen: ratio 1 and a new size.
      await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1000, height: 650, deviceScaleFactor: 1, mobile: false });
      await page.waitForFunction(() => innerWidth === 1000 && devicePixelRatio === 1);
      // The resize event comes with the next rendering step.
      await page.waitForFunction(() => window.__shellHarness.calls.some((c) => c.name === 'fitBackgroundImage'));
    });
    const view = await page.evaluate(() => {
      const v = window.__shellHarness.viewport;
      const c = v.mainRenderer!.domElement;
      return {
        window: [innerWidth, innerHeight],
        aspect: v.mainCamera!.aspect,
        ratio: v.mainRenderer!.getPixelRatio(),
        canvas: [c.width, c.height, c.clientWidth, c.clientHeight],
      };
    });
    const [width, height] = view.window;
    expect(view.aspect).toBeCloseTo(width / height, 9);
    expect(view.ratio).toBe(2);
    expect(view.canvas).toEqual([width * 2, height * 2, width, height]);
    expect(calls.filter((c) => c.name === 'fitBackgroundImage').length).toBeGreaterThanOrEqual(1);
  });

  async function cameraPosition(page: Page): Promise<number[]> {
    return page.evaluate(() => window.__shellHarness.viewport.mainCamera!.position.toArray());
  }

  async function dragOnCanvas(page: Page): Promise<void> {
    await page.mouse.move(900, 500);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(900 + i * 20, 500);
    await page.mouse.up();
    await animationFrames(page, 20); // the orbit controls move the camera on the frames after the drag
  }

  it('stops orbiting while a gizmo drag lasts; the drag is at most one undo step', async () => {
    const { page } = await openHarness();
    const begin = await callsOf(page, () =>
      page.evaluate(() => {
        const gizmo = window.__shellHarness.viewport.rotateGizmo!;
        gizmo.dispatchEvent({ type: 'dragging-changed', value: true });
        window.__shellHarness.viewport.moveGizmo!.dispatchEvent({ type: 'dragging-changed', value: true });
      }),
    );
    // The history keeps one snapshot for the whole drag, however many gizmos report its start.
    expect(begin).toEqual([call('setGizmoDragging', true), call('beginGizmoDrag'), call('setGizmoDragging', true), call('beginGizmoDrag')]);
    expect(await page.evaluate(() => [window.__shellHarness.state.gizmoDragging, window.__shellHarness.viewport.orbitControls!.enabled])).toEqual([true, false]);

    const before = await cameraPosition(page);
    await dragOnCanvas(page);
    expect(await cameraPosition(page)).toEqual(before);

    const end = await callsOf(page, () =>
      page.evaluate(() => {
        window.__shellHarness.viewport.rotateGizmo!.dispatchEvent({ type: 'dragging-changed', value: false });
        window.__shellHarness.viewport.rotateGizmo!.dispatchEvent({ type: 'dragging-changed', value: false });
      }),
    );
    expect(end).toEqual([call('setGizmoDragging', false), call('endGizmoDrag'), call('setGizmoDragging', false), call('endGizmoDrag')]);
    expect(await page.evaluate(() => [window.__shellHarness.state.gizmoDragging, window.__shellHarness.viewport.orbitControls!.enabled])).toEqual([false, true]);
    await dragOnCanvas(page);
    expect(await cameraPosition(page)).not.toEqual(before);
  });

  it('writes every gizmo step back, updates the model group and re-skins', async () => {
    const { page } = await openHarness();
    for (const [gizmo, capture] of [['rotateGizmo', 'captureRotateGizmoChange'], ['moveGizmo', 'captureMoveGizmoChange']] as const) {
      const calls = await callsOf(page, () =>
        page.evaluate((name) => {
          const h = window.__shellHarness;
          h.modelGroup.position.set(1, 2, 3);
          h.viewport[name]!.dispatchEvent({ type: 'objectChange' });
        }, gizmo),
      );
      expect(calls).toEqual([call(capture), call('skinAllNativeRigs')]);
      expect(await page.evaluate(() => window.__shellHarness.modelGroup.matrixWorld.elements.slice(12, 15))).toEqual([1, 2, 3]);
      await page.evaluate(() => window.__shellHarness.modelGroup.position.set(0, 0, 0));
    }
  });
});

// ---------------------------------------------------------------------------

describe('status line and loading overlay', () => {
  it('writes plain text, line breaks included, and logs it', async () => {
    const { page, consoleLines } = await openHarness();
    const result = await page.evaluate(() => {
      const status = document.getElementById('status')!;
      window.__shellHarness.setStatus('One line');
      const oneLine = status.getBoundingClientRect().height;
      window.__shellHarness.setStatus('First <b>line</b>\nsecond line');
      return { text: status.textContent, children: status.children.length, taller: status.getBoundingClientRect().height > oneLine };
    });
    expect(result).toEqual({ text: 'First <b>line</b>\nsecond line', children: 0, taller: true });
    expect(consoleLines).toContain('log: First <b>line</b>\nsecond line');
  });

  it('scrolls a long status text inside its box', async () => {
    const { page } = await openHarness();
    const box = await page.evaluate(() => {
      window.__shellHarness.setStatus(Array.from({ length: 40 }, (_, i) => `line ${i}`).join('\n'));
      const status = document.getElementById('status')!;
      const style = getComputedStyle(status);
      const content = status.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      return { content, scrolls: status.scrollHeight > status.clientHeight };
    });
    expect(box).toEqual({ content: 150, scrolls: true });
  });

  it('shows and hides the overlay without nesting, writing the text every time', async () => {
    const { page } = await openHarness();
    const steps = await page.evaluate(() => {
      const h = window.__shellHarness;
      const read = () => [document.getElementById('loadingOverlay')!.classList.contains('show'), document.getElementById('loadingText')!.textContent];
      const seen = [read()];
      h.setLoadingOverlay(true, 'Loading hero.glb...');
      seen.push(read());
      h.setLoadingOverlay(true, 'Loading sword.glb...');
      seen.push(read());
      h.setLoadingOverlay(false);
      seen.push(read());
      h.setLoadingOverlay(false);
      seen.push(read());
      return seen;
    });
    expect(steps).toEqual([
      [false, 'Loading model...'],
      [true, 'Loading hero.glb...'],
      [true, 'Loading sword.glb...'],
      [false, 'Loading...'],
      [false, 'Loading...'],
    ]);
  });

  it('keeps the panel and the orbiting usable while the overlay shows', async () => {
    const { page } = await openHarness();
    await page.evaluate(() => window.__shellHarness.setLoadingOverlay(true, 'Loading hero.glb...'));
    expect(await callsOf(page, () => page.click('#clearModelsButton'))).toEqual([call('clearAllModels')]);
    const before = await page.evaluate(() => window.__shellHarness.viewport.mainCamera!.position.toArray());
    const pointer = await callsOf(page, async () => {
      await page.mouse.move(900, 500);
      await page.mouse.down();
      for (let i = 1; i <= 8; i++) await page.mouse.move(900 + i * 20, 500);
      await page.mouse.up();
      await animationFrames(page, 20);
    });
    expect(pointer.map((c) => c.name)).toEqual(['handleCanvasPointerDown', 'handleCanvasPointerUp']);
    expect(await page.evaluate(() => window.__shellHarness.viewport.mainCamera!.position.toArray())).not.toEqual(before);
  });
});

// ---------------------------------------------------------------------------

describe('control wiring', () => {
  let page: Page;
  let shared: OpenedPage;
  afterAll(() => shared.close());

  beforeAll(async () => {
    shared = await openHarness();
    page = shared.page;
    // Make the hidden parts reachable for real clicks.
    await page.evaluate(() => {
      document.getElementById('smartPosesPanel')!.style.display = 'block';
      document.getElementById('floorRepeatLine')!.style.display = 'grid';
      for (const id of ['customerSmartPosePreview', 'clearCustomerSmartPoseButton', 'undoPoseButton', 'redoPoseButton', 'restorePoseButton', 'removeBackgroundButton', 'removeFloorButton']) {
        (document.getElementById(id) as HTMLButtonElement).disabled = false;
      }
    });
  });

  const clicks: Array<[string, RecordedCall[]]> = [
    ['#clearModelsButton', [call('clearAllModels')]],
    ['#fitButton', [call('centerModelGroup')]],
    ['#groundButton', [call('groundModelGroup')]],
    ['#resetPoseButton', [call('resetPose'), call('smartPosesAfterPoseReset')]],
    ['#undoPoseButton', [call('undoPoseChange')]],
    ['#redoPoseButton', [call('redoPoseChange')]],
    ['#savePoseButton', [call('savePoseCheckpoint')]],
    ['#restorePoseButton', [call('restorePoseCheckpoint')]],
    ['#exportButton', [call('openExportDialog')]],
    ['#removeBackgroundButton', [call('removeBackgroundImage')]],
    ['#removeFloorButton', [call('removeFloorImage')]],
    ['#openAllBonesButton', [call('setAllBoneCardsOpen', true)]],
    ['#closeAllBonesButton', [call('setAllBoneCardsOpen', false)]],
    ['#clearCustomerSmartPoseButton', [call('clearSmartPose')]],
    ['.view-front', [call('showCameraView', 'front', el('button.view-front'))]],
    ['.view-home', [call('showCameraView', 'home', el('button.view-home'))]],
    ['.view-title', []],
  ];

  it.each(clicks)('a click on %s', async (selector, expected) => {
    expect(await callsOf(page, () => page.click(selector))).toEqual(expected);
  });

  const choosers: Array<[string, string]> = [
    ['#loadOwnButton', 'fileInput'],
    ['#chooseBackgroundButton', 'backgroundImageInput'],
    ['#chooseFloorButton', 'floorImageInput'],
  ];

  it.each(choosers)('%s opens the file chooser of #%s and does nothing else', async (button, inputId) => {
    let chooserInput = '';
    const calls = await callsOf(page, async () => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(button)]);
      chooserInput = await chooser.element().evaluate((e) => (e as Element).id);
    });
    expect(chooserInput).toBe(inputId);
    expect(calls).toEqual([]);
  });

  const fileChanges: Array<[string, string]> = [
    ['#fileInput', 'importChosenModelFile'],
    ['#backgroundImageInput', 'loadBackgroundImage'],
    ['#floorImageInput', 'loadFloorImage'],
  ];

  it.each(fileChanges)('choosing a file in %s calls %s with the change event', async (selector, name) => {
    const calls = await callsOf(page, () =>
      page.setInputFiles(selector, { name: 'a.png', mimeType: 'image/png', buffer: Buffer.from([1, 2, 3]) }),
    );
    expect(calls.filter((c) => c.name === name)).toEqual([call(name, ev('change'))]);
    expect(calls.every((c) => c.name === name)).toBe(true);
  });

  it('turns a drag of Scene Zoom / Size into one gesture', async () => {
    await page.locator('#modelScale').scrollIntoViewIfNeeded();
    const box = (await page.locator('#modelScale').boundingBox())!;
    const calls = await callsOf(page, async () => {
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      for (let i = 1; i <= 5; i++) await page.mouse.move(box.x + box.width / 2 + i * 10, box.y + box.height / 2);
      await page.mouse.up();
    });
    const names = calls.map((c) => c.name);
    expect(names[0]).toBe('beginSliderGesture');
    expect(names.at(-1)).toBe('endSliderGesture');
    expect(names.filter((n) => n === 'endSliderGesture')).toHaveLength(1);
    expect(names).toContain('applySceneScale');
    expect(new Set(names)).toEqual(new Set(['beginSliderGesture', 'applySceneScale', 'endSliderGesture']));
  });

  const sliderEvents: Array<[string, string, string | null]> = [
    ['#modelScale', 'pointerdown', 'beginSliderGesture'],
    ['#modelScale', 'focusin', 'beginSliderGesture'],
    ['#modelScale', 'input', 'applySceneScale'],
    ['#modelScale', 'change', 'endSliderGesture'],
    ['#customerSmartPosePreview', 'pointerdown', 'beginSliderGesture'],
    ['#customerSmartPosePreview', 'focusin', 'beginSliderGesture'],
    ['#customerSmartPosePreview', 'input', 'applyPoseAmount'],
    ['#customerSmartPosePreview', 'change', 'endSliderGesture'],
    ['#floorRepeat', 'input', 'applyFloorRepeat'],
    ['#floorRepeat', 'pointerdown', null],
    ['#floorRepeat', 'change', null],
  ];

  it.each(sliderEvents)('%s "%s" calls %s', async (selector, type, expected) => {
    const calls = await callsOf(page, () =>
      page.evaluate(([s, t]) => {
        const target = document.querySelector(s)!;
        target.dispatchEvent(t === 'pointerdown' ? new PointerEvent(t, { bubbles: true }) : new Event(t, { bubbles: true }));
      }, [selector, type]),
    );
    expect(calls).toEqual(expected ? [call(expected)] : []);
  });

  it('a smart-pose button calls chooseSmartPose with its id, also after the list is rebuilt', async () => {
    const build = (id: number) =>
      page.evaluate((poseId) => {
        document.getElementById('customerSmartPoseList')!.innerHTML =
          `<div class="customer-smart-pose-row"><button type="button" class="customer-smart-pose-button" data-customer-smart-pose-id="${poseId}"><span class="inner">Wave</span></button><span class="count">12 bones</span></div>`;
      }, id);
    await build(7);
    expect(await callsOf(page, () => page.click('#customerSmartPoseList .inner'))).toEqual([call('chooseSmartPose', 7)]);
    expect(await callsOf(page, () => page.click('#customerSmartPoseList .count'))).toEqual([]);
    await build(12);
    expect(await callsOf(page, () => page.click('#customerSmartPoseList button'))).toEqual([call('chooseSmartPose', 12)]);
  });

  describe('dialogs', () => {
    const show = (id: string) => page.evaluate((i) => document.getElementById(i)!.classList.add('show'), id);
    const hide = (id: string) => page.evaluate((i) => document.getElementById(i)!.classList.remove('show'), id);

    it('export dialog buttons', async () => {
      await show('exportConfirmModal');
      expect(await callsOf(page, () => page.click('#confirmSeparateExportButton'))).toEqual([call('closeExportDialog'), call('runStlExport', 'separate')]);
      expect(await callsOf(page, () => page.click('#confirmCombinedExportButton'))).toEqual([call('closeExportDialog'), call('runStlExport', 'combined')]);
      expect(await callsOf(page, () => page.click('#cancelExportButton'))).toEqual([call('closeExportDialog')]);
      await hide('exportConfirmModal');
    });

    const backdrops: Array<[string, string, string]> = [
      ['exportConfirmModal', '.export-confirm-card', 'closeExportDialog'],
      ['smartPoseWarningModal', '.smart-pose-warning-card', 'closeSmartPoseWarning'],
    ];

    it.each(backdrops)('#%s closes on its backdrop, not on its card', async (id, card, close) => {
      await show(id);
      expect(await callsOf(page, () => page.click(`#${id}`, { position: { x: 5, y: 5 } }))).toEqual([call(close)]);
      expect(await callsOf(page, () => page.click(`${card} h3`))).toEqual([]);
      expect(await callsOf(page, () => page.click(card, { position: { x: 3, y: 3 } }))).toEqual([]);
      await hide(id);
    });

    const warning: Array<[string, number | null, RecordedCall[]]> = [
      ['#saveThenApplySmartPoseButton', 4, [call('closeSmartPoseWarning'), call('savePoseCheckpoint'), call('applySmartPose', 4)]],
      ['#applySmartPoseAnywayButton', 4, [call('closeSmartPoseWarning'), call('applySmartPose', 4)]],
      ['#saveThenApplySmartPoseButton', null, [call('closeSmartPoseWarning'), call('savePoseCheckpoint')]],
      ['#applySmartPoseAnywayButton', null, [call('closeSmartPoseWarning')]],
      ['#cancelSmartPoseWarningButton', 4, [call('closeSmartPoseWarning')]],
    ];

    it.each(warning)('%s with pose %s waiting', async (button, pending, expected) => {
      await show('smartPoseWarningModal');
      await page.evaluate((id) => (window.__shellHarness.state.pendingSmartPoseId = id), pending);
      expect(await callsOf(page, () => page.click(button))).toEqual(expected);
      await hide('smartPoseWarningModal');
    });
  });

  describe('move-all checkbox', () => {
    const cases: Array<[string, { bone: string | null; mode: string | null }, boolean, RecordedCall[], string]> = [
      ['on with a ground-turn gizmo shown', { bone: 'bone-root', mode: 'turn' }, true,
        [call('setMoveAllEnabled', true), call('refreshMoveControls'), call('attachGizmo', { bone: 'bone-root' }, el('button#fitButton'), 'turn')],
        'Move Tool enabled for all bones.'],
      ['off with a combined gizmo shown', { bone: 'bone-arm', mode: 'combined' }, false,
        [call('setMoveAllEnabled', false), call('refreshMoveControls'), call('attachGizmo', { bone: 'bone-arm' }, el('button#fitButton'))],
        'Move Tool disabled for regular bones. Root bones remain movable.'],
      ['on with nothing selected', { bone: null, mode: null }, true, [call('setMoveAllEnabled', true), call('refreshMoveControls')], 'Move Tool enabled for all bones.'],
    ];

    it.each(cases)('%s', async (_name, selection, checked, expected, status) => {
      await page.evaluate(([s, c]) => {
        const state = window.__shellHarness.state;
        state.selectedBoneUuid = (s as { bone: string | null }).bone;
        state.gizmoMode = (s as { mode: string | null }).mode;
        state.selectedGizmoButtonId = 'fitButton';
        (document.getElementById('enableMoveAllBones') as HTMLInputElement).checked = !c;
      }, [selection, checked] as const);
      expect(await callsOf(page, () => page.click('#enableMoveAllBones'))).toEqual(expected);
      expect(await page.evaluate(() => [window.__shellHarness.state.moveAllEnabled, document.getElementById('status')!.textContent])).toEqual([checked, status]);
    });
  });

  describe('bone panel', () => {
    beforeAll(async () => {
      await page.evaluate(() => {
        const card = (uuid: string, root: boolean) => `
          <details class="bone-card" data-bone-uuid="${uuid}" data-group-id="g" data-model-record-id="3">
            <summary><span class="title">${uuid}</span></summary>
            <div class="bone-body">
              ${root ? `<div class="model-tools-panel"><div class="model-resize-line"><input type="range" data-model-resize-id="3" data-suffix="×" min="0.10" max="3.00" step="0.01" value="1.00"><span class="value">1.00×</span></div>
                <div class="model-tool-buttons"><button type="button" data-reset-model-size-id="3">Reset Model Size</button><button type="button" class="delete-model-button" data-delete-model-id="3"><b>Delete Model</b></button></div></div>` : ''}
              <button type="button" class="bone-gizmo-button" data-gizmo-uuid="${uuid}">Show Gizmo</button>
              ${root ? `<button type="button" class="bone-gizmo-button" data-turn-gizmo-uuid="${uuid}">Turn on Ground</button>` : ''}
              <button type="button" class="frame-bone-button" data-frame-uuid="${uuid}">Frame Selected</button>
              <button type="button" class="bone-reset-button" data-reset-uuid="${uuid}">Reset This Bone</button>
              <div class="optional-move-controls"><div class="slider-line"><span>X</span><input type="range" data-uuid="${uuid}" data-control="tx" data-suffix="" min="-1" max="1" step="0.01" value="0"><span class="value">0.00</span></div></div>
              <div class="slider-line"><span>X</span><input type="range" data-uuid="${uuid}" data-control="rx" data-suffix="°" min="-100" max="100" step="1" value="0"><span class="value">0°</span></div>
            </div>
          </details>`;
        document.getElementById('boneControls')!.innerHTML = `
          <details class="bone-group" data-group-id="roots" open><summary><span class="group-title">Roots</span></summary>
            <div class="bone-group-body">${card('bone-root', true)}${card('bone-arm', false)}${card('bone-gone', false)}</div>
          </details>
          <div style="height: 2000px"></div>`; // room below, so closing a card never scrolls the panel
        for (const d of document.querySelectorAll<HTMLDetailsElement>('.bone-card')) d.open = true;
        // Clicks that the panel handles must not travel on.
        (window as unknown as { leaked: string[] }).leaked = [];
        document.addEventListener('click', (e) => (window as unknown as { leaked: string[] }).leaked.push((e.target as Element).textContent ?? ''));
      });
    });

    const inCard = (uuid: string, inner: string) => `.bone-card[data-bone-uuid="${uuid}"] ${inner}`;

    const buttonClicks: Array<[string, string, RecordedCall[]]> = [
      ['Delete Model (on its inner text)', inCard('bone-root', '[data-delete-model-id] b'), [call('deleteModel', 3)]],
      ['Reset Model Size', inCard('bone-root', '[data-reset-model-size-id]'),
        [call('takePoseSnapshot'), call('resetModelSize', 3), call('recordHistoryStep', { snapshot: 1 })]],
      ['Turn on Ground', inCard('bone-root', '[data-turn-gizmo-uuid]'),
        [call('toggleBoneGizmo', 'bone-root', el('button.bone-gizmo-button'), 'turn')]],
      ['Show Gizmo', inCard('bone-arm', '[data-gizmo-uuid]'), [call('toggleBoneGizmo', 'bone-arm', el('button.bone-gizmo-button'))]],
      ['Frame Selected', inCard('bone-arm', '[data-frame-uuid]'), [call('frameBone', { bone: 'bone-arm' })]],
      ['Frame Selected of a bone the rig lacks', inCard('bone-gone', '[data-frame-uuid]'), []],
      ['Reset This Bone', inCard('bone-arm', '[data-reset-uuid]'),
        [call('takePoseSnapshot'), call('resetBoneControl', 'bone-arm'), call('recordHistoryStep', { snapshot: 2 })]],
    ];

    it.each(buttonClicks)('%s', async (_name, selector, expected) => {
      expect(await callsOf(page, () => page.click(selector))).toEqual(expected);
      expect(await page.evaluate(() => (window as unknown as { leaked: string[] }).leaked.splice(0))).toEqual([]);
    });

    it('leaves a click on a card title to the page: the card closes', async () => {
      const calls = await callsOf(page, () => page.click(inCard('bone-arm', 'summary .title')));
      expect(calls).toEqual([]);
      expect(await page.evaluate(() => document.querySelector<HTMLDetailsElement>('[data-bone-uuid="bone-arm"]')!.open)).toBe(false);
      await page.evaluate(() => {
        document.querySelector<HTMLDetailsElement>('[data-bone-uuid="bone-arm"]')!.open = true;
        (window as unknown as { leaked: string[] }).leaked.splice(0);
      });
    });

    const inputs: Array<[string, string, string, RecordedCall[]]> = [
      ['a model-size slider', inCard('bone-root', '[data-model-resize-id]'), '1.5',
        [call('setModelSize', 3, 1.5), call('updateSliderLabel', el('input'))]],
      ['a move slider', inCard('bone-arm', '[data-control="tx"]'), '0.25',
        [call('setBoneControlValue', 'bone-arm', 'tx', 0.25), call('updateSliderLabel', el('input')), call('applyPose')]],
      ['a rotation slider', inCard('bone-arm', '[data-control="rx"]'), '30',
        [call('setBoneControlValue', 'bone-arm', 'rx', 30), call('updateSliderLabel', el('input')), call('applyPose')]],
      ['a slider of a bone without controls', inCard('bone-gone', '[data-control="rx"]'), '10', [call('setBoneControlValue', 'bone-gone', 'rx', 10)]],
    ];

    it.each(inputs)('input on %s', async (_name, selector, value, expected) => {
      const calls = await callsOf(page, () =>
        page.evaluate(([s, v]) => {
          const slider = document.querySelector<HTMLInputElement>(s)!;
          slider.value = v;
          slider.dispatchEvent(new Event('input', { bubbles: true }));
        }, [selector, value]),
      );
      expect(calls).toEqual(expected);
    });

    it('never writes a field that is not a pose value', async () => {
      const calls = await callsOf(page, () =>
        page.evaluate(() => {
          const slider = document.querySelector<HTMLInputElement>('[data-bone-uuid="bone-arm"] [data-control="rx"]')!;
          for (const name of ['__proto__', 'hasGizmoQuaternion', 'gizmoQuaternion']) {
            slider.dataset.control = name;
            slider.dispatchEvent(new Event('input', { bubbles: true }));
          }
          slider.dataset.control = 'rx';
        }),
      );
      expect(calls).toEqual([]);
    });

    const gestureEvents: Array<[string, string, string, RecordedCall[]]> = [
      ['pointerdown', 'on a bone slider', inCard('bone-arm', '[data-control="rx"]'), [call('beginSliderGesture')]],
      ['focusin', 'on a model-size slider', inCard('bone-root', '[data-model-resize-id]'), [call('beginSliderGesture')]],
      ['change', 'on a bone slider', inCard('bone-arm', '[data-control="tx"]'), [call('endSliderGesture')]],
      ['pointerdown', 'on a button', inCard('bone-arm', '[data-reset-uuid]'), []],
      ['change', 'on the panel itself', '#boneControls', []],
    ];

    it.each(gestureEvents)('"%s" %s', async (type, _where, selector, expected) => {
      const calls = await callsOf(page, () =>
        page.evaluate(([s, t]) => {
          const target = document.querySelector(s)!;
          target.dispatchEvent(t === 'pointerdown' ? new PointerEvent(t, { bubbles: true }) : new Event(t, { bubbles: true }));
        }, [selector, type]),
      );
      expect(calls).toEqual(expected);
    });

    it('a real drag of a bone slider is one gesture', async () => {
      const box = (await page.locator(inCard('bone-arm', '[data-control="rx"]')).boundingBox())!;
      const calls = await callsOf(page, async () => {
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        for (let i = 1; i <= 4; i++) await page.mouse.move(box.x + box.width / 2 + i * 8, box.y + box.height / 2);
        await page.mouse.up();
      });
      const names = calls.map((c) => c.name);
      expect(names[0]).toBe('beginSliderGesture');
      expect(names.at(-1)).toBe('endSliderGesture');
      expect(names.filter((n) => n === 'applyPose').length).toBeGreaterThan(0);
    });

    const doubleClicks: Array<[string, string, string[], RecordedCall[]]> = [
      ['a movable bone card title', inCard('bone-root', 'summary .title'), ['bone-root'],
        [call('isBoneMovable', { bone: 'bone-root' }), call('attachGizmo', { bone: 'bone-root' }, el('button.bone-gizmo-button')), call('frameBone', { bone: 'bone-root' })]],
      ['a regular bone title while move-all is off', inCard('bone-arm', 'summary .title'), ['bone-root'],
        [call('isBoneMovable', { bone: 'bone-arm' })]],
      ['a regular bone title while move-all is on', inCard('bone-arm', 'summary'), ['bone-root', 'bone-arm'],
        [call('isBoneMovable', { bone: 'bone-arm' }), call('attachGizmo', { bone: 'bone-arm' }, el('button.bone-gizmo-button')), call('frameBone', { bone: 'bone-arm' })]],
      ['a bone the rig lacks', inCard('bone-gone', 'summary'), ['bone-root', 'bone-gone'], []],
      ['a group title', '.bone-group > summary .group-title', ['bone-root'], []],
      ['a card body', inCard('bone-root', '.slider-line span'), ['bone-root'], []],
    ];

    it.each(doubleClicks)('double-click on %s', async (_name, selector, movable, expected) => {
      await page.evaluate((m) => (window.__shellHarness.answers.movableBones = m), movable);
      const calls = await callsOf(page, () => page.dblclick(selector));
      expect(calls.filter((c) => c.name !== 'takePoseSnapshot')).toEqual(expected);
      await page.evaluate(() => {
        for (const d of document.querySelectorAll<HTMLDetailsElement>('details')) d.open = true;
      });
    });
  });

  it('the canvas passes presses and releases to picking; a cancel forgets the press', async () => {
    const presses = await callsOf(page, async () => {
      await page.mouse.move(700, 350);
      await page.mouse.down();
      await page.mouse.up();
    });
    expect(presses.map((c) => [c.name, (c.args[0] as { event: string }).event])).toEqual([
      ['handleCanvasPointerDown', 'pointerdown'],
      ['handleCanvasPointerUp', 'pointerup'],
    ]);
    const cancel = await callsOf(page, () =>
      page.evaluate(() => {
        const canvas = window.__shellHarness.viewport.mainRenderer!.domElement;
        canvas.dispatchEvent(new PointerEvent('pointercancel', { bubbles: true }));
      }),
    );
    expect(cancel).toEqual([call('handleCanvasPointerCancel')]);
  });

  it('every key press goes to the history shortcuts, and the orbit controls get none', async () => {
    const before = await page.evaluate(() => window.__shellHarness.viewport.mainCamera!.position.toArray());
    await page.click('body > canvas', { position: { x: 700, y: 350 } });
    const calls = await callsOf(page, async () => {
      await page.keyboard.press('Control+z');
      await page.keyboard.press('ArrowUp');
      await page.waitForTimeout(300);
    });
    expect(calls.map((c) => c.args[0])).toEqual([
      { event: 'keydown', key: 'Control' },
      { event: 'keydown', key: 'z' },
      { event: 'keydown', key: 'ArrowUp' },
    ]);
    expect(new Set(calls.map((c) => c.name))).toEqual(new Set(['handleHistoryShortcut']));
    expect(await page.evaluate(() => window.__shellHarness.viewport.mainCamera!.position.toArray())).toEqual(before);
  });
});

// ---------------------------------------------------------------------------

describe('start-up without WebGL', () => {
  it('reports the failure on the console and still runs the later start-up steps', async () => {
    const { page, consoleLines, pageErrors } = await openHarness({
      beforeLoad: async (p) => {
        await p.addInitScript(() => {
          const original = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
            if (/webgl/i.test(type)) return null; // also the old "experimental-webgl"
            return (original as (...a: unknown[]) => unknown).call(this, type, ...rest);
          } as typeof original;
        });
      },
    });
    const state = await page.evaluate(() => ({
      frames: window.__shellHarness.framesAtStartup,
      calls: window.__shellHarness.startupCalls,
      canvas: document.querySelector('body > canvas') !== null,
      status: document.getElementById('status')!.textContent,
    }));
    expect(state.frames).toBe(0);
    expect(state.canvas).toBe(false);
    expect(state.status).toBe('No model loaded. Click Add Model to choose an QM3D, GLB, GLTF, or FBX file.');
    // The set-up stopped at the renderer: it wired nothing and called nothing
    // further; every other step ran, with no frame drawn.
    expect(state.calls).toEqual(
      startupSteps.filter((step) => !viewportSetUpSteps.includes(step.name)).map((step) => call(step.name, 0)),
    );
    expect(pageErrors).toEqual([]);
    expect(consoleLines.some((line) => line.startsWith('error: Quillmoor3D: the 3D viewport could not be set up.'))).toBe(true);
    expect(await callsOf(page, () => page.click('#clearModelsButton'))).toEqual([]);
  });
});
