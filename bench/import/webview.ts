// Imports as the user waits for them, in the real program's web view beside a
// plain three.js page in the same engine (WebKitGTK's MiniBrowser). Both
// browser processes are started once and kept warm for the whole run; each
// load gets a fresh page in its own process, the same file and the same
// canvas size, and the rounds alternate between the two:
//  - each model of tests/fixtures/models and a generated 100,000-vertex skinned
//    GLB: from the file input's change (Add Model) to "Added: " in the status
//    line and the frame callback after the frame that drew the model, against
//    three's loader on the same file and the frame callback after its first
//    frame;
//  - the QM3D reader: the program's reader and rig build against JSON.parse
//    with the typed lists built once, on the same 50,000-vertex file text.
// The peer leaves its page after each load, so that it spends next to nothing
// while the program is timed; what it spends is printed beside each model.
// Run: xvfb-run -a npx vite-node bench/import/webview.ts (BENCH_DETAIL=1 prints each load's parts)
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { makeQM3DText, makeSkinnedGlb } from '../support/generated-models';
import { PeerBrowser } from '../support/peer-browser';
import { BenchProgram, withCpuTime } from '../support/program';
import { PEER_IMPORT_TIMING, settleBeforeChoosing, watchProgramImport, type ImportTiming } from '../support/import-watch';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';

const ROUNDS = Number(process.env['ROUNDS'] ?? 5);
const QM3D_VERTICES = 50_000;

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-import-'));
const peer = await startPeerServer();
const program = await BenchProgram.start('import');
const viewport = await program.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');
const peerBrowser = await PeerBrowser.open(peer.url, { label: 'import', viewport });

const list = (times: number[]) => times.map((t) => t.toFixed(0)).join(' ');

function logParts(who: string, timing: ImportTiming): void {
  if (!process.env['BENCH_DETAIL']) return;
  console.log(`  ${who}: added after ${(timing.added - timing.started).toFixed(0)} ms, shown ${(timing.shown - timing.added).toFixed(0)} ms later`);
}

/** One load in the program; the peer's CPU time meanwhile is returned too (its page should be idle). */
async function programImport(path: string): Promise<{ ms: number; peerCpuMs: number }> {
  await program.showProgramPage();
  await settleBeforeChoosing();
  await program.session.execute(`(${watchProgramImport.toString()})()`);
  const { value: timing, cpuMs } = await withCpuTime(peerBrowser, async () => {
    await program.session.sendKeys('#fileInput', path);
    return program.session.evaluate<ImportTiming>('return await window.benchImport;');
  });
  if (!timing.text?.startsWith('Added:')) throw new Error(`${path} did not load in the program: ${timing.text}`);
  logParts('program', timing);
  return { ms: timing.shown - timing.started, peerCpuMs: cpuMs };
}

async function peerImport(path: string): Promise<number> {
  await peerBrowser.showPage(peer.url);
  const size = await peerBrowser.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');
  if (size.width !== viewport.width || size.height !== viewport.height) {
    throw new Error(`The peer page is ${size.width}x${size.height}, the program's ${viewport.width}x${viewport.height}`);
  }
  await settleBeforeChoosing();
  await peerBrowser.session.sendKeys('#fileInput', path);
  const timing = await peerBrowser.session.evaluate<ImportTiming>(PEER_IMPORT_TIMING);
  // Its loop runs on every display frame: off the page, it spends nothing while the program is timed.
  await peerBrowser.park();
  logParts('three', timing);
  return timing.shown - timing.started;
}

try {
  const generated = join(folder, 'tube-100k.glb');
  writeFileSync(generated, makeSkinnedGlb(100_000, 60, 'Tube'));
  const models = [
    ...['gltf', 'fbx'].flatMap((kind) => readdirSync(join(realModelsDir, kind)).sort().map((name) => join(realModelsDir, kind, name))),
    generated,
  ];
  for (const path of models) {
    const ours: number[] = [];
    const theirs: number[] = [];
    const peerCpu: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      // The first of each pair alternates, so that neither always loads after the other.
      const programFirst = round % 2 === 0;
      if (!programFirst) theirs.push(await peerImport(path));
      const mine = await programImport(path);
      ours.push(mine.ms);
      peerCpu.push(mine.peerCpuMs);
      if (programFirst) theirs.push(await peerImport(path));
    }
    const name = path === generated ? 'generated 100,000-vertex skinned GLB' : path.slice(realModelsDir.length + 1);
    console.log(`${name}: program ${list(ours)} ms; three ${list(theirs)} ms; the idle peer's CPU meanwhile ${list(peerCpu)} ms`);
    reportRow({
      benchmark: 'import',
      measure: `Add Model to "Added" and its frame: ${name}`,
      unit: 'ms',
      program: median(ours),
      peerName: "three's loader + first frame",
      peer: median(theirs),
      aim: '<= 1.2',
    });
  }

  // The readers in one page, alternating; the program is idle meanwhile.
  const text = makeQM3DText(QM3D_VERTICES, 60);
  await peerBrowser.showPage(peer.url);
  const reads = await peerBrowser.session.evaluate<{ reader: number[]; build: number[]; plain: number[] }>(
    'return window.plainPage.readQM3D(args[0], args[1]);',
    text,
    2 * ROUNDS + 1,
  );
  console.log(`QM3D ${(text.length / 1e6).toFixed(1)} MB: reader ${list(reads.reader)} ms; reader and rig build ${list(reads.build)} ms; plain ${list(reads.plain)} ms`);
  const size = `${QM3D_VERTICES.toLocaleString('en')} vertices (${(text.length / 1e6).toFixed(0)} MB)`;
  reportRow({
    benchmark: 'import',
    measure: `QM3D reader, ${size}`,
    unit: 'ms',
    program: median(reads.reader),
    peerName: 'JSON.parse + typed lists once',
    peer: median(reads.plain),
    aim: '<= 1.3',
  });
  reportRow({
    benchmark: 'import',
    measure: `QM3D reader and rig build, ${size}`,
    unit: 'ms',
    program: median(reads.build),
    peerName: 'JSON.parse + typed lists once',
    peer: median(reads.plain),
    aim: '<= 1.3',
  });
} finally {
  await peerBrowser.quit();
  await program.quit();
  await peer.close();
  rmSync(folder, { recursive: true, force: true });
}
