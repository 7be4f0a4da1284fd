// The printable scene ("merged" export) in the real program: two touching models
// are unioned into one closed solid that admesh reads as one part; a union that
// is rejected asks in the system's confirmation dialog, and both answers do what
// they say.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { filesIn, newDownload, stlNamed } from './support/downloads';
import { sharedModelsDir } from './support/paths';
import { addModelFile, moveSlider, statusOf } from './support/program-scene';
import { waitFor } from './support/processes';
import { admeshVerdict, readStl } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

/** The files of a scene of several models, without ".stl". */
const SCENE_FILE = 'Quillmoor3D_Quillmoor3D_Scene_Complete_Scene';
const MERGED_FILE = 'Quillmoor3D_Quillmoor3D_Scene_Merged_Scene';

const CONFIRM_TEXT =
  'Create Printable Scene could not safely complete. The attempted union lost part of the model or the source mesh was too complex.' +
  '\n\nDownload the complete fast Export Scene STL instead?';

describe('the printable scene in the real program', () => {
  let session: ProgramSession;
  let downloads: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export-merged' });
    downloads = join(session.home, 'Downloads');
  });
  afterAll(async () => session?.quit());

  const status = () => statusOf(session);
  const downloaded = () => filesIn(downloads);

  const addFile = (path: string, expectedStatus: RegExp) => addModelFile(session, path, expectedStatus);

  async function clearScene(): Promise<void> {
    await session.execute(`document.getElementById('clearModelsButton').click()`);
    await waitFor('an empty scene', async () =>
      (await session.execute<number>(`return document.querySelectorAll('#boneControls details.bone-card').length`)) === 0 ? true : undefined);
  }

  /** Turns the first bone of the given model with its Rotation Z slider, as a user does. */
  async function turnFirstBone(modelRecordId: number, degrees: number): Promise<void> {
    const slider = await moveSlider(session,
      `document.querySelector('#boneControls details.bone-card[data-model-record-id="' + args[0] + '"] input[data-control="rz"]')`,
      degrees, modelRecordId);
    expect(slider).not.toBeNull();
  }

  async function openDialogAndMerge(): Promise<void> {
    await session.click('#exportButton');
    await session.click('#confirmMergedExportButton');
  }

  it('offers the third choice and names it for several objects', async () => {
    await addFile(join(sharedModelsDir, 'gltf', 'RiggedSimple.glb'), /^Added: Rigged Simple\./);
    await addFile(join(sharedModelsDir, 'gltf', 'RiggedSimple.glb'), /^Added: Rigged Simple/);
    await session.click('#exportButton');
    const dialog = await session.execute<{ label: string; summary: string; shown: boolean; width: number; cancelBelow: boolean }>(`
      const merged = document.getElementById('confirmMergedExportButton');
      const cancel = document.getElementById('cancelExportButton');
      return {
        label: merged.textContent,
        summary: document.getElementById('exportConfirmZipName').textContent,
        shown: document.getElementById('exportConfirmModal').classList.contains('show'),
        width: merged.getBoundingClientRect().width / document.getElementById('confirmSeparateExportButton').getBoundingClientRect().width,
        cancelBelow: cancel.getBoundingClientRect().top > merged.getBoundingClientRect().bottom,
      };`);
    expect(dialog).toMatchObject({ label: 'Create Printable Scene', shown: true, cancelBelow: true });
    expect(dialog.summary).toMatch(/ Create Printable Scene attempts a true boolean union where touching meshes overlap\.$/);
    // It spans both columns of the button grid, like Cancel.
    expect(dialog.width).toBeGreaterThan(1.9);
    await session.click('#cancelExportButton');
  });

  it('unions two touching models into one closed part', async () => {
    // The two cylinders stand in one place; the second one, turned at its base, crosses the first.
    await turnFirstBone(2, 60);
    const combinedBefore = downloaded();
    await session.click('#exportButton');
    await session.click('#confirmCombinedExportButton');
    const shells = readStl(await newDownload(downloads, combinedBefore, stlNamed(SCENE_FILE), SCENE_FILE));
    const before = downloaded();
    await openDialogAndMerge();
    const path = await newDownload(downloads, before, stlNamed(MERGED_FILE), MERGED_FILE);
    expect(path.endsWith(`/${MERGED_FILE}.stl`)).toBe(true);
    await waitFor('the merged message', async () =>
      (await status()) === 'Exported 2 selected objects as one boolean-merged scene STL.' ? true : undefined);
    const verdict = admeshVerdict(path);
    expect({ parts: verdict.parts, disconnectedFacets: verdict.disconnectedFacets }, verdict.report).toEqual({ parts: 1, disconnectedFacets: 0 });
    const stl = readStl(path);
    expect(stl.allFinite).toBe(true);
    // The solid spans what the two shells span, to a tenth of a millimetre.
    expect(stl.box.min.distanceTo(shells.box.min)).toBeLessThan(0.1);
    expect(stl.box.max.distanceTo(shells.box.max)).toBeLessThan(0.1);
    expect(await session.execute<boolean>(`return document.getElementById('loadingOverlay').classList.contains('show')`)).toBe(false);
  });

  it('loads two boxes in one place, whose union is rejected', async () => {
    await clearScene();
    await addFile(join(sharedModelsDir, 'gltf', 'Box.glb'), /^Added: /);
    await session.sendKeys('#fileInput', join(sharedModelsDir, 'gltf', 'Box.glb'));
    await waitFor('the second box', async () =>
      (await session.execute<string>(`return document.getElementById('loadedFileName').textContent`)).startsWith('Loaded models (2):')
        ? true : undefined, 30000);
  });

  it.each([
    [false, 'Printable scene export cancelled. The fast Export Scene STL option remains available.', null],
    [true, 'Exported 2 selected objects together as one arranged scene STL.', SCENE_FILE],
  ])('a rejected union asks; answered %s, it reports "%s"', async (accept, message, stem) => {
    // Their union keeps half the triangles and is rejected.
    const before = downloaded();
    await openDialogAndMerge();
    const question = await waitFor('the confirmation dialog', () => session.promptText().then((text) => text ?? undefined), 60000);
    expect(question).toBe(CONFIRM_TEXT);
    await session.answerPrompt(accept);
    await waitFor(`the message "${message}"`, async () => ((await status()) === message ? true : undefined), 30000);
    if (stem) {
      const path = await newDownload(downloads, before, stlNamed(stem), stem);
      expect(readStl(path)).toMatchObject({ triangles: 24, allFinite: true });
    } else {
      await new Promise((r) => setTimeout(r, 2000));
      expect([...downloaded()].filter((f) => !before.has(f))).toEqual([]);
    }
    const controls = await session.execute(`
      const b = (id) => document.getElementById(id);
      return [b('exportButton').textContent, b('exportButton').disabled, b('confirmMergedExportButton').disabled,
        b('loadingOverlay').classList.contains('show')];`);
    expect(controls).toEqual(['Export Selected STL', false, false, false]);
  });
});
