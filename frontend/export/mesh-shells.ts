// The shells of one triangle mesh as the printable scene takes them: each
// double-sided shell (every triangle there twice, wound both ways, on corners
// at the same places) kept once and facing outward, its corners welded as the
// boolean library welds them, and the triangles split into shells: sets of
// triangles joined across shared edges. Plain arrays, no geometry library.
import { sixfoldVolume, type ShellMesh } from './shell-measure';

/** Above this many triangles (or edges) that start at one corner, they are sorted before they are paired. */
const SMALL_BUCKET = 32;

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

/** A mesh's triangles with its double-sided shells kept once, and how many pairs of twins it had. */
export interface FoldedTriangles {
  readonly triangles: Uint32Array;
  /** Triangles with a twin (one on corners at the same three places, wound the other way), in pairs. */
  readonly twins: number;
}

/**
 * The triangles with each double-sided shell kept once, facing outward. Twins
 * are found by the places of their corners, whatever the mesh's indexing: a
 * triangle and a later one on corners at the same three places wound the other
 * way. One of each pair is kept where the kept twins form, on their own, a
 * closed surface that shares no edge with any other triangle and can be wound
 * one way throughout. Every other triangle stays as it is, twins of a surface
 * that is not such a shell too (a wall between two chambers, an open sheet).
 * The kept triangles keep their own corners; the same array when nothing is
 * folded.
 */
export function foldDoubleSided(positions: Float32Array, triangles: Uint32Array): FoldedTriangles {
  const place = cornersByPlace(positions);
  const cornerCount = positions.length / 3;
  const whole = triangles.length - (triangles.length % 3);
  // The triangles on one corner for each place: two corners at one place are the same corner here.
  const placed = new Uint32Array(whole);
  for (let i = 0; i < whole; i++) placed[i] = place[triangles[i]!]!;
  const twin = twinsOf(placed, cornerCount);
  let twins = 0;
  for (let t = 0; t < twin.length; t++) if (twin[t]! > t) twins++;
  if (twins === 0) return { triangles, twins };
  const count = twin.length;
  const kept = (t: number) => twin[t]! > t;

  const groups = new Groups(cornerCount);
  const twinCorner = new Uint8Array(cornerCount);
  for (let t = 0; t < count; t++) {
    if (!kept(t)) continue;
    const a = placed[3 * t]!, b = placed[3 * t + 1]!, c = placed[3 * t + 2]!;
    groups.join(a, b);
    groups.join(a, c);
    twinCorner[a] = twinCorner[b] = twinCorner[c] = 1;
  }
  // The edges of other triangles at those corners: a shell that shares one is part of a larger surface.
  const edgeKey = (a: number, b: number) => (a < b ? a * cornerCount + b : b * cornerCount + a);
  const plainEdges = new Set<number>();
  for (let t = 0; t < count; t++) {
    if (twin[t]! >= 0) continue;
    for (let k = 0; k < 3; k++) {
      const a = placed[3 * t + k]!, b = placed[3 * t + ((k + 1) % 3)]!;
      if (twinCorner[a] && twinCorner[b]) plainEdges.add(edgeKey(a, b));
    }
  }
  const shells = new Map<number, number[]>();
  for (let t = 0; t < count; t++) {
    if (!kept(t)) continue;
    const root = groups.find(placed[3 * t]!);
    const list = shells.get(root);
    if (list) list.push(t);
    else shells.set(root, [t]);
  }

  const turned = new Uint8Array(count);
  const folded = new Uint8Array(count);
  let dropped = 0;
  for (const shell of shells.values()) {
    const winding = windOneWay(placed, shell, edgeKey, plainEdges);
    if (!winding) continue;
    const outward = signedVolumeOf(positions, placed, shell, winding) >= 0;
    for (const t of shell) {
      folded[t] = folded[twin[t]!] = 1;
      turned[t] = winding.has(t) === outward ? 0 : 1;
    }
    dropped += shell.length;
  }
  if (dropped === 0) return { triangles, twins };

  const result = new Uint32Array(3 * (count - dropped));
  let o = 0;
  for (let t = 0; t < count; t++) {
    if (folded[t] && !kept(t)) continue;
    const a = triangles[3 * t]!, b = triangles[3 * t + 1]!, c = triangles[3 * t + 2]!;
    result[o++] = a;
    result[o++] = turned[t] ? c : b;
    result[o++] = turned[t] ? b : c;
  }
  return { triangles: result, twins };
}

/**
 * The triangles split into shells: sets of triangles joined across shared
 * edges, in the order of their first triangles. Shells that meet only at a
 * corner are apart, and such a corner is in each of them. Each shell holds only
 * the corners it uses, renumbered; a mesh of one shell keeps its own arrays.
 */
export function splitShells(positions: Float32Array, triangles: Uint32Array): ShellMesh[] {
  const count = Math.floor(triangles.length / 3);
  const cornerCount = positions.length / 3;
  const { shellOf, shells } = shellsOfTriangles(triangles, cornerCount);
  if (shells === 0) return [];
  if (shells === 1) return [{ positions, triangles: triangles.length === 3 * count ? triangles : triangles.slice(0, 3 * count) }];

  // The triangles in order of their shells.
  const first = new Uint32Array(shells + 1);
  for (let t = 0; t < count; t++) first[shellOf[t]! + 1]! += 1;
  for (let s = 0; s < shells; s++) first[s + 1]! += first[s]!;
  const next = first.slice(0, shells);
  const byShell = new Uint32Array(count);
  for (let t = 0; t < count; t++) byShell[next[shellOf[t]!]!++] = t;

  // A corner's number within the shell that last took it, and the corners of the shell in hand.
  const takenBy = new Int32Array(cornerCount).fill(-1);
  const local = new Uint32Array(cornerCount);
  const corners = new Uint32Array(cornerCount);
  const result: ShellMesh[] = [];
  for (let s = 0; s < shells; s++) {
    const list = new Uint32Array(3 * (first[s + 1]! - first[s]!));
    let taken = 0;
    let o = 0;
    for (let i = first[s]!; i < first[s + 1]!; i++) {
      const t = byShell[i]!;
      for (let k = 0; k < 3; k++) {
        const corner = triangles[3 * t + k]!;
        if (takenBy[corner] !== s) {
          takenBy[corner] = s;
          local[corner] = taken;
          corners[taken++] = corner;
        }
        list[o++] = local[corner]!;
      }
    }
    const own = new Float32Array(3 * taken);
    for (let k = 0; k < taken; k++) {
      const from = 3 * corners[k]!;
      own[3 * k] = positions[from]!;
      own[3 * k + 1] = positions[from + 1]!;
      own[3 * k + 2] = positions[from + 2]!;
    }
    result.push({ positions: own, triangles: list });
  }
  return result;
}

/**
 * Each whole triangle's shell (triangles joined across shared edges), numbered
 * in the order of their first triangles, and the number of shells.
 */
export function shellsOfTriangles(triangles: Uint32Array, cornerCount: number): { shellOf: Uint32Array; shells: number } {
  const count = Math.floor(triangles.length / 3);
  // Each edge under its lower corner: the other corner and the triangle.
  const start = new Uint32Array(cornerCount + 1);
  for (let t = 0; t < count; t++) {
    const a = triangles[3 * t]!, b = triangles[3 * t + 1]!, c = triangles[3 * t + 2]!;
    start[(a < b ? a : b) + 1]! += 1;
    start[(b < c ? b : c) + 1]! += 1;
    start[(c < a ? c : a) + 1]! += 1;
  }
  for (let corner = 0; corner < cornerCount; corner++) start[corner + 1]! += start[corner]!;
  const next = start.slice(0, cornerCount);
  const other = new Uint32Array(3 * count);
  const owner = new Uint32Array(3 * count);
  const file = (u: number, v: number, t: number) => {
    const at = next[u < v ? u : v]!++;
    other[at] = u < v ? v : u;
    owner[at] = t;
  };
  for (let t = 0; t < count; t++) {
    const a = triangles[3 * t]!, b = triangles[3 * t + 1]!, c = triangles[3 * t + 2]!;
    file(a, b, t);
    file(b, c, t);
    file(c, a, t);
  }
  const groups = new Groups(count);
  for (let corner = 0; corner < cornerCount; corner++) {
    const from = start[corner]!, to = start[corner + 1]!;
    if (to - from > SMALL_BUCKET) {
      // Sorted by the other corner, the triangles on one edge are neighbours.
      const order = Array.from({ length: to - from }, (_, i) => from + i).sort((i, j) => other[i]! - other[j]!);
      for (let i = 1; i < order.length; i++) {
        if (other[order[i]!] === other[order[i - 1]!]) groups.join(owner[order[i - 1]!]!, owner[order[i]!]!);
      }
      continue;
    }
    for (let i = from; i < to; i++) {
      for (let j = i + 1; j < to; j++) if (other[i] === other[j]) groups.join(owner[i]!, owner[j]!);
    }
  }
  const shellOfRoot = new Int32Array(count).fill(-1);
  const shellOf = new Uint32Array(count);
  let shells = 0;
  for (let t = 0; t < count; t++) {
    const root = groups.find(t);
    if (shellOfRoot[root]! < 0) shellOfRoot[root] = shells++;
    shellOf[t] = shellOfRoot[root]!;
  }
  return { shellOf, shells };
}

/**
 * Each corner's first corner at the same place, bit for bit (0 and -0 alike),
 * found through a hash of the coordinates' bits.
 */
function cornersByPlace(positions: Float32Array): Uint32Array {
  const cornerCount = positions.length / 3;
  const bits = new Uint32Array(positions.buffer, positions.byteOffset, 3 * cornerCount);
  const bitsOf = (i: number) => (bits[i] === 0x80000000 ? 0 : bits[i]!);
  let size = 1;
  while (size < 2 * cornerCount) size *= 2;
  const slots = new Int32Array(size).fill(-1);
  const place = new Uint32Array(cornerCount);
  for (let corner = 0; corner < cornerCount; corner++) {
    const x = bitsOf(3 * corner), y = bitsOf(3 * corner + 1), z = bitsOf(3 * corner + 2);
    let hash = Math.imul(x, 0x9e3779b1) ^ Math.imul(y ^ (y >>> 13), 0x85ebca77) ^ Math.imul(z ^ (z >>> 7), 0xc2b2ae3d);
    hash ^= hash >>> 15;
    for (let slot = hash & (size - 1); ; slot = (slot + 1) & (size - 1)) {
      const held = slots[slot]!;
      if (held < 0) {
        slots[slot] = corner;
        place[corner] = corner;
        break;
      }
      if (bitsOf(3 * held) === x && bitsOf(3 * held + 1) === y && bitsOf(3 * held + 2) === z) {
        place[corner] = held;
        break;
      }
    }
  }
  return place;
}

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
    const volume = sixfoldVolume(positions, 3 * triangles[3 * t]!, 3 * triangles[3 * t + 1]!, 3 * triangles[3 * t + 2]!, ox, oy, oz);
    six += winding.has(t) ? volume : -volume;
  }
  return six / 6;
}

/** Numbers (corners, triangles) joined into groups: union-find with path halving. */
class Groups {
  private readonly parent: Int32Array;

  constructor(count: number) {
    this.parent = new Int32Array(count);
    for (let i = 0; i < count; i++) this.parent[i] = i;
  }

  find(item: number): number {
    const parent = this.parent;
    while (parent[item] !== item) {
      parent[item] = parent[parent[item]!]!;
      item = parent[item]!;
    }
    return item;
  }

  join(a: number, b: number): void {
    this.parent[this.find(b)] = this.find(a);
  }
}
