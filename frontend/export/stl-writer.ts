import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute } from 'three';

/** Text that every STL header starts with; the file's name follows it. */
export const STL_HEADER_PREFIX = 'Quillmoor3D ';
export const STL_HEADER_BYTES = 80;
export const STL_TRIANGLE_BYTES = 50;
/** Header plus the 32-bit triangle count. */
export const STL_PREAMBLE_BYTES = STL_HEADER_BYTES + 4;

const FLOAT32_MAX = 3.4028234663852886e38;
/** Whether typed arrays store numbers little-endian, as STL does. */
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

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
 * `byteOrderViews` is for tests: false writes through a DataView, as on a
 * big-endian machine.
 */
export function writeBinaryStl(
  geometries: readonly BufferGeometry[],
  name: string,
  byteOrderViews = LITTLE_ENDIAN,
): Uint8Array<ArrayBuffer> {
  let triangles = 0;
  for (const geometry of geometries) triangles += stlTriangleCount(geometry);

  const buffer = new ArrayBuffer(STL_PREAMBLE_BYTES + STL_TRIANGLE_BYTES * triangles);
  const bytes = new Uint8Array(buffer);
  writeHeader(bytes, STL_HEADER_PREFIX + name);
  new DataView(buffer).setUint32(STL_HEADER_BYTES, triangles, true);

  const records = new TriangleRecords(buffer, byteOrderViews);
  let first = 0;
  for (const geometry of geometries) {
    const position = geometry.getAttribute('position') as PositionAttribute | undefined;
    if (!position) continue;
    const count = stlTriangleCount(geometry);
    if (count === 0) continue;
    const coordinates = readCoordinates(position);
    const index = geometry.index;
    if (index) writeIndexedTriangles(records, first, coordinates, index.array, count);
    else writeTriangleList(records, first, coordinates, count);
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
 * The 50-byte triangle records of the file's buffer. Records start at even
 * offsets (84 + 50 t), every other one on a 4-byte boundary: those take their
 * twelve floats straight through a float view, the others through a scratch
 * record copied as 16-bit halves. Either way each value is rounded to the
 * nearest 32-bit float, as DataView.setFloat32 does; where typed arrays are not
 * little-endian, the DataView writes them instead.
 */
class TriangleRecords {
  private readonly floats: Float32Array;
  private readonly halves: Uint16Array;
  private readonly view: DataView;
  private readonly scratch = new Float32Array(12);
  private readonly scratchHalves = new Uint16Array(this.scratch.buffer);

  constructor(
    buffer: ArrayBuffer,
    private readonly byteOrderViews: boolean,
  ) {
    this.floats = new Float32Array(buffer, 0, buffer.byteLength >> 2);
    this.halves = new Uint16Array(buffer, 0, buffer.byteLength >> 1);
    this.view = new DataView(buffer);
  }

  /** Record t: the normal, then A, B and C; the attribute byte count stays 0 from the zero-filled buffer. */
  write(
    t: number,
    nx: number, ny: number, nz: number,
    ax: number, ay: number, az: number,
    bx: number, by: number, bz: number,
    cx: number, cy: number, cz: number,
  ): void {
    if (!this.byteOrderViews) {
      this.writeThroughView(t, nx, ny, nz, ax, ay, az, bx, by, bz, cx, cy, cz);
      return;
    }
    const aligned = (t & 1) === 0;
    const f = aligned ? this.floats : this.scratch;
    const o = aligned ? (STL_PREAMBLE_BYTES >> 2) + (STL_TRIANGLE_BYTES >> 2) * t + (t >> 1) : 0;
    f[o] = nx;
    f[o + 1] = ny;
    f[o + 2] = nz;
    f[o + 3] = ax;
    f[o + 4] = ay;
    f[o + 5] = az;
    f[o + 6] = bx;
    f[o + 7] = by;
    f[o + 8] = bz;
    f[o + 9] = cx;
    f[o + 10] = cy;
    f[o + 11] = cz;
    if (aligned) return;
    const halves = this.halves;
    const from = this.scratchHalves;
    const h = (STL_PREAMBLE_BYTES + STL_TRIANGLE_BYTES * t) >> 1;
    for (let k = 0; k < 24; k++) halves[h + k] = from[k]!;
  }

  private writeThroughView(
    t: number,
    nx: number, ny: number, nz: number,
    ax: number, ay: number, az: number,
    bx: number, by: number, bz: number,
    cx: number, cy: number, cz: number,
  ): void {
    const view = this.view;
    const offset = STL_PREAMBLE_BYTES + STL_TRIANGLE_BYTES * t;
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

function writeIndexedTriangles(
  records: TriangleRecords,
  first: number,
  xyz: Coordinates,
  index: IndexArray,
  count: number,
): void {
  for (let t = 0, k = 0; t < count; t++, k += 3) {
    writeTriangle(records, first + t, xyz, 3 * index[k], 3 * index[k + 1], 3 * index[k + 2]);
  }
}

function writeTriangleList(records: TriangleRecords, first: number, xyz: Coordinates, count: number): void {
  for (let t = 0, a = 0; t < count; t++, a += 9) {
    writeTriangle(records, first + t, xyz, a, a + 3, a + 6);
  }
}

/**
 * Record t for the vertices starting at xyz[a], xyz[b], xyz[c]. A vertex index
 * past the end reads as undefined, which the arithmetic turns into NaN and the
 * writer into 0, like any other value that is not finite.
 */
function writeTriangle(records: TriangleRecords, t: number, xyz: Coordinates, a: number, b: number, c: number): void {
  const ax = xyz[a], ay = xyz[a + 1], az = xyz[a + 2];
  const bx = xyz[b], by = xyz[b + 1], bz = xyz[b + 2];
  const cx = xyz[c], cy = xyz[c + 1], cz = xyz[c + 2];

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
    records.write(
      t,
      finite32(nx), finite32(ny), finite32(nz),
      finite32(ax), finite32(ay), finite32(az),
      finite32(bx), finite32(by), finite32(bz),
      finite32(cx), finite32(cy), finite32(cz),
    );
    return;
  }
  records.write(t, nx, ny, nz, ax, ay, az, bx, by, bz, cx, cy, cz);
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
