// The export end to end in the real program: real rigged models are loaded,
// posed with a bone slider and exported; the files land in the download folder
// and are read back with independent readers, and the posed coordinates are
// checked against three's own skinning of the same pose. Downloads that
// cannot land, and one cut short by the end of the program, leave no file
// under a final name that is not whole; a download folder that renames only
// by replacing still takes whole files, and a download that starts later than
// the page waits lands nowhere.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, statSync, statfsSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Vector3 } from 'three';
import { installLoaderStubs, parseFbx, readArrayBuffer } from '../support/model-loaders';
import { filesIn, newDownload, unfinishedNameOf } from './support/downloads';
import { realModelsDir, fixturesDir, fileFaultsPreload } from './support/paths';
import { writeSphereGltf } from './support/plain-gltf';
import { addModelFile, exportMessage, moveSlider, startExport, statusOf } from './support/program-scene';
import { WAIT_LIMIT_MS, childPids, makeHome, processGone, waitFor } from './support/processes';
import { boxDiagonal, corners, firstSkinnedMesh, fitAffine, threeSkinnedCorners, turnBoneZ, worstMiss } from './support/skinned-corners';
import { admeshFacets, readStl, readStlBytes } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

const FAILED = 'ERROR: STL export failed. Open the browser console for details.';

describe('exporting from the real program', () => {
  let session: ProgramSession;
  let downloads: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export' });
    downloads = join(session.home, 'Downloads');
  });
  afterAll(async () => session?.quit());

  const addFile = (path: string, expectedStatus: RegExp) => addModelFile(session, path, expectedStatus);

  /** Exports with one of the dialog's buttons; the path of the new file with `extension`. */
  async function exportNew(button: 'confirmSeparateExportButton' | 'confirmCombinedExportButton', extension: string): Promise<string> {
    const before = filesIn(downloads);
    await session.click('#exportButton');
    await session.click(`#${button}`);
    return newDownload(downloads, before, (f) => f.endsWith(extension), `a new ${extension} file`);
  }

  /** Moves a Rotation slider as a user does: press, input, release. */
  async function rotateFirstBone(degrees: number): Promise<string | null> {
    return moveSlider(session, `[...document.querySelectorAll('#boneControls input[type=range][data-control="rz"]')].pop()`, degrees);
  }

  it('writes the posed RiggedSimple model as one STL and as a scene STL', async () => {
    await addFile(join(realModelsDir, 'gltf', 'RiggedSimple.glb'), /^Added: Rigged Simple\./);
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
    // Every entry is a whole binary STL of the Knight's parts (boxes of 12 triangles each).
    for (const name of listing) {
      const entry = readStlBytes(execFileSync('unzip', ['-p', zip, name]));
      expect(entry.bytes, name).toBe(84 + 50 * entry.triangles);
      expect(entry.triangles % 12, name).toBe(0);
      expect(entry.triangles, name).toBeGreaterThan(0);
      expect(entry.allFinite, name).toBe(true);
    }
  });
});

describe('a posed real FBX, exported from the real program', () => {
  let session: ProgramSession;
  let downloads: string;
  const fbxPath = join(realModelsDir, 'fbx', 'huesitos.fbx');
  const BONE = 'Bone003';
  const DEGREES = 40;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export-fbx' });
    downloads = join(session.home, 'Downloads');
  });
  afterAll(async () => session?.quit());

  async function exportSeparate(): Promise<Float32Array> {
    const before = filesIn(downloads);
    await session.click('#exportButton');
    await session.click('#confirmSeparateExportButton');
    const path = await newDownload(downloads, before, (f) => f.endsWith('.stl'), 'a new STL file');
    return readStlBytes(readFileSync(path)).positions;
  }

  /**
   * three's own skinning of the file's mesh, with BONE turned about Z as the
   * page's slider turns it, one point per triangle corner in the order the
   * exporter writes them, in STL axes (Z up).
   */
  function threeCorners(turned: boolean): Vector3[] {
    installLoaderStubs();
    const model = parseFbx(readArrayBuffer(fbxPath));
    const mesh = firstSkinnedMesh(model, 'huesitos.fbx');
    const bone = mesh.skeleton.bones.find((b) => b.name === BONE);
    if (!bone) throw new Error(`huesitos.fbx has no bone ${BONE}`);
    if (turned) turnBoneZ(bone, DEGREES);
    return threeSkinnedCorners(model, mesh);
  }

  it('writes the turned bone where three skins it', async () => {
    await addModelFile(session, fbxPath, /^Added: Huesitos/);
    const rest = corners(await exportSeparate());

    const turned = await waitFor(`the card of ${BONE}`, async () => {
      const slider = await moveSlider(session, `[...document.querySelectorAll('#boneControls details.bone-card')]
        .find((c) => c.querySelector('summary').textContent === args[0])?.querySelector('input[data-control="rz"]')`, DEGREES, BONE);
      return slider === null ? undefined : true;
    });
    expect(turned).toBe(true);
    const posed = corners(await exportSeparate());

    // The page places, sizes and scales the model as a whole; that map is read
    // off the rest pose and must carry three's rest corners onto the file's.
    const threeRest = threeCorners(false);
    expect(threeRest).toHaveLength(rest.length);
    const place = fitAffine(threeRest, rest);
    const size = boxDiagonal(rest);
    expect(worstMiss(place, threeRest, rest) / size).toBeLessThan(1e-5);

    const threePosed = threeCorners(true);
    const moved = Math.max(...posed.map((p, k) => p.distanceTo(rest[k]!)));
    expect(moved / size).toBeGreaterThan(0.02);
    expect(worstMiss(place, threePosed, posed) / size).toBeLessThan(1e-5);
  });
});

describe('downloads that cannot land as the page asks', () => {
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
    await addModelFile(session, model, /^Added: .*Scene now contains 1 model\.$/);
  }

  const finalStatus = () =>
    waitFor('the export\'s message', async () => {
      const text = await statusOf(session);
      return text && text !== 'Exporting...' ? text : undefined;
    });

  it('shortens a name too long for the file system, keeps ".stl" and numbers a clash', async () => {
    const stem = 'fox_with_a_rather_long_descriptive_file_name_'.repeat(5).slice(0, 196);
    const model = join(home, `${stem}.glb`);
    copyFileSync(join(realModelsDir, 'gltf', 'Fox.glb'), model);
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

  it('ends a download only at the page API\'s request: one without the run\'s key is ignored', async () => {
    const outcome = await session.evaluate<{ answer: string; end: string }>(`
      const url = URL.createObjectURL(new Blob(['forged end'], { type: 'model/stl' }));
      const answer = await window.webkit.messageHandlers.quillmoorEndDownload.postMessage({ url, key: '0'.repeat(64) });
      const end = new Promise((resolve) => {
        const stop = quillmoorHost.followDownload(url, (state, cause) => {
          if (state !== 'started') resolve(state + ' ' + cause);
        });
      });
      const anchor = document.createElement('a');
      anchor.href = url;
      anchor.download = 'forged-end.stl';
      document.body.append(anchor);
      anchor.click();
      anchor.remove();
      return { answer: String(answer), end: await end };`);
    // Taken, the request would have refused the download's start.
    expect(outcome).toEqual({ answer: 'undefined', end: 'finished ' });
    expect(readFileSync(join(downloads, 'forged-end.stl'), 'utf8')).toBe('forged end');
    rmSync(join(downloads, 'forged-end.stl'));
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
    ['a download folder that is a link to nothing', {
      needsSmallDisk: false,
      refuse: () => {
        renameSync(downloads, `${downloads}.away`);
        symlinkSync(join(home, 'unmounted', 'Downloads'), downloads);
      },
      undo: () => {
        rmSync(downloads);
        renameSync(`${downloads}.away`, downloads);
      },
      cause: /STL export failed:.*the download folder .*\/Downloads is a link to nothing \(it points to .*\/unmounted\/Downloads\)/,
    }],
  ];

  it.for(refusals)('reports %s with the failure text and the cause, restores the controls, and recovers', async ([, refusal], context) => {
    if (refusal.needsSmallDisk && mountRefused) context.skip(`HOME could not be put on a 40 MB tmpfs (${mountRefused})`);
    await only(join(realModelsDir, 'gltf', 'Fox.glb'));
    const before = readdirSync(downloads);
    const consoleBefore = session.driver.output.length;
    refusal.refuse();
    try {
      await exportSeparate();
      expect(await finalStatus()).toBe(FAILED);
      await waitFor('the cause on the console', () => (refusal.cause.test(session.driver.output.slice(consoleBefore)) ? true : undefined));
      expect(await session.execute(`return ['exportButton', 'confirmSeparateExportButton', 'confirmCombinedExportButton', 'confirmMergedExportButton']
        .map((id) => [document.getElementById(id).textContent, document.getElementById(id).disabled])`)).toEqual([
        ['Export Selected STL', false],
        ['Export Separate Models (ZIP)', false],
        ['Export Scene STL (fast)', false],
        ['Create Printable Scene', false],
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

describe('a large download in the real program, cut short', () => {
  let session: ProgramSession;
  let downloads: string;
  const TRIANGLES = 1_000_000;
  const WHOLE_BYTES = 84 + 50 * TRIANGLES;
  const FINAL_NAME = 'Quillmoor3D_big-sphere_Big_Sphere.stl';

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'export-cut' });
    downloads = join(session.home, 'Downloads');
    const model = writeSphereGltf(join(session.home, 'big-sphere.gltf'), 'Big Sphere', 1000, TRIANGLES / 2000 + 1);
    await addModelFile(session, model, /^Added: /);
  });
  afterAll(async () => session?.quit());

  /** Starts the export of the sphere's STL; resolves once its bytes flow into a file of the download folder, with its name. */
  async function exportUntilBytesFlow(): Promise<string> {
    await session.execute(`document.getElementById('status').textContent = ''`);
    await session.click('#exportButton');
    await session.click('#confirmSeparateExportButton');
    return waitFor('bytes in the download folder', () => readdirSync(downloads).find((name) => {
      try {
        return statSync(join(downloads, name)).size > 0;
      } catch {
        return false;  // renamed meanwhile
      }
    }), WAIT_LIMIT_MS, 1);
  }

  /** The size a file under a final name must have: its STL header's promise, or a ZIP's own. */
  function wholeSize(path: string, bytes: number): number {
    if (path.endsWith('.zip')) return spawnSync('unzip', ['-tq', path]).status === 0 ? bytes : Number.NaN;
    const data = readFileSync(path);
    return data.length < 84 ? Number.NaN : 84 + 50 * data.readUInt32LE(80);
  }

  it('fails with the cause when the unfinished file cannot take its final name, and lives on', async () => {
    const consoleBefore = session.driver.output.length;
    const unfinished = await exportUntilBytesFlow();
    expect(unfinished).toMatch(unfinishedNameOf(FINAL_NAME));
    rmSync(join(downloads, unfinished));
    expect(await waitFor('the export\'s message', async () => {
      const text = await statusOf(session);
      return text && text !== 'Exporting...' ? text : undefined;
    })).toBe(FAILED);
    await waitFor('the cause on the console', () => (
      session.driver.output.slice(consoleBefore)
        .includes(`cannot rename ${join(downloads, unfinished)} to ${join(downloads, FINAL_NAME)}: No such file or directory`) ? true : undefined));
    expect(readdirSync(downloads)).toEqual([]);
  });

  it('leaves nothing under a final name that is empty or shorter than whole when every process is killed', async () => {
    const program = session.programPid();
    // The window's process, and the web and network processes it started.
    const processes = [program, ...childPids(program)];
    const names = processes.map((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
    expect(names.filter((name) => /^WebKit(Web|Network)/.test(name)).sort(), names.join(', ')).toEqual([
      expect.stringMatching(/^WebKitNetwork/),
      expect.stringMatching(/^WebKitWeb/),
    ]);

    // As soon as bytes reach the download folder, every process dies at once, as in a power cut.
    await exportUntilBytesFlow();
    for (const pid of processes) process.kill(pid, 'SIGKILL');
    await waitFor('every process of the program to end', () => (processes.every(processGone) ? true : undefined));

    const left = readdirSync(downloads).map((name) => ({ name, bytes: statSync(join(downloads, name)).size }));
    // The kill landed while the download ran: the cut file is there.
    expect(left.some(({ bytes }) => bytes > 0 && bytes < WHOLE_BYTES), JSON.stringify(left)).toBe(true);
    for (const { name, bytes } of left.filter((file) => /\.(stl|zip)$/.test(file.name))) {
      expect(bytes, `${name} (${JSON.stringify(left)})`).toBe(wholeSize(join(downloads, name), bytes));
    }
  });
});

describe('a download folder that renames only by replacing and has no hard links', () => {
  const SCENE = 'Quillmoor3D_Fox_Complete_Scene';
  const FOX_BYTES = 84 + 50 * 576;
  let session: ProgramSession;
  let home: string;
  let downloads: string;
  const renameRefused = () => join(home, 'refuse-rename');

  beforeAll(async () => {
    home = makeHome('export-no-links');
    downloads = join(home, 'Downloads');
    session = await ProgramSession.start({
      home,
      env: { LD_PRELOAD: fileFaultsPreload, QM_MOVES_REFUSED_IN: downloads, QM_RENAME_REFUSED_WHILE: renameRefused() },
    });
    await addModelFile(session, join(realModelsDir, 'gltf', 'Fox.glb'), /^Added: /);
  });
  afterAll(async () => session?.quit());

  it('lands two exports of one scene as two whole files under two final names', async () => {
    for (let n = 0; n < 2; n++) {
      await startExport(session, 'confirmCombinedExportButton');
      expect(await exportMessage(session)).toBe('Exported 1 selected object together as one arranged scene STL.');
    }
    const names = readdirSync(downloads).sort();
    expect(names).toEqual([`${SCENE} (1).stl`, `${SCENE}.stl`]);
    for (const name of names) expect(readStl(join(downloads, name)), name).toMatchObject({ triangles: 576, bytes: FOX_BYTES, allFinite: true });
    // The folder refused both ways of renaming without replacing, for each file.
    for (const name of names) {
      for (const refusal of ['renameat2', 'link']) {
        expect(session.driver.output).toContain(`file-faults: ${refusal} ${join(downloads, name)}: `);
      }
    }
  });

  it('keeps a whole download whose last rename fails under its unfinished name, and says where it is', async () => {
    const before = readdirSync(downloads);
    const consoleBefore = session.driver.output.length;
    writeFileSync(renameRefused(), '');
    try {
      await startExport(session, 'confirmCombinedExportButton');
      expect(await exportMessage(session)).toBe(FAILED);
      const left = readdirSync(downloads).filter((name) => !before.includes(name));
      expect(left).toEqual([expect.stringMatching(unfinishedNameOf(`${SCENE} (2).stl`))]);
      const unfinished = join(downloads, left[0]!);
      const cause = `cannot rename ${unfinished} to ${join(downloads, `${SCENE} (2).stl`)}: Permission denied; the whole download stays as ${unfinished}`;
      await waitFor('the cause on the console', () => (session.driver.output.slice(consoleBefore).includes(cause) ? true : undefined));
      expect(readStl(unfinished)).toMatchObject({ triangles: 576, bytes: FOX_BYTES });
    } finally {
      rmSync(renameRefused());
    }
  });
});

describe('a download that starts later than the page waits', () => {
  let session: ProgramSession;
  let downloads: string;

  beforeAll(async () => {
    // The program holds its first download back until the page has given up on it.
    session = await ProgramSession.start({ label: 'export-late', env: { QUILLMOOR_TEST_HELD_DOWNLOAD_STARTS: '1' } });
    downloads = join(session.home, 'Downloads');
    await addModelFile(session, join(realModelsDir, 'gltf', 'Fox.glb'), /^Added: /);
  });
  afterAll(async () => session?.quit());

  it('is reported failed and lands nowhere; the next download lands', async () => {
    const consoleBefore = session.driver.output.length;
    await startExport(session, 'confirmSeparateExportButton');
    expect(await exportMessage(session)).toBe(FAILED);
    await waitFor('the cause on the console', () => (
      /STL export failed:.*The download of Quillmoor3D_Fox_\w+\.stl failed: it did not start within 15 s; the host had not seen it start, and will not save it/
        .test(session.driver.output.slice(consoleBefore)) ? true : undefined));
    // The late start was refused before the page heard the end.
    expect(readdirSync(downloads)).toEqual([]);

    await startExport(session, 'confirmSeparateExportButton');
    expect(await exportMessage(session)).toBe('Exported 1 selected object as its own STL.');
    const names = readdirSync(downloads);
    expect(names).toHaveLength(1);
    expect(names[0]).toMatch(/^Quillmoor3D_Fox_\w+\.stl$/);
  });
});
