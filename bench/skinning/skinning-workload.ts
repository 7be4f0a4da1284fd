// The skinning benchmark's workload, shared by the driver (which writes it for
// the C++ reference) and the page: one deterministic 100,000-vertex mesh with
// four influences per vertex over 64 bones.
import { Euler, Matrix4, Quaternion, Vector3 } from 'three';
import { PACKED_MATRIX_SIZE, packSkinningMatrix } from '../../frontend/rig/native-skinning';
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
