// Vertex normals of the native rig's meshes over their typed arrays, giving
// the values of three.js computeVertexNormals without its per-vertex objects:
// the same arithmetic, the same float32 rounding of sums and face normals.
import { BufferAttribute, type BufferGeometry } from 'three';

/**
 * The geometry's normal list, one normal per vertex: the existing one, or a
 * new attribute when it is missing or of another size (made once per geometry).
 */
export function normalArrayOf(geometry: BufferGeometry, vertexCount: number): Float32Array {
  const existing = geometry.getAttribute('normal') as BufferAttribute | undefined;
  if (existing !== undefined && existing.count === vertexCount && existing.itemSize === 3 && existing.array instanceof Float32Array) {
    existing.needsUpdate = true;
    return existing.array;
  }
  const attribute = new BufferAttribute(new Float32Array(vertexCount * 3), 3);
  geometry.setAttribute('normal', attribute);
  return attribute.array as Float32Array;
}

/**
 * Smooth normals of an indexed triangle mesh: every vertex gets the normalised
 * sum of the (area-weighted) normals of the triangles that use it; a vertex of
 * no triangle gets (0, 0, 0). `index` holds whole triangles of vertices below
 * `vertexCount`; an incomplete last triangle is ignored.
 */
export function computeIndexedNormals(
  positions: Float32Array,
  index: Uint16Array | Uint32Array,
  vertexCount: number,
  normals: Float32Array,
): void {
  normals.fill(0, 0, vertexCount * 3);
  const end = index.length - (index.length % 3);
  for (let i = 0; i < end; i += 3) {
    const a = index[i]! * 3;
    const b = index[i + 1]! * 3;
    const c = index[i + 2]! * 3;
    const bx = positions[b]!;
    const by = positions[b + 1]!;
    const bz = positions[b + 2]!;
    // (C - B) × (A - B), as three.js takes it.
    const ux = positions[c]! - bx;
    const uy = positions[c + 1]! - by;
    const uz = positions[c + 2]! - bz;
    const vx = positions[a]! - bx;
    const vy = positions[a + 1]! - by;
    const vz = positions[a + 2]! - bz;
    const nx = uy * vz - uz * vy;
    const ny = uz * vx - ux * vz;
    const nz = ux * vy - uy * vx;
    // All three sums are read before any is written, so a corner named twice
    // in one triangle takes its face once, as in three.js.
    const ax = normals[a]! + nx, ay = normals[a + 1]! + ny, az = normals[a + 2]! + nz;
    const bsx = normals[b]! + nx, bsy = normals[b + 1]! + ny, bsz = normals[b + 2]! + nz;
    const cx = normals[c]! + nx, cy = normals[c + 1]! + ny, cz = normals[c + 2]! + nz;
    normals[a] = ax;
    normals[a + 1] = ay;
    normals[a + 2] = az;
    normals[b] = bsx;
    normals[b + 1] = bsy;
    normals[b + 2] = bsz;
    normals[c] = cx;
    normals[c + 1] = cy;
    normals[c + 2] = cz;
  }
  normalizeNormals(normals, vertexCount);
}

/** Scales each of the first `count` normals to unit length; a zero normal stays zero. */
function normalizeNormals(normals: Float32Array, count: number): void {
  const end = count * 3;
  for (let o = 0; o < end; o += 3) {
    const x = normals[o]!;
    const y = normals[o + 1]!;
    const z = normals[o + 2]!;
    const scale = 1 / (Math.sqrt(x * x + y * y + z * z) || 1);
    normals[o] = x * scale;
    normals[o + 1] = y * scale;
    normals[o + 2] = z * scale;
  }
}

/**
 * Flat normals of a triangle list without index (three corners per triangle):
 * each corner gets its triangle's unit normal. Corners of an incomplete last
 * triangle get (0, 0, 0).
 */
export function computeFlatNormals(positions: Float32Array, vertexCount: number, normals: Float32Array): void {
  const whole = vertexCount - (vertexCount % 3);
  const end = whole * 3;
  for (let a = 0; a < end; a += 9) {
    const b = a + 3;
    const c = a + 6;
    const bx = positions[b]!;
    const by = positions[b + 1]!;
    const bz = positions[b + 2]!;
    const ux = positions[c]! - bx;
    const uy = positions[c + 1]! - by;
    const uz = positions[c + 2]! - bz;
    const vx = positions[a]! - bx;
    const vy = positions[a + 1]! - by;
    const vz = positions[a + 2]! - bz;
    // Rounded to float32 before normalising, as three.js stores the face normal first.
    const nx = Math.fround(uy * vz - uz * vy);
    const ny = Math.fround(uz * vx - ux * vz);
    const nz = Math.fround(ux * vy - uy * vx);
    const scale = 1 / (Math.sqrt(nx * nx + ny * ny + nz * nz) || 1);
    const x = nx * scale;
    const y = ny * scale;
    const z = nz * scale;
    normals[a] = x;
    normals[a + 1] = y;
    normals[a + 2] = z;
    normals[b] = x;
    normals[b + 1] = y;
    normals[b + 2] = z;
    normals[c] = x;
    normals[c + 1] = y;
    normals[c + 2] = z;
  }
  normals.fill(0, end, vertexCount * 3);
}
