// The export as the user waits for it: from the click on "Export Separate
// Models (ZIP)" (one object: one STL) to the complete file in the download
// folder, in the real program's web view, beside three's STLExporter on the
// same posed skinned mesh in a plain three.js page in the same engine
// (WebKitGTK's MiniBrowser, opened for its round and quit after it), its file
// downloaded the same way. Meshes: generated skinned GLB tubes of 100,000
// and 1,000,000 vertices. Run: xvfb-run -a npx vite-node bench/export/webview.ts
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from '../../tests/e2e/support/processes';
import { fileComplete, filesIn } from '../support/downloads';
import { makeSkinnedGlb, tubeTriangles } from '../support/generated-models';
import { PeerBrowser } from '../support/peer-browser';
import { BenchProgram } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';

const SIZES = (process.env['EXPORT_VERTICES'] ?? '100000,1000000').split(',').map(Number);
const ROUNDS = Number(process.env['ROUNDS'] ?? 2);
const EXPORTS_PER_ROUND = Number(process.env['EXPORTS'] ?? 3);
const BONES = 60;

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-export-'));
const peer = await startPeerServer();
const program = await BenchProgram.start('export');
const downloads = join(program.session.home, 'Downloads');
const viewport = await program.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');

async function programExports(glb: string, bytes: number): Promise<number[]> {
  await program.showProgramPage();
  await program.session.sendKeys('#fileInput', glb);
  await waitFor('the model in the program', async () => ((await program.status()).startsWith('Added:') ? true : undefined), 600_000);
  // A bent pose, set as a slider sets it.
  await program.session.execute(`
    const slider = document.querySelector('#boneControls details.bone-card[data-model-record-id="1"]:not([data-group-id="roots"]) input[data-control="rx"]');
    slider.value = '40';
    slider.dispatchEvent(new Event('input', { bubbles: true }));`);
  const times: number[] = [];
  for (let i = 0; i < EXPORTS_PER_ROUND; i++) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const before = filesIn(downloads);
    const clicked = await program.session.execute<{ at: number; handler: number }>(`
      document.getElementById('exportButton').click();
      const at = performance.timeOrigin + performance.now();
      document.getElementById('confirmSeparateExportButton').click();
      return { at, handler: performance.timeOrigin + performance.now() - at };`);
    const done = await fileComplete(downloads, before, bytes);
    console.log(`  program: click handler ${clicked.handler.toFixed(0)} ms, file on disk after ${(done.at - clicked.at).toFixed(0)} ms`);
    times.push(done.at - clicked.at);
    rmSync(done.path);
  }
  return times;
}

async function peerExports(glb: string, bytes: number): Promise<number[]> {
  const browser = await PeerBrowser.open(peer.url, { label: 'export', viewport });
  try {
    // MiniBrowser saves downloads in its home folder.
    const saved = browser.session.home;
    await browser.session.sendKeys('#fileInput', glb);
    await browser.session.evaluate(`
      while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 20));
      await window.plainPage.lastLoad();
      window.plainPage.poseBone(5, 40 * Math.PI / 180);`);
    const times: number[] = [];
    for (let i = 0; i < EXPORTS_PER_ROUND; i++) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const before = filesIn(saved);
      const clicked = await browser.session.execute<{ at: number; handler: number }>(`
        const started = window.plainPage.exportStl('plain-${i}.stl');
        return { at: performance.timeOrigin + started, handler: performance.now() - started };`);
      const done = await fileComplete(saved, before, bytes);
      console.log(`  STLExporter: parse and click ${clicked.handler.toFixed(0)} ms, file on disk after ${(done.at - clicked.at).toFixed(0)} ms`);
      times.push(done.at - clicked.at);
      rmSync(done.path);
    }
    return times;
  } finally {
    await browser.quit();
  }
}

try {
  for (const vertices of SIZES) {
    const glb = join(folder, `tube-${vertices}.glb`);
    writeFileSync(glb, makeSkinnedGlb(vertices, BONES, 'Tube'));
    const bytes = 84 + 50 * tubeTriangles(vertices);
    const ours: number[] = [];
    const theirs: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      const p = await programExports(glb, bytes);
      const q = await peerExports(glb, bytes);
      ours.push(...p);
      theirs.push(...q);
      console.log(`${vertices} vertices, round ${round + 1}: program ${p.map((t) => t.toFixed(0)).join(' ')} ms; STLExporter ${q.map((t) => t.toFixed(0)).join(' ')} ms`);
    }
    reportRow({
      benchmark: 'export',
      measure: `click to STL on disk, skinned mesh of ${vertices.toLocaleString('en')} vertices`,
      unit: 'ms',
      program: median(ours),
      peerName: 'STLExporter',
      peer: median(theirs),
      aim: '<= 0.33',
    });
  }
} finally {
  await program.quit();
  await peer.close();
  rmSync(folder, { recursive: true, force: true });
}
