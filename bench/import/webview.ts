// Imports as the user waits for them, in the real program's web view beside a
// plain three.js page in the same engine (WebKitGTK's MiniBrowser, opened for
// each of its loads and quit after it):
//  - each model of tests/fixtures/models and a generated 100,000-vertex skinned
//    GLB: from the file input's change (Add Model) to "Added: " in the status
//    line and the frame after the one that drew the model, against three's
//    loader on the same file and its first frame, on a fresh page each time;
//  - the QM3D reader: the program's reader and rig build against JSON.parse
//    with the typed lists built once, on the same 50,000-vertex file text.
// Run: xvfb-run -a npx vite-node bench/import/webview.ts
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { makeQM3DText, makeSkinnedGlb } from '../support/generated-models';
import { PeerBrowser } from '../support/peer-browser';
import { BenchProgram } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';

const ROUNDS = Number(process.env['ROUNDS'] ?? 5);
const QM3D_VERTICES = 50_000;

interface ImportTiming {
  started: number;
  added: number;
  shown: number;
  text?: string;
}

/**
 * Installed in the program's page before the file is chosen: resolves when the
 * status line says the model was added (or failed), with the time of the
 * input's change event and of the frame callback after the frame that drew it.
 */
function watchProgramImport(): void {
  const input = document.getElementById('fileInput')!;
  const status = document.getElementById('status')!;
  let started = Number.NaN;
  input.addEventListener('change', (event) => (started = event.timeStamp), { capture: true, once: true });
  (window as unknown as { benchImport: Promise<ImportTiming> }).benchImport = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      const text = status.textContent ?? '';
      if (!text.startsWith('Added:') && !text.startsWith('ERROR')) return;
      observer.disconnect();
      const added = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => resolve({ started, added, shown: performance.now(), text })));
    });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
  });
}

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-import-'));
const peer = await startPeerServer();
const program = await BenchProgram.start('import');
const viewport = await program.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');

async function programImport(path: string): Promise<number> {
  await program.showProgramPage();
  await program.session.execute(`(${watchProgramImport.toString()})()`);
  await program.session.sendKeys('#fileInput', path);
  const timing = await program.session.evaluate<ImportTiming>('return await window.benchImport;');
  if (!timing.text?.startsWith('Added:')) throw new Error(`${path} did not load in the program: ${timing.text}`);
  if (process.env['BENCH_DETAIL']) console.log(`  program: added after ${(timing.added - timing.started).toFixed(0)} ms, shown ${(timing.shown - timing.added).toFixed(0)} ms later`);
  return timing.shown - timing.started;
}

async function peerImport(path: string): Promise<number> {
  const browser = await PeerBrowser.open(peer.url, { label: 'import', viewport });
  let timing: ImportTiming;
  try {
    await browser.session.sendKeys('#fileInput', path);
    timing = await browser.session.evaluate<ImportTiming>(`
      while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 5));
      return await window.plainPage.lastLoad();`);
  } finally {
    await browser.quit();
  }
  if (process.env['BENCH_DETAIL']) console.log(`  three: added after ${(timing.added - timing.started).toFixed(0)} ms, shown ${(timing.shown - timing.added).toFixed(0)} ms later`);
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
    for (let round = 0; round < ROUNDS; round++) {
      ours.push(await programImport(path));
      theirs.push(await peerImport(path));
    }
    const name = path === generated ? 'generated 100,000-vertex skinned GLB' : path.slice(realModelsDir.length + 1);
    console.log(`${name}: program ${ours.map((t) => t.toFixed(0)).join(' ')} ms; three ${theirs.map((t) => t.toFixed(0)).join(' ')} ms`);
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
  const reading = await PeerBrowser.open(peer.url, { label: 'qm3d' });
  let reads: { reader: number[]; build: number[]; plain: number[] };
  try {
    reads = await reading.session.evaluate<{ reader: number[]; build: number[]; plain: number[] }>(
      'return window.plainPage.readQM3D(args[0], args[1]);',
      text,
      2 * ROUNDS + 1,
    );
  } finally {
    await reading.quit();
  }
  const list = (times: number[]) => times.map((t) => t.toFixed(0)).join(' ');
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
  await program.quit();
  await peer.close();
  rmSync(folder, { recursive: true, force: true });
}
