// How many times a closed triangle mesh winds about given points: 1 inside a
// solid that faces outward, 0 outside it, -1 inside one that faces inward.
// Counted along a ray from each point towards +x: each triangle that the ray
// passes through counts 1 when it faces +x and -1 when it faces -x. A ray that
// meets the mesh on an edge or a corner is counted once there, by a fixed rule
// on the edge's direction, so that it gets the answer of the rays beside it.
// The points are sorted into a grid across y and z, so that one pass over the
// triangles answers them all. Also the points just behind triangles, where a
// mesh that faces outward winds once. Plain arrays, no geometry library.

/** The winding number of the mesh about each point (x, y, z per point). */
export function windingNumbers(positions: Float32Array, triangles: Uint32Array, points: Float64Array): Int32Array {
  const count = Math.floor(points.length / 3);
  const winding = new Int32Array(count);
  if (count === 0) return winding;
  const grid = new PointGrid(points, count);
  const { start, order } = grid;
  const p = positions;
  for (let o = 0; o + 2 < triangles.length; o += 3) {
    const a = 3 * triangles[o]!, b = 3 * triangles[o + 1]!, c = 3 * triangles[o + 2]!;
    const ay = p[a + 1]!, az = p[a + 2]!, by = p[b + 1]!, bz = p[b + 2]!, cy = p[c + 1]!, cz = p[c + 2]!;
    // Seen along x: its area, twice, signed; zero when the triangle stands edge-on to the rays.
    const facing = (by - ay) * (cz - az) - (bz - az) * (cy - ay);
    if (facing === 0) continue;
    const loY = Math.min(ay, by, cy), hiY = Math.max(ay, by, cy), loZ = Math.min(az, bz, cz), hiZ = Math.max(az, bz, cz);
    if (!grid.meets(loY, hiY, loZ, hiZ)) continue;
    const y0 = grid.column(loY, 1), y1 = grid.column(hiY, 1), z0 = grid.column(loZ, 2), z1 = grid.column(hiZ, 2);
    for (let y = y0; y <= y1; y++) {
      for (let z = z0; z <= z1; z++) {
        const cell = grid.cellIndex(y, z);
        for (let i = start[cell]!; i < start[cell + 1]!; i++) {
          const k = order[i]!;
          const py = points[3 * k + 1]!, pz = points[3 * k + 2]!;
          if (py < loY || py > hiY || pz < loZ || pz > hiZ) continue;
          // Counter-clockwise seen along x: the edges taken B to C, C to A, A to B, or the other way round when it faces -x.
          const wa = facing > 0 ? side(by, bz, cy, cz, py, pz) : side(cy, cz, by, bz, py, pz);
          if (wa < 0) continue;
          const wb = facing > 0 ? side(cy, cz, ay, az, py, pz) : side(ay, az, cy, cz, py, pz);
          if (wb < 0) continue;
          const wc = facing > 0 ? side(ay, az, by, bz, py, pz) : side(by, bz, ay, az, py, pz);
          if (wc < 0) continue;
          const total = wa + wb + wc;
          if (total <= 0) continue;
          // Where the ray meets the triangle's plane, from the corners' weights.
          const x = (wa * p[a]! + wb * p[b]! + wc * p[c]!) / total;
          if (x > points[3 * k]!) winding[k]! += facing > 0 ? 1 : -1;
        }
      }
    }
  }
  return winding;
}

/**
 * Which side of the edge from (uy, uz) to (vy, vz) the point lies on, as a
 * weight: positive on its left, 0 or negative otherwise. A point on the edge
 * itself is on the left when the edge runs towards -y (or along +z), so that
 * of two triangles that share the edge each way round, exactly one holds it.
 * The same edge gives the same value either way round, up to its sign.
 */
function side(uy: number, uz: number, vy: number, vz: number, py: number, pz: number): number {
  const forward = uy < vy || (uy === vy && uz < vz);
  const value = forward ? cross(uy, uz, vy, vz, py, pz) : -cross(vy, vz, uy, uz, py, pz);
  if (value !== 0) return value;
  const owns = vy < uy || (vy === uy && vz > uz);
  return owns ? 0 : -1;
}

function cross(uy: number, uz: number, vy: number, vz: number, py: number, pz: number): number {
  return (vy - uy) * (pz - uz) - (vz - uz) * (py - uy);
}

/** The points in cells of a grid across their y and z bounds. */
class PointGrid {
  /** The points of cell i are order[start[i]] to order[start[i + 1] - 1]. */
  readonly start: Uint32Array;
  readonly order: Uint32Array;
  /** Min y, min z, max y, max z of the points. */
  private readonly span = new Float64Array(4);
  private readonly cells: number;
  /** The size of a cell along y and along z, by axis (1 and 2). */
  private readonly size = new Float64Array(3);

  constructor(points: Float64Array, count: number) {
    const span = this.span;
    span.set([Infinity, Infinity, -Infinity, -Infinity]);
    for (let k = 0; k < count; k++) {
      const y = points[3 * k + 1]!, z = points[3 * k + 2]!;
      span[0] = Math.min(span[0]!, y);
      span[1] = Math.min(span[1]!, z);
      span[2] = Math.max(span[2]!, y);
      span[3] = Math.max(span[3]!, z);
    }
    this.cells = Math.max(1, Math.min(512, Math.ceil(Math.sqrt(count))));
    this.size[1] = (span[2]! - span[0]!) / this.cells || 1;
    this.size[2] = (span[3]! - span[1]!) / this.cells || 1;
    const cellCount = this.cells * this.cells;
    const cellOf = new Uint32Array(count);
    this.start = new Uint32Array(cellCount + 1);
    for (let k = 0; k < count; k++) {
      cellOf[k] = this.cellIndex(this.column(points[3 * k + 1]!, 1), this.column(points[3 * k + 2]!, 2));
      this.start[cellOf[k]! + 1]! += 1;
    }
    for (let i = 0; i < cellCount; i++) this.start[i + 1]! += this.start[i]!;
    const next = this.start.slice(0, cellCount);
    this.order = new Uint32Array(count);
    for (let k = 0; k < count; k++) this.order[next[cellOf[k]!]!++] = k;
  }

  /** Whether the span of y and z meets the points' bounds. */
  meets(loY: number, hiY: number, loZ: number, hiZ: number): boolean {
    const span = this.span;
    return hiY >= span[0]! && loY <= span[2]! && hiZ >= span[1]! && loZ <= span[3]!;
  }

  /** The column of the grid that holds a value of y (axis 1) or z (axis 2), clamped to the grid. */
  column(value: number, axis: 1 | 2): number {
    return Math.min(this.cells - 1, Math.max(0, Math.floor((value - this.span[axis - 1]!) / this.size[axis]!)));
  }

  cellIndex(y: number, z: number): number {
    return y * this.cells + z;
  }
}

/**
 * For each of the given triangles (by number), a point just behind it: its
 * middle, moved a little against its normal, so inside the solid that it
 * bounds when it faces outward.
 */
export function pointsBehind(positions: Float32Array, triangles: Uint32Array, which: readonly number[]): Float64Array {
  const points = new Float64Array(3 * which.length);
  which.forEach((t, i) => {
    const a = 3 * triangles[3 * t]!, b = 3 * triangles[3 * t + 1]!, c = 3 * triangles[3 * t + 2]!;
    const ux = positions[b]! - positions[a]!, uy = positions[b + 1]! - positions[a + 1]!, uz = positions[b + 2]! - positions[a + 2]!;
    const vx = positions[c]! - positions[a]!, vy = positions[c + 1]! - positions[a + 1]!, vz = positions[c + 2]! - positions[a + 2]!;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const length = Math.hypot(nx, ny, nz) || 1;
    let reach = 0;
    for (let k = 0; k < 3; k++) reach = Math.max(reach, Math.abs(positions[a + k]!), Math.abs(positions[b + k]!), Math.abs(positions[c + k]!));
    // Far enough from the triangle for the 32-bit coordinates about it, near enough for thin walls.
    const step = (1e-4 * Math.sqrt(length / 2) + 1e-6 * reach) / length;
    points[3 * i] = (positions[a]! + positions[b]! + positions[c]!) / 3 - step * nx;
    points[3 * i + 1] = (positions[a + 1]! + positions[b + 1]! + positions[c + 1]!) / 3 - step * ny;
    points[3 * i + 2] = (positions[a + 2]! + positions[b + 2]! + positions[c + 2]!) / 3 - step * nz;
  });
  return points;
}
