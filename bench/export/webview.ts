// The export as the user waits for it: from the click on "Export Separate
// Models (ZIP)" (one object: one STL) to the complete file in the download
// folder, in the real program's web view, beside three's STLExporter on the
// same posed skinned mesh (the same bone turned by the same angle) in a plain
// three.js page in the same engine (WebKitGTK's MiniBrowser), its file
// downloaded the same way. Both browsers start afresh for each round, cold
// engine processes alike (a peer process kept from round to round stalled for
// minutes loading the 1,000,000-vertex mesh after a round of 100 MB
// downloads), and which side goes first alternates. Meshes: generated skinned
// GLB tubes of 100,000 and 1,000,000 vertices.
//
// Each export is split into its phases: the compute (our bake and writer,
// STLExporter.parse), the Blob, the anchor's click until the file appears in
// the folder, until it is complete there, and (ours) until the page shows
// that it is done. The floor is the same number of bytes through the same
// Blob and anchor download with no compute, in both browsers.
// Run: xvfb-run -a npx vite-node bench/export/webview.ts
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { waitFor } from '../../tests/e2e/support/processes';
import { filesIn, watchDownload, type WatchedDownload } from '../support/downloads';
import { makeSkinnedGlb, tubeTriangles } from '../support/generated-models';
import { PeerBrowser } from '../support/peer-browser';
import { BenchProgram } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';
import { friendlyBoneLabel } from '../../frontend/posing/bone-names';
import type { DrivenBrowser } from '../support/driven-browser';
import { EXPORT_MARKS, FLOOR_DOWNLOAD, INSTALL_EXPORT_MARKS, MARK, PREPARE_FLOOR, type PageMark } from './page-scripts';

const SIZES = (process.env['EXPORT_VERTICES'] ?? '100000,1000000').split(',').map(Number);
const ROUNDS = Number(process.env['ROUNDS'] ?? 2);
const EXPORTS_PER_ROUND = Number(process.env['EXPORTS'] ?? 3);
const BONES = 60;
const POSE_DEGREES = 40;
const DONE_STATUS = 'Exported 1 selected object as its own STL.';

/** Milliseconds of each phase of one export, by phase. */
type Phases = Record<string, number>;

const PHASES = {
  bake: 'bake / skin',
  write: 'STL writer',
  compute: 'compute (bake + write; STLExporter.parse)',
  blob: 'Blob',
  appear: 'after the Blob → file appears',
  fill: 'file appears → complete on disk',
  told: 'complete → page shows it done',
  onDisk: 'click → complete on disk',
  shown: 'click → page shows it done',
} as const;

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-export-'));
const peer = await startPeerServer();
/** The program's page size, read in its first round; the peer's window is sized to it. */
let viewport: { width: number; height: number } | undefined;

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function markAt(marks: readonly PageMark[], what: string): number {
  const found = marks.find((m) => m.what === what);
  if (!found) throw new Error(`the export left no "${what}" mark: ${JSON.stringify(marks.map((m) => m.what))}`);
  return found.at;
}

/** Downloads that are timed from outside: `start` clicks and gives its page times; the folder is watched meanwhile. */
async function timedDownload<T>(saved: string, bytes: number, start: () => Promise<T>): Promise<{ page: T; disk: WatchedDownload }> {
  const watched = watchDownload(saved, filesIn(saved), bytes);
  const page = await start();
  const disk = await watched;
  rmSync(disk.path);
  return { page, disk };
}

async function floorDownloads(browser: DrivenBrowser, saved: string, bytes: number, who: string): Promise<Phases[]> {
  await browser.session.execute(PREPARE_FLOOR, bytes);
  const all: Phases[] = [];
  for (let i = 0; i < EXPORTS_PER_ROUND; i++) {
    await pause(1000);
    const { page, disk } = await timedDownload(saved, bytes, () =>
      browser.session.execute<{ at: number; blob: number; clicked: number }>(FLOOR_DOWNLOAD, `floor-${i}.stl`));
    all.push({
      [PHASES.blob]: page.blob - page.at,
      [PHASES.appear]: disk.appeared - page.blob,
      [PHASES.fill]: disk.complete - disk.appeared,
      [PHASES.onDisk]: disk.complete - page.at,
    });
    console.log(`  ${who} floor: ${describe(all.at(-1)!)}`);
  }
  await browser.session.execute('delete window.__floorBytes');
  return all;
}

async function programRound(glb: string, bytes: number): Promise<{ exports: Phases[]; floor: Phases[]; boneTitle: string }> {
  const program = await BenchProgram.start('export');
  try {
    viewport = await program.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');
    return await programExports(program, glb, bytes);
  } finally {
    await program.quit();
  }
}

async function programExports(program: BenchProgram, glb: string, bytes: number): Promise<{ exports: Phases[]; floor: Phases[]; boneTitle: string }> {
  const downloads = join(program.session.home, 'Downloads');
  await program.session.sendKeys('#fileInput', glb);
  await waitFor('the model in the program', async () => ((await program.status()).startsWith('Added:') ? true : undefined), 600_000);
  // A bent pose, set as a slider sets it; the peer turns the same bone.
  const boneTitle = await program.session.execute<string>(`
    const slider = document.querySelector('#boneControls details.bone-card[data-model-record-id="1"]:not([data-group-id="roots"]) input[data-control="rx"]');
    slider.value = String(arguments[0]);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    return slider.closest('details.bone-card').querySelector('summary').textContent.trim();`, POSE_DEGREES);
  const exports: Phases[] = [];
  for (let i = 0; i < EXPORTS_PER_ROUND; i++) {
    await pause(1000);
    await program.session.execute(INSTALL_EXPORT_MARKS);
    const { page: at, disk } = await timedDownload(downloads, bytes, () =>
      program.session.execute<number>(`
        document.getElementById('exportButton').click();
        const at = performance.timeOrigin + performance.now();
        document.getElementById('confirmSeparateExportButton').click();
        return at;`));
    await waitFor('the export\'s status', async () => ((await program.status()) === DONE_STATUS ? true : undefined), 60_000);
    const marks = await program.session.execute<PageMark[]>(EXPORT_MARKS);
    const baked = markAt(marks, MARK.baked);
    const written = markAt(marks, MARK.written);
    const blob = markAt(marks, MARK.blob);
    const shown = markAt(marks, MARK.status + DONE_STATUS);
    exports.push({
      [PHASES.bake]: baked - at,
      [PHASES.write]: written - baked,
      [PHASES.compute]: written - at,
      [PHASES.blob]: blob - written,
      [PHASES.appear]: disk.appeared - blob,
      [PHASES.fill]: disk.complete - disk.appeared,
      [PHASES.told]: shown - disk.complete,
      [PHASES.onDisk]: disk.complete - at,
      [PHASES.shown]: shown - at,
    });
    console.log(`  program export: ${describe(exports.at(-1)!)}`);
  }
  return { exports, floor: await floorDownloads(program, downloads, bytes, 'program'), boneTitle };
}

/** The joint of the GLB's skin whose friendly label is `title`: the bone that the program's slider turned. */
function jointShownAs(glb: Uint8Array, title: string): number {
  const view = new DataView(glb.buffer, glb.byteOffset, glb.byteLength);
  const json = JSON.parse(new TextDecoder().decode(glb.subarray(20, 20 + view.getUint32(12, true)))) as {
    nodes: { name?: string }[];
    skins: { joints: number[] }[];
  };
  const index = json.skins[0]!.joints.findIndex((node) => friendlyBoneLabel(json.nodes[node]!.name) === title);
  if (index < 0) throw new Error(`no joint of the model is shown as "${title}"`);
  return index;
}

async function peerRound(glb: string, bytes: number, joint: number): Promise<{ exports: Phases[]; floor: Phases[] }> {
  const browser = await PeerBrowser.open(peer.url, { label: 'export', viewport });
  try {
    // MiniBrowser saves downloads in its home folder.
    const saved = browser.session.home;
    await browser.session.sendKeys('#fileInput', glb);
    await browser.session.evaluate(`
      while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 20));
      await window.plainPage.lastLoad();
      window.plainPage.poseBone(args[0], args[1] * Math.PI / 180);`, joint, POSE_DEGREES);
    const exports: Phases[] = [];
    for (let i = 0; i < EXPORTS_PER_ROUND; i++) {
      await pause(1000);
      const { page, disk } = await timedDownload(saved, bytes, () =>
        browser.session.execute<{ started: number; parsed: number; blob: number; clicked: number }>(`
          const t = window.plainPage.exportStl('plain-${i}.stl');
          const epoch = (ms) => performance.timeOrigin + ms;
          return { started: epoch(t.started), parsed: epoch(t.parsed), blob: epoch(t.blob), clicked: epoch(t.clicked) };`));
      exports.push({
        [PHASES.compute]: page.parsed - page.started,
        [PHASES.blob]: page.blob - page.parsed,
        [PHASES.appear]: disk.appeared - page.blob,
        [PHASES.fill]: disk.complete - disk.appeared,
        [PHASES.onDisk]: disk.complete - page.started,
      });
      console.log(`  STLExporter export: ${describe(exports.at(-1)!)}`);
    }
    return { exports, floor: await floorDownloads(browser, saved, bytes, 'peer') };
  } finally {
    await browser.quit();
  }
}

function describe(phases: Phases): string {
  return Object.entries(phases).map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join(', ');
}

/** The median of each phase over the exports, in the order of PHASES. */
function medians(all: readonly Phases[]): Phases {
  const out: Phases = {};
  for (const name of Object.values(PHASES)) {
    const values = all.map((p) => p[name]).filter((v): v is number => v !== undefined);
    if (values.length > 0) out[name] = median(values);
  }
  return out;
}

function printSplit(vertices: number, columns: Record<string, Phases>): void {
  const names = Object.keys(columns);
  console.log(`\n  split of ${vertices.toLocaleString('en')} vertices (medians, ms; load ${loadavg().map((l) => l.toFixed(2)).join(' ')}):`);
  console.log(`  ${'phase'.padEnd(44)}${names.map((n) => n.padStart(16)).join('')}`);
  for (const phase of Object.values(PHASES)) {
    const cells = names.map((n) => {
      const value = columns[n]![phase];
      return (value === undefined ? '-' : value.toFixed(1)).padStart(16);
    });
    console.log(`  ${phase.padEnd(44)}${cells.join('')}`);
  }
}

try {
  for (const vertices of SIZES) {
    const glb = join(folder, `tube-${vertices}.glb`);
    const glbBytes = makeSkinnedGlb(vertices, BONES, 'Tube');
    writeFileSync(glb, glbBytes);
    let joint: number | undefined;
    const bytes = 84 + 50 * tubeTriangles(vertices);
    const ours = { exports: [] as Phases[], floor: [] as Phases[] };
    const theirs = { exports: [] as Phases[], floor: [] as Phases[] };
    for (let round = 0; round < ROUNDS; round++) {
      // Which goes first alternates.
      // The first round starts with the program, which names the bone that both turn.
      let p: Awaited<ReturnType<typeof programRound>>;
      let q: typeof theirs;
      if (round % 2 === 0 || joint === undefined) {
        p = await programRound(glb, bytes);
        joint = jointShownAs(glbBytes, p.boneTitle);
        q = await peerRound(glb, bytes, joint);
      } else {
        q = await peerRound(glb, bytes, joint);
        p = await programRound(glb, bytes);
      }
      ours.exports.push(...p.exports);
      ours.floor.push(...p.floor);
      theirs.exports.push(...q.exports);
      theirs.floor.push(...q.floor);
      console.log(`${vertices} vertices, round ${round + 1} done (load ${loadavg()[0]!.toFixed(2)})`);
    }
    const split = {
      program: medians(ours.exports),
      STLExporter: medians(theirs.exports),
      'program floor': medians(ours.floor),
      'peer floor': medians(theirs.floor),
    };
    printSplit(vertices, split);
    const peerTotal = split.STLExporter[PHASES.onDisk]!;
    const peerFloor = split['peer floor'][PHASES.onDisk]!;
    console.log(`  the bare download takes ${(100 * peerFloor / peerTotal).toFixed(0)}% of STLExporter's click → disk in its browser` +
      `${peerFloor > peerTotal / 3 ? ': over a third, so 3× faster than STLExporter cannot be reached with this download' : ''}`);
    reportRow({
      benchmark: 'export',
      measure: `click to STL on disk, skinned mesh of ${vertices.toLocaleString('en')} vertices`,
      unit: 'ms',
      program: split.program[PHASES.onDisk]!,
      peerName: 'STLExporter',
      peer: peerTotal,
      aim: '<= 0.33',
    });
    reportRow({
      benchmark: 'export',
      measure: `floor: Blob + anchor download of the same ${bytes.toLocaleString('en')} bytes, no compute`,
      unit: 'ms',
      program: split['program floor'][PHASES.onDisk]!,
      peerName: 'same in MiniBrowser',
      peer: peerFloor,
      aim: '<= 1.0',
    });
  }
} finally {
  await peer.close();
  rmSync(folder, { recursive: true, force: true });
}
