// Skinning benchmark: the page's CPU skinning kernel in Node (V8) beside the
// same loop in C++ built with g++ -O2, on one 100,000-vertex mesh with four
// influences per vertex. Run: npx vite-node bench/skinning/run.ts [calls]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Matrix4, Texture } from 'three';
import { buildQM3DModel } from '../../frontend/rig/native-rig';
import type { NativeRig } from '../../frontend/rig/native-rig-types';
import { skinNativeRig } from '../../frontend/rig/native-skinning';
import {
  BONES,
  INFLUENCES_PER_VERTEX,
  VERTICES,
  makeSkinningWorkload,
  timeCalls,
  timeKernel,
  type SkinningWorkload,
} from './skinning-workload';

const CALLS = Number(process.argv[2] ?? 200);
const ROUNDS = 3;

function writeInput(path: string, workload: SkinningWorkload): void {
  const header = new Uint32Array([VERTICES, workload.starts.length, workload.weightBones.length, BONES]);
  const parts = [header, workload.positions, workload.starts, workload.weightBones, workload.weightValues, workload.matrices];
  writeFileSync(path, Buffer.concat(parts.map((part) => Buffer.from(part.buffer, part.byteOffset, part.byteLength))));
}

/** A built native rig of the same mesh, for the whole skinning call (normals and bounds included). */
function makeRig(mesh: SkinningWorkload): NativeRig {
  const indices: number[] = [];
  for (let k = 0; k + 2 < VERTICES; k += 3) indices.push(k, k + 1, k + 2);
  const root = buildQM3DModel(
    {
      format: 'Quillmoor3DNativeRig',
      version: 3,
      bones: Array.from({ length: BONES }, (_, b) => ({ name: `B${b}`, rest_matrix: new Matrix4().makeTranslation(b, 0, 0).toArray() })),
      vertices: Array.from(mesh.positions),
      indices,
      weight_starts: Array.from(mesh.starts),
      weight_bones: Array.from(mesh.weightBones),
      weight_values: Array.from(mesh.weightValues),
    },
    'bench.qm3d',
    { prettifyFileName: (name) => name, createTexture: () => new Texture(), log: () => {} },
  );
  const rig = root.userData['quillmoorCustomRig'] as NativeRig;
  rig.bones.forEach((bone, b) => bone.rotateZ(b * 0.01));
  return rig;
}

const mesh = makeSkinningWorkload();
const folder = mkdtempSync(join(tmpdir(), 'qm3d-skinning-bench-'));
try {
  const source = join(dirname(fileURLToPath(import.meta.url)), 'skin_reference.cpp');
  const binary = join(folder, 'skin_reference');
  const input = join(folder, 'mesh.bin');
  execFileSync('g++', ['-O2', '-std=c++17', '-o', binary, source], { stdio: 'inherit' });
  writeInput(input, mesh);
  // Rounds alternate between the two, so that a busy machine slows both alike; each side keeps its best round.
  let native = { median: Infinity, min: Infinity, checksum: 0 };
  let v8 = { median: Infinity, min: Infinity, checksum: 0 };
  for (let round = 0; round < ROUNDS; round++) {
    const run = JSON.parse(execFileSync(binary, [input, String(CALLS)], { encoding: 'utf8' })) as typeof native;
    if (run.median < native.median) native = run;
    const js = timeKernel(mesh, CALLS, round === 0 ? 50 : 5);
    if (js.median < v8.median) v8 = js;
  }
  const checksum = v8.checksum;

  const rig = makeRig(mesh);
  const whole = timeCalls(() => skinNativeRig(rig), Math.max(20, Math.floor(CALLS / 5)), 10);

  const ratio = v8.median / native.median;
  const minRatio = v8.min / native.min;
  console.log(`skinning ${VERTICES} vertices x ${INFLUENCES_PER_VERTEX} influences, ${BONES} bones, best of ${ROUNDS} rounds of ${CALLS} calls (median, min ms per call)`);
  console.log(`  C++ g++ -O2      ${native.median.toFixed(3)}  ${native.min.toFixed(3)}`);
  console.log(`  Node ${process.version}  ${v8.median.toFixed(3)}  ${v8.min.toFixed(3)}   ratio ${ratio.toFixed(2)}x (min ${minRatio.toFixed(2)}x; target <= 1.5x)`);
  console.log(`  skinNativeRig (kernel + matrices + normals + bounds) ${whole.median.toFixed(3)}  ${whole.min.toFixed(3)}`);
  console.log(`  checksums: C++ ${native.checksum}, Node ${checksum.toPrecision(9)}`);
  if (Math.abs(native.checksum - checksum) > 1e-3 * Math.max(1, Math.abs(checksum))) {
    console.error('The two loops disagree.');
    process.exitCode = 1;
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
