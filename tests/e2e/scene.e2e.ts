// The model scene in Chromium: the import roads and their failure texts,
// unique names, remove and Clear All, grounding and centring, the object list
// with its Show and Export switches. Roads and texts run on the built page
// (QM_DIST_DIR, default build/dist); numbers and mesh states on a build of the
// same page that exposes the scene's state (support/scene-harness).
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage, type OpenedPage } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { buildSceneHarness } from './support/scene-harness/build';
import { fixturesDir, repoRoot, realModelsDir } from './support/paths';

const distDir = process.env.QM_DIST_DIR ?? resolve(repoRoot, 'build', 'dist');
const screenshotDir = process.env.QM_SCREENSHOT_DIR ?? resolve(repoRoot, 'tests', 'e2e', '.out');

let browser: Browser;
let distServer: StaticServer;
let harnessServer: StaticServer;
const opened: OpenedPage[] = [];
/** The built page, shared by the suites of roads and texts (each begins from Clear All). */
let dist: OpenedPage;
/** The harness page, shared by the suites of numbers and mesh states. */
let harness: OpenedPage;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`No built page in ${distDir}; build it first (npx vite build) or set QM_DIST_DIR`);
  }
  const [harnessDir, launched] = await Promise.all([buildSceneHarness(), launchChromium()]);
  browser = launched;
  distServer = await startStaticServer(distDir);
  harnessServer = await startStaticServer(harnessDir);
  [dist, harness] = await Promise.all([openDist(), openHarness()]);
});

afterAll(async () => {
  for (const page of opened) await page.close().catch(() => undefined);
  await browser?.close();
  await distServer?.close();
  await harnessServer?.close();
});

// Page loads are slow on a busy machine (software WebGL); allow more than the default 30 s.
const loadTimeout = 90_000;

async function open(url: string, setUp?: (page: Page) => Promise<void>): Promise<OpenedPage> {
  const result = await openPage(browser, url, {
    beforeLoad: async (page) => {
      page.setDefaultTimeout(loadTimeout);
      await setUp?.(page);
    },
  });
  opened.push(result);
  await result.page.waitForFunction(() => typeof (window as unknown as Record<string, unknown>)['quillmoorAddQM3DText'] === 'function');
  return result;
}

const openDist = (query = '', setUp?: (page: Page) => Promise<void>) => open(`${distServer.url}/${query}`, setUp);

async function openHarness(): Promise<OpenedPage> {
  const result = await open(`${harnessServer.url}/`);
  await result.page.waitForFunction(() => Boolean(window.__sceneHarness));
  return result;
}

const fixture = (name: string) => join(fixturesDir, name);
const realModel = (name: string) => join(realModelsDir, name);

type FilePayload = { name: string; mimeType: string; buffer: Buffer };
const named = (name: string, content: Buffer | string): FilePayload => ({
  name,
  mimeType: 'application/octet-stream',
  buffer: typeof content === 'string' ? Buffer.from(content, 'utf8') : content,
});

/** What the side panel shows. */
function panel(page: Page) {
  return page.evaluate(() => ({
    status: document.getElementById('status')?.textContent ?? null,
    loaded: document.getElementById('loadedFileName')?.textContent ?? null,
    overlayShown: document.getElementById('loadingOverlay')?.classList.contains('show') ?? null,
    inputValue: (document.getElementById('fileInput') as HTMLInputElement).value,
  }));
}

/** Blanks the status line, runs `action`, and waits for the import's last status. */
async function settled(page: Page, action: () => Promise<unknown>) {
  await page.evaluate(() => {
    document.getElementById('status')!.textContent = '';
  });
  await action();
  await page.waitForFunction(() => {
    const text = document.getElementById('status')?.textContent ?? '';
    return text !== '' && !text.startsWith('Loading: ');
  });
  return panel(page);
}

/** Picks a file through #fileInput and waits for the import to end. */
function choose(page: Page, file: string | FilePayload) {
  return settled(page, () => page.setInputFiles('#fileInput', file));
}

/** Calls the page-level entry; resolves to its result or to the rejection's message. */
function addQM3DText(page: Page, text: string, fileName: string) {
  return page.evaluate(
    async ([text, fileName]) => {
      const add = (window as unknown as Record<string, (text: string, name: string) => Promise<unknown>>)['quillmoorAddQM3DText']!;
      try {
        return { resolved: await add(text, fileName) };
      } catch (error) {
        return { rejected: error instanceof Error ? error.message : String(error) };
      }
    },
    [text, fileName] as const,
  );
}

async function clearAll(page: Page): Promise<void> {
  await page.click('#clearModelsButton');
}

/** The rows of the object list. */
function objectRows(page: Page) {
  return page.evaluate(() => {
    const list = document.getElementById('exportObjectList')!;
    return {
      header: [...list.querySelectorAll('.export-object-header > span')].map((span) => span.textContent),
      rows: [...list.querySelectorAll('label.export-object-row')].map((row) => {
        const [show, exportBox] = [...row.querySelectorAll('input[type="checkbox"]')] as HTMLInputElement[];
        const name = row.querySelector('span')!;
        return {
          name: name.textContent,
          nameTitle: name.title,
          show: show!.checked,
          showClass: show!.className,
          showTitle: show!.title,
          showLabel: show!.getAttribute('aria-label'),
          export: exportBox!.checked,
          exportTitle: exportBox!.title,
          exportLabel: exportBox!.getAttribute('aria-label'),
          index: exportBox!.getAttribute('data-export-group-index'),
        };
      }),
      text: list.textContent,
    };
  });
}

const knightGlb = readFileSync(fixture('Knight.glb'));
const figureText = readFileSync(fixture('figure.qm3d'), 'utf8');

// ---------------------------------------------------------------------------

describe('start-up without a model link', () => {
  it('writes the texts of an empty scene and installs the page-level entry', async () => {
    const { page } = dist;
    expect(await panel(page)).toEqual({
      status: 'No model loaded. Click Add Model to choose a GLB, FBX, or QM3D file.',
      loaded: 'Loaded:\nNo model loaded.',
      overlayShown: false,
      inputValue: '',
    });
    // The browser's own favicon request is the only resource allowed to miss.
    expect(dist.consoleLines.filter((line) => line.startsWith('error') && !line.includes('Failed to load resource'))).toEqual([]);
    expect(distServer.requests.filter((path) => !path.startsWith('/assets/') && path !== '/' && path !== '/favicon.ico')).toEqual([]);
  });
});

describe('adding models from the file input', () => {
  let page: Page;
  beforeAll(async () => {
    page = dist.page;
    await clearAll(page);
  });

  it('reads GLB, GLTF, FBX and QM3D files into one scene, one after another', async () => {
    const files: [string | FilePayload, string][] = [
      [fixture('Knight.glb'), 'Knight'],
      [realModel('gltf/Fox.gltf'), 'Fox'],
      [fixture('RiggedColumn.fbx'), 'Rigged Column'],
      [realModel('fbx/huesitos.fbx'), 'Huesitos'],
      [realModel('fbx/maya_poses_7700_ascii.fbx'), 'Maya Poses 7700 Ascii'],
      [fixture('figure.qm3d'), 'Figure'],
      // Told apart by their first bytes, not by the name.
      [named('Packed.gltf', readFileSync(realModel('gltf/Box.glb'))), 'Packed'],
      [named('Hero.GLB', knightGlb), 'Hero'],
    ];
    const names: string[] = [];
    for (const [file, displayName] of files) {
      names.push(displayName);
      const count = names.length;
      expect(await choose(page, file)).toEqual({
        status: `Added: ${displayName}. Scene now contains ${count} model${count === 1 ? '' : 's'}.`,
        loaded: `Loaded models (${count}):\n${names.map((name, i) => `${i + 1}. ${name}`).join('\n')}`,
        overlayShown: false,
        inputValue: '',
      });
    }
    await clearAll(page);
  });

  it('shows the loading texts while a file loads', async () => {
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { seenTexts: string[] }).seenTexts = seen;
      const record = () => {
        const text = document.getElementById('loadedFileName')!.textContent ?? '';
        const overlay = document.getElementById('loadingOverlay')!;
        if (text.startsWith('Loading:')) {
          seen.push(`${text}|${document.getElementById('loadingText')!.textContent}|${overlay.classList.contains('show')}`);
        }
      };
      new MutationObserver(record).observe(document.getElementById('loadedFileName')!, { childList: true, characterData: true, subtree: true });
    });
    await choose(page, fixture('Knight.glb'));
    const seen = await page.evaluate(() => (window as unknown as { seenTexts: string[] }).seenTexts);
    expect(seen[0]).toBe('Loading:\nKnight.glb|Loading: Knight.glb|true');
    await clearAll(page);
  });

  it('imports the same file twice under numbered names', async () => {
    await choose(page, named('Hero.glb', knightGlb));
    const second = await choose(page, named('Hero.glb', knightGlb));
    expect(second.status).toBe('Added: Hero 2. Scene now contains 2 models.');
    expect(second.loaded).toBe('Loaded models (2):\n1. Hero\n2. Hero 2');
    await clearAll(page);
  });

  it('names files robot_walk.glb and Robot-Walk.fbx apart', async () => {
    await choose(page, named('robot_walk.glb', knightGlb));
    const second = await choose(page, named('Robot-Walk.fbx', readFileSync(fixture('RiggedColumn.fbx'))));
    expect(second.loaded).toBe('Loaded models (2):\n1. Robot Walk\n2. Robot Walk 2');
    await clearAll(page);
  });
});

describe('files that cannot be imported', () => {
  let page: Page;
  let current: OpenedPage;
  beforeAll(async () => {
    current = dist;
    page = current.page;
    await clearAll(page);
    await choose(page, fixture('Knight.glb'));
  });

  const listOfOne = 'Loaded models (1):\n1. Knight';

  it.each([
    ['hero.obj', 'ERROR: Choose a GLB, GLTF, FBX, or Quillmoor QM3D model file.', false],
    ['broken.qm3d', 'ERROR: Could not parse that QM3D native rig file.', true],
    ['other.qm3d', 'ERROR: Could not parse that QM3D native rig file.', true],
    ['old.qm3d', 'ERROR: Could not parse that QM3D native rig file.', true],
    ['text.glb', 'ERROR: Could not parse that model file.', true],
    ['old.gltf', 'ERROR: Could not parse that GLB/GLTF.', true],
    ['cut.glb', 'ERROR: Could not parse that GLB/GLTF.', true],
    // The glTF reader refuses to start without a Draco decoder.
    ['draco.gltf', 'ERROR: Could not parse that model file.', true],
    ['junk.fbx', 'ERROR: Could not parse that model file.', true],
  ])('%s: "%s", the scene unchanged', async (name, status, logged) => {
    const contents: Record<string, string | Buffer> = {
      'hero.obj': 'o cube',
      'broken.qm3d': '{"format": "Quillmoor3DNativeRig", ',
      'other.qm3d': '{"format": "SomethingElse", "version": 1}',
      'old.qm3d': '{"format": "Quillmoor3DNativeRig", "version": 9}',
      'text.glb': 'plainly not a model',
      'old.gltf': '{"asset": {"version": "1.0"}}',
      'cut.glb': knightGlb.subarray(0, 40),
      'draco.gltf': JSON.stringify({
        asset: { version: '2.0' },
        extensionsUsed: ['KHR_draco_mesh_compression'],
        extensionsRequired: ['KHR_draco_mesh_compression'],
        meshes: [],
      }),
      'junk.fbx': 'Kaydara? no.',
    };
    const errorsBefore = dist.consoleLines.filter((line) => line.startsWith('error')).length;
    expect(await choose(page, named(name, contents[name]!))).toEqual({ status, loaded: listOfOne, overlayShown: false, inputValue: '' });
    const errorsAfter = dist.consoleLines.filter((line) => line.startsWith('error')).length;
    expect(errorsAfter > errorsBefore).toBe(logged);
  });

  it('says when the chosen file cannot be read', async () => {
    const result = await settled(page, () =>
      page.evaluate(() => {
        const input = document.getElementById('fileInput') as HTMLInputElement;
        const unreadable = { name: 'gone.glb', arrayBuffer: () => Promise.reject(new Error('NotReadableError')) };
        Object.defineProperty(input, 'files', { configurable: true, get: () => [unreadable] });
        input.dispatchEvent(new Event('change'));
      }),
    );
    await page.evaluate(() => delete (document.getElementById('fileInput') as unknown as Record<string, unknown>)['files']);
    expect(result).toMatchObject({ status: 'ERROR: Could not read that file.', loaded: listOfOne, overlayShown: false });
  });

  it('leaves the page usable: the next good file is added', async () => {
    expect((await choose(page, fixture('figure.qm3d'))).status).toBe('Added: Figure. Scene now contains 2 models.');
  });
});

describe('the page-level entry quillmoorAddQM3DText', () => {
  let page: Page;
  beforeAll(async () => {
    page = dist.page;
    await clearAll(page);
  });

  it('adds a model from QM3D text and resolves to true', async () => {
    expect(await addQM3DText(page, figureText, 'Library Figure.qm3d')).toEqual({ resolved: true });
    expect(await panel(page)).toMatchObject({
      status: 'Added: Library Figure. Scene now contains 1 model.',
      loaded: 'Loaded models (1):\n1. Library Figure',
      overlayShown: false,
    });
  });

  it.each([
    ['not JSON', 'nothing here', /JSON/],
    ['another format', '{"format": "Other", "version": 1}', /^Unsupported QM3D native rig format\.$/],
    ['a byte-order mark', `\uFEFF${figureText}`, /JSON/],
  ])('rejects %s and changes no text', async (_case, text, message) => {
    const before = await panel(page);
    const result = await addQM3DText(page, text, 'bad.qm3d');
    expect(result.rejected).toMatch(message);
    expect(await panel(page)).toEqual(before);
  });
});

describe('the model link of the page address', () => {
  const modelHost = 'https://models.quillmoor3d.com';

  /** Answers the model host from the fixtures; records the requests. */
  async function serveModelHost(page: Page, requests: { url: string; accept?: string }[]): Promise<void> {
    await page.route(`${modelHost}/**`, async (route) => {
      const request = route.request();
      requests.push({ url: request.url(), accept: request.headers()['accept'] });
      const path = decodeURIComponent(new URL(request.url()).pathname);
      const headers = { 'access-control-allow-origin': '*' };
      if (path === '/models/Robot One.QM3D') return route.fulfill({ status: 200, headers, body: figureText });
      if (path === '/models/Knight.glb') return route.fulfill({ status: 200, headers, body: knightGlb });
      return route.fulfill({ status: 404, headers, body: 'not found' });
    });
  }

  let linkPage: OpenedPage | undefined;
  afterEach(async () => {
    await linkPage?.close();
    linkPage = undefined;
  });

  async function openWithLink(link: string, requests: { url: string; accept?: string }[] = []) {
    const result = (linkPage = await openDist(`?model=${encodeURIComponent(link)}`, (page) => serveModelHost(page, requests)));
    await result.page.waitForFunction(() => {
      const text = document.getElementById('status')?.textContent ?? '';
      return !text.startsWith('Loading: ') && !text.startsWith('No model loaded. Click Add Model to choose an QM3D');
    });
    return { ...result, requests, state: await panel(result.page) };
  }

  it.each([
    ['http://127.0.0.1:1/Knight.glb', 'That model is not hosted on Quillmoor3D.', false],
  ])('refuses %s', async (link, status, logged) => {
    const { state, consoleLines, requests } = await openWithLink(link);
    expect(state).toMatchObject({ status, loaded: 'Loaded:\nNo model loaded.', overlayShown: false });
    expect(consoleLines.some((line) => line.startsWith('error: Invalid model URL:'))).toBe(logged);
    expect(requests).toEqual([]);
  });

  it('fetches a QM3D link as JSON under its decoded file name', async () => {
    const { state, requests } = await openWithLink(`${modelHost}/models/Robot%20One.QM3D`);
    expect(state).toMatchObject({ status: 'Added: Robot One. Scene now contains 1 model.', loaded: 'Loaded models (1):\n1. Robot One' });
    expect(requests).toEqual([{ url: `${modelHost}/models/Robot%20One.QM3D`, accept: 'application/json' }]);
  });

  it('loads a GLB link with the glTF reader', async () => {
    const { state } = await openWithLink(`${modelHost}/models/Knight.glb`);
    expect(state).toMatchObject({ status: 'Added: Knight. Scene now contains 1 model.', overlayShown: false });
  });

  it.each([
    [`${modelHost}/models/missing.qm3d`, 'Could not load that Quillmoor QM3D model from the link.', 'Model server returned HTTP 404'],
  ])('reports a failing link %s', async (link, status, logged) => {
    const { state, consoleLines, requests } = await openWithLink(link);
    expect(state).toMatchObject({ status, loaded: 'Loaded:\nNo model loaded.', overlayShown: false });
    expect(consoleLines.some((line) => line.startsWith('error:') && line.includes(logged))).toBe(true);
    expect(requests.length).toBe(1);
  });
});

describe('records, removing and Clear All', () => {
  let page: Page;
  beforeAll(async () => {
    page = harness.page;
    await clearAll(page);
  });

  const records = () => page.evaluate(() => window.__sceneHarness.records());
  const base = () => page.evaluate(() => window.__sceneHarness.sceneState.exportBaseName);
  const questions: string[] = [];
  const remove = (id: number, accept: boolean) =>
    settled(page, async () => {
      page.once('dialog', (dialog) => {
        questions.push(dialog.message());
        void (accept ? dialog.accept() : dialog.dismiss());
      });
      await page.evaluate((id) => window.__sceneHarness.modelOperations.deleteModel(id), id);
      if (!accept) {
        await page.evaluate(() => {
          document.getElementById('status')!.textContent = 'declined';
        });
      }
    });

  it('keeps records in load order with their parts, metadata poses and the export base name', async () => {
    expect(await base()).toBe('scene.glb');
    await choose(page, fixture('Knight.glb'));
    expect(await base()).toBe('Knight.glb');
    await choose(page, fixture('figure.qm3d'));
    expect(await base()).toBe('Quillmoor3D_Scene.glb');
    expect(await records()).toEqual([
      {
        id: 1, fileName: 'Knight.glb', displayName: 'Knight', rootName: 'Knight', parentIsGroup: true,
        meshes: 4, bones: 5, modelScale: 1, smartPoses: [{ id: 1, name: 'Salute', bones: 1 }],
      },
      {
        id: 2, fileName: 'figure.qm3d', displayName: 'Figure', rootName: 'Figure', parentIsGroup: true,
        meshes: 1, bones: 10, modelScale: 1, smartPoses: [
          { id: 2, name: 'Wave', bones: expect.any(Number) },
          { id: 3, name: 'Sit', bones: expect.any(Number) },
          { id: 4, name: 'Smart Pose', bones: 1 },
        ],
      },
    ]);
    expect(await page.evaluate(() => window.__sceneHarness.sceneRigBoneCount())).toBe(15);
  });

  it('asks before removing; declining changes nothing', async () => {
    expect((await remove(1, false)).status).toBe('declined');
    expect(questions.pop()).toBe('Remove Knight from this scene?\n\nThis does not delete the source model file from your computer.');
    expect((await records()).map((record) => record.displayName)).toEqual(['Knight', 'Figure']);
  });

  it('removes a model, its rig and rest records; the remaining one names the export', async () => {
    const removed = await remove(2, true);
    expect(removed.status).toBe('Removed: Figure. 1 model remains in the scene.');
    expect(removed.loaded).toBe('Loaded models (1):\n1. Knight');
    expect(await base()).toBe('Knight.glb');
    expect(
      await page.evaluate(() => ({
        rigs: window.__sceneHarness.sceneNativeRigs.length,
        rest: window.__sceneHarness.restQuaternions.size,
        bones: window.__sceneHarness.sceneRigBoneCount(),
      })),
    ).toEqual({ rigs: 0, rest: 5, bones: 5 });
  });

  it('ends in Clear All when the last model goes, and ids keep counting', async () => {
    const cleared = await remove(1, true);
    expect(cleared.status).toBe('All models cleared. Click Add Model to begin a new scene.');
    await choose(page, fixture('figure.qm3d'));
    expect((await records()).map((record) => [record.id, record.smartPoses.map((pose) => pose.id)])).toEqual([[3, [5, 6, 7]]]);
  });

  it('Clear All empties the scene and writes the empty texts', async () => {
    await page.evaluate(() => {
      (document.getElementById('modelScale') as HTMLInputElement).value = '2';
      document.getElementById('smartPosesPanel')!.style.display = 'block';
    });
    await page.click('#clearModelsButton');
    expect(
      await page.evaluate(() => ({
        ...{ status: document.getElementById('status')!.textContent, loaded: document.getElementById('loadedFileName')!.textContent },
        boneControls: document.getElementById('boneControls')!.innerHTML,
        boneList: document.getElementById('boneList')!.textContent,
        objects: document.getElementById('exportObjectList')!.innerHTML,
        slider: (document.getElementById('modelScale') as HTMLInputElement).value,
        smartPosesShown: getComputedStyle(document.getElementById('smartPosesPanel')!).display !== 'none',
        group: window.__sceneHarness.group(),
        records: window.__sceneHarness.sceneState.modelRecords.length,
        groups: window.__sceneHarness.sceneState.exportGroups.length,
        base: window.__sceneHarness.sceneState.exportBaseName,
        rigs: window.__sceneHarness.sceneNativeRigs.length,
        rest: window.__sceneHarness.restQuaternions.size,
      })),
    ).toEqual({
      status: 'All models cleared. Click Add Model to begin a new scene.',
      loaded: 'Loaded:\nNo model loaded.',
      boneControls: '<p class="small">Add a GLB and each useful bone will receive controls here.</p>',
      boneList: 'No model loaded yet.',
      objects: '<span class="small">Add one or more GLB/FBX/QM3D models to detect characters and accessories.</span>',
      slider: '1',
      smartPosesShown: false,
      group: null,
      records: 0,
      groups: 0,
      base: 'scene.glb',
      rigs: 0,
      rest: 0,
    });
  });
});

describe('an add that fails part-way', () => {
  let page: Page;
  beforeAll(async () => {
    page = harness.page;
    await clearAll(page);
  });

  const parts = () => page.evaluate(() => window.__sceneHarness.sceneParts());
  const deepChain = JSON.stringify({
    format: 'Quillmoor3DNativeRig',
    version: 3,
    bones: Array.from({ length: 1001 }, (_, k) => ({ parent: k - 1, rest_matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.01, 1] })),
  });
  // glTF nodes nested 1001 deep, the last holding nothing but a name.
  const deepGltf = JSON.stringify({
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: Array.from({ length: 1001 }, (_, k) => (k < 1000 ? { name: `n${k}`, children: [k + 1] } : { name: 'leaf' })),
  });

  it.each([
    ['bones nested 1001 deep', named('Deep.qm3d', deepChain), 'ERROR: Could not parse that QM3D native rig file.', null],
    ['glTF nodes nested 1001 deep', named('Deep.gltf', deepGltf), 'ERROR: Could not parse that GLB/GLTF.', null],
    ['a bone panel that fails', fixture('figure.qm3d'), 'ERROR: Could not parse that QM3D native rig file.', 'bone panel'],
    ['a smart-pose panel that fails', fixture('figure.qm3d'), 'ERROR: Could not parse that QM3D native rig file.', 'smart-pose panel'],
    ['a glTF add that fails', fixture('Knight.glb'), 'ERROR: Could not parse that GLB/GLTF.', 'smart-pose panel'],
  ] as const)('%s leaves nothing of the model, beside one model and in an empty scene', async (_, file, status, failingPanel) => {
    for (const before of [null, fixture('Knight.glb')]) {
      await clearAll(page);
      if (before) await choose(page, before);
      await page.evaluate(() => window.__sceneHarness.moveGroup(0.25, 0, 0));
      const expected = await parts();
      if (failingPanel) await page.evaluate((panel) => window.__sceneHarness.failPanelOnce(panel), failingPanel);
      expect((await choose(page, file)).status).toBe(status);
      expect(await parts()).toEqual(expected);
    }
    // The scene takes the next model as usual.
    expect((await choose(page, fixture('figure.qm3d'))).status).toBe('Added: Figure. Scene now contains 2 models.');
  });
});

type Box = { min: [number, number, number]; max: [number, number, number] };
type Camera = { position: [number, number, number]; target: [number, number, number] };

/** The drawn box stands on the floor over the origin, and the camera looks at it from +z; its height and largest size. */
function expectPlacedAfterAdd(box: Box, camera: Camera): { height: number; largest: number } {
  const height = box.max[1] - box.min[1];
  const largest = Math.max(height, box.max[0] - box.min[0], box.max[2] - box.min[2], 0.1);
  expect(Math.abs(box.min[1])).toBeLessThanOrEqual(1e-4 * height);
  expect(Math.abs(box.min[0] + box.max[0]) / 2).toBeLessThanOrEqual(1e-4 * largest);
  expect(Math.abs(box.min[2] + box.max[2]) / 2).toBeLessThanOrEqual(1e-4 * largest);
  expect(camera.position[0]).toBeCloseTo(0, 6);
  expect(camera.position[1] / largest).toBeCloseTo(0.65, 4);
  expect(camera.position[2] / largest).toBeCloseTo(2.41421, 4);
  expect(camera.target[0]).toBe(0);
  expect(camera.target[1] / Math.max(0.35 * height, 0.1)).toBeCloseTo(1, 5);
  expect(camera.target[2]).toBe(0);
  return { height, largest };
}

describe('scene size, grounding and centring', () => {
  let page: Page;
  beforeAll(async () => {
    page = harness.page;
    await clearAll(page);
    await choose(page, fixture('Knight.glb'));
  });

  let knightId: number;
  beforeAll(async () => {
    knightId = (await page.evaluate(() => window.__sceneHarness.records()))[0]!.id;
  });

  const measure = () =>
    page.evaluate(() => ({ box: window.__sceneHarness.box()!, group: window.__sceneHarness.group()!, camera: window.__sceneHarness.camera() }));

  it('grounds, centres and frames the scene after an add', async () => {
    const { box, camera } = await measure();
    // The Knight spans x -0.75..0.55 (shield to sword), y 0..1.75 and z -0.15..0.15.
    const { height, largest } = expectPlacedAfterAdd(box, camera);
    expect(height).toBeCloseTo(1.75, 5);
    expect(largest).toBeCloseTo(1.75, 5);
  });

  it('Ground Model and Center Model put a moved scene back', async () => {
    await page.evaluate(() => window.__sceneHarness.moveGroup(2, 0.8, -1));
    await page.click('#groundButton');
    let { box } = await measure();
    expect(box.min[1]).toBeCloseTo(0, 5);
    expect((box.min[0] + box.max[0]) / 2).toBeCloseTo(2, 5);
    await page.evaluate(() => window.__sceneHarness.moveGroup(0, 0.5, 0));
    await page.click('#fitButton');
    ({ box } = await measure());
    expect(box.min[1]).toBeCloseTo(0, 5);
    expect((box.min[0] + box.max[0]) / 2).toBeCloseTo(0, 5);
    expect((box.min[2] + box.max[2]) / 2).toBeCloseTo(0, 5);
  });

  it('scales the scene with the slider and keeps it on the floor, without a status text', async () => {
    const before = await measure();
    await page.evaluate(() => {
      document.getElementById('status')!.textContent = 'unchanged';
      const slider = document.getElementById('modelScale') as HTMLInputElement;
      slider.value = '2';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const after = await measure();
    expect(after.group.scale).toEqual([2, 2, 2]);
    expect(after.box.min[1]).toBeCloseTo(0, 5);
    expect(after.box.max[1] - after.box.min[1]).toBeCloseTo(2 * (before.box.max[1] - before.box.min[1]), 5);
    expect(await page.textContent('#status')).toBe('unchanged');
  });

  it.each([0.5, 1, 2])('lands a resized model on the floor at scene size %s', async (sceneSize) => {
    await page.evaluate((size) => {
      const slider = document.getElementById('modelScale') as HTMLInputElement;
      slider.value = String(size);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }, sceneSize);
    for (const factor of [2.5, 0.4]) {
      await page.evaluate(([id, factor]) => window.__sceneHarness.modelOperations.setModelSize(id, factor), [knightId, factor]);
      const model = await page.evaluate(() => window.__sceneHarness.box(0)!);
      expect(model.min[1]).toBeCloseTo(0, 5);
    }
    expect(await page.textContent('#status')).toBe('Knight resized to 0.40\u00d7.');
  });

  it('clamps the model size and resets it to 1', async () => {
    await page.evaluate((id) => window.__sceneHarness.modelOperations.setModelSize(id, 5), knightId);
    expect(await page.textContent('#status')).toBe('Knight resized to 3.00\u00d7.');
    await page.evaluate((id) => window.__sceneHarness.modelOperations.resetModelSize(id), knightId);
    expect(await page.textContent('#status')).toBe('Knight resized to 1.00\u00d7.');
    expect((await page.evaluate(() => window.__sceneHarness.records()))[0]!.modelScale).toBe(1);
    // Unknown ids change nothing.
    await page.evaluate(() => window.__sceneHarness.modelOperations.setModelSize(99, 2));
    expect(await page.textContent('#status')).toBe('Knight resized to 1.00\u00d7.');
  });

  it('shows the group scale on the slider after the next add', async () => {
    await choose(page, fixture('figure.qm3d'));
    expect(await page.inputValue('#modelScale')).toBe(String((await measure()).group.scale[0]));
    expect((await page.evaluate(() => window.__sceneHarness.box(1)!)).min[1]).toBeCloseTo(0, 5);
  });
});

describe('placing each real model after an add', () => {
  const files = ['gltf', 'fbx'].flatMap((folder) =>
    readdirSync(join(realModelsDir, folder))
      .filter((name) => /\.(glb|gltf|fbx)$/i.test(name))
      .map((name) => join(folder, name)),
  );
  it.each(files)('%s: on the floor, over the origin, framed by its drawn box', async (file) => {
    const { page } = harness;
    await clearAll(page);
    await choose(page, realModel(file));
    const { box, camera } = await page.evaluate(() => ({ box: window.__sceneHarness.box()!, camera: window.__sceneHarness.camera() }));
    expectPlacedAfterAdd(box, camera);
  });
});

describe('the object list', () => {
  let page: Page;
  beforeAll(async () => {
    page = harness.page;
    await clearAll(page);
    await choose(page, fixture('Knight.glb'));
  });

  const groups = () => page.evaluate(() => window.__sceneHarness.groups());

  it('lists the Knight as character, sword and loose parts', async () => {
    const list = await objectRows(page);
    expect(list.header).toEqual(['Show', 'Export', 'Object']);
    expect(list.rows).toEqual([
      ['Knight', true, '0'],
      ['Knight \u2014 Sword', false, '1'],
      ['Knight \u2014 Knight', false, '2'],
    ].map(([name, exported, index]) => ({
      name, nameTitle: 'Double-click to frame this object',
      show: true, showClass: 'visibility-toggle', showTitle: 'Show or hide this object in the scene', showLabel: `Show ${name} in the scene`,
      export: exported, exportTitle: 'Include this object in the STL export', exportLabel: `Export ${name}`, index,
    })));
    expect((await groups()).map((group) => group.exportLabel)).toEqual(['Knight', 'Knight_Sword', 'Knight_Knight']);
  });

  it('hides and shows a group with its Show box', async () => {
    await page.locator('.export-object-row .visibility-toggle').first().uncheck();
    expect(await page.textContent('#status')).toBe('Knight hidden.');
    expect((await groups())[0]).toMatchObject({ visible: false, meshesVisible: [false, false] });
    await page.locator('.export-object-row .visibility-toggle').first().check();
    expect(await page.textContent('#status')).toBe('Knight shown.');
    expect((await groups())[0]).toMatchObject({ visible: true, meshesVisible: [true, true] });
  });

  it('toggles Show with a click on the name and sets the Export tick without a status', async () => {
    await page.click('.export-object-row:nth-of-type(2) span');
    expect(await page.textContent('#status')).toBe('Knight \u2014 Sword hidden.');
    await page.evaluate(() => {
      document.getElementById('status')!.textContent = 'unchanged';
    });
    await page.locator('[data-export-group-index="2"]').check();
    expect(await page.textContent('#status')).toBe('unchanged');
    expect((await groups()).map((group) => group.selected)).toEqual([true, false, true]);
  });

  it('frames a group on a double-click of its name, after the two clicks toggled its Show box', async () => {
    const statuses: string[] = [];
    const listen = (message: { text(): string; type(): string }) => {
      if (message.type() === 'log') statuses.push(message.text());
    };
    page.on('console', listen);
    const before = await page.evaluate(() => window.__sceneHarness.camera());
    await page.dblclick('.export-object-row:nth-of-type(3) span');
    page.off('console', listen);
    expect(statuses).toEqual(['Knight \u2014 Knight hidden.', 'Knight \u2014 Knight shown.']);
    expect(await page.evaluate(() => window.__sceneHarness.camera())).not.toEqual(before);
  });

  it('keeps a hidden group hidden through the next add, and ticks only the main groups again', async () => {
    await choose(page, named('Knight.glb', knightGlb));
    const after = await groups();
    expect(after.map((group) => [group.displayName, group.visible, group.selected, group.meshesVisible.every((shown) => shown === group.visible)])).toEqual([
      ['Knight', true, true, true],
      ['Knight \u2014 Sword', false, false, true],
      ['Knight \u2014 Knight', true, false, true],
      ['Knight 2', true, true, true],
      ['Knight 2 \u2014 Sword', true, false, true],
      ['Knight 2 \u2014 Knight 2', true, false, true],
    ]);
    expect((await objectRows(page)).rows.map((row) => row.show)).toEqual([true, false, true, true, true, true]);
  });

  it('says so when no model gives a group', async () => {
    await clearAll(page);
    const helperOnly = JSON.stringify({
      asset: { version: '2.0' },
      scene: 0,
      scenes: [{ nodes: [0] }],
      nodes: [{ name: 'Helper', mesh: 0, extras: { quillmoorHelper: true } }],
      meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
      accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0] }],
      bufferViews: [{ buffer: 0, byteLength: 36 }],
      buffers: [{ byteLength: 36, uri: `data:application/octet-stream;base64,${Buffer.from(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]).buffer).toString('base64')}` }],
    });
    expect((await choose(page, named('helper.gltf', helperOnly))).status).toBe('Added: Helper. Scene now contains 1 model.');
    expect((await objectRows(page)).text).toBe('No exportable mesh objects were detected.');
  });
});

describe('how it looks', () => {
  it('shows the Knight and the QM3D figure side by side in the panel and the view', async () => {
    const { page } = dist;
    await clearAll(page);
    await choose(page, fixture('Knight.glb'));
    await choose(page, fixture('figure.qm3d'));
    mkdirSync(screenshotDir, { recursive: true });
    const path = join(screenshotDir, 'scene-knight-and-figure.png');
    await page.waitForTimeout(300);
    await page.screenshot({ path });
    expect(existsSync(path)).toBe(true);
  });
});
