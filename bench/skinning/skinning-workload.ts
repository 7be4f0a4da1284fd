// The skinning benchmark's workload, shared by the Node driver and the
// browser page: one deterministic 100,000-vertex mesh with four influences per
// vertex over 64 bones, and the timing of the page's skinning kernel on it.
import { Euler, Matrix4, Quaternion, Vector3 } from 'three';
import { PACKED_MATRIX_SIZE, packSkinningMatrix, skinVertexPositions } from '../../frontend/rig/native-skinning';
import { seededRandom } from '../../tools/fixtures/seeded-random';

export const VERTICES = 100_000;
export const INFLUENCES_PER_VERTEX = 4;
export const BONES = 64;

export interface SkinningWorkload {
  positions: Float32Array;
  starts: Uint32Array;
  weightBones: Uint16Array;
  weightValues: Float32Array;
  /** Packed skinning matrices, PACKED_MATRIX_SIZE per bone. */
  matrices: Float64Array;
}

export interface Timing {
  median: number;
  min: number;
}


export function makeSkinningWorkload(): SkinningWorkload {
  const random = seededRandom(161);
  const influenceCount = VERTICES * INFLUENCES_PER_VERTEX;
  const matrices = new Float64Array(BONES * PACKED_MATRIX_SIZE);
  const matrix = new Matrix4();
  for (let b = 0; b < BONES; b++) {
    const turn = new Quaternion().setFromEuler(new Euler(random(), random(), random()));
    matrix.compose(new Vector3(random(), random(), random()), turn, new Vector3(1, 1, 1));
    packSkinningMatrix(matrix.elements, matrices, b * PACKED_MATRIX_SIZE);
  }
  return {
    positions: new Float32Array(VERTICES * 3).map(() => (random() - 0.5) * 2),
    starts: new Uint32Array(VERTICES + 1).map((_, k) => k * INFLUENCES_PER_VERTEX),
    weightBones: new Uint16Array(influenceCount).map(() => Math.floor(random() * BONES)),
    weightValues: new Float32Array(influenceCount).map(() => random()),
    matrices,
  };
}

export function timeCalls(run: () => void, calls: number, warmUp: number): Timing {
  for (let i = 0; i < warmUp; i++) run();
  const times: number[] = [];
  for (let i = 0; i < calls; i++) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)]!, min: times[0]! };
}

/** Times the kernel on the workload; also gives the sum of the skinned coordinates, to compare with the reference. */
export function timeKernel(workload: SkinningWorkload, calls: number, warmUp: number): Timing & { checksum: number } {
  const target = new Float32Array(VERTICES * 3);
  const { positions, starts, weightBones, weightValues, matrices } = workload;
  const timing = timeCalls(
    () => skinVertexPositions(positions, target, VERTICES, starts, weightBones, weightValues, matrices, BONES),
    calls,
    warmUp,
  );
  return { ...timing, checksum: target.reduce((sum, v) => sum + v, 0) };
}
