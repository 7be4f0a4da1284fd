// The merged ("Create Printable Scene") export of three posed, overlapping skinned
// models of about 20,000 triangles each, as the user waits for it: from the click
// on the dialog's button to the complete file in the download folder, in the real
// program's web view (the automation build over WebDriver, under a virtual
// display). Beside it, the peer: manifold-3d's union of the same posed meshes plus
// an STL write and the same Blob-and-anchor download, in a plain page in the same
// engine (WebKitGTK's MiniBrowser), rounds alternating. Both browsers start once
// (warm engine processes); the peer loads its page afresh for each round, so
// that each round has a first (cold) union of a page beside warm ones. Both take the library's WebAssembly from a data URL in their
// bundle; the first union of a page compiles it (cold), later ones are warm.
// Then two models of one mesh holding many shells (400 inward rods whose bounds
// all overlap; a 1,000,000-triangle body with 400 cavities), each beside one
// plain union of the same shells faced outward in the peer page.
// Prints the times, the machine load and admesh's verdict on every file.
// Run: xvfb-run -a npx vite-node bench/merged-export/webview.ts
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { waitFor } from '../../tests/e2e/support/processes';
import { startStaticServer } from '../../tests/e2e/support/static-server';
import { admeshVerdict, readStlBytes } from '../../tests/e2e/support/stl-files';
import { filesIn, watchDownload } from '../support/downloads';
import { PeerBrowser } from '../support/peer-browser';
import { BenchProgram } from '../support/program';
import { median } from '../support/stats';
import { reportRow } from '../support/table';
import { makeTubeGlb } from './fixtures';
import { bodyWithCavities, inwardRods, plainMeshGlb } from './shell-fixtures';
import { splitShells } from '../../frontend/export/mesh-shells';
import { signedVolume, type ShellMesh } from '../../frontend/export/shell-measure';
import { turnedIndex } from '../../frontend/export/triangle-turn';
import type { PeerPart } from './peer/union-page';

const TRIANGLES_PER_MODEL = Number(process.env['TRIANGLES'] ?? 20_000);
const ROUNDS = Number(process.env['ROUNDS'] ?? 3);
const EXPORTS_PER_ROUND = Number(process.env['EXPORTS'] ?? 4);
const MERGED_STATUS = 'Exported 3 selected objects as one boolean-merged scene STL.';
const NEST_EXPORTS_PER_ROUND = Number(process.env['NEST_EXPORTS'] ?? 2);

/** Models of one mesh of many shells. */
const NESTS = [
  { name: 'InwardRods', label: '400 inward rods whose bounds all overlap', mesh: () => inwardRods(400) },
  { name: 'BodyWithCavities', label: 'a 1,000,000-triangle body with 400 cavities', mesh: () => bodyWithCavities(1_000_000, 400) },
];

/** Three tubes, each turned at its root by its own angle, so that they cross near their roots. */
const MODELS = [
  { name: 'TubeA', radius: 0.2, bottom: -0.45, top: 1.6, degrees: 12 },
  { name: 'TubeB', radius: 0.215, bottom: -0.5, top: 1.7, degrees: 47 },
  { name: 'TubeC', radius: 0.23, bottom: -0.55, top: 1.5, degrees: -33 },
];

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');

function verdictLine(path: string): string {
  const v = admeshVerdict(path);
  return `${v.facets} facets, ${v.parts} part(s), ${v.disconnectedFacets} facets with an open edge, ` +
    `${v.facetsAdded} added, ${v.facetsReversed} reversed, ${v.backwardsEdges} backwards edges, volume ${v.volume.toFixed(0)}`;
}

/** Triangles `from` to `from + count - 1` of a scene STL's list, welded by exact position. */
function weldedRun(positions: Float32Array, from: number, count: number): ShellMesh {
  const ids = new Map<string, number>();
  const vertices: number[] = [];
  const triangles = new Uint32Array(count * 3);
  for (let k = 0, at = 3 * from; k < count * 3; k++, at++) {
    const key = `${positions[3 * at]},${positions[3 * at + 1]},${positions[3 * at + 2]}`;
    let id = ids.get(key);
    if (id === undefined) {
      id = ids.size;
      ids.set(key, id);
      vertices.push(positions[3 * at]!, positions[3 * at + 1]!, positions[3 * at + 2]!);
    }
    triangles[k] = id;
  }
  return { positions: Float32Array.from(vertices), triangles };
}

/** A mesh as the peer page takes it. */
const peerPart = ({ positions, triangles }: ShellMesh): PeerPart => ({
  positions: Buffer.from(positions.buffer, positions.byteOffset, positions.byteLength).toString('base64'),
  triangles: Buffer.from(triangles.buffer, triangles.byteOffset, triangles.byteLength).toString('base64'),
});

/** Splits a scene STL's triangles into `parts` equal runs, each welded by exact position. */
function weldedParts(positions: Float32Array, parts: number): PeerPart[] {
  const count = positions.length / 9 / parts;
  return Array.from({ length: parts }, (_, k) => peerPart(weldedRun(positions, k * count, count)));
}

/** A scene STL's triangles welded by exact position, split into shells by their edges, each faced outward. */
function facedShells(positions: Float32Array): ShellMesh[] {
  const welded = weldedRun(positions, 0, positions.length / 9);
  return splitShells(welded.positions, welded.triangles).map((shell) => signedVolume(shell.positions, shell.triangles) < 0
    ? { positions: shell.positions, triangles: turnedIndex(shell.triangles) as Uint32Array }
    : shell);
}

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-merged-'));
const peerDir = join(folder, 'peer');
await build({
  configFile: false,
  root: join(dirname(fileURLToPath(import.meta.url)), 'peer'),
  base: '/',
  logLevel: 'error',
  build: {
    outDir: peerDir, emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false }, chunkSizeWarningLimit: 4096,
    // As in the program's bundle: the WebAssembly as a data URL in the one script.
    assetsInlineLimit: (file) => file.endsWith('/manifold-3d/manifold.wasm'),
  },
});
const peerServer = await startStaticServer(peerDir);
const program = await BenchProgram.start('merged-export');
const downloads = join(program.session.home, 'Downloads');
const viewport = await program.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');
const peerUrl = `${peerServer.url}/index.html`;
const peer = await PeerBrowser.open(peerUrl, { label: 'merged', ready: 'unionPage', viewport });

try {
  console.log(`machine load at the start: ${load()}`);
  for (const [k, model] of MODELS.entries()) {
    const path = join(folder, `${model.name}.glb`);
    writeFileSync(path, makeTubeGlb(model.name, TRIANGLES_PER_MODEL, model.radius, model.bottom, model.top));
    await program.session.sendKeys('#fileInput', path);
    const listed = k === 0 ? 'Loaded' : `Loaded models (${k + 1}):`;
    await waitFor(`${model.name} in the program`, async () => ((await program.status()).startsWith('Added: ') &&
      (await program.session.execute<string>(`return document.getElementById('loadedFileName').textContent`)).startsWith(listed)
      ? true : undefined), 120_000);
  }
  await program.session.execute(`
    arguments[0].forEach((degrees, index) => {
      const slider = document.querySelector('#boneControls details.bone-card[data-model-record-id="' + (index + 1) + '"] input[data-control="rz"]');
      slider.value = String(degrees);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
    });`, MODELS.map((m) => m.degrees));

  /** Clicks Export Selected STL, then `button`; resolves when a file of `bytes` is complete (any size when 0). */
  async function programExport(button: string, bytes: number, ending: string): Promise<{ ms: number; path: string }> {
    const before = filesIn(downloads);
    let path = '';
    let complete = 0;
    const watched = bytes > 0 ? watchDownload(downloads, before, bytes) : null;
    const at = await program.session.execute<number>(`
      document.getElementById('status').textContent = '';
      document.getElementById('exportButton').click();
      const at = performance.timeOrigin + performance.now();
      document.getElementById(arguments[0]).click();
      return at;`, button);
    if (watched) {
      const disk = await watched;
      path = disk.path;
      complete = disk.complete;
    } else {
      // Size unknown: the first run is timed to its status line instead.
      await waitFor('the export', async () => ((await program.status()).startsWith('Exported') ? true : undefined), 300_000);
      complete = performance.timeOrigin + performance.now();
      path = await waitFor('the file', async () => [...filesIn(downloads)].filter((f) => !before.has(f) && f.endsWith(ending))
        .map((f) => join(downloads, f))[0], 60_000);
      await pause(500);
    }
    await waitFor('the status', async () => ((await program.status()).startsWith('Exported') ? true : undefined), 60_000);
    return { ms: complete - at, path };
  }

  /**
   * The program's merged export of the scene as it stands beside the peer's
   * union of `parts`, rounds alternating: a first (cold) run of each, then
   * warm ones; one row for each.
   */
  async function compareRounds(spec: {
    measure: string; parts: PeerPart[]; status: string; exportsPerRound: number; peerName: string; aim: string;
  }): Promise<void> {
    const cold = await programExport('confirmMergedExportButton', 0, '_Merged_Scene.stl');
    if ((await program.status()) !== spec.status) throw new Error(`the merged export ended with: ${await program.status()}`);
    const mergedBytes = statSync(cold.path).size;
    console.log(`program, first merged export: ${cold.ms.toFixed(0)} ms to its status line; admesh: ${verdictLine(cold.path)}`);
    rmSync(cold.path);

    const programWarm: number[] = [];
    const peerWarm: number[] = [];
    const peerCold: number[] = [];
    async function programRound(round: number): Promise<void> {
      for (let i = 0; i < spec.exportsPerRound; i++) {
        await pause(500);
        const run = await programExport('confirmMergedExportButton', mergedBytes, '_Merged_Scene.stl');
        if ((await program.status()) !== spec.status) throw new Error(`the merged export ended with: ${await program.status()}`);
        programWarm.push(run.ms);
        if (round === ROUNDS - 1 && i === spec.exportsPerRound - 1) console.log(`  program file: admesh: ${verdictLine(run.path)}`);
        rmSync(run.path);
      }
    }

    async function peerRound(round: number): Promise<void> {
      await peer.showPage(peerUrl, 'unionPage');
      const saved = peer.session.home;
      await peer.session.execute('window.unionPage.setParts(arguments[0]);', spec.parts);
      for (let i = 0; i <= spec.exportsPerRound; i++) {
        await pause(500);
        const before = filesIn(saved);
        // The peer's file has the union's triangles; its size is known once the page answers.
        const answer = await peer.session.evaluate<{ started: number; triangles: number }>(
          `return await window.unionPage.unionAndDownload(args[0]);`, `peer-${round}-${i}.stl`);
        const disk = await watchDownload(saved, before, 84 + 50 * answer.triangles);
        (i === 0 ? peerCold : peerWarm).push(disk.complete - answer.started);
        if (round === ROUNDS - 1 && i === spec.exportsPerRound) console.log(`  peer file: admesh: ${verdictLine(disk.path)}`);
        rmSync(disk.path);
      }
    }

    for (let round = 0; round < ROUNDS; round++) {
      console.log(`round ${round + 1}, load ${load()}`);
      // Which side goes first alternates.
      if (round % 2 === 0) {
        await programRound(round);
        await peerRound(round);
      } else {
        await peerRound(round);
        await programRound(round);
      }
      console.log(`  program warm ${programWarm.slice(-spec.exportsPerRound).map((t) => t.toFixed(0)).join(' ')} ms; ` +
        `peer cold ${peerCold.at(-1)!.toFixed(0)} ms, warm ${peerWarm.slice(-spec.exportsPerRound).map((t) => t.toFixed(0)).join(' ')} ms`);
    }
    reportRow({
      benchmark: 'merged-export',
      measure: `${spec.measure} (warm)`,
      unit: 'ms',
      program: median(programWarm),
      peerName: spec.peerName,
      peer: median(peerWarm),
      aim: spec.aim,
    });
    reportRow({
      benchmark: 'merged-export',
      measure: `${spec.measure}, first run of a page (cold: WebAssembly compiled for the peer; program timed to its status line)`,
      unit: 'ms',
      program: cold.ms,
      peerName: spec.peerName,
      peer: median(peerCold),
      aim: '-',
    });
  }

  const scene = await programExport('confirmCombinedExportButton', 0, '_Complete_Scene.stl');
  const sceneStl = readStlBytes(readFileSync(scene.path));
  const parts = weldedParts(sceneStl.positions, MODELS.length);
  console.log(`scene STL ("combined"): ${sceneStl.triangles} triangles; admesh: ${verdictLine(scene.path)}`);

  await compareRounds({
    measure: `printable scene of 3 x ${TRIANGLES_PER_MODEL} triangles, click to file on disk`,
    parts,
    status: MERGED_STATUS,
    exportsPerRound: EXPORTS_PER_ROUND,
    peerName: 'manifold-3d union + STL write, plain page',
    aim: '<= 1.3',
  });

  // Nests: one model whose mesh holds many shells, against one plain union of the same shells faced outward.
  for (const nest of NESTS) {
    await program.session.execute(`document.getElementById('clearModelsButton').click()`);
    const path = join(folder, `${nest.name}.glb`);
    writeFileSync(path, plainMeshGlb(nest.name, nest.mesh()));
    await program.session.sendKeys('#fileInput', path);
    await waitFor(`${nest.name} in the program`, async () => ((await program.status()).startsWith('Added: ') &&
      (await program.session.execute<string>(`return document.getElementById('loadedFileName').textContent`)).startsWith('Loaded')
      ? true : undefined), 300_000);
    const nestScene = await programExport('confirmCombinedExportButton', 0, '_Complete_Scene.stl');
    const shells = facedShells(readStlBytes(readFileSync(nestScene.path)).positions);
    console.log(`${nest.name}: ${shells.length} shells, ${shells.reduce((sum, shell) => sum + shell.triangles.length / 3, 0)} triangles`);
    await compareRounds({
      measure: `printable scene of ${nest.label}, click to file on disk`,
      parts: shells.map(peerPart),
      status: 'Exported 1 selected objects as one boolean-merged scene STL.',
      exportsPerRound: NEST_EXPORTS_PER_ROUND,
      peerName: 'one manifold-3d union of its shells faced outward + STL write, plain page',
      aim: '<= 3',
    });
  }
  console.log(`machine load at the end: ${load()}`);
} finally {
  await peer.quit();
  await program.quit();
  await peerServer.close();
  rmSync(folder, { recursive: true, force: true });
}
