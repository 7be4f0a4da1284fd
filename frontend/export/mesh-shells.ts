// The shells of one triangle mesh as the printable scene takes them: its
// corners welded as the boolean library welds them, each double-sided shell
// (every triangle there twice, wound both ways, on the same corners) kept once
// and facing outward, and the triangles split into shells that share no
// corner. Plain arrays, no geometry library.
import type { ShellMesh } from './shell-orientation';

/**
 * The triangles with each corner replaced by the one it is welded to: the
 * library's merge gives, for each corner `from[i]`, the corner `to[i]` at the
 * same place (none when nothing is welded).
 */
export function weldedTriangles(triangles: Uint32Array, from: Uint32Array | undefined, to: Uint32Array | undefined): Uint32Array {
  if (!from?.length || !to) return triangles;
  let cornerCount = 0;
  for (let i = 0; i < from.length; i++) cornerCount = Math.max(cornerCount, from[i]! + 1, to[i]! + 1);
  const target = new Int32Array(cornerCount).fill(-1);
  for (let i = 0; i < from.length; i++) target[from[i]!] = to[i]!;
  const welded = new Uint32Array(triangles.length);
  for (let i = 0; i < triangles.length; i++) {
    let corner = triangles[i]!;
    // The library welds to a corner that is not welded itself; a chain is followed all the same.
    for (let hops = 0; corner < cornerCount && target[corner]! >= 0 && target[corner] !== corner && hops < from.length; hops++) {
      corner = target[corner]!;
    }
    welded[i] = corner;
  }
  return welded;
}

/**
 * The triangles with each double-sided shell kept once, facing outward. A
 * triangle and a later one on the same three corners wound the other way are
 * twins; the earlier of each pair is kept where the kept twins form, on their
 * own, a closed surface that shares no edge with any other triangle and can be
 * wound one way throughout. Every other triangle stays as it is, twins of
 * a surface that is not such a shell too (a wall between two chambers, an open
 * sheet). The same array when nothing is folded.
 */
export function foldDoubleSided(positions: Float32Array, triangles: Uint32Array): Uint32Array {
  const twin = twinsOf(triangles, positions.length / 3);
  if (!twin.some((other) => other >= 0)) return triangles;
  const count = twin.length;
  const kept = (t: number) => twin[t]! > t;

  const cornerCount = positions.length / 3;
  const groups = new CornerGroups(cornerCount);
  const twinCorner = new Uint8Array(cornerCount);
  for (let t = 0; t < count; t++) {
    if (!kept(t)) continue;
    const a = triangles[3 * t]!, b = triangles[3 * t + 1]!, c = triangles[3 * t + 2]!;
    groups.join(a, b, c);
    twinCorner[a] = twinCorner[b] = twinCorner[c] = 1;
  }
  // The edges of other triangles at those corners: a shell that shares one is part of a larger surface.
  const edgeKey = (a: number, b: number) => (a < b ? a * cornerCount + b : b * cornerCount + a);
  const plainEdges = new Set<number>();
  for (let t = 0; t < count; t++) {
    if (twin[t]! >= 0) continue;
    for (let k = 0; k < 3; k++) {
      const a = triangles[3 * t + k]!, b = triangles[3 * t + ((k + 1) % 3)]!;
      if (twinCorner[a] && twinCorner[b]) plainEdges.add(edgeKey(a, b));
    }
  }
  const shells = new Map<number, number[]>();
  for (let t = 0; t < count; t++) {
    if (!kept(t)) continue;
    const root = groups.find(triangles[3 * t]!);
    const list = shells.get(root);
    if (list) list.push(t);
    else shells.set(root, [t]);
  }

  const turned = new Uint8Array(count);
  const folded = new Uint8Array(count);
  let dropped = 0;
  for (const shell of shells.values()) {
    const winding = windOneWay(triangles, shell, edgeKey, plainEdges);
    if (!winding) continue;
    const outward = signedVolumeOf(positions, triangles, shell, winding) >= 0;
    for (const t of shell) {
      folded[t] = folded[twin[t]!] = 1;
      turned[t] = winding.has(t) === outward ? 0 : 1;
    }
    dropped += shell.length;
  }

  const result = new Uint32Array(3 * (count - dropped));
  let o = 0;
  for (let t = 0; t < count; t++) {
    if (folded[t] && !kept(t)) continue;
    const a = triangles[3 * t]!, b = triangles[3 * t + 1]!, c = triangles[3 * t + 2]!;
    result[o++] = a;
    result[o++] = turned[t] ? c : b;
    result[o++] = turned[t] ? b : c;
  }
  return result;
}

/**
 * The triangles split into shells: sets of triangles joined through shared
 * corners, in the order of their first triangles. Each shell holds only the
 * corners it uses, renumbered; a mesh of one shell keeps its own arrays.
 */
export function splitShells(positions: Float32Array, triangles: Uint32Array): ShellMesh[] {
  const count = Math.floor(triangles.length / 3);
  const groups = new CornerGroups(positions.length / 3);
  for (let t = 0; t < count; t++) groups.join(triangles[3 * t]!, triangles[3 * t + 1]!, triangles[3 * t + 2]!);

  // Each triangle's shell, numbered by first appearance, and each shell's size.
  const shellOfRoot = new Int32Array(positions.length / 3).fill(-1);
  const shellOf = new Uint32Array(count);
  const sizes: number[] = [];
  for (let t = 0; t < count; t++) {
    const root = groups.find(triangles[3 * t]!);
    if (shellOfRoot[root]! < 0) {
      shellOfRoot[root] = sizes.length;
      sizes.push(0);
    }
    const shell = shellOfRoot[root]!;
    shellOf[t] = shell;
    sizes[shell]! += 1;
  }
  if (sizes.length === 0) return [];
  if (sizes.length === 1) return [{ positions, triangles: triangles.length === 3 * count ? triangles : triangles.slice(0, 3 * count) }];

  const lists = sizes.map((size) => new Uint32Array(3 * size));
  const filled = new Uint32Array(sizes.length);
  // A corner's number within its shell, its shell, and how many corners each shell has numbered.
  const local = new Int32Array(positions.length / 3).fill(-1);
  const cornerShell = new Uint32Array(positions.length / 3);
  const numbered = new Uint32Array(sizes.length);
  for (let t = 0; t < count; t++) {
    const shell = shellOf[t]!;
    const list = lists[shell]!;
    for (let k = 0; k < 3; k++) {
      const corner = triangles[3 * t + k]!;
      if (local[corner]! < 0) {
        local[corner] = numbered[shell]!++;
        cornerShell[corner] = shell;
      }
      list[filled[shell]!++] = local[corner]!;
    }
  }
  const own = Array.from(numbered, (corners) => new Float32Array(3 * corners));
  for (let corner = 0; corner < local.length; corner++) {
    if (local[corner]! < 0) continue;
    const place = 3 * local[corner]!, from = 3 * corner;
    const xyz = own[cornerShell[corner]!]!;
    xyz[place] = positions[from]!;
    xyz[place + 1] = positions[from + 1]!;
    xyz[place + 2] = positions[from + 2]!;
  }
  return lists.map((list, shell) => ({ positions: own[shell]!, triangles: list }));
}

/** Above this many triangles that start at one corner, they are sorted before they are paired. */
const SMALL_BUCKET = 32;

/**
 * For each whole triangle, the number of its twin (the triangle on the same
 * three corners wound the other way that it is paired with), or -1. Each
 * triangle has at most one twin; a triangle with a corner twice has none.
 */
function twinsOf(triangles: Uint32Array, cornerCount: number): Int32Array {
  const count = Math.floor(triangles.length / 3);
  const twin = new Int32Array(count).fill(-1);
  // Each triangle's corners turned to start at the smallest: its reverse then
  // has the same first corner and the other two swapped. The triangles are
  // gathered by that first corner.
  const turned = new Uint32Array(3 * count);
  const start = new Uint32Array(cornerCount + 1);
  for (let o = 0; o < 3 * count; o += 3) {
    const a = triangles[o]!, b = triangles[o + 1]!, c = triangles[o + 2]!;
    if (a < b && a < c) {
      turned[o] = a; turned[o + 1] = b; turned[o + 2] = c;
    } else if (b < c) {
      turned[o] = b; turned[o + 1] = c; turned[o + 2] = a;
    } else {
      turned[o] = c; turned[o + 1] = a; turned[o + 2] = b;
    }
    start[turned[o]! + 1]! += 1;
  }
  for (let corner = 0; corner < cornerCount; corner++) start[corner + 1]! += start[corner]!;
  const next = start.slice(0, cornerCount);
  const byCorner = new Uint32Array(count);
  for (let t = 0; t < count; t++) byCorner[next[turned[3 * t]!]!++] = t;

  const pair = (t: number, u: number) => {
    twin[t] = u;
    twin[u] = t;
  };
  // u is t's reverse: the same first corner (as both are gathered there), the other two swapped, none repeated.
  const reverses = (t: number, u: number) => {
    const x = turned[3 * t + 1]!, y = turned[3 * t + 2]!;
    return turned[3 * u + 1] === y && turned[3 * u + 2] === x && x !== y && turned[3 * t]! < Math.min(x, y);
  };
  for (let corner = 0; corner < cornerCount; corner++) {
    const from = start[corner]!, to = start[corner + 1]!;
    if (to - from > SMALL_BUCKET) {
      // Sorted by the other two corners as a set, a triangle's reverse is among its neighbours.
      const key = (t: number) => Math.min(turned[3 * t + 1]!, turned[3 * t + 2]!) * cornerCount + Math.max(turned[3 * t + 1]!, turned[3 * t + 2]!);
      byCorner.subarray(from, to).sort((a, b) => key(a) - key(b) || a - b);
      for (let i = from; i < to; i++) {
        const t = byCorner[i]!;
        for (let j = i + 1; j < to && key(byCorner[j]!) === key(t) && twin[t]! < 0; j++) {
          if (twin[byCorner[j]!]! < 0 && reverses(t, byCorner[j]!)) pair(t, byCorner[j]!);
        }
      }
      continue;
    }
    for (let i = from; i < to; i++) {
      const t = byCorner[i]!;
      for (let j = i + 1; j < to && twin[t]! < 0; j++) {
        if (twin[byCorner[j]!]! < 0 && reverses(t, byCorner[j]!)) pair(t, byCorner[j]!);
      }
    }
  }
  return twin;
}

/**
 * The triangles of `shell` (numbers into `triangles`) that keep their winding
 * when the shell is wound one way throughout; undefined when the shell is not
 * closed by itself (an edge without exactly two of its triangles, or one of
 * `otherEdges`) or cannot be wound one way (a one-sided surface).
 */
function windOneWay(
  triangles: Uint32Array,
  shell: readonly number[],
  edgeKey: (a: number, b: number) => number,
  otherEdges: ReadonlySet<number>,
): Set<number> | undefined {
  const edges = new Map<number, number[]>();
  for (const t of shell) {
    for (let k = 0; k < 3; k++) {
      const key = edgeKey(triangles[3 * t + k]!, triangles[3 * t + ((k + 1) % 3)]!);
      if (otherEdges.has(key)) return undefined;
      const list = edges.get(key);
      if (list) list.push(t);
      else edges.set(key, [t]);
    }
  }
  for (const list of edges.values()) if (list.length !== 2) return undefined;

  // Triangle t goes from corner a to b, as it is wound, unless it is turned.
  const goes = (t: number, a: number, b: number) =>
    [0, 1, 2].some((k) => triangles[3 * t + k] === a && triangles[3 * t + ((k + 1) % 3)] === b);
  const keeps = new Map<number, boolean>([[shell[0]!, true]]);
  const queue = [shell[0]!];
  while (queue.length > 0) {
    const t = queue.pop()!;
    const keep = keeps.get(t)!;
    for (let k = 0; k < 3; k++) {
      const a = triangles[3 * t + k]!, b = triangles[3 * t + ((k + 1) % 3)]!;
      const list = edges.get(edgeKey(a, b))!;
      const u = list[0] === t ? list[1]! : list[0]!;
      // Wound one way, the neighbour crosses the shared edge the other way round.
      const neighbourKeeps = goes(u, a, b) !== keep;
      const known = keeps.get(u);
      if (known === undefined) {
        keeps.set(u, neighbourKeeps);
        queue.push(u);
      } else if (known !== neighbourKeeps) {
        return undefined;
      }
    }
  }
  if (keeps.size !== shell.length) return undefined;
  return new Set(shell.filter((t) => keeps.get(t)));
}

/** The volume the shell encloses wound one way, each triangle as wound when `winding` holds it and turned otherwise. */
function signedVolumeOf(positions: Float32Array, triangles: Uint32Array, shell: readonly number[], winding: Set<number>): number {
  const first = 3 * triangles[3 * shell[0]!]!;
  const ox = positions[first]!, oy = positions[first + 1]!, oz = positions[first + 2]!;
  let six = 0;
  for (const t of shell) {
    const a = 3 * triangles[3 * t]!, b = 3 * triangles[3 * t + 1]!, c = 3 * triangles[3 * t + 2]!;
    const ax = positions[a]! - ox, ay = positions[a + 1]! - oy, az = positions[a + 2]! - oz;
    const bx = positions[b]! - ox, by = positions[b + 1]! - oy, bz = positions[b + 2]! - oz;
    const cx = positions[c]! - ox, cy = positions[c + 1]! - oy, cz = positions[c + 2]! - oz;
    const volume = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    six += winding.has(t) ? volume : -volume;
  }
  return six / 6;
}

/** Corners joined into groups (union-find with path halving). */
class CornerGroups {
  private readonly parent: Int32Array;

  constructor(count: number) {
    this.parent = new Int32Array(count);
    for (let i = 0; i < count; i++) this.parent[i] = i;
  }

  find(corner: number): number {
    const parent = this.parent;
    while (parent[corner] !== corner) {
      parent[corner] = parent[parent[corner]!]!;
      corner = parent[corner]!;
    }
    return corner;
  }

  join(a: number, b: number, c: number): void {
    const ra = this.find(a), rb = this.find(b), rc = this.find(c);
    this.parent[rb] = ra;
    this.parent[rc] = ra;
  }
}
