// The window keeps its page in the real program: files dragged onto it from
// another program, and navigations away from the page, leave the scene, the
// pose, the history and the status as they were.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { fixturesDir, productBinary, realModelsDir } from './support/paths';
import { meanBrightness } from './support/png-pixels';
import { addModelFile, moveSlider } from './support/program-scene';
import { Child, homeEnv, makeHome, WAIT_LIMIT_MS, waitFor } from './support/processes';
import { startStaticServer, type StaticServer } from './support/static-server';
import { writeSolidPng } from './support/tiny-images';
import { ProgramSession } from './support/webdriver';
import { closeWindow, dragFileTo, findWindow, screenshotRoot, sleep, visibleWindows } from './support/x11';

const TITLE = 'Quillmoor3D Desktop Poser';

/** What the user has in the window: the scene, the pose, the history and the status. */
interface PageState {
  url: string;
  marker: unknown;
  status: string;
  loaded: string;
  objects: string[];
  pose: string[];
  undo: boolean;
  redo: boolean;
}

const readState = (session: ProgramSession): Promise<PageState> =>
  Promise.all([session.url(), session.execute<Omit<PageState, 'url'>>(`
    const text = (id) => document.getElementById(id).textContent;
    return {
      marker: window.__pageMarker,
      status: text('status'),
      loaded: text('loadedFileName'),
      objects: [...document.querySelectorAll('#exportObjectList .export-object-row')].map((row) => row.textContent),
      pose: [...document.querySelectorAll('#boneControls input[type=range][data-control]')].map((s) => s.dataset.control + '=' + s.value),
      undo: document.getElementById('undoPoseButton').disabled,
      redo: document.getElementById('redoPoseButton').disabled,
    };`)]).then(([url, state]) => ({ url, ...state }));

describe('files dropped onto the product window', () => {
  let child: Child | undefined;
  afterAll(() => child?.kill());

  it('are taken by the window, and the page stays on screen', async () => {
    child = Child.start(productBinary, [], homeEnv(makeHome('drop-product')));
    const id = await findWindow(TITLE, undefined, child.process.pid);
    const shots = mkdtempSync(join(tmpdir(), 'qm-drop-'));
    const shot = join(shots, 'after-drop.png');
    // The page's dark ground, to the right of the side panel and below the camera-view box.
    const ground = () => {
      screenshotRoot(shot);
      return meanBrightness(shot, { x: 500, y: 250, width: 800, height: 500 });
    };
    await waitFor('the page on the screen', () => (ground() < 100 ? true : undefined));
    // A text file: a web view that opened it would show its text on white.
    expect(await dragFileTo(join(realModelsDir, 'gltf', 'Box.gltf'), { x: 900, y: 500 })).toBe('dropped');
    await sleep(1500); // time for a web view that opened the file to show it
    expect(ground()).toBeLessThan(100);
    expect(visibleWindows(TITLE, child.process.pid)).toEqual([id]);
    closeWindow(id);
    expect(await child.exitCode(WAIT_LIMIT_MS)).toBe(0);
  });
});

describe('the page in the real program', () => {
  let session: ProgramSession;
  let before: PageState;
  let server: StaticServer;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'keep-page' });
    const site = mkdtempSync(join(tmpdir(), 'qm-site-'));
    writeFileSync(join(site, 'index.html'), '<!doctype html><title>elsewhere</title><p>another page</p>');
    server = await startStaticServer(site);

    // A real model, posed with a bone slider as a user does, so that the history has a step.
    await addModelFile(session, join(realModelsDir, 'gltf', 'RiggedSimple.glb'), /^Added: Rigged Simple\./);
    expect(await moveSlider(session, `document.querySelector('#boneControls input[type=range][data-control="rz"]')`, 45)).not.toBeNull();
    await session.execute(`
      window.__pageMarker = 'the same document';
      window.__dragEvents = [];
      for (const type of ['dragenter', 'dragover', 'drop']) addEventListener(type, () => __dragEvents.push(type), true);`);
    before = await readState(session);
    expect(before.pose).toContain('rz=45');
    expect(before.undo).toBe(false);
  });
  afterAll(async () => {
    await session?.quit();
    await server?.close();
  });

  it('keeps the model, its pose, the history and the status when files are dropped on it', async () => {
    const png = writeSolidPng(join(mkdtempSync(join(tmpdir(), 'qm-png-')), 'floor.png'), 8, 8, [200, 40, 40]);
    const drops: [string, { x: number; y: number }][] = [
      [join(realModelsDir, 'gltf', 'Box.gltf'), { x: 900, y: 500 }], // over the 3D view
      [join(fixturesDir, 'figure.qm3d'), { x: 180, y: 400 }], // over the side panel
      [png, { x: 1360, y: 90 }], // over the camera-view box
    ];
    for (const [file, point] of drops) {
      expect(await dragFileTo(file, point), file).toBe('dropped');
      await sleep(800);
      expect(await readState(session), file).toEqual(before);
    }
    // The window took the drops: the page never saw a drag.
    expect(await session.execute('return window.__dragEvents')).toEqual([]);
  });

  it('stays when a script sends it to another address or asks for a new window', async () => {
    const elsewhere = [
      pathToFileURL(join(fixturesDir, 'figure.qm3d')).href,
      `${server.url}/index.html`,
      'data:text/html,<p>another page</p>',
      'about:blank',
    ];
    for (const address of elsewhere) {
      await session.execute('location.href = arguments[0]', address);
      await sleep(700);
      expect(await readState(session), address).toEqual(before);
    }
    await session.execute(`
      window.open(arguments[0]);
      const a = document.createElement('a');
      a.href = arguments[0]; a.target = '_blank'; document.body.appendChild(a); a.click(); a.remove();`, `${server.url}/index.html`);
    await sleep(1000);
    expect(await readState(session)).toEqual(before);
    expect(server.requests).toEqual([]);
    expect(visibleWindows(TITLE, session.programPid())).toHaveLength(1);
  });
});
