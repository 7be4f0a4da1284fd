import {
  BufferAttribute,
  BufferGeometry,
  Matrix4,
  type InterleavedBufferAttribute,
  type Mesh,
  type Object3D,
  type SkinnedMesh,
} from 'three';
import type { ExportGroupLike } from './export-types';

/** Scene units to STL units (millimetres per unit). */
export const STL_SCALE = 1000;

/** A weight sum this small means the vertex has no usable influence. */
const MIN_WEIGHT_SUM = 1e-12;
/** Weight sums this close to 1 are used as they are. */
const WEIGHT_SUM_TOLERANCE = 1e-6;
const INFLUENCES = 4;

const LOG_PREFIX = 'Index 3 direct skin bake: ';
export const MISSING_SKIN_ATTRIBUTES_WARNING =
  LOG_PREFIX + 'missing skinIndex/skinWeight; falling back to static world geometry.';

type VertexAttribute = BufferAttribute | InterleavedBufferAttribute;

/** +90° about X, then × 1000: world (x, y, z) becomes (1000 x, −1000 z, 1000 y). */
const STL_SPACE = new Matrix4().set(
  STL_SCALE, 0, 0, 0,
  0, 0, -STL_SCALE, 0,
  0, STL_SCALE, 0, 0,
  0, 0, 0, 1,
);

/**
 * The group's meshes as new geometries in their current pose, in STL space. The
 * caller owns (and disposes) the result. World matrices and the scene rig are
 * expected to be current; visibility is not consulted.
 */
export function bakeExportGroup(group: ExportGroupLike): BufferGeometry[] {
  const baked: BufferGeometry[] = [];
  for (const mesh of group.meshes) {
    if ((mesh as SkinnedMesh).isSkinnedMesh) {
      const geometry = bakeSkinnedMesh(mesh as SkinnedMesh);
      if (geometry) baked.push(geometry);
    } else if (!isUnderSkinnedMesh(mesh)) {
      baked.push(staticWorldCopy(mesh));
    }
  }
  for (const geometry of baked) toStlSpace(geometry);
  return baked;
}

/** True when the mesh's parent, or any further ancestor, is a skinned mesh. */
export function isUnderSkinnedMesh(mesh: Object3D): boolean {
  for (let node = mesh.parent; node; node = node.parent) {
    if ((node as SkinnedMesh).isSkinnedMesh) return true;
  }
  return false;
}

/** Turns a geometry into STL axes and units in place and recomputes its normals. */
export function toStlSpace(geometry: BufferGeometry): void {
  if (!geometry.getAttribute('position')) return;
  geometry.applyMatrix4(STL_SPACE);
  geometry.computeVertexNormals();
}

/**
 * A new world-space geometry holding the skinned mesh's current pose (linear
 * blend over its four influences), or null when it has no positions or no
 * skeleton. Morph targets are not applied.
 */
export function bakeSkinnedMesh(mesh: SkinnedMesh): BufferGeometry | null {
  const source = mesh.geometry;
  const position = source.getAttribute('position') as VertexAttribute | undefined;
  const skeleton = mesh.skeleton;
  if (!position || !skeleton) return null;

  topmostAncestor(mesh).updateMatrixWorld(true);

  const skinIndex = source.getAttribute('skinIndex') as VertexAttribute | undefined;
  const skinWeight = source.getAttribute('skinWeight') as VertexAttribute | undefined;
  if (!skinIndex || !skinWeight) {
    console.warn(MISSING_SKIN_ATTRIBUTES_WARNING);
    return staticWorldCopy(mesh);
  }

  const bones = skeleton.bones;
  const boneCount = bones.length;
  // Column-major 4x4 per slot: bone world matrix × inverse bind matrix, or identity.
  const boneMatrices = new Float64Array(16 * boneCount);
  const slot = new Matrix4();
  for (let k = 0; k < boneCount; k++) {
    const bone = bones[k];
    const inverse = skeleton.boneInverses[k];
    if (bone && inverse) slot.multiplyMatrices(bone.matrixWorld, inverse);
    else slot.identity();
    boneMatrices.set(slot.elements, 16 * k);
  }

  const vertexCount = position.count;
  const xyz = readComponents(position, 3);
  const indices = readComponents(skinIndex, INFLUENCES);
  const weights = readComponents(skinWeight, INFLUENCES);
  const bind = mesh.bindMatrix.elements;
  const unbind = mesh.bindMatrixInverse.elements;
  const world = mesh.matrixWorld.elements;
  const posed = new Float32Array(vertexCount * 3);
  const point = new Float64Array(3);
  const bound = new Float64Array(3);

  for (let v = 0; v < vertexCount; v++) {
    applyToPoint(bind, 0, xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], bound);
    const qx = bound[0], qy = bound[1], qz = bound[2];
    let sx = 0, sy = 0, sz = 0, sum = 0;
    for (let j = INFLUENCES * v, end = j + INFLUENCES; j < end; j++) {
      const w = weights[j];
      if (!(w > 0)) continue; // NaN counts as 0
      const i = indices[j];
      if (!(i >= 0 && i < boneCount) || i !== Math.floor(i)) continue;
      applyToPoint(boneMatrices, 16 * i, qx, qy, qz, point);
      sx += w * point[0];
      sy += w * point[1];
      sz += w * point[2];
      sum += w;
    }
    if (sum > MIN_WEIGHT_SUM) {
      if (Math.abs(sum - 1) > WEIGHT_SUM_TOLERANCE) {
        sx /= sum;
        sy /= sum;
        sz /= sum;
      }
    } else {
      sx = qx;
      sy = qy;
      sz = qz;
    }
    applyToPoint(unbind, 0, sx, sy, sz, point);
    applyToPoint(world, 0, point[0], point[1], point[2], point);
    posed[3 * v] = point[0];
    posed[3 * v + 1] = point[1];
    posed[3 * v + 2] = point[2];
  }

  const baked = computeBounds(positionsWithIndexOf(source, posed));
  console.log(LOG_PREFIX + vertexCount + ' vertices, ' + boneCount + ' bones.');
  return baked;
}

/** The mesh's geometry as it stands, carried into world space by its world matrix. */
function staticWorldCopy(mesh: Mesh): BufferGeometry {
  const source = mesh.geometry;
  const position = source.getAttribute('position') as VertexAttribute | undefined;
  const copy = positionsWithIndexOf(source, position ? toFloat32(readComponents(position, 3)) : null);
  copy.applyMatrix4(mesh.matrixWorld);
  return computeBounds(copy);
}

/**
 * A new geometry with only the given 32-bit positions and a copy of the source's
 * index: no other attributes, morph targets or groups.
 */
function positionsWithIndexOf(source: BufferGeometry, positions: Float32Array | null): BufferGeometry {
  const geometry = new BufferGeometry();
  if (positions) geometry.setAttribute('position', new BufferAttribute(positions, 3));
  const index = source.index;
  if (index) geometry.setIndex(new BufferAttribute(index.array.slice(), 1));
  return geometry;
}

function computeBounds(geometry: BufferGeometry): BufferGeometry {
  if (geometry.getAttribute('position')) {
    geometry.computeBoundingBox();
    geometry.computeBoundingSphere();
  }
  return geometry;
}

/**
 * The attribute's first `size` components per vertex as numbers (normalised
 * values denormalised, components beyond the item size 0). A plain array of the
 * right layout is used directly; it is only read, never written.
 */
function readComponents(attribute: VertexAttribute, size: number): ArrayLike<number> {
  const array = attribute.array;
  if (
    !(attribute as InterleavedBufferAttribute).isInterleavedBufferAttribute &&
    !attribute.normalized &&
    attribute.itemSize === size
  ) {
    return array;
  }
  const count = attribute.count;
  const itemSize = attribute.itemSize;
  const out = new Float64Array(count * size);
  for (let v = 0; v < count; v++) {
    const o = v * size;
    out[o] = attribute.getX(v);
    if (size > 1 && itemSize > 1) out[o + 1] = attribute.getY(v);
    if (size > 2 && itemSize > 2) out[o + 2] = attribute.getZ(v);
    if (size > 3 && itemSize > 3) out[o + 3] = attribute.getW(v);
  }
  return out;
}

function toFloat32(values: ArrayLike<number>): Float32Array {
  return values instanceof Float32Array ? values.slice() : Float32Array.from(values);
}

/**
 * The column-major 4x4 matrix at m[at] applied to the point (x, y, z, 1), with the
 * same perspective divide as three's `Vector3.applyMatrix4`; result into `out`.
 */
function applyToPoint(m: ArrayLike<number>, at: number, x: number, y: number, z: number, out: Float64Array): void {
  const w = 1 / (m[at + 3] * x + m[at + 7] * y + m[at + 11] * z + m[at + 15]);
  out[0] = (m[at] * x + m[at + 4] * y + m[at + 8] * z + m[at + 12]) * w;
  out[1] = (m[at + 1] * x + m[at + 5] * y + m[at + 9] * z + m[at + 13]) * w;
  out[2] = (m[at + 2] * x + m[at + 6] * y + m[at + 10] * z + m[at + 14]) * w;
}

function topmostAncestor(object: Object3D): Object3D {
  let node = object;
  while (node.parent) node = node.parent;
  return node;
}
