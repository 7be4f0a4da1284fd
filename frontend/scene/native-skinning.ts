// CPU linear blend skinning of a native rig: every influence of a vertex,
// normalised by the sum of the weights used, written in place into the mesh's
// own position list; the textured preview follows its source vertices.
import { Matrix4, type BufferAttribute, type Mesh } from 'three';
import type { NativeRig } from './native-rig';

/** Floats per packed skinning matrix: the three rows of an affine transform. */
export const PACKED_MATRIX_SIZE = 12;

/**
 * Packs a column-major 4×4 matrix into `out` at `offset` as three rows
 * (m00 m01 m02 m03, m10 ..., m20 ...). The last row of a bone transform is
 * (0, 0, 0, 1) and is left out.
 */
export function packSkinningMatrix(elements: ArrayLike<number>, out: Float64Array, offset: number): void {
  out[offset] = elements[0]!;
  out[offset + 1] = elements[4]!;
  out[offset + 2] = elements[8]!;
  out[offset + 3] = elements[12]!;
  out[offset + 4] = elements[1]!;
  out[offset + 5] = elements[5]!;
  out[offset + 6] = elements[9]!;
  out[offset + 7] = elements[13]!;
  out[offset + 8] = elements[2]!;
  out[offset + 9] = elements[6]!;
  out[offset + 10] = elements[10]!;
  out[offset + 11] = elements[14]!;
}

/**
 * Writes the skinned position of each of `vertexCount` vertices into `target`.
 * Vertex k blends the influences starts[k] .. starts[k + 1] - 1 whose weight is
 * above 0 and whose bone is below `boneCount`, each moved by its bone's packed
 * matrix; influences past the end of either weight list are skipped. A vertex
 * without a usable influence (or without an end offset), and one whose blend
 * is not a finite point (extreme matrices), keeps its position.
 */
export function skinVertexPositions(
  source: Float32Array,
  target: Float32Array,
  vertexCount: number,
  starts: Uint32Array,
  weightBones: Uint16Array,
  weightValues: Float32Array,
  matrices: Float64Array,
  boneCount: number,
): void {
  const influenceCount = Math.min(weightBones.length, weightValues.length);
  const withEnd = Math.min(vertexCount, starts.length - 1);
  for (let k = 0; k < vertexCount; k++) {
    const o = k * 3;
    const px = source[o]!;
    const py = source[o + 1]!;
    const pz = source[o + 2]!;
    let ax = 0;
    let ay = 0;
    let az = 0;
    let sum = 0;
    if (k < withEnd) {
      let end = starts[k + 1]!;
      if (end > influenceCount) end = influenceCount;
      for (let j = starts[k]!; j < end; j++) {
        const w = weightValues[j]!;
        const b = weightBones[j]!;
        if (!(w > 0) || b >= boneCount) continue;
        const m = b * PACKED_MATRIX_SIZE;
        ax += w * (matrices[m]! * px + matrices[m + 1]! * py + matrices[m + 2]! * pz + matrices[m + 3]!);
        ay += w * (matrices[m + 4]! * px + matrices[m + 5]! * py + matrices[m + 6]! * pz + matrices[m + 7]!);
        az += w * (matrices[m + 8]! * px + matrices[m + 9]! * py + matrices[m + 10]! * pz + matrices[m + 11]!);
        sum += w;
      }
    }
    const x = ax / sum;
    const y = ay / sum;
    const z = az / sum;
    // x - x is 0 only for a finite x: a blend that overflowed keeps the rest position.
    if (sum > 0 && x - x === 0 && y - y === 0 && z - z === 0) {
      target[o] = x;
      target[o + 1] = y;
      target[o + 2] = z;
    } else {
      target[o] = px;
      target[o + 1] = py;
      target[o + 2] = pz;
    }
  }
}

const matrixScratch = new WeakMap<NativeRig, Float64Array>();
const inverseRoot = new Matrix4();
const boneToRoot = new Matrix4();

/**
 * The packed skinning matrix of every bone: inverse(root world) × bone world ×
 * inverse rest, so that the result lies in the root's own space. The caller
 * has updated the world matrices.
 */
export function computeSkinningMatrices(rig: NativeRig): Float64Array {
  const size = rig.bones.length * PACKED_MATRIX_SIZE;
  let packed = matrixScratch.get(rig);
  if (packed === undefined || packed.length !== size) {
    packed = new Float64Array(size);
    matrixScratch.set(rig, packed);
  }
  inverseRoot.copy(rig.root.matrixWorld).invert();
  rig.bones.forEach((bone, c) => {
    boneToRoot.multiplyMatrices(inverseRoot, bone.matrixWorld).multiply(rig.inverseRestGlobals[c]!);
    packSkinningMatrix(boneToRoot.elements, packed, c * PACKED_MATRIX_SIZE);
  });
  return packed;
}

function refreshShape(mesh: Mesh, positions: BufferAttribute): void {
  positions.needsUpdate = true;
  mesh.geometry.computeVertexNormals();
  mesh.geometry.computeBoundingBox();
  mesh.geometry.computeBoundingSphere();
}

/** Recomputes the base mesh's and the preview's positions from the bones' current world matrices. */
export function skinNativeRig(rig: NativeRig): void {
  const positions = rig.mesh.geometry.getAttribute('position') as BufferAttribute | undefined;
  if (positions === undefined) return;
  rig.root.updateMatrixWorld(true);
  const matrices = computeSkinningMatrices(rig);
  const target = positions.array as Float32Array;
  const vertexCount = Math.min(positions.count, Math.floor(rig.originalPositions.length / 3));
  skinVertexPositions(
    rig.originalPositions,
    target,
    vertexCount,
    rig.starts,
    rig.weightBones,
    rig.weightValues,
    matrices,
    rig.bones.length,
  );
  refreshShape(rig.mesh, positions);

  if (rig.previewMesh === null || rig.previewSourceVertices === null) return;
  const previewPositions = rig.previewMesh.geometry.getAttribute('position') as BufferAttribute | undefined;
  if (previewPositions === undefined) return;
  const preview = previewPositions.array as Float32Array;
  const sources = rig.previewSourceVertices;
  const count = Math.min(previewPositions.count, sources.length);
  for (let c = 0; c < count; c++) {
    const s = sources[c]!;
    if (s >= vertexCount) continue;
    preview[c * 3] = target[s * 3]!;
    preview[c * 3 + 1] = target[s * 3 + 1]!;
    preview[c * 3 + 2] = target[s * 3 + 2]!;
  }
  refreshShape(rig.previewMesh, previewPositions);
}
