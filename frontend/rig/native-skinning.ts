// CPU linear blend skinning of a native rig: every influence of a vertex,
// normalised by the sum of the weights used, written in place into the mesh's
// own position list; the textured preview follows its source vertices. Normals
// and bounds are recomputed over the typed arrays (see native-normals.ts and
// native-bounds.ts) with scratch kept per rig, so a call allocates nothing.
import { Matrix4, type BufferAttribute, type BufferGeometry } from 'three';
import type { NativeRig } from './native-rig-types';
import {
  BOUNDS_SIZE,
  emptyBounds,
  expandBoundsByList,
  expandBoundsByRange,
  maxDistanceSquaredInList,
  storeBoundingBox,
  storeBounds,
} from './native-bounds';
import { computeFlatNormals, computeIndexedNormals, normalArrayOf } from './native-normals';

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
function computeSkinningMatrices(rig: NativeRig): Float64Array {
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

/**
 * How the preview follows the base mesh, worked out once per rig: the distinct
 * base vertices that preview vertices copy and the preview vertices that keep
 * their own position. The preview's points are exactly these, so its bounds
 * come from these lists (or are the base mesh's when the lists cover every
 * base vertex and nothing else) instead of a pass over every preview corner.
 */
interface PreviewFollow {
  sources: Uint32Array;
  baseCount: number;
  previewCount: number;
  copied: Uint32Array;
  kept: Uint32Array;
  sameAsBase: boolean;
}

function makePreviewFollow(sources: Uint32Array, baseCount: number, previewCount: number): PreviewFollow {
  const used = new Uint8Array(baseCount);
  const followed = Math.min(previewCount, sources.length);
  let keptCount = previewCount - followed;
  for (let c = 0; c < followed; c++) {
    const s = sources[c]!;
    if (s < baseCount) used[s] = 1;
    else keptCount++;
  }
  let copiedCount = 0;
  for (let s = 0; s < baseCount; s++) copiedCount += used[s]!;
  const copied = new Uint32Array(copiedCount);
  for (let s = 0, i = 0; s < baseCount; s++) if (used[s] === 1) copied[i++] = s;
  const kept = new Uint32Array(keptCount);
  for (let c = 0, i = 0; c < previewCount; c++) if (c >= followed || sources[c]! >= baseCount) kept[i++] = c;
  return { sources, baseCount, previewCount, copied, kept, sameAsBase: copiedCount === baseCount && keptCount === 0 };
}

/** Per-rig scratch: the preview plan and the two boxes. */
interface SkinningScratch {
  baseBounds: Float64Array;
  previewBounds: Float64Array;
  follow: PreviewFollow | null;
}

const rigScratch = new WeakMap<NativeRig, SkinningScratch>();

function scratchOf(rig: NativeRig): SkinningScratch {
  let scratch = rigScratch.get(rig);
  if (scratch === undefined) {
    scratch = { baseBounds: new Float64Array(BOUNDS_SIZE), previewBounds: new Float64Array(BOUNDS_SIZE), follow: null };
    rigScratch.set(rig, scratch);
  }
  return scratch;
}

function followOf(scratch: SkinningScratch, sources: Uint32Array, baseCount: number, previewCount: number): PreviewFollow {
  const known = scratch.follow;
  if (known !== null && known.sources === sources && known.baseCount === baseCount && known.previewCount === previewCount) return known;
  scratch.follow = makePreviewFollow(sources, baseCount, previewCount);
  return scratch.follow;
}

function refreshNormals(geometry: BufferGeometry, positions: Float32Array, count: number): void {
  const normals = normalArrayOf(geometry, count);
  const index = geometry.index;
  if (index === null) computeFlatNormals(positions, count, normals);
  else computeIndexedNormals(positions, index.array as Uint16Array | Uint32Array, count, normals);
}

/** Recomputes the base mesh's and the preview's positions, normals and bounds from the bones' current world matrices. */
export function skinNativeRig(rig: NativeRig): void {
  const positions = rig.mesh.geometry.getAttribute('position') as BufferAttribute | undefined;
  if (positions === undefined) return;
  rig.root.updateMatrixWorld(true);
  const matrices = computeSkinningMatrices(rig);
  const scratch = scratchOf(rig);
  const target = positions.array as Float32Array;
  const baseCount = positions.count;
  const vertexCount = Math.min(baseCount, Math.floor(rig.originalPositions.length / 3));
  const baseBounds = scratch.baseBounds;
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
  // A separate tight pass: tracking the box inside the skinning loop measured slower in V8.
  emptyBounds(baseBounds);
  expandBoundsByRange(target, 0, baseCount, baseBounds);
  positions.needsUpdate = true;
  refreshNormals(rig.mesh.geometry, target, baseCount);
  storeBounds(rig.mesh.geometry, baseBounds, target, baseCount);

  if (rig.previewMesh === null || rig.previewSourceVertices === null) return;
  const previewGeometry = rig.previewMesh.geometry;
  const previewPositions = previewGeometry.getAttribute('position') as BufferAttribute | undefined;
  if (previewPositions === undefined) return;
  const preview = previewPositions.array as Float32Array;
  const sources = rig.previewSourceVertices;
  const previewCount = previewPositions.count;
  const count = Math.min(previewCount, sources.length);
  for (let c = 0; c < count; c++) {
    const s = sources[c]!;
    if (s >= vertexCount) continue;
    preview[c * 3] = target[s * 3]!;
    preview[c * 3 + 1] = target[s * 3 + 1]!;
    preview[c * 3 + 2] = target[s * 3 + 2]!;
  }
  previewPositions.needsUpdate = true;
  refreshNormals(previewGeometry, preview, previewCount);

  const follow = followOf(scratch, sources, vertexCount, previewCount);
  if (follow.sameAsBase && vertexCount === baseCount) {
    storeBoundingBox(previewGeometry, baseBounds).radius = rig.mesh.geometry.boundingSphere!.radius;
    return;
  }
  const bounds = scratch.previewBounds;
  emptyBounds(bounds);
  expandBoundsByList(target, follow.copied, bounds);
  expandBoundsByList(preview, follow.kept, bounds);
  const sphere = storeBoundingBox(previewGeometry, bounds);
  const { x, y, z } = sphere.center;
  const copiedFarthest = maxDistanceSquaredInList(target, follow.copied, x, y, z, 0);
  sphere.radius = Math.sqrt(maxDistanceSquaredInList(preview, follow.kept, x, y, z, copiedFarthest));
}
