// The export end to end in the real program: a real rigged model is loaded,
// posed with a bone slider and exported; the files land in the download folder
// and are read back with independent readers.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, statfsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sharedModelsDir, fixturesDir } from './support/paths';
import { makeHome, waitFor } from './support/processes';
import { admeshFacets, readStl } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

const statusOf = (session: ProgramSession) =>
  session.execute<string>(`return document.getElementById('status').textContent`);

async function addFile(session: ProgramSession, path: string, expectedStatus: RegExp): Promise<void> {
  await session.sendKeys('#fileInput', path);
  await waitFor(`the model ${path}`, async () => (expectedStatus.test(await statusOf(session)) ? true : undefined), 30000);
}

type ConfirmButton = 'confirmSeparateExportButton' | 'confirmCombinedExportButton';

/** Exports with one of the dialog's buttons; the path of the new file with `extension`. */
async function exportNew(session: ProgramSession, button: ConfirmButton, extension: string): Promise<string> {
  const downloads = join(session.home, 'Downloads');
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

describe('exporting from the real program', () => {
  let session: ProgramSession;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export' });
  });
  afterAll(async () => session?.quit());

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
    await addFile(session, join(sharedModelsDir, 'gltf', 'RiggedSimple.glb'), /^Added: Rigged Simple\./);
    const rest = readStl(await exportNew(session, 'confirmSeparateExportButton', '.stl'));
    expect(rest).toMatchObject({ triangles: 188, bytes: 84 + 50 * 188, allFinite: true });

    expect(await rotateFirstBone(60)).toMatch(/[0-9a-f-]{36}/i);
    const posedPath = await exportNew(session, 'confirmSeparateExportButton', '.stl');
    const posed = readStl(posedPath);
    expect(posed).toMatchObject({ triangles: 188, bytes: 84 + 50 * 188, allFinite: true });
    // The bend shows in the coordinates: the posed box differs from the rest box.
    const shift = posed.box.max.clone().sub(rest.box.max).length() + posed.box.min.clone().sub(rest.box.min).length();
    expect(shift).toBeGreaterThan(1);
    expect(admeshFacets(posedPath)).toBe(188);

    const scene = readStl(await exportNew(session, 'confirmCombinedExportButton', '.stl'));
    expect(scene).toMatchObject({ triangles: 188, allFinite: true });
    expect(scene.box.equals(posed.box)).toBe(true);
  });

  it('writes a ZIP of two objects that unzip tests clean', async () => {
    await addFile(session, join(fixturesDir, 'Knight.glb'), /^Added: Knight\./);
    // The Knight's body is ticked after the add; tick its sword too.
    await session.execute(`
      const boxes = [...document.querySelectorAll('#exportObjectList input[data-export-group-index]')];
      for (const box of boxes) if (box.checked) box.click();
      boxes.slice(-3, -1).forEach((box) => box.click());`);
    const zip = await exportNew(session, 'confirmSeparateExportButton', '.zip');
    expect(execFileSync('unzip', ['-t', zip], { encoding: 'utf8' })).toMatch(/No errors detected/);
    const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n');
    expect(listing).toHaveLength(2);
    expect(listing.every((name) => name.endsWith('.stl'))).toBe(true);
  });
});

describe('downloads that cannot land as the page asks', () => {
  const FAILED = 'ERROR: STL export failed. Open the browser console for details.';
  const SINGLE = 'Exported 1 selected object as its own STL.';
  let session: ProgramSession;
  let home: string;
  let downloads: string;
  /** Why HOME is not on a small file system of its own (empty when it is). */
  let mountRefused = '';

  beforeAll(async () => {
    home = makeHome('export-downloads');
    const folders = readdirSync(home, { recursive: true, encoding: 'utf8' });
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=40m,mode=0700', 'tmpfs', home], { stdio: 'pipe' });
      for (const folder of folders) mkdirSync(join(home, folder), { recursive: true });
    } catch (error) {
      mountRefused = String((error as { stderr?: Buffer }).stderr ?? error).trim() || String(error);
    }
    downloads = join(home, 'Downloads');
    session = await ProgramSession.start({ home });
  });
  afterAll(async () => {
    await session?.quit();
    if (!mountRefused) execFileSync('umount', ['--lazy', home]);
  });

  /** Exports the one ticked object by itself; the status line is emptied first. */
  async function exportSeparate(): Promise<void> {
    await session.execute(`document.getElementById('status').textContent = ''`);
    await session.click('#exportButton');
    await session.click('#confirmSeparateExportButton');
  }

  /** Clears the scene and adds the one model. */
  async function only(model: string): Promise<void> {
    await session.click('#clearModelsButton');
    await addFile(session, model, /^Added: .*Scene now contains 1 model\.$/);
  }

  const finalStatus = () =>
    waitFor('the export\'s message', async () => {
      const text = await statusOf(session);
      return text && text !== 'Exporting...' ? text : undefined;
    }, 30000);

  it('shortens a name too long for the file system, keeps ".stl" and numbers a clash', async () => {
    const stem = 'fox_with_a_rather_long_descriptive_file_name_'.repeat(5).slice(0, 196);
    const model = join(home, `${stem}.glb`);
    copyFileSync(join(sharedModelsDir, 'gltf', 'Fox.glb'), model);
    await only(model);

    const names: string[] = [];
    for (let n = 0; n < 2; n++) {
      await exportSeparate();
      expect(await finalStatus()).toBe(SINGLE);
      names.push(...readdirSync(downloads).filter((name) => !names.includes(name)));
    }
    expect(names).toHaveLength(2);
    for (const name of names) {
      expect(Buffer.byteLength(name)).toBeLessThanOrEqual(255);
      expect(name.startsWith('Quillmoor3D_fox_with_a_rather_long')).toBe(true);
      expect(readStl(join(downloads, name))).toMatchObject({ triangles: 576, allFinite: true });
    }
    expect(names[0]).toMatch(/[^)]\.stl$/);
    expect(names[1]).toMatch(/ \(1\)\.stl$/);
    rmSync(model);
  });

  it('takes download reports from the shell only: the hook wants the run\'s key and cannot be replaced', async () => {
    const outcome = await session.evaluate<{ heard: string[]; writable: boolean; configurable: boolean; same: boolean }>(`
      const heard = [];
      const stop = quillmoorHost.followDownload('blob:quillmoor://localhost/x', (state, cause) => heard.push(state + ' ' + cause));
      const hook = window.__quillmoorDownloadState;
      hook('0'.repeat(64), 'blob:quillmoor://localhost/x', 'finished', '');
      hook(undefined, 'blob:quillmoor://localhost/x', 'failed', 'spoofed');
      try { window.__quillmoorDownloadState = () => {}; } catch {}
      stop();
      const { writable, configurable } = Object.getOwnPropertyDescriptor(window, '__quillmoorDownloadState');
      return { heard, writable, configurable, same: window.__quillmoorDownloadState === hook };`);
    expect(outcome).toEqual({ heard: [], writable: false, configurable: false, same: true });
  });

  /** A way for the download folder to refuse the file, and how to undo it. */
  interface Refusal {
    needsSmallDisk: boolean;
    refuse(): void;
    undo(): void;
    cause: RegExp;
  }
  const filler = () => join(home, 'filler');
  const refusals: [string, Refusal][] = [
    ['a full disk', {
      needsSmallDisk: true,
      // Leaves two pages free: the Fox's STL needs seven.
      refuse: () => {
        const { bavail, bsize } = statfsSync(home);
        writeFileSync(filler(), Buffer.alloc(Math.max(0, (bavail - 2) * bsize)));
      },
      undo: () => rmSync(filler()),
      cause: /STL export failed:.*Downloads has no room for 28884 bytes: No space left on device/,
    }],
    ['a download folder that is a file', {
      needsSmallDisk: false,
      refuse: () => {
        renameSync(downloads, `${downloads}.away`);
        writeFileSync(downloads, '');
      },
      undo: () => {
        rmSync(downloads);
        renameSync(`${downloads}.away`, downloads);
      },
      cause: /STL export failed:.*cannot create directories: Not a directory \[.*\/Downloads\]/,
    }],
  ];

  it.for(refusals)('reports %s with the failure text and the cause, restores the controls, and recovers', async ([, refusal], context) => {
    if (refusal.needsSmallDisk && mountRefused) context.skip(`HOME could not be put on a 40 MB tmpfs (${mountRefused})`);
    await only(join(sharedModelsDir, 'gltf', 'Fox.glb'));
    const before = readdirSync(downloads);
    const consoleBefore = session.driver.output.length;
    refusal.refuse();
    try {
      await exportSeparate();
      expect(await finalStatus()).toBe(FAILED);
      await waitFor('the cause on the console', () => (refusal.cause.test(session.driver.output.slice(consoleBefore)) ? true : undefined));
      expect(await session.execute(`return ['exportButton', 'confirmSeparateExportButton', 'confirmCombinedExportButton']
        .map((id) => [document.getElementById(id).textContent, document.getElementById(id).disabled])`)).toEqual([
        ['Export Selected STL', false],
        ['Export Separate Models (ZIP)', false],
        ['Export Scene STL (fast)', false],
      ]);
    } finally {
      refusal.undo();
    }
    // Nothing half-written is left in the download folder, and the next export lands.
    expect(readdirSync(downloads)).toEqual(before);
    await exportSeparate();
    expect(await finalStatus()).toBe(SINGLE);
    expect(readdirSync(downloads)).toHaveLength(before.length + 1);
  });
});
