// Downloads in the real program that meet another program, the page giving
// up or the end of the program: two programs saving one name at once on a
// folder whose removals are slow (as a network mount's are), and a download
// whose first write waits while the page gives up on it. A first write held
// back by the preload library stands for a download that takes long.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileFaultsPreload, realModelsDir } from './support/paths';
import { makeHome, waitFor } from './support/processes';
import { addModelFile, exportMessage, startExport } from './support/program-scene';
import { readStl } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

const SCENE_DONE = 'Exported 1 selected object together as one arranged scene STL.';
const FAILED = 'ERROR: STL export failed. Open the browser console for details.';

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
