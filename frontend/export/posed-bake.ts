// The posed bake: an export group's meshes as new geometries in their current
// pose (CPU skinning for skinned meshes), in STL axes and millimetres, each
// triangle facing the way the viewport draws it.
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
import { BOUNDS_SIZE, storeBounds } from '../rig/native-bounds';
import { turnTriangleList, turnedIndex } from './triangle-turn';

/** Scene units to STL units (millimetres per unit). */
const STL_SCALE = 1000;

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
 * The group's meshes as new geometries in their current pose, in STL space,
 * each triangle facing the way the viewport draws it. The caller owns (and
 * disposes) the result; its index arrays are the source meshes' own (not
 * copied: a large index is many megabytes of fresh memory), to be read, never
 * written, except for a mirrored mesh's, which are turned copies. World
 * matrices and the scene rig are expected to be current; visibility is not
 * consulted.
 */
export function bakeExportGroup(group: ExportGroupLike): BufferGeometry[] {
  const baked: BufferGeometry[] = [];
  for (const mesh of group.meshes) {
    if ((mesh as SkinnedMesh).isSkinnedMesh) {
      const geometry = bakeSkinnedPositions(mesh as SkinnedMesh, STL_SPACE);
      if (geometry) baked.push(geometry);
    } else if (!isUnderSkinnedMesh(mesh)) {
      baked.push(staticWorldPositions(mesh, STL_SPACE));
    }
  }
  // The STL writer makes its own facet normals: the vertex normals are made only if something reads them.
  for (const geometry of baked) if (geometry.getAttribute('position')) deferVertexNormals(geometry);
  return baked;
}

/** True when the mesh's parent, or any further ancestor, is a skinned mesh. */
export function isUnderSkinnedMesh(mesh: Object3D): boolean {
  for (let node = mesh.parent; node; node = node.parent) {
    if ((node as SkinnedMesh).isSkinnedMesh) return true;
  }
  return false;
}

/**
 * Gives the geometry a `normal` attribute that three's computeVertexNormals
 * makes from the positions and index at the moment it is first read (through
 * `attributes`, `getAttribute` or a walk over the attributes), and that is
 * then an ordinary attribute. Setting or deleting it works as on any other.
 */
function deferVertexNormals(geometry: BufferGeometry): void {
  const attributes = geometry.attributes as Record<string, unknown>;
  const settle = (value: unknown): void => {
    Object.defineProperty(attributes, 'normal', { value, writable: true, enumerable: true, configurable: true });
  };
  delete attributes['normal'];
  Object.defineProperty(attributes, 'normal', {
    enumerable: true,
    configurable: true,
    get() {
      delete attributes['normal'];
      geometry.computeVertexNormals();
      const made = attributes['normal'];
      settle(made);
      return made;
    },
    set: settle,
  });
}

/**
 * True while the geometry's `normal` attribute is still the deferred one of
 * deferVertexNormals, not yet read (and so not yet made).
 */
export function hasUnmadeVertexNormals(geometry: BufferGeometry): boolean {
  return typeof Object.getOwnPropertyDescriptor(geometry.attributes, 'normal')?.get === 'function';
}

/**
 * Where baked points go: into a 32-bit position list, carried on by a second
 * matrix (`then`, the turn into STL space) when there is one, each step
 * rounded to 32 bits as a position list stored in between would round it,
 * while the box of the stored points is gathered.
 */
class PointSink {
  readonly positions: Float32Array;
  /** min x, y, z, max x, y, z of the stored points, while all are finite. */
  readonly bounds = new Float64Array(BOUNDS_SIZE);
  allFinite = true;
  /** The elements of the second matrix, or null. */
  readonly then: ArrayLike<number> | null;

  constructor(count: number, then: Matrix4 | null) {
    this.positions = new Float32Array(count * 3);
    this.then = then && then.elements;
    this.bounds.set([Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity]);
  }

  /** Stores point v, whatever its values; the fast loops store finite points themselves. */
  store(v: number, x: number, y: number, z: number): void {
    const out = this.positions;
    const o = 3 * v;
    out[o] = x;
    out[o + 1] = y;
    out[o + 2] = z;
    const m = this.then;
    if (m !== null) {
      const px = out[o], py = out[o + 1], pz = out[o + 2];
      const w = 1 / (m[3] * px + m[7] * py + m[11] * pz + m[15]);
      out[o] = (m[0] * px + m[4] * py + m[8] * pz + m[12]) * w;
      out[o + 1] = (m[1] * px + m[5] * py + m[9] * pz + m[13]) * w;
      out[o + 2] = (m[2] * px + m[6] * py + m[10] * pz + m[14]) * w;
    }
    this.gather(out[o], out[o + 1], out[o + 2]);
  }

  gather(x: number, y: number, z: number): void {
    if (!(x - x === 0 && y - y === 0 && z - z === 0)) {
      this.allFinite = false;
      return;
    }
    const b = this.bounds;
    if (x < b[0]) b[0] = x;
    if (y < b[1]) b[1] = y;
    if (z < b[2]) b[2] = z;
    if (x > b[3]) b[3] = x;
    if (y > b[4]) b[4] = y;
    if (z > b[5]) b[5] = z;
  }

  /**
   * The geometry with the stored positions and the source's index, with its
   * bounding box and sphere: three's own when a point is not finite, which
   * treats such values its way, else the same values from the gathered box.
   * `turned`: each triangle's corner order is turned round.
   */
  finish(source: BufferGeometry, turned: boolean): BufferGeometry {
    const geometry = positionsWithIndexOf(source, this.positions, turned);
    if (this.allFinite) storeBounds(geometry, this.bounds, this.positions, this.positions.length / 3);
    else computeBounds(geometry);
    return geometry;
  }
}

/**
 * A new geometry holding the skinned mesh's current pose (linear blend over
 * its four influences) carried into the space of `then`, or null when it has
 * no positions or no skeleton. Morph targets are not applied. A mesh whose
 * world matrix mirrors gets its triangles turned (see mirrors).
 */
function bakeSkinnedPositions(mesh: SkinnedMesh, then: Matrix4): BufferGeometry | null {
  const source = mesh.geometry;
  const position = source.getAttribute('position') as VertexAttribute | undefined;
  const skeleton = mesh.skeleton;
  if (!position || !skeleton) return null;

  topmostAncestor(mesh).updateMatrixWorld(true);

  const skinIndex = source.getAttribute('skinIndex') as VertexAttribute | undefined;
  const skinWeight = source.getAttribute('skinWeight') as VertexAttribute | undefined;
  if (!skinIndex || !skinWeight) {
    console.warn(MISSING_SKIN_ATTRIBUTES_WARNING);
    return staticWorldPositions(mesh, then);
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
  const skin: SkinInput = {
    xyz: readComponents(position, 3),
    indices: readComponents(skinIndex, INFLUENCES),
    weights: readComponents(skinWeight, INFLUENCES),
    boneMatrices,
    boneCount,
    bind: mesh.bindMatrix.elements,
    unbind: mesh.bindMatrixInverse.elements,
    world: mesh.matrixWorld.elements,
  };
  const sink = new PointSink(vertexCount, then);
  const affine =
    isAffine(skin.bind, 0) &&
    isAffine(skin.unbind, 0) &&
    isAffine(skin.world, 0) &&
    allAffine(boneMatrices, boneCount) &&
    (then === null || isAffine(then.elements, 0));
  if (affine) skinAffine(skin, vertexCount, sink);
  else for (let v = 0; v < vertexCount; v++) skinVertex(skin, v, sink);

  const baked = sink.finish(source, mirrors(mesh));
  console.log(LOG_PREFIX + vertexCount + ' vertices, ' + boneCount + ' bones.');
  return baked;
}

/** What the skinning of one mesh reads. */
interface SkinInput {
  xyz: ArrayLike<number>;
  indices: ArrayLike<number>;
  weights: ArrayLike<number>;
  /** Column-major 4x4 per bone slot. */
  boneMatrices: Float64Array;
  boneCount: number;
  bind: ArrayLike<number>;
  unbind: ArrayLike<number>;
  world: ArrayLike<number>;
}

const scratchPoint = new Float64Array(3);

/**
 * Vertex v posed into the sink: bind matrix, the weighted blend of its
 * influences (renormalised unless the weights sum to 1 within 1e-6), inverse
 * bind matrix, world matrix, each matrix applied to the point with its
 * perspective divide.
 */
function skinVertex(skin: SkinInput, v: number, sink: PointSink): void {
  const { xyz, indices, weights, boneMatrices, boneCount } = skin;
  const point = scratchPoint;
  applyToPoint(skin.bind, 0, xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], point);
  const qx = point[0], qy = point[1], qz = point[2];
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
  applyToPoint(skin.unbind, 0, sx, sy, sz, point);
  applyToPoint(skin.world, 0, point[0], point[1], point[2], point);
  sink.store(v, point[0], point[1], point[2]);
}

/**
 * skinVertex for every vertex, when every matrix is affine (last row 0, 0, 0, 1):
 * for a finite point the divide is by exactly 1, so it is left out, and the
 * matrices are read from locals; the point then goes on into the sink's space
 * in the same loop. A vertex whose result is not finite takes skinVertex
 * itself, so every value is the one that skinVertex gives.
 */
function skinAffine(skin: SkinInput, vertexCount: number, sink: PointSink): void {
  const { xyz, indices, weights, boneMatrices: bm, boneCount } = skin;
  const [b0, b1, b2, , b4, b5, b6, , b8, b9, b10, , b12, b13, b14] = skin.bind as number[];
  const [u0, u1, u2, , u4, u5, u6, , u8, u9, u10, , u12, u13, u14] = skin.unbind as number[];
  const [w0, w1, w2, , w4, w5, w6, , w8, w9, w10, , w12, w13, w14] = skin.world as number[];
  const onward = sink.then !== null;
  const [t0, t1, t2, , t4, t5, t6, , t8, t9, t10, , t12, t13, t14] = (sink.then ?? IDENTITY) as number[];
  const out = sink.positions;
  for (let v = 0; v < vertexCount; v++) {
    const px = xyz[3 * v], py = xyz[3 * v + 1], pz = xyz[3 * v + 2];
    const qx = b0! * px + b4! * py + b8! * pz + b12!;
    const qy = b1! * px + b5! * py + b9! * pz + b13!;
    const qz = b2! * px + b6! * py + b10! * pz + b14!;
    let sx = 0, sy = 0, sz = 0, sum = 0;
    for (let j = INFLUENCES * v, end = j + INFLUENCES; j < end; j++) {
      const w = weights[j];
      if (!(w > 0)) continue;
      const i = indices[j];
      if (!(i >= 0 && i < boneCount) || i !== Math.floor(i)) continue;
      const m = 16 * i;
      sx += w * (bm[m] * qx + bm[m + 4] * qy + bm[m + 8] * qz + bm[m + 12]);
      sy += w * (bm[m + 1] * qx + bm[m + 5] * qy + bm[m + 9] * qz + bm[m + 13]);
      sz += w * (bm[m + 2] * qx + bm[m + 6] * qy + bm[m + 10] * qz + bm[m + 14]);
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
    const rx = u0! * sx + u4! * sy + u8! * sz + u12!;
    const ry = u1! * sx + u5! * sy + u9! * sz + u13!;
    const rz = u2! * sx + u6! * sy + u10! * sz + u14!;
    // The posed point as its 32-bit position, then in the sink's space.
    const x = Math.fround(w0! * rx + w4! * ry + w8! * rz + w12!);
    const y = Math.fround(w1! * rx + w5! * ry + w9! * rz + w13!);
    const z = Math.fround(w2! * rx + w6! * ry + w10! * rz + w14!);
    const o = 3 * v;
    out[o] = onward ? t0! * x + t4! * y + t8! * z + t12! : x;
    out[o + 1] = onward ? t1! * x + t5! * y + t9! * z + t13! : y;
    out[o + 2] = onward ? t2! * x + t6! * y + t10! * z + t14! : z;
    const fx = out[o], fy = out[o + 1], fz = out[o + 2];
    if (fx - fx === 0 && fy - fy === 0 && fz - fz === 0 && px - px === 0 && py - py === 0 && pz - pz === 0 && x - x === 0 && y - y === 0 && z - z === 0) {
      sink.gather(fx, fy, fz);
    } else {
      skinVertex(skin, v, sink);
    }
  }
}

const IDENTITY: readonly number[] = new Matrix4().elements;

/** Whether the column-major 4x4 matrix at m[at] has the last row 0, 0, 0, 1. */
function isAffine(m: ArrayLike<number>, at: number): boolean {
  return m[at + 3] === 0 && m[at + 7] === 0 && m[at + 11] === 0 && m[at + 15] === 1;
}

function allAffine(matrices: Float64Array, count: number): boolean {
  for (let k = 0; k < count; k++) if (!isAffine(matrices, 16 * k)) return false;
  return true;
}

/**
 * The mesh's geometry as it stands, carried into world space by its world
 * matrix, and on into the space of `then`.
 */
function staticWorldPositions(mesh: Mesh, then: Matrix4): BufferGeometry {
  const source = mesh.geometry;
  const position = source.getAttribute('position') as VertexAttribute | undefined;
  if (!position) return positionsWithIndexOf(source, null, false);
  const xyz = readComponents(position, 3);
  const count = position.count;
  const sink = new PointSink(count, then);
  const m = mesh.matrixWorld.elements;
  const stored = new Float32Array(3);
  for (let v = 0; v < count; v++) {
    // The copy of the positions as 32-bit floats, then the world matrix with its divide.
    stored[0] = xyz[3 * v];
    stored[1] = xyz[3 * v + 1];
    stored[2] = xyz[3 * v + 2];
    const x = stored[0], y = stored[1], z = stored[2];
    const w = 1 / (m[3] * x + m[7] * y + m[11] * z + m[15]);
    sink.store(v, (m[0] * x + m[4] * y + m[8] * z + m[12]) * w, (m[1] * x + m[5] * y + m[9] * z + m[13]) * w, (m[2] * x + m[6] * y + m[10] * z + m[14]) * w);
  }
  return sink.finish(source, mirrors(mesh));
}

/**
 * Whether the mesh's world matrix mirrors, so that the viewport draws its
 * triangles' other side as the front: the test of three's renderer, which
 * judges a skinned mesh by the same matrix.
 */
function mirrors(mesh: Mesh): boolean {
  return mesh.matrixWorld.determinant() < 0;
}

/**
 * A new geometry with only the given 32-bit positions and the source's index
 * (its own array): no other attributes, morph targets or groups.
 * `turned`: the 2nd and 3rd corner of each triangle trade places, in a copy of
 * the index, or else in the positions (which are the bake's own).
 */
function positionsWithIndexOf(source: BufferGeometry, positions: Float32Array | null, turned: boolean): BufferGeometry {
  const geometry = new BufferGeometry();
  if (positions) geometry.setAttribute('position', new BufferAttribute(positions, 3));
  const index = source.index;
  if (index) {
    const array = turned ? turnedIndex(index.array) : index.array;
    geometry.setIndex(new BufferAttribute(array, 1));
  } else if (turned && positions) {
    turnTriangleList(positions);
  }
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
