// Downloads in the real program that meet another program, a folder's
// faults, the page giving up or the end of the program: two programs saving
// one name at once on a folder whose removals are slow (as a network mount's
// are), a file landed by a second link whose first name cannot be removed, a
// download whose first write waits while the page gives up on it, and the
// window closed by its close button while a download runs. A first write
// held back by the preload library stands for a download that takes long.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileFaultsPreload, realModelsDir } from './support/paths';
import { makeHome, processGone, waitFor } from './support/processes';
import { writeSphereGltf } from './support/plain-gltf';
import { addModelFile, exportMessage, startExport } from './support/program-scene';
import { readStl } from './support/stl-files';
import { ProgramSession } from './support/webdriver';
import { closeWindow, findWindow, visibleWindows } from './support/x11';

const SCENE_DONE = 'Exported 1 selected object together as one arranged scene STL.';
const FAILED = 'ERROR: STL export failed. Open the browser console for details.';
const TITLE = 'Quillmoor3D Desktop Poser';

/** A program whose first write of each download waits while the file `writesHeld` is there. */
function heldWritesEnv(downloads: string, writesHeld: string): NodeJS.ProcessEnv {
  return { LD_PRELOAD: fileFaultsPreload, QM_WRITES_HELD_IN: downloads, QM_WRITES_HELD_WHILE: writesHeld };
}

/** Whether the program has said `text` on its console since `from`, as a probe of `waitFor`. */
const saidSince = (program: ProgramSession, from: number, text: string) => () =>
  (program.driver.output.slice(from).includes(text) ? true : undefined);

/** The program's last line on the console that tells why an export failed. */
const failureIn = (program: ProgramSession) => program.driver.output.split('\n').filter((line) => line.includes('export failed:')).pop();

describe('two programs with one home saving one name at once, on a folder whose removals are slow', () => {
  const SCENE = 'Quillmoor3D_Fox_Complete_Scene';
  let programs: ProgramSession[] = [];
  let downloads: string;
  let writesHeld: string;

  beforeAll(async () => {
    const home = makeHome('one-name');
    downloads = join(home, 'Downloads');
    writesHeld = join(home, 'hold-writes');
    // A removal in the download folder takes 4 s, the name going after 2 s;
    // the first program's download is slow to write too, while `writesHeld` is there.
    const slow = { LD_PRELOAD: fileFaultsPreload, QM_REMOVALS_SLOW_IN: downloads, QM_REMOVAL_MS: '4000' };
    programs = await Promise.all([
      ProgramSession.start({ home, env: { ...slow, ...heldWritesEnv(downloads, writesHeld) } }),
      ProgramSession.start({ home, env: slow }),
    ]);
    // Another model under the same file name: the same file name to save, other bytes.
    const otherFox = join(mkdtempSync(join(tmpdir(), 'qm-other-fox-')), 'Fox.glb');
    copyFileSync(join(realModelsDir, 'gltf', 'RiggedSimple.glb'), otherFox);
    await addModelFile(programs[0]!, join(realModelsDir, 'gltf', 'Fox.glb'));
    await addModelFile(programs[1]!, otherFox);
  });
  afterAll(async () => {
    rmSync(writesHeld, { force: true });
    await Promise.all(programs.map((program) => program.quit()));
  });

  it('lands each program\'s whole file under a final name of its own', async () => {
    const [first, second] = programs as [ProgramSession, ProgramSession];
    const said = (text: string) => saidSince(first, consoleBefore, text);
    const consoleBefore = first.driver.output.length;
    writeFileSync(writesHeld, '');
    await startExport(first, 'confirmCombinedExportButton');
    // The second saves once the first one's web view has removed the name it
    // writes to, and before it makes it anew; the second one's web view removes
    // that name in turn while the first one writes.
    await waitFor('a removal by the first program', said(`file-faults: removed ${downloads}/`));
    await startExport(second, 'confirmCombinedExportButton');
    await waitFor('the first program\'s write', said(`file-faults: write held ${downloads}/`));
    expect(await exportMessage(second), failureIn(second)).toBe(SCENE_DONE);
    rmSync(writesHeld);
    expect(await exportMessage(first), failureIn(first)).toBe(SCENE_DONE);

    const names = readdirSync(downloads).sort();
    expect(names).toEqual([`${SCENE} (1).stl`, `${SCENE}.stl`]);
    const files = names.map((name) => readStl(join(downloads, name)));
    for (const [i, file] of files.entries()) {
      expect(file, names[i]).toMatchObject({ bytes: 84 + 50 * file.triangles, allFinite: true });
    }
    // The Fox has 576 triangles, the other model 188: each file is one program's.
    expect(files.map((file) => file.triangles).sort()).toEqual([188, 576]);
  });
});

describe('a folder without renames that never replace, whose unfinished names cannot be removed', () => {
  let session: ProgramSession;
  let downloads: string;

  beforeAll(async () => {
    const home = makeHome('kept-link');
    downloads = join(home, 'Downloads');
    session = await ProgramSession.start({
      home,
      env: { LD_PRELOAD: fileFaultsPreload, QM_NO_REPLACE_REFUSED_IN: downloads, QM_UNLINK_REFUSED_IN: downloads },
    });
    await addModelFile(session, join(realModelsDir, 'gltf', 'Fox.glb'));
  });
  afterAll(async () => session?.quit());

  it('lands the file by a second link, and names on the console the unfinished name that stays beside it', async () => {
    const consoleBefore = session.driver.output.length;
    await startExport(session, 'confirmCombinedExportButton');
    expect(await exportMessage(session)).toBe(SCENE_DONE);
    const final = join(downloads, 'Quillmoor3D_Fox_Complete_Scene.stl');
    const names = readdirSync(downloads);
    expect(names).toEqual(expect.arrayContaining(['Quillmoor3D_Fox_Complete_Scene.stl']));
    expect(names).toHaveLength(2);
    const unfinished = join(downloads, names.find((name) => name.endsWith('.part'))!);
    expect(readStl(final)).toMatchObject({ triangles: 576, bytes: 84 + 50 * 576 });
    expect(readFileSync(unfinished).equals(readFileSync(final))).toBe(true);
    await waitFor('the note on the console', saidSince(session, consoleBefore,
      `the download is whole as ${final}, and its unfinished name ${unfinished} stays as a second name of it: cannot remove it: Permission denied`));
  });
});

describe('a download whose first write waits when the page gives up on it', () => {
  let session: ProgramSession;
  let downloads: string;
  let writesHeld: string;

  beforeAll(async () => {
    const home = makeHome('stopped');
    downloads = join(home, 'Downloads');
    writesHeld = join(home, 'hold-writes');
    session = await ProgramSession.start({ home, env: heldWritesEnv(downloads, writesHeld) });
    await addModelFile(session, join(realModelsDir, 'gltf', 'Fox.glb'));
    // The addresses of the page's downloads, for the page's end request.
    await session.execute(`
      window.__downloadUrls = [];
      const make = URL.createObjectURL;
      URL.createObjectURL = (blob) => { const url = make.call(URL, blob); __downloadUrls.push(url); return url; };`);
  });
  afterAll(async () => {
    rmSync(writesHeld, { force: true });
    await session?.quit();
  });

  it('is stopped by the host: the export fails with the cause, and nothing lands', async () => {
    const consoleBefore = session.driver.output.length;
    const said = (text: string) => saidSince(session, consoleBefore, text);
    writeFileSync(writesHeld, '');
    await startExport(session, 'confirmSeparateExportButton');
    await waitFor('the download\'s first write', said(`file-faults: write held ${downloads}/`));
    // The page's end request, as the page makes it when it gives up waiting.
    await session.execute(`quillmoorHost.endDownload(__downloadUrls.at(-1))`);
    await waitFor('the unfinished file to go', () => (readdirSync(downloads).length === 0 ? true : undefined));
    rmSync(writesHeld);
    expect(await exportMessage(session)).toBe(FAILED);
    await waitFor('the cause on the console', said('failed: the host stopped it, and saved nothing of it'));
    expect(readdirSync(downloads)).toEqual([]);
  });
});

describe('the window closed by its close button while a download runs', () => {
  const TRIANGLES = 1_000_000;
  const FINAL_NAME = 'Quillmoor3D_big-sphere_Big_Sphere.stl';
  let session: ProgramSession;
  let home: string;
  let downloads: string;
  let writesHeld: string;

  /** Starts the program with its first write of each download held back, `env` added. */
  async function start(label: string, env: NodeJS.ProcessEnv = {}): Promise<void> {
    home = makeHome(label);
    downloads = join(home, 'Downloads');
    writesHeld = join(home, 'hold-writes');
    session = await ProgramSession.start({ home, env: { ...heldWritesEnv(downloads, writesHeld), ...env } });
  }

  /**
   * Exports the one model, and closes the window once the download's first
   * write waits; the program's process and when the window was closed.
   */
  async function closeDuringTheDownload(): Promise<{ program: number; closed: number }> {
    const program = session.programPid();
    const window = await findWindow(TITLE, undefined, program);
    const consoleBefore = session.driver.output.length;
    writeFileSync(writesHeld, '');
    await startExport(session, 'confirmSeparateExportButton');
    await waitFor('the download\'s first write', saidSince(session, consoleBefore, `file-faults: write held ${downloads}/`));
    const closed = Date.now();
    closeWindow(window);
    await waitFor('the window to go', () => (visibleWindows(TITLE, program).length === 0 ? true : undefined));
    return { program, closed };
  }

  afterEach(async () => {
    rmSync(writesHeld, { force: true });
    await session?.quit();
  });

  it('goes at once, and the program ends once the large file is whole under its final name', async () => {
    await start('close-large');
    await addModelFile(session, writeSphereGltf(join(home, 'big-sphere.gltf'), 'Big Sphere', 1000, TRIANGLES / 2000 + 1));
    const { program } = await closeDuringTheDownload();
    expect(processGone(program)).toBe(false);
    // The whole file is written after the window has gone.
    rmSync(writesHeld);
    await waitFor('the program to end', () => (processGone(program) ? true : undefined));
    expect(readdirSync(downloads)).toEqual([FINAL_NAME]);
    const stl = readFileSync(join(downloads, FINAL_NAME));
    expect(stl.length).toBe(84 + 50 * TRIANGLES);
    expect(stl.readUInt32LE(80)).toBe(TRIANGLES);
  });

  it('ends the program once the wait for a download is over, with the download stopped and nothing of it left', async () => {
    const WAIT_MS = 1000;
    await start('close-stuck', { QUILLMOOR_TEST_DOWNLOAD_WAIT_AFTER_CLOSE_MS: String(WAIT_MS) });
    await addModelFile(session, join(realModelsDir, 'gltf', 'Fox.glb'));
    const { program, closed } = await closeDuringTheDownload();
    await waitFor('the program to end', () => (processGone(program) ? true : undefined));
    expect(Date.now() - closed).toBeGreaterThanOrEqual(WAIT_MS);
    expect(session.driver.output).toMatch(/the download of blob:\S+ is stopped: it had not ended 1 s after the window closed/);
    expect(readdirSync(downloads)).toEqual([]);
  });
});
