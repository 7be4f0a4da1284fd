// The printable scene ("merged" export) in the real program: what it writes is
// one closed, consistently oriented solid per touching group, as admesh reads
// the file, holding the space that the posed models hold, facing outward where
// a model is wound inward; an input that is not closed or has no inside to
// tell, or a union that loses part of the scene, asks in the system's
// confirmation dialog, and both answers do what they say.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { writeBoxesQM3D, writeBoxQM3D, writeOctahedronWithInwardBoxQM3D, writeSphereWithDoubleSidedBoxQM3D } from './support/box-qm3d';
import { filesIn, newDownload } from './support/downloads';
import { realModelsDir } from './support/paths';
import { writeBoxGltf, writePlaneGltf } from './support/plain-gltf';
import { addModelFile, moveSlider, statusOf } from './support/program-scene';
import { waitFor } from './support/processes';
import { admeshVerdict, insideOutsideAgreement, readStl, signedVolume, type AdmeshVerdict } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

const CONFIRM_TEXT =
  'Create Printable Scene could not safely complete. The attempted union lost part of the model or the source mesh was too complex.' +
  '\n\nDownload the complete fast Export Scene STL instead?';
const CANCELLED = 'Printable scene export cancelled. The fast Export Scene STL option remains available.';

const FOX = join(realModelsDir, 'gltf', 'Fox.glb');
const RIGGED = join(realModelsDir, 'gltf', 'RiggedSimple.glb');

/** Bone turns, as a user sets them with a bone card's Rotation Z slider: model (1 = first loaded), card position, degrees. */
type Turn = [model: number, card: number, degrees: number];

describe('the printable scene in the real program', () => {
  let session: ProgramSession;
  let downloads: string;
  let folder: string;
  /** A closed box well away from the origin, where every model starts. */
  let apartBox: string;
  /** A square of two triangles: open all round. */
  let plane: string;
  /** A closed 1 m box (QM3D) whose triangles are all wound inward. */
  let inwardBox: string;
  /** A closed 1 m box (QM3D) with two diagonal top corners traded: it encloses no volume. */
  let foldedBox: string;
  /** One mesh (QM3D) of an outward octahedron and an inward box that pokes out through one of its faces. */
  let crossedOctahedron: string;
  /** One mesh (QM3D) of a UV sphere and a double-sided box, on shared corners, that pokes out of it; and the sphere's volume. */
  let sphereWithTwoSidedBox: string;
  let sphereVolume: number;
  /** One mesh (QM3D) of an outward box and an inward one that meet at one corner, a vertex of both. */
  let pinchedBoxes: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export-merged' });
    downloads = join(session.home, 'Downloads');
    folder = mkdtempSync(join(tmpdir(), 'qm-merged-'));
    apartBox = writeBoxGltf(join(folder, 'ApartBox.gltf'), 'ApartBox', [6, 0, -0.5], [7, 1, 0.5]);
    plane = writePlaneGltf(join(folder, 'Plane.gltf'), 'Plane', 1);
    inwardBox = writeBoxQM3D(join(folder, 'InwardBox.qm3d'), 'InwardBox', [0, 0, 0], [1, 1, 1], 'inward');
    foldedBox = writeBoxQM3D(join(folder, 'FoldedBox.qm3d'), 'FoldedBox', [0, 0, 0], [1, 1, 1], 'folded');
    // Y up once loaded: the octahedron |x| + |y - 1| + |z| <= 1 and the box [0.3, 0.9] x [0.9, 1.5] x [-0.9, -0.3].
    crossedOctahedron = writeOctahedronWithInwardBoxQM3D(join(folder, 'CrossedOctahedron.qm3d'), 'CrossedOctahedron',
      [0.3, 0.3, 0.9], [0.9, 0.9, 1.5]);
    // Y up once loaded: the sphere of radius 1 about (0, 1, 0) and the box [0.3, 0.9] x [1.3, 1.9] x [-0.2, 0.2].
    sphereWithTwoSidedBox = join(folder, 'SphereWithTwoSidedBox.qm3d');
    sphereVolume = writeSphereWithDoubleSidedBoxQM3D(sphereWithTwoSidedBox, 'SphereWithTwoSidedBox', [0.3, -0.2, 1.3], [0.9, 0.2, 1.9]);
    // Y up once loaded: the box [0, 1]³ and the inward box [1, 3]³, on the shared corner (1, 1, 1).
    pinchedBoxes = writeBoxesQM3D(join(folder, 'PinchedBoxes.qm3d'), 'PinchedBoxes', [
      { min: [0, -1, 0], max: [1, 0, 1], shape: 'outward' },
      { min: [1, -3, 1], max: [3, -1, 3], shape: 'inward' },
    ]);
  });
  afterAll(async () => {
    await session?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  const status = () => statusOf(session);

  async function sceneOf(files: string[], turns: Turn[] = []): Promise<void> {
    await session.execute(`document.getElementById('clearModelsButton').click()`);
    await waitFor('an empty scene', async () =>
      (await session.execute<number>(`return document.querySelectorAll('#boneControls details.bone-card').length`)) === 0 ? true : undefined);
    for (const [k, file] of files.entries()) {
      await addModelFile(session, file, /^Added: /);
      await waitFor(`model ${k + 1} in the list`, async () =>
        (await session.execute<string>(`return document.getElementById('loadedFileName').textContent`))
          .startsWith(k === 0 ? 'Loaded' : `Loaded models (${k + 1}):`) ? true : undefined);
    }
    for (const [model, card, degrees] of turns) {
      const slider = await moveSlider(session,
        `(() => {
          const cards = [...document.querySelectorAll('#boneControls details.bone-card[data-model-record-id]')];
          const ids = [...new Set(cards.map((card) => card.dataset.modelRecordId))].sort((a, b) => a - b);
          return cards.filter((card) => card.dataset.modelRecordId === ids[args[0] - 1])[args[1]]?.querySelector('input[data-control="rz"]');
        })()`,
        degrees, model, card);
      expect(slider, `model ${model}, card ${card}`).not.toBeNull();
    }
  }

  /** A new file named `..._<ending>.stl`, or the web view's numbered variant of that name. */
  const newFileEnding = (before: Set<string>, ending: string) =>
    newDownload(downloads, before, (name) => new RegExp(`_${ending}( \\(\\d+\\))?\\.stl$`).test(name), `a file ending ${ending}`);

  /** Runs the export with the dialog's button; the path of the new file whose name ends with `ending` (and ".stl"). */
  async function exportWith(button: string, ending: string): Promise<string> {
    const before = filesIn(downloads);
    await session.click('#exportButton');
    await session.click(`#${button}`);
    return newFileEnding(before, ending);
  }

  /** admesh's verdict on a file that must be `parts` closed shells: none open, nothing added or turned round to mend it. */
  function closedOutwardShells(path: string, parts: number): AdmeshVerdict {
    const verdict = admeshVerdict(path);
    expect({
      parts: verdict.parts,
      disconnectedFacets: verdict.disconnectedFacets,
      facetsAdded: verdict.facetsAdded,
      facetsReversed: verdict.facetsReversed,
      backwardsEdges: verdict.backwardsEdges,
    }, verdict.report).toEqual({ parts, disconnectedFacets: 0, facetsAdded: 0, facetsReversed: 0, backwardsEdges: 0 });
    return verdict;
  }

  const controls = () => session.execute(`
    const b = (id) => document.getElementById(id);
    return [b('exportButton').textContent, b('exportButton').disabled, b('confirmMergedExportButton').disabled,
      b('loadingOverlay').classList.contains('show')];`);
  const IDLE = ['Export Selected STL', false, false, false];

  /** The printable scene of one model file alone: the new file's path, once the status says it is written. */
  async function printableSceneOf(file: string): Promise<string> {
    await sceneOf([file]);
    const path = await exportWith('confirmMergedExportButton', 'Merged_Scene');
    await waitFor('the merged message', async () =>
      (await status()) === 'Exported 1 selected objects as one boolean-merged scene STL.' ? true : undefined);
    return path;
  }

  /** The file holds `parts` closed shells facing outward of `volume` mm³ (within 0.5 %, by admesh and by its triangles), and the controls are idle. */
  async function expectSolid(path: string, parts: number, volume: number): Promise<void> {
    expect(Math.abs(closedOutwardShells(path, parts).volume / volume - 1)).toBeLessThan(0.005);
    expect(Math.abs(signedVolume(readStl(path).positions) / volume - 1)).toBeLessThan(0.005);
    expect(await controls()).toEqual(IDLE);
  }

  it('offers the third choice and names it for several objects', async () => {
    await sceneOf([RIGGED, RIGGED]);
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

  it.each([
    // The second cylinder, turned at its base, crosses the first.
    ['two overlapping posed copies of RiggedSimple', [RIGGED, RIGGED], [[2, 0, 60]], 1],
    // The second fox turned about its root and bent further along its body.
    ['two overlapping posed copies of Fox', [FOX, FOX], [[2, 0, 40], [2, 3, -30], [1, 3, 25]], 1],
    ['two models that do not touch', [RIGGED, () => apartBox], [], 2],
    ['one model alone', [FOX], [[1, 3, 30]], 1],
  ] as [string, (string | (() => string))[], Turn[], number][])('%s: a closed solid of the models\' space', async (_case, files, turns, parts) => {
    await sceneOf(files.map((file) => (typeof file === 'string' ? file : file())), turns);
    const scenePath = await exportWith('confirmCombinedExportButton', 'Complete_Scene');
    const path = await exportWith('confirmMergedExportButton', 'Merged_Scene');
    await waitFor('the merged message', async () =>
      /^Exported \d selected objects as one boolean-merged scene STL\.$/.test(await status()) ? true : undefined);

    expect(closedOutwardShells(path, parts).volume).toBeGreaterThan(0);
    const solid = readStl(path);
    const sources = readStl(scenePath);
    expect(solid.allFinite).toBe(true);
    // Random points in and around the models: inside the solid exactly where inside a posed model.
    const agreement = insideOutsideAgreement(solid, sources);
    expect(agreement.inside).toBeGreaterThan(0.01);
    expect(agreement.disagreeing).toBeLessThanOrEqual(0.001);
    expect(await controls()).toEqual(IDLE);
  });

  it('a box wound inward: the printable scene writes it facing outward, with the box\'s volume', async () => {
    await sceneOf([inwardBox]);
    const scene = readStl(await exportWith('confirmCombinedExportButton', 'Complete_Scene'));
    const path = await exportWith('confirmMergedExportButton', 'Merged_Scene');
    await waitFor('the merged message', async () =>
      (await status()) === 'Exported 1 selected objects as one boolean-merged scene STL.' ? true : undefined);

    // The scene file keeps the model's winding: the box of 1 m³ in millimetres, inside out.
    expect(signedVolume(scene.positions) / 1e9).toBeCloseTo(-1, 4);
    expect(signedVolume(readStl(path).positions) / 1e9).toBeCloseTo(1, 4);
    expect(closedOutwardShells(path, 1).volume / 1e9).toBeCloseTo(1, 4);
    expect(await controls()).toEqual(IDLE);
  });

  it('an inward box crossing an outward octahedron of the same mesh: joined to it, facing outward, with the union\'s volume', async () => {
    const path = await printableSceneOf(crossedOctahedron);
    // 4/3 + 0.216 m³ less the 0.01683 m³ that the two share, in mm³; the box
    // carved out of the octahedron would leave 1.117e9.
    await expectSolid(path, 1, 1.5325e9);
  });

  it('a double-sided box crossing a sphere of the same mesh: kept once, joined to it, with the union\'s volume', async () => {
    const path = await printableSceneOf(sphereWithTwoSidedBox);
    // The sphere and the 0.144 m³ box less what they share, in mm³; without the box the file held 4.178e9.
    const union = (sphereVolume + 0.144 - sharedWithUnitSphere([0.3, 1.3, -0.2], [0.9, 1.9, 0.2])) * 1e9;
    expect(union / 1e9).toBeCloseTo(4.213, 3);
    await expectSolid(path, 1, union);
  });

  it('a box and an inward box that meet at one corner: each its own part, facing outward, with the volume of both', async () => {
    const path = await printableSceneOf(pinchedBoxes);
    // 1 + 8 m³ in mm³; taken as one shell, they once gave 7e9, the 1 m³ box inside out.
    await expectSolid(path, 2, 9e9);
  });

  /** Starts a merged export that must fail, checks the confirmation's text and answers it; the downloads before it. */
  async function mergeAndAnswer(accept: boolean): Promise<Set<string>> {
    const before = filesIn(downloads);
    await session.click('#exportButton');
    await session.click('#confirmMergedExportButton');
    const question = await waitFor('the confirmation dialog', () => session.promptText().then((text) => text ?? undefined));
    expect(question).toBe(CONFIRM_TEXT);
    await session.answerPrompt(accept);
    return before;
  }

  it('two copies in one place: the union keeps half the triangles, is rejected, and asks', async () => {
    await sceneOf([FOX, FOX]);
    const before = await mergeAndAnswer(true);
    const path = await newFileEnding(before, 'Complete_Scene');
    expect(readStl(path)).toMatchObject({ triangles: 2 * 576, allFinite: true });
    await waitFor('the scene message', async () =>
      (await status()) === 'Exported 2 selected objects together as one arranged scene STL.' ? true : undefined);
  });

  it('a box folded through itself has no inside to tell: refused with the cause on the console, it asks, and nothing is merged', async () => {
    await sceneOf([foldedBox]);
    const consoleBefore = session.driver.output.length;
    const before = await mergeAndAnswer(true);
    const path = await newFileEnding(before, 'Complete_Scene');
    expect(readStl(path)).toMatchObject({ triangles: 12, allFinite: true });
    await waitFor('the scene message', async () =>
      (await status()) === 'Exported 1 selected object together as one arranged scene STL.' ? true : undefined);
    await waitFor('the cause on the console', () => (
      /Merge touching models failed:.*Scene geometry 1 of 1 is not a solid: shell 1 of 1 encloses almost no volume .*so its inside cannot be told from its outside/
        .test(session.driver.output.slice(consoleBefore)) ? true : undefined));
    expect([...filesIn(downloads)].filter((f) => !before.has(f) && /Merged_Scene/.test(f))).toEqual([]);
    expect(await controls()).toEqual(IDLE);
  });

  it.each([
    [false, CANCELLED, null],
    [true, 'Exported 2 selected objects together as one arranged scene STL.', 'Complete_Scene'],
  ])('an open input is refused and asks; answered %s, it reports "%s"', async (accept, message, ending) => {
    await sceneOf([RIGGED, plane]);
    const before = await mergeAndAnswer(accept);
    await waitFor(`the message "${message}"`, async () => ((await status()) === message ? true : undefined));
    if (ending) {
      const path = await newFileEnding(before, ending);
      expect(readStl(path)).toMatchObject({ triangles: 188 + 2, allFinite: true });
    } else {
      // Nothing to wait on for a download that must not come: time for a wrong one to land.
      await new Promise((r) => setTimeout(r, 2000));
      expect([...filesIn(downloads)].filter((f) => !before.has(f))).toEqual([]);
    }
    expect(await controls()).toEqual(IDLE);
  });
});

/**
 * The volume that the box from `min` to `max` shares with the ball of radius 1
 * about (0, 1, 0): over a fine grid of (x, z), the length in y that lies in both.
 */
function sharedWithUnitSphere(min: [number, number, number], max: [number, number, number], steps = 1000): number {
  const dx = (max[0] - min[0]) / steps;
  const dz = (max[2] - min[2]) / steps;
  let volume = 0;
  for (let i = 0; i < steps; i++) {
    for (let k = 0; k < steps; k++) {
      const x = min[0] + (i + 0.5) * dx, z = min[2] + (k + 0.5) * dz;
      const half = Math.sqrt(Math.max(0, 1 - x * x - z * z));
      volume += Math.max(0, Math.min(max[1], 1 + half) - Math.max(min[1], 1 - half)) * dx * dz;
    }
  }
  return volume;
}
