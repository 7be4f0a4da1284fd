// The world box of a skinned mesh's current vertices in one loop over its
// typed lists. three.js poses each vertex on its own (SkinnedMesh's
// getVertexPosition, then the world matrix), with a fresh matrix product for
// every influence; on a model of 100,000 vertices that is some 20-30 ms per
// box in the web view, and an import, Ground Model and every step of a model's
// size slider each measure one or two. This loop does the same arithmetic in
// the same order, so it finds the same box, with each bone's product made once.
import { Matrix4, type Box3, type BufferAttribute, type InterleavedBufferAttribute, type SkinnedMesh } from 'three';

const INFLUENCES = 4;

type VertexAttribute = BufferAttribute | InterleavedBufferAttribute;

/** The attribute's list when three reads its values as they stand: not interleaved, not normalised, `size` per vertex. */
function plainList(attribute: VertexAttribute | undefined, size: number, count: number): ArrayLike<number> | null {
  if (!attribute || (attribute as InterleavedBufferAttribute).isInterleavedBufferAttribute) return null;
  if (attribute.normalized || attribute.itemSize !== size || attribute.array.length < size * count) return null;
  return attribute.array as ArrayLike<number>;
}

/** Where the mesh's own matrices stand in `matricesOf`'s list; bone slot k's product follows at BONES + 16 k. */
const BIND = 0;
const UNBIND = 16;
const WORLD = 32;
const BONES = 48;

/**
 * The mesh's bind, inverse bind and world matrices, then for each bone slot
 * the bone's world matrix times its inverse bind matrix as three multiplies
 * them, all column-major in one list, so that the loop reads one kind of list;
 * `usable` marks the slots whose bone and inverse exist.
 */
function matricesOf(mesh: SkinnedMesh): { matrices: Float64Array; usable: Uint8Array } {
  const { bones, boneInverses } = mesh.skeleton;
  const matrices = new Float64Array(BONES + 16 * bones.length);
  matrices.set(mesh.bindMatrix.elements, BIND);
  matrices.set(mesh.bindMatrixInverse.elements, UNBIND);
  matrices.set(mesh.matrixWorld.elements, WORLD);
  const usable = new Uint8Array(bones.length);
  const product = new Matrix4();
  for (let k = 0; k < bones.length; k++) {
    const bone = bones[k];
    const inverse = boneInverses[k];
    if (!bone || !inverse) continue;
    matrices.set(product.multiplyMatrices(bone.matrixWorld, inverse).elements, BONES + 16 * k);
    usable[k] = 1;
  }
  return { matrices, usable };
}

const point = new Float64Array(3);

/**
 * three's `Vector3.applyMatrix4`: the column-major 4x4 matrix at m[at] on
 * (x, y, z, 1), perspective divide included. The posed bake of the export has
 * the same function for its own lists; one shared by both would read two kinds
 * of list, which the web view's JIT compiles to slower reads.
 */
function transform(m: Float64Array, at: number, x: number, y: number, z: number): void {
  const w = 1 / (m[at + 3]! * x + m[at + 7]! * y + m[at + 11]! * z + m[at + 15]!);
  point[0] = (m[at]! * x + m[at + 4]! * y + m[at + 8]! * z + m[at + 12]!) * w;
  point[1] = (m[at + 1]! * x + m[at + 5]! * y + m[at + 9]! * z + m[at + 13]!) * w;
  point[2] = (m[at + 2]! * x + m[at + 6]! * y + m[at + 10]! * z + m[at + 14]!) * w;
}

/**
 * Grows `box` by the mesh's vertices as drawn now, in world space, and returns
 * true; world matrices and bones must be current. Returns false, `box`
 * untouched, where three's own per-vertex walk has to do it: morph targets, a
 * list read through an interleaved or normalised view, or a weighted influence
 * on a bone slot that the skeleton lacks.
 */
export function expandByPosedVertices(box: Box3, mesh: SkinnedMesh): boolean {
  const geometry = mesh.geometry;
  if (!mesh.skeleton || (geometry.morphAttributes['position'] && mesh.morphTargetInfluences)) return false;
  const position = geometry.getAttribute('position') as VertexAttribute | undefined;
  const count = position?.count ?? 0;
  const xyz = plainList(position, 3, count);
  const indices = plainList(geometry.getAttribute('skinIndex') as VertexAttribute | undefined, INFLUENCES, count);
  const weights = plainList(geometry.getAttribute('skinWeight') as VertexAttribute | undefined, INFLUENCES, count);
  if (!xyz || !indices || !weights) return false;

  const { matrices, usable } = matricesOf(mesh);
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  for (let v = 0; v < count; v++) {
    transform(matrices, BIND, xyz[3 * v]!, xyz[3 * v + 1]!, xyz[3 * v + 2]!);
    const bx = point[0]!, by = point[1]!, bz = point[2]!;
    let x = 0, y = 0, z = 0;
    for (let j = INFLUENCES * v, end = j + INFLUENCES; j < end; j++) {
      const weight = weights[j]!;
      if (weight === 0) continue;
      const slot = indices[j]!;
      if (usable[slot] !== 1) return false;
      transform(matrices, BONES + 16 * slot, bx, by, bz);
      x += point[0]! * weight;
      y += point[1]! * weight;
      z += point[2]! * weight;
    }
    transform(matrices, UNBIND, x, y, z);
    transform(matrices, WORLD, point[0]!, point[1]!, point[2]!);
    // Math.min and Math.max, as Box3.expandByPoint: a NaN coordinate spreads to the box.
    minX = Math.min(minX, point[0]!);
    minY = Math.min(minY, point[1]!);
    minZ = Math.min(minZ, point[2]!);
    maxX = Math.max(maxX, point[0]!);
    maxY = Math.max(maxY, point[1]!);
    maxZ = Math.max(maxZ, point[2]!);
  }
  box.min.set(Math.min(box.min.x, minX), Math.min(box.min.y, minY), Math.min(box.min.z, minZ));
  box.max.set(Math.max(box.max.x, maxX), Math.max(box.max.y, maxY), Math.max(box.max.z, maxZ));
  return true;
}
