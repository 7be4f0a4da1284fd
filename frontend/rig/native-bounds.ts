// Bounding box and sphere of the native rig's meshes from their typed
// position lists, giving the values of three.js computeBoundingBox and
// computeBoundingSphere: the box of the points, and the sphere about the box
// centre through the farthest point. Bounds are kept as six numbers
// (min x, y, z, max x, y, z) so that the skinning can gather them while it
// writes the positions. The positions here are never NaN.
import { Box3, Sphere, type BufferGeometry } from 'three';

export const BOUNDS_SIZE = 6;

/** Makes `bounds` the empty box (min +Infinity, max -Infinity). */
export function emptyBounds(bounds: Float64Array): void {
  bounds[0] = bounds[1] = bounds[2] = Infinity;
  bounds[3] = bounds[4] = bounds[5] = -Infinity;
}

/** Grows `bounds` by the points `from` .. `to` - 1 of `positions` (x, y, z per point). */
export function expandBoundsByRange(positions: Float32Array, from: number, to: number, bounds: Float64Array): void {
  let minX = bounds[0]!, minY = bounds[1]!, minZ = bounds[2]!;
  let maxX = bounds[3]!, maxY = bounds[4]!, maxZ = bounds[5]!;
  for (let o = from * 3, end = to * 3; o < end; o += 3) {
    const x = positions[o]!, y = positions[o + 1]!, z = positions[o + 2]!;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
  }
  bounds[0] = minX; bounds[1] = minY; bounds[2] = minZ;
  bounds[3] = maxX; bounds[4] = maxY; bounds[5] = maxZ;
}

/** Grows `bounds` by the points of `positions` whose numbers `list` holds. */
export function expandBoundsByList(positions: Float32Array, list: Uint32Array, bounds: Float64Array): void {
  let minX = bounds[0]!, minY = bounds[1]!, minZ = bounds[2]!;
  let maxX = bounds[3]!, maxY = bounds[4]!, maxZ = bounds[5]!;
  for (let i = 0; i < list.length; i++) {
    const o = list[i]! * 3;
    const x = positions[o]!, y = positions[o + 1]!, z = positions[o + 2]!;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
  }
  bounds[0] = minX; bounds[1] = minY; bounds[2] = minZ;
  bounds[3] = maxX; bounds[4] = maxY; bounds[5] = maxZ;
}

/** The largest squared distance from (cx, cy, cz) to the points `from` .. `to` - 1, at least `start`. */
function maxDistanceSquaredInRange(
  positions: Float32Array,
  from: number,
  to: number,
  cx: number,
  cy: number,
  cz: number,
  start: number,
): number {
  let max = start;
  for (let o = from * 3, end = to * 3; o < end; o += 3) {
    const dx = cx - positions[o]!, dy = cy - positions[o + 1]!, dz = cz - positions[o + 2]!;
    const d = dx * dx + dy * dy + dz * dz;
    if (d > max) max = d;
  }
  return max;
}

/** The largest squared distance from (cx, cy, cz) to the listed points, at least `start`. */
export function maxDistanceSquaredInList(
  positions: Float32Array,
  list: Uint32Array,
  cx: number,
  cy: number,
  cz: number,
  start: number,
): number {
  let max = start;
  for (let i = 0; i < list.length; i++) {
    const o = list[i]! * 3;
    const dx = cx - positions[o]!, dy = cy - positions[o + 1]!, dz = cz - positions[o + 2]!;
    const d = dx * dx + dy * dy + dz * dz;
    if (d > max) max = d;
  }
  return max;
}

/**
 * Stores `bounds` as the geometry's bounding box and sets its bounding
 * sphere's centre to the box centre ((0, 0, 0) for an empty box) and its
 * radius to 0; the caller sets the radius. The box and sphere objects are made
 * once per geometry and reused.
 */
export function storeBoundingBox(geometry: BufferGeometry, bounds: Float64Array): Sphere {
  const box = (geometry.boundingBox ??= new Box3());
  box.min.set(bounds[0]!, bounds[1]!, bounds[2]!);
  box.max.set(bounds[3]!, bounds[4]!, bounds[5]!);
  const sphere = (geometry.boundingSphere ??= new Sphere());
  box.getCenter(sphere.center);
  sphere.radius = 0;
  return sphere;
}

/** Bounding box and sphere of the geometry from the first `count` points of `positions`, whose box is `bounds`. */
export function storeBounds(geometry: BufferGeometry, bounds: Float64Array, positions: Float32Array, count: number): void {
  const sphere = storeBoundingBox(geometry, bounds);
  const { x, y, z } = sphere.center;
  sphere.radius = Math.sqrt(maxDistanceSquaredInRange(positions, 0, count, x, y, z, 0));
}
