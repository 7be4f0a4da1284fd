// Mirrored parts exported from the real program: a part whose glTF node
// mirrors it (scale -1 on x) shows with its front faces turned, and every
// export mode writes it facing outward, as the window shows it. A posed
// skinned model under a mirroring root is written where three skins it, each
// triangle turned round.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Vector3 } from 'three';
import { installLoaderStubs, parseGltf } from '../support/model-loaders';
import { filesIn, newDownload } from './support/downloads';
import { writeMirroredGltf } from './support/mirrored-gltf';
import { realModelsDir } from './support/paths';
import { writeBoxGltf } from './support/plain-gltf';
import { addModelFile, moveSlider, statusOf, tickEveryExportBox } from './support/program-scene';
import { waitFor } from './support/processes';
import { boxDiagonal, corners, firstSkinnedMesh, fitAffine, threeSkinnedCorners, turnBoneZ, worstMiss } from './support/skinned-corners';
import { admeshVerdict, readStl, signedVolume } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

type ExportButton = 'confirmSeparateExportButton' | 'confirmCombinedExportButton' | 'confirmMergedExportButton';

/** Corners with the 2nd and 3rd of each triangle traded: the order in which a mirrored mesh is drawn front side out. */
const turned = (points: Vector3[]) => points.map((_, k) => points[k - (k % 3) + [0, 2, 1][k % 3]!]!);

describe('mirrored parts, exported from the real program', () => {
  let session: ProgramSession;
  let downloads: string;
  let folder: string;
  /** A closed 1 m box whose glTF node has the scale (-1, 1, 1). */
  let mirroredBox: string;
  /** RiggedSimple (a closed skinned cylinder) under a root node that mirrors it. */
  let mirroredRigged: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export-mirror' });
    downloads = join(session.home, 'Downloads');
    folder = mkdtempSync(join(tmpdir(), 'qm-mirror-'));
    const box = writeBoxGltf(join(folder, 'Box.gltf'), 'Box', [0.2, 0, -0.5], [1.2, 1, 0.5]);
    mirroredBox = writeMirroredGltf(box, join(folder, 'MirroredBox.gltf'));
    mirroredRigged = writeMirroredGltf(join(realModelsDir, 'gltf', 'RiggedSimple.gltf'), join(folder, 'MirroredRigged.gltf'));
  });
  afterAll(async () => {
    await session?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  /** Clears the scene, adds the files and ticks every object for export. */
  async function sceneOf(files: string[]): Promise<void> {
    await session.click('#clearModelsButton');
    for (const [k, file] of files.entries()) {
      await addModelFile(session, file, new RegExp(`^Added: .*Scene now contains ${k + 1} models?\\.$`));
    }
    await tickEveryExportBox(session);
  }

  /** Exports with the dialog's button; the path of the new download whose name matches. */
  async function exportWith(button: ExportButton, name: RegExp): Promise<string> {
    const before = filesIn(downloads);
    await session.click('#exportButton');
    await session.click(`#${button}`);
    return newDownload(downloads, before, (f) => name.test(f), `a file matching ${name}`);
  }

  /** The file's signed volume and what admesh reads of it: facets it turned, and the volume it computes after its repairs. */
  function orientation(path: string) {
    const verdict = admeshVerdict(path);
    return {
      signedVolume: signedVolume(readStl(path).positions),
      admeshVolume: verdict.volume,
      facetsReversed: verdict.facetsReversed,
      backwardsEdges: verdict.backwardsEdges,
    };
  }

  /** The STL files of a download: the file itself, or the entries of a ZIP unpacked into a folder of their own. */
  function stlFilesOf(path: string): string[] {
    if (!path.endsWith('.zip')) return [path];
    const into = mkdtempSync(join(folder, 'zip-'));
    execFileSync('unzip', ['-q', path, '-d', into]);
    return readdirSync(into).map((name) => join(into, name));
  }

  it.each<[string, number, ExportButton, RegExp, RegExp]>([
    ['one STL of the object', 1, 'confirmSeparateExportButton', /\.stl$/, /^Exported 1 selected object as its own STL\.$/],
    ['the scene STL', 1, 'confirmCombinedExportButton', /_Complete_Scene( \(\d+\))?\.stl$/, /^Exported 1 selected object together as one arranged scene STL\.$/],
    ['a ZIP of two objects', 2, 'confirmSeparateExportButton', /\.zip$/, /^Exported 2 selected objects as separate STL files inside one ZIP\.$/],
    ['the printable scene', 1, 'confirmMergedExportButton', /_Merged_Scene( \(\d+\))?\.stl$/, /^Exported 1 selected objects as one boolean-merged scene STL\.$/],
  ])('%s: the mirrored box faces outward', async (_mode, copies, button, name, message) => {
    await sceneOf(Array.from({ length: copies }, () => mirroredBox));
    const files = stlFilesOf(await exportWith(button, name));
    await waitFor('the export\'s message', async () => (message.test(await statusOf(session)) ? true : undefined));

    expect(files).toHaveLength(copies);
    for (const file of files) {
      const facts = orientation(file);
      // The box of 1 m³ in millimetres, wound outward: admesh had nothing to turn.
      expect(facts.signedVolume / 1e9, file).toBeCloseTo(1, 4);
      expect(facts, file).toMatchObject({ facetsReversed: 0, backwardsEdges: 0 });
      expect(facts.admeshVolume / facts.signedVolume, file).toBeCloseTo(1, 4);
    }
  });

  it('a posed skinned model under a mirroring root: where three skins it, each triangle turned, facing outward', async () => {
    const DEGREES = 60;
    await sceneOf([mirroredRigged]);
    const rest = corners(readStl(await exportWith('confirmSeparateExportButton', /\.stl$/)).positions);
    const slider = await moveSlider(session, `[...document.querySelectorAll('#boneControls input[type=range][data-control="rz"]')].pop()`, DEGREES);
    expect(slider).not.toBeNull();
    const posedPath = await exportWith('confirmSeparateExportButton', /\.stl$/);
    const posed = corners(readStl(posedPath).positions);

    // three's skinning of the same file and pose, in the order three draws the front faces of a mirrored mesh.
    installLoaderStubs();
    const gltf = await parseGltf(readFileSync(mirroredRigged, 'utf8'));
    const mesh = firstSkinnedMesh(gltf.scene, 'the mirrored RiggedSimple');
    const threeRest = threeSkinnedCorners(gltf.scene, mesh);
    expect(mesh.matrixWorld.determinant()).toBeLessThan(0);
    turnBoneZ(mesh.skeleton.bones.at(-1)!, DEGREES);
    const threePosed = threeSkinnedCorners(gltf.scene, mesh);

    // The page places and sizes the model as a whole; that map is read off the rest pose.
    expect(threeRest).toHaveLength(rest.length);
    const place = fitAffine(turned(threeRest), rest);
    const size = boxDiagonal(rest);
    expect(worstMiss(place, turned(threeRest), rest) / size).toBeLessThan(1e-5);
    const moved = Math.max(...posed.map((p, k) => p.distanceTo(rest[k]!)));
    expect(moved / size).toBeGreaterThan(0.05);
    expect(worstMiss(place, turned(threePosed), posed) / size).toBeLessThan(1e-5);

    const facts = orientation(posedPath);
    expect(facts.signedVolume).toBeGreaterThan(0);
    expect(facts).toMatchObject({ facetsReversed: 0, backwardsEdges: 0 });
    expect(facts.admeshVolume / facts.signedVolume).toBeCloseTo(1, 4);
  });
});
