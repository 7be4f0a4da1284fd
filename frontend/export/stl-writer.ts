// The binary STL writer: the header with the file's name, the triangle count
// and one record per triangle with its facet normal, from any number of baked
// geometries.
import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute } from 'three';

/** Text that every STL header starts with; the file's name follows it. */
const STL_HEADER_PREFIX = 'Quillmoor3D ';
const STL_HEADER_BYTES = 80;
const STL_TRIANGLE_BYTES = 50;
/** Header plus the 32-bit triangle count. */
const STL_PREAMBLE_BYTES = STL_HEADER_BYTES + 4;

const FLOAT32_MAX = 3.4028234663852886e38;

type PositionAttribute = BufferAttribute | InterleavedBufferAttribute;
type Coordinates = Float32Array | Float64Array;
type IndexArray = ArrayLike<number>;

/** Whole triangles that a geometry contributes; 0 without a `position` attribute. */
export function stlTriangleCount(geometry: BufferGeometry): number {
  const position = geometry.getAttribute('position') as PositionAttribute | undefined;
  if (!position) return 0;
  const entries = geometry.index ? geometry.index.count : position.count;
  return Math.floor(entries / 3);
}

/**
 * Builds one binary STL file from the triangles of the geometries, in list order.
 * Reads only `position` and the index; the geometries are left untouched.
 */
export function writeBinaryStl(geometries: readonly BufferGeometry[], name: string): Uint8Array<ArrayBuffer> {
  let triangles = 0;
  for (const geometry of geometries) triangles += stlTriangleCount(geometry);

  const buffer = new ArrayBuffer(STL_PREAMBLE_BYTES + STL_TRIANGLE_BYTES * triangles);
  const bytes = new Uint8Array(buffer);
  writeHeader(bytes, STL_HEADER_PREFIX + name);
  const view = new DataView(buffer);
  view.setUint32(STL_HEADER_BYTES, triangles, true);

  let first = 0;
  for (const geometry of geometries) {
    const position = geometry.getAttribute('position') as PositionAttribute | undefined;
    if (!position) continue;
    const count = stlTriangleCount(geometry);
    if (count === 0) continue;
    writeTriangles(view, first, readCoordinates(position), geometry.index ? geometry.index.array : null, count);
    first += count;
  }
  return bytes;
}

/** One byte per UTF-16 code unit (its low 8 bits), at most 80; the rest stays 0. */
function writeHeader(bytes: Uint8Array, text: string): void {
  const length = Math.min(STL_HEADER_BYTES, text.length);
  for (let i = 0; i < length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
}

/**
 * The vertex coordinates as a flat x, y, z array. A plain 32-bit float array is used
 * as it stands; any other storage (interleaved, normalised, integer, 64-bit) is read
 * through the attribute's accessors into a new array (once per geometry), with
 * finite values held inside the 32-bit range, so that every finite coordinate the
 * writer sees is one that a 32-bit float can hold.
 */
function readCoordinates(position: PositionAttribute): Coordinates {
  const array = position.array;
  if (
    array instanceof Float32Array &&
    position.itemSize === 3 &&
    !(position as InterleavedBufferAttribute).isInterleavedBufferAttribute
  ) {
    return array;
  }
  const count = position.count;
  const out = new Float64Array(count * 3);
  for (let i = 0, j = 0; i < count; i++, j += 3) {
    out[j] = clampToFloat32Range(position.getX(i));
    out[j + 1] = clampToFloat32Range(position.getY(i));
    out[j + 2] = clampToFloat32Range(position.getZ(i));
  }
  return out;
}

/**
 * Records first .. first + count - 1: the triangles of consecutive index
 * triples, or of consecutive vertex triples without an index. A vertex index
 * past the end reads as undefined, which the arithmetic turns into NaN and the
 * writer into 0, like any other value that is not finite. One loop does all of
 * a geometry, so that it is compiled once, early in a long export.
 */
function writeTriangles(view: DataView, first: number, xyz: Coordinates, index: IndexArray | null, count: number): void {
  for (let t = 0; t < count; t++) {
    let a: number, b: number, c: number;
    if (index !== null) {
      a = 3 * index[3 * t];
      b = 3 * index[3 * t + 1];
      c = 3 * index[3 * t + 2];
    } else {
      a = 9 * t;
      b = a + 3;
      c = a + 6;
    }
    let ax = xyz[a], ay = xyz[a + 1], az = xyz[a + 2];
    let bx = xyz[b], by = xyz[b + 1], bz = xyz[b + 2];
    let cx = xyz[c], cy = xyz[c + 1], cz = xyz[c + 2];

    // (C - B) x (A - B), normalised unless its length is 0 or NaN.
    const ux = cx - bx, uy = cy - by, uz = cz - bz;
    const vx = ax - bx, vy = ay - by, vz = az - bz;
    let nx = uy * vz - uz * vy;
    let ny = uz * vx - ux * vz;
    let nz = ux * vy - uy * vx;
    const length = Math.sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0) {
      nx /= length;
      ny /= length;
      nz /= length;
    }

    // Coordinates lie within the 32-bit range (see readCoordinates), so their sum is
    // finite exactly when all nine are; the normal is then finite as well.
    const sum = ax + ay + az + bx + by + bz + cx + cy + cz;
    if (sum - sum !== 0) {
      nx = finite32(nx); ny = finite32(ny); nz = finite32(nz);
      ax = finite32(ax); ay = finite32(ay); az = finite32(az);
      bx = finite32(bx); by = finite32(by); bz = finite32(bz);
      cx = finite32(cx); cy = finite32(cy); cz = finite32(cz);
    }

    // The record; its attribute byte count stays 0 from the zero-filled buffer.
    const offset = STL_PREAMBLE_BYTES + STL_TRIANGLE_BYTES * (first + t);
    view.setFloat32(offset, nx, true);
    view.setFloat32(offset + 4, ny, true);
    view.setFloat32(offset + 8, nz, true);
    view.setFloat32(offset + 12, ax, true);
    view.setFloat32(offset + 16, ay, true);
    view.setFloat32(offset + 20, az, true);
    view.setFloat32(offset + 24, bx, true);
    view.setFloat32(offset + 28, by, true);
    view.setFloat32(offset + 32, bz, true);
    view.setFloat32(offset + 36, cx, true);
    view.setFloat32(offset + 40, cy, true);
    view.setFloat32(offset + 44, cz, true);
  }
}

/** 0 for a value that is not finite (undefined included), else the value within the 32-bit range. */
function finite32(value: number | undefined): number {
  return value !== undefined && value - value === 0 ? clampToFloat32Range(value) : 0;
}

/**
 * A finite value beyond the 32-bit range is held at the largest 32-bit float (its
 * nearest one), so that nothing infinite reaches the file.
 */
function clampToFloat32Range(value: number): number {
  if (value > FLOAT32_MAX) return FLOAT32_MAX;
  if (value < -FLOAT32_MAX) return -FLOAT32_MAX;
  return value;
}
