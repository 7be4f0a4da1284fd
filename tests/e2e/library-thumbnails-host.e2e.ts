// Library thumbnails in the real program across a restart with the same HOME:
// what the pictures show, that one renderer per scan draws what a renderer of
// their own would, that cached pictures are reused without reading the file,
// that overlapping scans list each card once, and that a refused thumbnail
// cache still gives fresh pictures.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PerspectiveCamera, Vector3 } from 'three';
import { ProgramSession } from './support/webdriver';
import { chooseHomeInFolderDialog } from './support/x11';
import { makeHome } from './support/processes';
import { fixturesDir } from './support/paths';
import { makeLibraryModel } from '../../tools/fixtures/library-models';

const SIZE = 320;
const BACKGROUND = 0xd7;

/** The picture's box of the model in pixels [left, top, right, bottom], as the thumbnail camera frames it. */
function expectedSilhouette(document: Record<string, unknown>): number[] {
  const preview = (document['preview_vertices'] as number[] | undefined) ?? [];
  const flat = preview.length >= 9 ? preview : (document['vertices'] as number[]);
  // Z-up file turned −90° about X: (x, y, z) → (x, z, −y).
  const points: Vector3[] = [];
  for (let i = 0; i + 2 < flat.length; i += 3) points.push(new Vector3(flat[i], flat[i + 2], -flat[i + 1]!));
  const min = points.reduce((m, p) => m.min(p), points[0]!.clone());
  const max = points.reduce((m, p) => m.max(p), points[0]!.clone());
  const centre = min.clone().add(max).multiplyScalar(0.5);
  const size = max.clone().sub(min);
  const g = Math.max(size.x, size.y, size.z, 0.01);
  const camera = new PerspectiveCamera(32, 1, 0.01, 50 * g);
  camera.position.set(1.6 * g, 0.9 * g, 2.1 * g);
  camera.lookAt(0, 0, 0);
  camera.updateMatrixWorld(true);
  const box = [SIZE, SIZE, 0, 0];
  for (const p of points) {
    const ndc = p.clone().sub(centre).project(camera);
    const x = ((ndc.x + 1) / 2) * SIZE;
    const y = ((1 - ndc.y) / 2) * SIZE;
    box[0] = Math.min(box[0]!, x);
    box[1] = Math.min(box[1]!, y);
    box[2] = Math.max(box[2]!, x);
    box[3] = Math.max(box[3]!, y);
  }
  return box;
}

// Column and Tall draw the base mesh, Figure and Vase a textured preview; by name
// the scan draws them base, preview, base, preview on one renderer.
const figure = JSON.parse(readFileSync(join(fixturesDir, 'figure.qm3d'), 'utf8')) as Record<string, unknown>;
const MODELS: Record<string, Record<string, unknown>> = {
  'Column.qm3d': makeLibraryModel({ vertices: 600, preview: false, height: 2, radius: 0.3, seed: 3 }),
  'Figure.qm3d': figure,
  'Tall.qm3d': makeLibraryModel({ vertices: 400, preview: false, height: 3, radius: 0.2, seed: 7 }),
  'Vase.qm3d': makeLibraryModel({ vertices: 1200, preview: true, height: 1, radius: 0.6, seed: 5 }),
};
const NAMES = Object.keys(MODELS);
const WIDE_TALL = makeLibraryModel({ vertices: 400, preview: false, height: 1, radius: 0.8, seed: 7 });

type Cards = { name: string; path: string; thumb: string }[];

async function settledCards(session: ProgramSession, ms = 120_000): Promise<Cards> {
  const end = Date.now() + ms;
  for (;;) {
    const cards = await session.execute<Cards | null>(`
      const cards = [...document.querySelectorAll('#qmLibGrid .qmLibCard')];
      const count = parseInt(document.getElementById('qmLibCount').textContent, 10);
      const busy = document.getElementById('qmLibBusy').textContent !== '';
      const loading = cards.some((c) => c.querySelector('.qmLibBad')?.textContent === 'Loading…');
      if (busy || loading || cards.length === 0 || cards.length !== count) return null;
      return cards.map((c) => ({
        name: c.querySelector('.qmLibName').textContent,
        path: c.querySelector('.qmLibPath').textContent,
        thumb: c.querySelector('img.qmLibThumb')?.src ?? c.querySelector('.qmLibBad').textContent,
      }));`);
    if (cards) return cards;
    if (Date.now() > end) throw new Error('the library scan never settled');
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Each thumbnail's box of pixels that differ from the grey background, by card name. */
function silhouettes(session: ProgramSession): Promise<Record<string, number[]>> {
  return session.evaluate(`
    const out = {};
    for (const image of document.querySelectorAll('img.qmLibThumb')) {
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const { data, width, height } = context.getImageData(0, 0, canvas.width, canvas.height);
      const box = [width, height, -1, -1];
      for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) {
        const i = 4 * (y * width + x);
        const d = Math.max(Math.abs(data[i] - ${BACKGROUND}), Math.abs(data[i + 1] - ${BACKGROUND}), Math.abs(data[i + 2] - ${BACKGROUND}));
        if (d > 24) { box[0] = Math.min(box[0], x); box[1] = Math.min(box[1], y); box[2] = Math.max(box[2], x + 1); box[3] = Math.max(box[3], y + 1); }
      }
      out[image.alt] = [width, height, ...box];
    }
    return out;`);
}

async function openLibraryOn(session: ProgramSession, folder: string): Promise<Cards> {
  await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, folder);
  await session.navigate(await session.url());
  await session.click('#qmLibraryButton');
  return settledCards(session);
}

const thumbOf = (cards: Cards, name: string): string => cards.find((card) => card.name === name)?.thumb ?? 'no card';

/** Rewrites a file with other bytes of the same length and time stamp: its cache key stays, a read of it would fail. */
function spoilKeepingKey(path: string): void {
  const { size, atime, mtime } = statSync(path);
  writeFileSync(path, 'x'.repeat(size));
  utimesSync(path, atime, mtime);
}

describe('library thumbnails in the desktop program', { timeout: 400_000 }, () => {
  const home = makeHome('library-thumbs');
  const models = join(home, 'models');
  let session: ProgramSession;
  let first: Cards;

  beforeAll(async () => {
    mkdirSync(models, { recursive: true });
    for (const name of NAMES) {
      writeFileSync(join(models, name), JSON.stringify(MODELS[name]));
      mkdirSync(join(home, 'single', name), { recursive: true });
      writeFileSync(join(home, 'single', name, name), JSON.stringify(MODELS[name]));
    }
    mkdirSync(join(home, 'overlap'));
    for (let i = 0; i < 6; i++) writeFileSync(join(home, 'overlap', `M${i}.qm3d`), JSON.stringify(makeLibraryModel({ vertices: 2000, preview: i % 2 === 0, seed: 20 + i })));
    session = await ProgramSession.start({ home });
    await session.setScriptTimeout(120_000);
  });
  afterAll(async () => session?.quit());

  it('draws each model where the camera rule frames it, on one renderer, without touching the scene', async () => {
    first = await openLibraryOn(session, models);
    expect(first.map((card) => card.name)).toEqual(['Column', 'Figure', 'Tall', 'Vase']);
    for (const card of first) expect(card.thumb.slice(0, 23), card.name).toBe('data:image/jpeg;base64,');
    const boxes = await silhouettes(session);
    for (const name of NAMES) {
      const [width, height, ...box] = boxes[name]!;
      expect([width, height]).toEqual([SIZE, SIZE]);
      const expected = expectedSilhouette(MODELS[name]!);
      box.forEach((edge, i) => expect(Math.abs(edge! - expected[i]!), `${name} edge ${i}: ${box} vs ${expected.map(Math.round)}`).toBeLessThanOrEqual(4));
    }
    expect(await session.execute('return document.querySelector("canvas").getContext("webgl2").isContextLost()')).toBe(false);
  });

  it('gives the same pictures as a renderer of their own for each model', async () => {
    for (const name of NAMES) {
      const alone = await openLibraryOn(session, join(home, 'single', name));
      expect(alone.map((card) => card.name)).toEqual([name.replace('.qm3d', '')]);
      expect(alone[0]!.thumb === thumbOf(first, name.replace('.qm3d', '')), name).toBe(true);
    }
  });

  it('lists each card once when scans overlap: Refresh twice, then a new folder during a scan', async () => {
    await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, join(home, 'overlap'));
    await session.navigate(await session.url());
    await session.click('#qmLibraryButton');
    await session.click('#qmLibRefresh');
    await session.click('#qmLibRefresh');
    const overlap = await settledCards(session);
    expect(overlap.map((card) => card.name)).toEqual(['M0', 'M1', 'M2', 'M3', 'M4', 'M5']);
    expect(overlap.every((card) => card.thumb.startsWith('data:image/jpeg'))).toBe(true);

    // A cold scan of a copy is running when another folder is chosen in the dialog.
    for (let i = 0; i < 6; i++) writeFileSync(join(home, 'overlap', `N${i}.qm3d`), JSON.stringify(makeLibraryModel({ vertices: 3000, preview: true, seed: 40 + i })));
    await session.click('#qmLibRefresh');
    await session.click('#qmLibFolderBtn');
    await chooseHomeInFolderDialog();
    const everything = await settledCards(session, 240_000);
    const paths = everything.map((card) => card.path);
    expect(new Set(paths).size).toBe(paths.length);
    expect(paths.length).toBe(4 + 4 + 12);
    const listed = await session.evaluate<{ relative_path: string }[]>(`return await quillmoorHost.invoke('scan_models', { folder: args[0] });`, home);
    expect(paths).toEqual(listed.map((entry) => entry.relative_path));
    expect(everything.every((card) => card.thumb.startsWith('data:image/jpeg'))).toBe(true);
  });

  it('after a restart reuses the cached pictures without reading the files, and renders a changed file anew', async () => {
    await session.quit();
    for (const name of NAMES) if (name !== 'Tall.qm3d') spoilKeepingKey(join(models, name));
    writeFileSync(join(models, 'Tall.qm3d'), JSON.stringify(WIDE_TALL));
    session = await ProgramSession.start({ home });
    await session.setScriptTimeout(120_000);

    const again = await openLibraryOn(session, models);
    for (const name of ['Column', 'Figure', 'Vase']) expect(thumbOf(again, name) === thumbOf(first, name), name).toBe(true);
    expect(thumbOf(again, 'Tall').startsWith('data:image/jpeg')).toBe(true);
    expect(thumbOf(again, 'Tall') === thumbOf(first, 'Tall')).toBe(false);
    const [, , ...box] = (await silhouettes(session))['Tall.qm3d']!;
    const expected = expectedSilhouette(WIDE_TALL);
    box.forEach((edge, i) => expect(Math.abs(edge! - expected[i]!), `edge ${i}: ${box} vs ${expected.map(Math.round)}`).toBeLessThanOrEqual(4));
  });

  it('still shows fresh pictures when the thumbnail cache refuses to open', async () => {
    for (const name of NAMES) if (name !== 'Tall.qm3d') writeFileSync(join(models, name), JSON.stringify(MODELS[name]));
    // A database of a higher version, left by hand: every open at version 1 fails.
    await session.evaluate(`
      await new Promise((resolve, reject) => {
        const request = indexedDB.open('Quillmoor3DLibraryCache', 2);
        request.onsuccess = () => { request.result.close(); resolve(); };
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('blocked'));
      });`);
    await session.click('#qmLibRefresh');
    const fresh = await settledCards(session);
    for (const name of ['Column', 'Figure', 'Vase']) expect(thumbOf(fresh, name) === thumbOf(first, name), name).toBe(true);
    expect(thumbOf(fresh, 'Tall').startsWith('data:image/jpeg')).toBe(true);
    const version = await session.evaluate<number>(`
      return await new Promise((resolve) => { const r = indexedDB.open('Quillmoor3DLibraryCache'); r.onsuccess = () => { resolve(r.result.version); r.result.close(); }; });`);
    expect(version).toBe(2);
  });
});
