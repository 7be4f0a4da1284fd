// The merged ("Create Printable Scene") export of three posed, overlapping skinned
// models of about 20,000 triangles each, in the real program's web view (the
// automation build over WebDriver, under a virtual display), beside manifold-3d's
// union of the same three meshes in Node. Prints the times and admesh's verdict
// on both results, and where the union's time goes (each step's union and seal,
// in the web view and in Node). Not a test: the figures are read, not asserted.
// Run: xvfb-run -a npx vite-node bench/merged-export/webview.ts [trianglesPerModel] [runs]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import Module from 'manifold-3d';
import { createServer } from 'vite';
import { freePort, waitFor } from '../../tests/e2e/support/processes';
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { filesIn, newDownload, stlNamed } from '../../tests/e2e/support/downloads';
import { admeshVerdict, readStlBytes } from '../../tests/e2e/support/stl-files';
import { makeTubeGlb } from './fixtures';
import { timeUnionSteps, type StepTiming } from './union-steps';

const TRIANGLES_PER_MODEL = Number(process.argv[2] ?? 20_000);
const RUNS = Number(process.argv[3] ?? 5);
const TARGET_MS = 3000;
/** The files of a scene of several models, without ".stl". */
const SCENE_FILE = 'Quillmoor3D_Quillmoor3D_Scene_Complete_Scene';
const MERGED_FILE = 'Quillmoor3D_Quillmoor3D_Scene_Merged_Scene';

/** Three tubes, each turned at its root by its own angle, so that they cross near their roots. */
const MODELS = [
  { name: 'TubeA', radius: 0.2, bottom: -0.45, top: 1.6, degrees: 12 },
  { name: 'TubeB', radius: 0.215, bottom: -0.5, top: 1.7, degrees: 47 },
  { name: 'TubeC', radius: 0.23, bottom: -0.55, top: 1.5, degrees: -33 },
];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

/** Adds each GLB (base64) through the page's file input, one after another. */
async function loadModels(files: { name: string; base64: string }[]): Promise<string> {
  const input = document.getElementById('fileInput') as HTMLInputElement;
  const loaded = document.getElementById('loadedFileName')!;
  for (const [index, glb] of files.entries()) {
    const binary = atob(glb.base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], glb.name, { type: 'model/gltf-binary' }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const wanted = index === 0 ? null : `Loaded models (${index + 1}):`;
    const started = performance.now();
    for (;;) {
      const text = loaded.textContent ?? '';
      const cards = document.querySelectorAll(`#boneControls details.bone-card[data-model-record-id="${index + 1}"]`).length;
      if (cards > 0 && (wanted === null || text.startsWith(wanted))) break;
      if (performance.now() - started > 120_000) throw new Error(`${glb.name} did not load: ${document.getElementById('status')?.textContent}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return loaded.textContent ?? '';
}

/** Turns the first bone of each model about Z by its angle, through the bone panel's slider. */
function poseModels(angles: number[]): void {
  angles.forEach((degrees, index) => {
    const card = document.querySelector(`#boneControls details.bone-card[data-model-record-id="${index + 1}"]`);
    const slider = card?.querySelector<HTMLInputElement>('input[data-control="rz"]');
    if (!slider) throw new Error(`no Rotation Z slider for model ${index + 1}`);
    slider.value = String(degrees);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    slider.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

/**
 * Clicks Export Selected STL and one of the dialog's buttons; resolves with the
 * milliseconds from the click to the status message that ends the run.
 */
async function timeExport(button: string): Promise<{ ms: number; status: string }> {
  const status = document.getElementById('status')!;
  status.textContent = '';
  document.getElementById('exportButton')!.click();
  const started = performance.now();
  document.getElementById(button)!.click();
  for (;;) {
    const text = status.textContent ?? '';
    if (text.startsWith('Exported') || text.startsWith('ERROR') || text.startsWith('Printable scene export cancelled')) {
      return { ms: performance.now() - started, status: text };
    }
    if (performance.now() - started > 300_000) throw new Error(`no end of the export: ${text}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

function verdictLine(path: string): string {
  const v = admeshVerdict(path);
  return `admesh: ${v.facets} facets, ${v.parts} part(s), ${v.disconnectedFacets} facet(s) with open edges as read`;
}

/** Splits a scene STL's triangle soup into the given triangle counts and welds each part by exact position. */
function weldedParts(positions: Float32Array, counts: number[]): { vertProperties: Float32Array; triVerts: Uint32Array }[] {
  let at = 0;
  return counts.map((count) => {
    const ids = new Map<string, number>();
    const vertices: number[] = [];
    const triVerts = new Uint32Array(count * 3);
    for (let k = 0; k < count * 3; k++, at++) {
      const x = positions[3 * at]!, y = positions[3 * at + 1]!, z = positions[3 * at + 2]!;
      const key = `${x},${y},${z}`;
      let id = ids.get(key);
      if (id === undefined) {
        id = ids.size;
        ids.set(key, id);
        vertices.push(x, y, z);
      }
      triVerts[k] = id;
    }
    return { vertProperties: Float32Array.from(vertices), triVerts };
  });
}

function writeStl(path: string, vertProperties: Float32Array, triVerts: Uint32Array): void {
  const count = triVerts.length / 3;
  const bytes = new Uint8Array(84 + 50 * count);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, count, true);
  for (let t = 0; t < count; t++) {
    for (let c = 0; c < 3; c++) {
      const v = triVerts[3 * t + c]!;
      for (let a = 0; a < 3; a++) view.setFloat32(84 + 50 * t + 12 + 12 * c + 4 * a, vertProperties[3 * v + a]!, true);
    }
  }
  writeFileSync(path, bytes);
}

const files = MODELS.map((model) => ({
  name: `${model.name}.glb`,
  base64: Buffer.from(makeTubeGlb(model.name, TRIANGLES_PER_MODEL, model.radius, model.bottom, model.top)).toString('base64'),
}));

const session = await ProgramSession.start({ label: 'merged-bench' });
try {
  await session.setScriptTimeout(600_000);
  const downloads = join(session.home, 'Downloads');
  const models = await session.evaluate<string>(`return await (${loadModels.toString()})(args[0]);`, files);
  await session.execute(`(${poseModels.toString()})(arguments[0]);`, MODELS.map((m) => m.degrees));
  console.log(`web view, ${models.replace(/\s+/g, ' ')}`);

  // The same three posed meshes as the plain scene file gives them.
  let before = filesIn(downloads);
  const combined = await session.evaluate<{ ms: number; status: string }>(
    `return await (${timeExport.toString()})(args[0]);`, 'confirmCombinedExportButton');
  const scenePath = await newDownload(downloads, before, stlNamed(SCENE_FILE), SCENE_FILE);
  const scene = readStlBytes(readFileSync(scenePath));
  console.log(`scene STL ("combined"): ${scene.triangles} triangles in ${combined.ms.toFixed(0)} ms`);

  const times: number[] = [];
  let mergedPath = '';
  for (let run = 0; run < RUNS; run++) {
    before = filesIn(downloads);
    const merged = await session.evaluate<{ ms: number; status: string }>(
      `return await (${timeExport.toString()})(args[0]);`, 'confirmMergedExportButton');
    if (!merged.status.startsWith('Exported 3 selected objects as one boolean-merged')) throw new Error(`merged export ended with: ${merged.status}`);
    mergedPath = await newDownload(downloads, before, stlNamed(MERGED_FILE), MERGED_FILE);
    times.push(merged.ms);
  }
  const mergedStl = readStlBytes(readFileSync(mergedPath));
  console.log(
    `merged export (web view, click to message, ${RUNS} runs): median ${median(times).toFixed(0)} ms, ` +
      `min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms (aim under ${TARGET_MS} ms); ` +
      `${mergedStl.triangles} triangles`,
  );
  console.log(`  ${verdictLine(mergedPath)}`);

  // The peer: manifold-3d's union of the same three meshes, in Node.
  const wasm = await Module();
  wasm.setup();
  const counts = [0, 1, 2].map(() => scene.triangles / 3);
  const parts = weldedParts(scene.positions, counts);
  const peerTimes: number[] = [];
  let peerMesh: { vertProperties: Float32Array; triVerts: Uint32Array } | null = null;
  for (let run = 0; run < RUNS; run++) {
    const started = performance.now();
    const solids = parts.map((part) => wasm.Manifold.ofMesh(new wasm.Mesh({ numProp: 3, ...part })));
    const union = wasm.Manifold.union(solids);
    const mesh = union.getMesh();
    peerTimes.push(performance.now() - started);
    peerMesh = { vertProperties: Float32Array.from(mesh.vertProperties), triVerts: Uint32Array.from(mesh.triVerts) };
    for (const solid of [...solids, union]) solid.delete();
  }
  const peerPath = join(downloads, 'manifold-union.stl');
  writeStl(peerPath, peerMesh!.vertProperties, peerMesh!.triVerts);
  console.log(
    `manifold-3d 3.2.1 union (Node, same meshes, ${RUNS} runs): median ${median(peerTimes).toFixed(0)} ms, ` +
      `min ${Math.min(...peerTimes).toFixed(0)} ms; ${peerMesh!.triVerts.length / 3} triangles; ` +
      `ratio web view / manifold ${(median(times) / median(peerTimes)).toFixed(1)}`,
  );
  console.log(`  ${verdictLine(peerPath)}`);

  // Where the union's time goes, step by step, in the web view and in Node.
  const stepLine = (where: string, steps: StepTiming[]) =>
    console.log(`${where}: ` + steps.map((s, i) =>
      `step ${i + 1}: union ${s.unionMs.toFixed(0)} ms, seal ${s.sealMs.toFixed(0)} ms (${s.triangles} triangles)`).join('; '));
  const port = await freePort();
  const server = await createServer({
    root: dirname(fileURLToPath(import.meta.url)), configFile: false, logLevel: 'warn',
    server: { host: '127.0.0.1', port, strictPort: true, cors: true },
  });
  await server.listen();
  try {
    // The program keeps to its own page: the union-step page's module runs in it.
    await session.importModule(`http://127.0.0.1:${port}/union-steps-page.ts`);
    await waitFor('the union-step page', async () =>
      (await session.execute<boolean>('return typeof window.timeUnionStepsOf === "function"')) ? true : undefined, 60_000);
    const encoded = parts.map((part) => ({
      positions: Buffer.from(part.vertProperties.buffer).toString('base64'),
      triangles: Buffer.from(part.triVerts.buffer).toString('base64'),
    }));
    stepLine('web view', await session.execute<StepTiming[]>('return window.timeUnionStepsOf(arguments[0]);', encoded));
  } finally {
    await server.close();
  }
  stepLine('Node    ', timeUnionSteps(parts));
} finally {
  await session.quit();
}
