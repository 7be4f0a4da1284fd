// Closes the seams that a mesh boolean leaves in its triangle soup. The union's
// output is correct in shape but not watertight: the same point computed from two
// sides differs in its last bits, a triangle split on one side of an edge meets an
// unsplit one on the other (a T-junction), and some cuts leave needle triangles of
// no area or small gaps. A slicer reads such a file as many open shells. This pass
// welds, drops what has no area, splits edges at the vertices that lie on them and
// fills the small loops that remain, so that every edge has its opposite.

/** How many rounds of T-junction splitting a seal tries before it fills what is left. */
const SPLIT_ROUNDS = 6;

export interface SealedMesh {
  /** x, y, z per vertex. */
  readonly positions: Float32Array;
  /** Three vertex indices per triangle, wound as in the input. */
  readonly index: Uint32Array;
  /** Directed edges without an opposite after the seal (0 for a closed mesh). */
  readonly openEdges: number;
}

/**
 * Seals a triangle list (x, y, z per vertex, three vertices per triangle; with
 * `index` the triangles are its triples). `tolerance` is the distance under which
 * two points count as one; choose it far below the smallest feature that matters.
 */
export function sealTriangles(
  positions: ArrayLike<number>,
  index: ArrayLike<number> | null,
  tolerance: number,
): SealedMesh {
  if (!(tolerance > 0)) throw new Error(`Seal tolerance must be positive, not ${tolerance}`);
  const welded = weldPoints(positions, tolerance);
  const mesh = new WorkMesh(welded.points, tolerance);
  const cornerCount = Math.floor((index ? index.length : welded.ids.length) / 3) * 3;
  for (let k = 0; k < cornerCount; k += 3) {
    const at = (j: number) => welded.ids[index ? index[j]! : j]!;
    mesh.addTriangle(at(k), at(k + 1), at(k + 2));
  }

  for (let round = 0; round < SPLIT_ROUNDS; round++) {
    if (!mesh.splitOpenEdges()) break;
  }
  mesh.fillOpenLoops();
  return mesh.result();
}

/** Merges points closer than `tolerance`; gives the kept points and each input point's id. */
export function weldPoints(positions: ArrayLike<number>, tolerance: number): { points: number[]; ids: Int32Array } {
  const count = Math.floor(positions.length / 3);
  const ids = new Int32Array(count);
  const points: number[] = [];
  const grid = new SpatialGrid(2 * tolerance);
  const limit = tolerance * tolerance;
  for (let i = 0; i < count; i++) {
    const x = positions[3 * i]!, y = positions[3 * i + 1]!, z = positions[3 * i + 2]!;
    let found = -1;
    grid.visitNear(x, y, z, tolerance, (id) => {
      const dx = points[3 * id]! - x, dy = points[3 * id + 1]! - y, dz = points[3 * id + 2]! - z;
      if (dx * dx + dy * dy + dz * dz <= limit) {
        found = id;
        return true;
      }
      return false;
    });
    if (found < 0) {
      found = points.length / 3;
      points.push(x, y, z);
      grid.insert(x, y, z, found);
    }
    ids[i] = found;
  }
  return { points, ids };
}

/** A uniform hash grid of point ids; cells that share a hash share a list, so every visit checks distances. */
class SpatialGrid {
  private readonly cells = new Map<number, number[]>();
  constructor(private readonly cellSize: number) {}

  private cell(value: number): number {
    return Math.floor(value / this.cellSize);
  }

  private static hash(cx: number, cy: number, cz: number): number {
    return (Math.imul(cx, 73856093) ^ Math.imul(cy, 19349663) ^ Math.imul(cz, 83492791)) >>> 0;
  }

  insert(x: number, y: number, z: number, id: number): void {
    const key = SpatialGrid.hash(this.cell(x), this.cell(y), this.cell(z));
    const list = this.cells.get(key);
    if (list) list.push(id);
    else this.cells.set(key, [id]);
  }

  /** Calls `visit` for the ids in every cell that the box around (x, y, z) touches, until it returns true. */
  visitNear(x: number, y: number, z: number, reach: number, visit: (id: number) => boolean): void {
    this.visitBox(x - reach, y - reach, z - reach, x + reach, y + reach, z + reach, visit);
  }

  visitBox(
    x0: number, y0: number, z0: number,
    x1: number, y1: number, z1: number,
    visit: (id: number) => boolean,
  ): void {
    const cx1 = this.cell(x1), cy1 = this.cell(y1), cz1 = this.cell(z1);
    for (let cx = this.cell(x0); cx <= cx1; cx++) {
      for (let cy = this.cell(y0); cy <= cy1; cy++) {
        for (let cz = this.cell(z0); cz <= cz1; cz++) {
          const list = this.cells.get(SpatialGrid.hash(cx, cy, cz));
          if (!list) continue;
          for (const id of list) if (visit(id)) return;
        }
      }
    }
  }
}

/** Triangles over welded points, with the repairs of the seal. */
class WorkMesh {
  private triangles: number[] = [];

  constructor(
    private readonly points: number[],
    private readonly tolerance: number,
  ) {}

  /** Adds the triangle unless two corners are one point or it has no area (a height under the tolerance). */
  addTriangle(a: number, b: number, c: number): void {
    if (a === b || b === c || a === c) return;
    const p = this.points;
    const ux = p[3 * b]! - p[3 * a]!, uy = p[3 * b + 1]! - p[3 * a + 1]!, uz = p[3 * b + 2]! - p[3 * a + 2]!;
    const vx = p[3 * c]! - p[3 * a]!, vy = p[3 * c + 1]! - p[3 * a + 1]!, vz = p[3 * c + 2]! - p[3 * a + 2]!;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const doubleArea = Math.sqrt(nx * nx + ny * ny + nz * nz);
    const wx = vx - ux, wy = vy - uy, wz = vz - uz;
    const longest = Math.sqrt(Math.max(ux * ux + uy * uy + uz * uz, vx * vx + vy * vy + vz * vz, wx * wx + wy * wy + wz * wz));
    if (!(doubleArea > this.tolerance * longest)) return;
    this.triangles.push(a, b, c);
  }

  /** (triangle start, edge) of every edge whose opposite no triangle has. */
  private openEdges(): number[] {
    // Directed edges as numbers a × V + b, sorted once; an edge is open when its
    // reverse is not among them.
    const t = this.triangles;
    const stride = this.points.length / 3;
    const keys = new Float64Array(t.length);
    for (let k = 0; k < t.length; k += 3) {
      keys[k] = t[k]! * stride + t[k + 1]!;
      keys[k + 1] = t[k + 1]! * stride + t[k + 2]!;
      keys[k + 2] = t[k + 2]! * stride + t[k]!;
    }
    const sorted = keys.slice().sort();
    const open: number[] = [];
    for (let k = 0; k < t.length; k += 3) {
      for (let e = 0; e < 3; e++) {
        if (!contains(sorted, t[k + ((e + 1) % 3)]! * stride + t[k + e]!)) open.push(k, e);
      }
    }
    return open;
  }

  /**
   * Splits every open edge at the open-edge vertices that lie on it (within the
   * tolerance, strictly between its ends). True when anything was split.
   */
  splitOpenEdges(): boolean {
    const open = this.openEdges();
    if (open.length === 0) return false;
    const p = this.points;
    const t = this.triangles;

    let lengthSum = 0;
    const boundary = new Set<number>();
    for (let i = 0; i < open.length; i += 2) {
      const a = t[open[i]! + open[i + 1]!]!, b = t[open[i]! + ((open[i + 1]! + 1) % 3)]!;
      boundary.add(a);
      boundary.add(b);
      lengthSum += distance(p, a, b);
    }
    const grid = new SpatialGrid(Math.max(this.tolerance * 4, lengthSum / (open.length / 2)));
    for (const id of boundary) grid.insert(p[3 * id]!, p[3 * id + 1]!, p[3 * id + 2]!, id);

    const reach = this.tolerance * 2;
    const splits = new Map<number, number[][]>(); // triangle start → per edge: ids along it
    for (let i = 0; i < open.length; i += 2) {
      const k = open[i]!, e = open[i + 1]!;
      const a = t[k + e]!, b = t[k + ((e + 1) % 3)]!;
      const ax = p[3 * a]!, ay = p[3 * a + 1]!, az = p[3 * a + 2]!;
      const dx = p[3 * b]! - ax, dy = p[3 * b + 1]! - ay, dz = p[3 * b + 2]! - az;
      const length2 = dx * dx + dy * dy + dz * dz;
      // Strictly between the ends: a vertex a hair from an end (yet not welded to it) still splits.
      const margin = 1e-9;
      const along: [number, number][] = [];
      grid.visitBox(
        Math.min(ax, ax + dx) - reach, Math.min(ay, ay + dy) - reach, Math.min(az, az + dz) - reach,
        Math.max(ax, ax + dx) + reach, Math.max(ay, ay + dy) + reach, Math.max(az, az + dz) + reach,
        (v) => {
          if (v === a || v === b) return false;
          const vx = p[3 * v]! - ax, vy = p[3 * v + 1]! - ay, vz = p[3 * v + 2]! - az;
          const s = (vx * dx + vy * dy + vz * dz) / length2;
          if (!(s > margin && s < 1 - margin)) return false;
          const ox = vx - s * dx, oy = vy - s * dy, oz = vz - s * dz;
          if (ox * ox + oy * oy + oz * oz <= reach * reach) along.push([s, v]);
          return false;
        },
      );
      if (along.length === 0) continue;
      along.sort((m, n) => m[0] - n[0]);
      let perEdge = splits.get(k);
      if (!perEdge) splits.set(k, (perEdge = [[], [], []]));
      perEdge[e] = along.map(([, v]) => v);
    }
    if (splits.size === 0) return false;

    const kept = this.triangles;
    this.triangles = [];
    for (let k = 0; k < kept.length; k += 3) {
      const perEdge = splits.get(k);
      if (!perEdge) {
        this.triangles.push(kept[k]!, kept[k + 1]!, kept[k + 2]!);
        continue;
      }
      const ring: number[] = [];
      for (let e = 0; e < 3; e++) ring.push(kept[k + e]!, ...perEdge[e]!);
      const splitEdges = perEdge.filter((ids) => ids.length > 0).length;
      if (splitEdges === 1) {
        // Fan from the corner opposite the one split edge.
        const e = perEdge.findIndex((ids) => ids.length > 0);
        const apex = kept[k + ((e + 2) % 3)]!;
        const chain = [kept[k + e]!, ...perEdge[e]!, kept[k + ((e + 1) % 3)]!];
        for (let j = 0; j + 1 < chain.length; j++) this.addTriangle(chain[j]!, chain[j + 1]!, apex);
      } else {
        // Points on several edges: fan around a new centre point.
        const centre = this.addCentre(ring);
        for (let j = 0; j < ring.length; j++) this.addTriangle(ring[j]!, ring[(j + 1) % ring.length]!, centre);
      }
    }
    return true;
  }

  /**
   * Closes every loop of open edges that remains with a fan around its centre. The
   * loops left after splitting are small gaps along the cut.
   */
  fillOpenLoops(): void {
    const open = this.openEdges();
    if (open.length === 0) return;
    const t = this.triangles;
    const next = new Map<number, number[]>(); // start → ends of open edges
    for (let i = 0; i < open.length; i += 2) {
      const a = t[open[i]! + open[i + 1]!]!, b = t[open[i]! + ((open[i + 1]! + 1) % 3)]!;
      const ends = next.get(a);
      if (ends) ends.push(b);
      else next.set(a, [b]);
    }
    for (const start of [...next.keys()]) {
      while ((next.get(start)?.length ?? 0) > 0) {
        const loop = [start];
        let at = next.get(start)!.pop()!;
        let closed = false;
        for (let guard = 0; guard < open.length; guard++) {
          if (at === start) {
            closed = true;
            break;
          }
          loop.push(at);
          const ends = next.get(at);
          if (!ends || ends.length === 0) break;
          at = ends.pop()!;
        }
        if (!closed || loop.length < 3) continue;
        // The loop runs along existing triangles' edges a→b; the fill uses b→a. A
        // fill closes the surface even where it has next to no area, so it is not
        // filtered like the other triangles.
        if (loop.length === 3) {
          this.triangles.push(loop[2]!, loop[1]!, loop[0]!);
          continue;
        }
        const centre = this.addCentre(loop);
        for (let j = 0; j < loop.length; j++) this.triangles.push(loop[(j + 1) % loop.length]!, loop[j]!, centre);
      }
    }
  }

  private addCentre(ring: readonly number[]): number {
    const p = this.points;
    let x = 0, y = 0, z = 0;
    for (const id of ring) {
      x += p[3 * id]!;
      y += p[3 * id + 1]!;
      z += p[3 * id + 2]!;
    }
    const id = p.length / 3;
    p.push(x / ring.length, y / ring.length, z / ring.length);
    return id;
  }

  result(): SealedMesh {
    const used = new Int32Array(this.points.length / 3).fill(-1);
    const positions: number[] = [];
    const index = new Uint32Array(this.triangles.length);
    this.triangles.forEach((id, k) => {
      if (used[id]! < 0) {
        used[id] = positions.length / 3;
        positions.push(this.points[3 * id]!, this.points[3 * id + 1]!, this.points[3 * id + 2]!);
      }
      index[k] = used[id]!;
    });
    return { positions: Float32Array.from(positions), index, openEdges: this.openEdges().length / 2 };
  }
}

function distance(p: readonly number[], a: number, b: number): number {
  return Math.hypot(p[3 * a]! - p[3 * b]!, p[3 * a + 1]! - p[3 * b + 1]!, p[3 * a + 2]! - p[3 * b + 2]!);
}

/** Binary search in an ascending array. */
function contains(sorted: Float64Array, value: number): boolean {
  let low = 0;
  let high = sorted.length - 1;
  while (low <= high) {
    const middle = (low + high) >>> 1;
    const at = sorted[middle]!;
    if (at === value) return true;
    if (at < value) low = middle + 1;
    else high = middle - 1;
  }
  return false;
}
