// The export end to end in the real program: a real rigged model is loaded,
// posed with a bone slider and exported; the files land in the download folder
// and are read back with independent readers.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { sharedModelsDir, fixturesDir } from './support/paths';
import { waitFor } from './support/processes';
import { admeshFacets, readStl } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

describe('exporting from the real program', () => {
  let session: ProgramSession;
  let downloads: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export' });
    downloads = join(session.home, 'Downloads');
  });
  afterAll(async () => session?.quit());

  const status = () => session.execute<string>(`return document.getElementById('status').textContent`);

  async function addFile(path: string, expectedStatus: RegExp): Promise<void> {
    await session.sendKeys('#fileInput', path);
    await waitFor(`the model ${path}`, async () => (expectedStatus.test(await status()) ? true : undefined), 30000);
  }

  /** Exports with one of the dialog's buttons; the path of the new file with `extension`. */
  async function exportNew(button: 'confirmSeparateExportButton' | 'confirmCombinedExportButton', extension: string): Promise<string> {
    const before = new Set(readdirSync(downloads));
    await session.click('#exportButton');
    await session.click(`#${button}`);
    const name = await waitFor(`a new ${extension} download`, () =>
      readdirSync(downloads).find((f) => !before.has(f) && f.endsWith(extension)), 30000);
    const path = join(downloads, name);
    // Done once the size holds still.
    let size = -1;
    await waitFor(`${name} to be complete`, async () => {
      await new Promise((r) => setTimeout(r, 200));
      const now = statSync(path).size;
      if (now === size && now > 0) return true;
      size = now;
      return undefined;
    });
    return path;
  }

  /** Moves a Rotation slider as a user does: press, input, release. */
  async function rotateFirstBone(degrees: number): Promise<string> {
    return session.execute<string>(`
      const slider = [...document.querySelectorAll('#boneControls input[type=range][data-control="rz"]')].pop();
      slider.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      slider.value = String(arguments[0]);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
      return slider.dataset.uuid;`, degrees);
  }

  it('writes the posed RiggedSimple model as one STL and as a scene STL', async () => {
    await addFile(join(sharedModelsDir, 'gltf', 'RiggedSimple.glb'), /^Added: Rigged Simple\./);
    const rest = readStl(await exportNew('confirmSeparateExportButton', '.stl'));
    expect(rest).toMatchObject({ triangles: 188, bytes: 84 + 50 * 188, allFinite: true });

    expect(await rotateFirstBone(60)).toMatch(/[0-9a-f-]{36}/i);
    const posedPath = await exportNew('confirmSeparateExportButton', '.stl');
    const posed = readStl(posedPath);
    expect(posed).toMatchObject({ triangles: 188, bytes: 84 + 50 * 188, allFinite: true });
    // The bend shows in the coordinates: the posed box differs from the rest box.
    const shift = posed.box.max.clone().sub(rest.box.max).length() + posed.box.min.clone().sub(rest.box.min).length();
    expect(shift).toBeGreaterThan(1);
    expect(admeshFacets(posedPath)).toBe(188);

    const scene = readStl(await exportNew('confirmCombinedExportButton', '.stl'));
    expect(scene).toMatchObject({ triangles: 188, allFinite: true });
    expect(scene.box.equals(posed.box)).toBe(true);
  });

  it('writes a ZIP of two objects that unzip tests clean', async () => {
    await addFile(join(fixturesDir, 'Knight.glb'), /^Added: Knight\./);
    // The Knight's body is ticked after the add; tick its sword too.
    await session.execute(`
      const boxes = [...document.querySelectorAll('#exportObjectList input[data-export-group-index]')];
      for (const box of boxes) if (box.checked) box.click();
      boxes.slice(-3, -1).forEach((box) => box.click());`);
    const zip = await exportNew('confirmSeparateExportButton', '.zip');
    expect(execFileSync('unzip', ['-t', zip], { encoding: 'utf8' })).toMatch(/No errors detected/);
    const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n');
    expect(listing).toHaveLength(2);
    expect(listing.every((name) => name.endsWith('.stl'))).toBe(true);
  });
});
