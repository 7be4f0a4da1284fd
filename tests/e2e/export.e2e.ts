// The STL export in Chromium on the built page (QM_DIST_DIR, default build/dist):
// the export button's checks, the dialog, and the runs "separate" (one STL or a
// ZIP) and "combined", with models added through the page's own import roads.
// Downloads are caught with Playwright's download event and read back.
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import JSZip from 'jszip';
import type { Browser, Download, Page } from 'playwright-core';
import { launchChromium, openPage, type OpenedPage } from './support/chromium';
import { startStaticServer, type StaticServer } from './support/static-server';
import { fixturesDir, repoRoot, realModelsDir } from './support/paths';

const distDir = process.env.QM_DIST_DIR ?? resolve(repoRoot, 'build', 'dist');

const NO_MODEL = 'No model to export.';
const NOTHING_SELECTED = 'Select at least one character or accessory to export.';
const FAILED = 'ERROR: STL export failed. Open the browser console for details.';
const SINGLE_SUMMARY = 'Either option will download one STL file.';

let browser: Browser;
let server: StaticServer;
const opened: OpenedPage[] = [];

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`No built page in ${distDir}; build it first (npx vite build) or set QM_DIST_DIR`);
  }
  browser = await launchChromium();
  server = await startStaticServer(distDir);
});

afterAll(async () => {
  for (const page of opened) await page.close().catch(() => undefined);
  await browser?.close();
  await server?.close();
});

// ---------------------------------------------------------------------------
// Page helpers

interface ExportPage {
  page: Page;
  consoleLines: string[];
  /** Every download the page has started, in order. */
  downloads: Download[];
}

async function openExportPage(): Promise<ExportPage> {
  const result = await openPage(browser, `${server.url}/`, { acceptDownloads: true });
  opened.push(result);
  const downloads: Download[] = [];
  result.page.on('download', (download) => downloads.push(download));
  await result.page.waitForFunction(() => document.querySelector('canvas') !== null);
  return { page: result.page, consoleLines: result.consoleLines, downloads };
}

const statusText = (page: Page) => page.evaluate(() => document.getElementById('status')!.textContent);
const dialogOpen = (page: Page) =>
  page.evaluate(() => document.getElementById('exportConfirmModal')!.classList.contains('show'));

/** Adds a model file through #fileInput and waits for its "Added: " status. */
async function addModelFile(page: Page, path: string): Promise<void> {
  await page.evaluate(() => {
    document.getElementById('status')!.textContent = '';
  });
  await page.setInputFiles('#fileInput', path);
  await page.waitForFunction(() => /^(Added: |ERROR: )/.test(document.getElementById('status')!.textContent ?? ''));
  expect(await statusText(page)).toMatch(/^Added: /);
}

/** Adds a QM3D model through the page-level entry that the library uses. */
async function addQm3dText(page: Page, path: string, fileName: string): Promise<void> {
  const text = readFileSync(path, 'utf8');
  const result = await page.evaluate(
    ([qm3d, name]) => (window as unknown as { quillmoorAddQM3DText(t: string, f: string): Promise<boolean> }).quillmoorAddQM3DText(qm3d, name),
    [text, fileName] as const,
  );
  expect(result).toBe(true);
}

/** Name and Export tick of every row of the object list. */
function objectRows(page: Page): Promise<{ name: string; exported: boolean; shown: boolean }[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll('#exportObjectList .export-object-row')].map((row) => ({
      name: row.querySelector('span')?.textContent ?? '',
      exported: (row.querySelector('input[data-export-group-index]') as HTMLInputElement).checked,
      shown: (row.querySelector('input.visibility-toggle') as HTMLInputElement).checked,
    })),
  );
}

/** Sets the Export boxes of the rows, in list order, by clicking them as a user would. */
async function setExportTicks(page: Page, ticks: boolean[]): Promise<void> {
  const boxes = page.locator('#exportObjectList input[data-export-group-index]');
  expect(await boxes.count()).toBe(ticks.length);
  for (let i = 0; i < ticks.length; i++) await boxes.nth(i).setChecked(ticks[i]);
}

/** What the buttons of a run show: label, and disabled of export, separate, combined, merged. */
function exportControls(page: Page): Promise<[string | null, boolean, boolean, boolean, boolean]> {
  return page.evaluate(() => {
    const button = (id: string) => document.getElementById(id) as HTMLButtonElement;
    return [
      button('exportButton').textContent,
      button('exportButton').disabled,
      button('confirmSeparateExportButton').disabled,
      button('confirmCombinedExportButton').disabled,
      button('confirmMergedExportButton').disabled,
    ] as [string | null, boolean, boolean, boolean, boolean];
  });
}

const IDLE: [string, boolean, boolean, boolean, boolean] = ['Export Selected STL', false, false, false, false];

/** Records the export button's label and state at every change (the busy state is short). */
async function watchExportButton(page: Page): Promise<void> {
  await page.evaluate(() => {
    const button = document.getElementById('exportButton') as HTMLButtonElement;
    const seen: string[] = [];
    (window as unknown as { __exportButtonStates: string[] }).__exportButtonStates = seen;
    new MutationObserver(() => seen.push(`${button.textContent}|${button.disabled}`)).observe(button, {
      attributes: true,
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

const exportButtonStates = (page: Page) =>
  page.evaluate(() => (window as unknown as { __exportButtonStates: string[] }).__exportButtonStates.slice());

interface CaughtDownload {
  name: string;
  bytes: Uint8Array;
}

/** Opens the dialog, confirms with `buttonId` and returns the download that follows. */
async function exportWith(page: Page, buttonId: string): Promise<CaughtDownload> {
  await page.click('#exportButton');
  expect(await dialogOpen(page)).toBe(true);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#${buttonId}`)]);
  expect(await download.failure()).toBeNull();
  const bytes = new Uint8Array(readFileSync((await download.path())!));
  return { name: download.suggestedFilename(), bytes };
}

const exportSeparate = (page: Page) => exportWith(page, 'confirmSeparateExportButton');
const exportCombined = (page: Page) => exportWith(page, 'confirmCombinedExportButton');

/** Lets any download that a click might have started arrive. */
const settle = (page: Page) => page.waitForTimeout(400);

// ---------------------------------------------------------------------------
// STL checks

interface StlFile {
  header: string;
  triangles: number;
  /** The 50-byte triangle records, as they stand in the file. */
  records: Uint8Array;
}

/** Reads a binary STL and checks its layout: size, header, finite values, unit or zero normals. */
function readStl(bytes: Uint8Array, name: string): StlFile {
  expect(bytes.byteLength).toBeGreaterThanOrEqual(84);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const triangles = view.getUint32(80, true);
  expect(bytes.byteLength).toBe(84 + 50 * triangles);
  const text = 'Quillmoor3D ' + name;
  const header = String.fromCharCode(...bytes.subarray(0, Math.min(80, text.length)));
  expect(header).toBe(text.slice(0, 80));
  expect([...bytes.subarray(text.length, 80)].every((b) => b === 0)).toBe(true);

  let badValues = 0;
  let badNormals = 0;
  let badAttributes = 0;
  for (let t = 0; t < triangles; t++) {
    const at = 84 + 50 * t;
    const values = Array.from({ length: 12 }, (_, k) => view.getFloat32(at + 4 * k, true));
    badValues += values.filter((v) => !Number.isFinite(v)).length;
    const length = Math.hypot(values[0], values[1], values[2]);
    if (!(length === 0 || Math.abs(length - 1) < 1e-4)) badNormals++;
    if (view.getUint16(at + 48, true) !== 0) badAttributes++;
  }
  expect({ badValues, badNormals, badAttributes }).toEqual({ badValues: 0, badNormals: 0, badAttributes: 0 });
  return { header, triangles, records: bytes.subarray(84) };
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}

/** The ZIP's entries, in archive order, with their bytes. */
async function unzip(bytes: Uint8Array): Promise<{ name: string; bytes: Uint8Array }[]> {
  const zip = await JSZip.loadAsync(bytes);
  const names = Object.keys(zip.files);
  expect(names.every((name) => !zip.files[name].dir && !name.includes('/'))).toBe(true);
  return Promise.all(names.map(async (name) => ({ name, bytes: await zip.file(name)!.async('uint8array') })));
}

// ---------------------------------------------------------------------------

describe('export of the Knight (three export groups)', () => {
  let p: ExportPage;
  let page: Page;
  /** Each object's STL from the three-object ZIP, to compare the scene file with. */
  let separateRecords: Uint8Array[] = [];

  beforeAll(async () => {
    p = await openExportPage();
    page = p.page;
  });

  it('says "No model to export." before any model and opens nothing', async () => {
    await page.click('#exportButton');
    expect(await statusText(page)).toBe(NO_MODEL);
    expect(await dialogOpen(page)).toBe(false);
    expect(await exportControls(page)).toEqual(IDLE);
  });

  it('lists the model\'s three groups with only the main one ticked', async () => {
    await addModelFile(page, join(fixturesDir, 'Knight.glb'));
    expect(await objectRows(page)).toEqual([
      { name: 'Knight', exported: true, shown: true },
      { name: 'Knight — Sword', exported: false, shown: true },
      { name: 'Knight — Knight', exported: false, shown: true },
    ]);
  });

  it('asks for a tick when every Export box is unticked, with no dialog and no download', async () => {
    await setExportTicks(page, [false, false, false]);
    await page.click('#exportButton');
    expect(await statusText(page)).toBe(NOTHING_SELECTED);
    expect(await dialogOpen(page)).toBe(false);
    await settle(page);
    expect(p.downloads).toHaveLength(0);
  });

  it('opens the dialog with the planned files; Cancel and the backdrop close it, the card does not', async () => {
    await setExportTicks(page, [true, false, false]);
    await page.click('#exportButton');
    expect(await dialogOpen(page)).toBe(true);
    expect(await page.textContent('#exportConfirmFiles')).toBe('✓ Quillmoor3D_Knight_Knight.stl');
    expect(await page.textContent('#exportConfirmZipName')).toBe(SINGLE_SUMMARY);

    await page.click('#exportConfirmTitle');
    await page.click('#exportConfirmFiles');
    expect(await dialogOpen(page)).toBe(true);
    await page.click('#cancelExportButton');
    expect(await dialogOpen(page)).toBe(false);

    await page.click('#exportButton');
    expect(await dialogOpen(page)).toBe(true);
    await page.mouse.click(6, 6); // the dimmed backdrop, outside the card
    expect(await dialogOpen(page)).toBe(false);

    await settle(page);
    expect(p.downloads).toHaveLength(0);
  });

  it('"separate" with one ticked object downloads its STL', async () => {
    const file = await exportSeparate(page);
    expect(file.name).toBe('Quillmoor3D_Knight_Knight.stl');
    expect(readStl(file.bytes, 'Quillmoor3D_Knight_Knight').triangles).toBeGreaterThan(0);
    expect(await statusText(page)).toBe('Exported 1 selected object as its own STL.');
    expect(await dialogOpen(page)).toBe(false);
    expect(await exportControls(page)).toEqual(IDLE);
    expect(await page.evaluate(() => document.getElementById('loadingOverlay')!.classList.contains('show'))).toBe(false);
  });

  it('"separate" with two ticked objects downloads one ZIP of two STL files, busy while it packs', async () => {
    await setExportTicks(page, [true, true, false]);
    await page.click('#exportButton');
    expect(await page.textContent('#exportConfirmFiles')).toBe(
      '✓ Quillmoor3D_Knight_Knight.stl\n✓ Quillmoor3D_Knight_Knight_Sword.stl',
    );
    expect(await page.textContent('#exportConfirmZipName')).toBe(
      'Export Separate Models creates a ZIP with 2 STL files. Export Scene STL is the fast option that keeps the arranged shells in one file.' +
        ' Create Printable Scene attempts a true boolean union where touching meshes overlap.',
    );
    await page.click('#cancelExportButton');

    await watchExportButton(page);
    const zip = await exportSeparate(page);
    expect(zip.name).toBe('Quillmoor3D_Knight_Selected_STLs.zip');
    const entries = await unzip(zip.bytes);
    expect(entries.map((e) => e.name)).toEqual(['Quillmoor3D_Knight_Knight.stl', 'Quillmoor3D_Knight_Knight_Sword.stl']);
    for (const entry of entries) expect(readStl(entry.bytes, entry.name.slice(0, -4)).triangles).toBeGreaterThan(0);
    expect(await statusText(page)).toBe('Exported 2 selected objects as separate STL files inside one ZIP.');
    expect(await exportButtonStates(page)).toEqual(['Exporting...|true', 'Export Selected STL|false']);
    expect(await exportControls(page)).toEqual(IDLE);
  });

  it('"separate" with all three, the sword hidden, still packs three files', async () => {
    await setExportTicks(page, [true, true, true]);
    await page.locator('#exportObjectList input.visibility-toggle').nth(1).setChecked(false);
    expect((await objectRows(page)).map((row) => row.shown)).toEqual([true, false, true]);
    const zip = await exportSeparate(page);
    const entries = await unzip(zip.bytes);
    expect(entries.map((e) => e.name)).toEqual([
      'Quillmoor3D_Knight_Knight.stl',
      'Quillmoor3D_Knight_Knight_Sword.stl',
      'Quillmoor3D_Knight_Knight_Knight.stl',
    ]);
    separateRecords = entries.map((entry) => readStl(entry.bytes, entry.name.slice(0, -4)).records);
    expect(await statusText(page)).toBe('Exported 3 selected objects as separate STL files inside one ZIP.');
  });

  it('"combined" writes the three objects into one scene STL, in list order', async () => {
    const file = await exportCombined(page);
    expect(file.name).toBe('Quillmoor3D_Knight_Complete_Scene.stl');
    const stl = readStl(file.bytes, 'Quillmoor3D_Knight_Complete_Scene');
    // The same bake as the separate files, one after another.
    expect(stl.records).toEqual(concat(separateRecords));
    expect(await statusText(page)).toBe('Exported 3 selected objects together as one arranged scene STL.');
    expect(await exportControls(page)).toEqual(IDLE);
  });

  it('"combined" with one object says so without the plural', async () => {
    await setExportTicks(page, [false, true, false]);
    const file = await exportCombined(page);
    expect(file.name).toBe('Quillmoor3D_Knight_Complete_Scene.stl');
    expect(readStl(file.bytes, 'Quillmoor3D_Knight_Complete_Scene').records).toEqual(separateRecords[1]);
    expect(await statusText(page)).toBe('Exported 1 selected object together as one arranged scene STL.');
  });

  it('a failing download ends in the error message, with no download and the controls restored', async () => {
    await setExportTicks(page, [true, false, false]);
    const before = p.downloads.length;
    await page.evaluate(() => {
      const original = URL.createObjectURL;
      (window as unknown as { __restoreObjectUrl: () => void }).__restoreObjectUrl = () => {
        URL.createObjectURL = original;
      };
      URL.createObjectURL = () => {
        throw new Error('object URLs refused by the test');
      };
    });
    try {
      for (const button of ['#confirmSeparateExportButton', '#confirmCombinedExportButton']) {
        await page.click('#exportButton');
        await page.click(button);
        await page.waitForFunction((text) => document.getElementById('status')!.textContent === text, FAILED);
        expect(await exportControls(page)).toEqual(IDLE);
        await page.evaluate(() => {
          document.getElementById('status')!.textContent = '';
        });
      }
    } finally {
      await page.evaluate(() => (window as unknown as { __restoreObjectUrl: () => void }).__restoreObjectUrl());
    }
    await settle(page);
    expect(p.downloads.length).toBe(before);
    expect(p.consoleLines.filter((line) => line.startsWith('error: ') && line.includes('object URLs refused'))).toHaveLength(2);
  });

  it('names the files after the scene once a second model (QM3D) is added', async () => {
    await addQm3dText(page, join(fixturesDir, 'figure.qm3d'), 'figure.qm3d');
    const rows = await objectRows(page);
    expect(rows.map((row) => row.exported)).toEqual([true, false, false, true]);
    expect(rows[3].name).toBe('Figure');

    await page.click('#exportButton');
    expect(await page.textContent('#exportConfirmFiles')).toBe(
      '✓ Quillmoor3D_Quillmoor3D_Scene_Knight.stl\n✓ Quillmoor3D_Quillmoor3D_Scene_Figure.stl',
    );
    await page.click('#cancelExportButton');

    const zip = await exportSeparate(page);
    expect(zip.name).toBe('Quillmoor3D_Quillmoor3D_Scene_Selected_STLs.zip');
    const entries = await unzip(zip.bytes);
    expect(entries.map((e) => e.name)).toEqual([
      'Quillmoor3D_Quillmoor3D_Scene_Knight.stl',
      'Quillmoor3D_Quillmoor3D_Scene_Figure.stl',
    ]);
    // The base mesh's 216 indices only; the textured preview (72 more) is never exported.
    expect(readStl(entries[1].bytes, 'Quillmoor3D_Quillmoor3D_Scene_Figure').triangles).toBe(72);

    const scene = await exportCombined(page);
    expect(scene.name).toBe('Quillmoor3D_Quillmoor3D_Scene_Complete_Scene.stl');
    const stl = readStl(scene.bytes, 'Quillmoor3D_Quillmoor3D_Scene_Complete_Scene');
    expect(stl.records).toEqual(concat(entries.map((e) => e.bytes.subarray(84))));
    expect(await statusText(page)).toBe('Exported 2 selected objects together as one arranged scene STL.');
  });
});

describe('export of a real skinned model', () => {
  it('"separate" writes the Fox\'s skinned mesh in its current pose, every triangle of it', async () => {
    const { page } = await openExportPage();
    await addModelFile(page, join(realModelsDir, 'gltf', 'Fox.glb'));
    const rows = await objectRows(page);
    expect(rows.filter((row) => row.exported)).toHaveLength(1);
    const file = await exportSeparate(page);
    expect(file.name).toBe('Quillmoor3D_Fox_Fox.stl');
    // 1,728 vertices without an index: 576 triangles.
    expect(readStl(file.bytes, 'Quillmoor3D_Fox_Fox').triangles).toBe(576);
    expect(await statusText(page)).toBe('Exported 1 selected object as its own STL.');
  });
});
