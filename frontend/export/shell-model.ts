// The printable scene's model of one mesh's closed shells, made once and kept
// as plain data for the rules of a nest (nest-rules.ts) and for the check of
// the result: each shell's side (its signed volume as wound), the inward shells
// that repeat the space of another, and the hollows: for each shell, the
// inward shells that it holds wholly, grouped where their spaces overlap, with
// those among them that lie in the empty space of the others, and the parts
// whose surface each hollow crosses.
//
// The boolean library answers in batches, a few operations per holder rather
// than one per pair of shells: the inward shells that may lie in a shell (by
// their bounds, and smaller) are united once, the union is split into hollows
// by its edges, and one intersection with the holder tells, by volume, which
// hollows it holds wholly. Shells are asked smallest first, so that each inward
// shell is held by the smallest shell that holds it.
import type { Manifold, ManifoldToplevel, Mesh } from 'manifold-3d';
import { shellsOfTriangles } from './mesh-shells';
import { pointsBehind, windingNumbers } from './point-winding';
import { boundsOf, boundsOverlap, boundsSize, boundsWithin, signedVolume, type Bounds, type ShellMesh } from './shell-measure';
import { BOUNDS_SIZE, emptyBounds } from '../rig/native-bounds';

/** The inward shells that one shell holds wholly, whose spaces overlap: one space taken out of the holder. */
interface Hollow {
  /** The shell that holds it. */
  readonly holder: number;
  /** Its inward shells. */
  readonly shells: readonly number[];
  /** Those of its shells that lie wholly in the space of the others: in its empty space. */
  readonly floating: readonly number[];
  /** The volume of its space. */
  readonly volume: number;
  /** Shells that are surely parts (outward, or inward and held by none), other than its holder, whose surface it crosses. */
  readonly crosses: readonly number[];
}

/** What is known of a mesh's shells and how they lie among each other. */
export interface ShellModel {
  /** Each shell's volume as wound: positive facing outward, negative facing inward. */
  readonly volumes: readonly number[];
  /** Inward shells that fill the same space as another shell, and that shell. */
  readonly copies: ReadonlyMap<number, number>;
  /** Every hollow; an inward shell is in at most one, that of the smallest shell that holds it. */
  readonly hollows: readonly Hollow[];
}

/** One shell as the model takes it. */
export interface FacedShell {
  /** The shell as a solid facing outward (built turned round where it is wound inward). */
  readonly solid: Manifold;
  /** The original id that its triangles carry, and keep in what the library makes of them. */
  readonly id: number;
  /** Its mesh, facing outward. */
  readonly mesh: ShellMesh;
  /** Its volume as wound. */
  readonly volume: number;
  readonly bounds: Bounds;
}

/**
 * How far (relatively) the space that two solids share may miss the whole of
 * one of them and still count as all of it: rounding, and a vertex snapped onto
 * a wall whose 32-bit coordinates round it out by about 6e-8 of its size.
 */
const RELATION_TOLERANCE = 1e-6;

/** How far (relatively) two shells' volumes may differ for them to be asked whether they are the same. */
const SAME_VOLUME_TOLERANCE = 1e-5;

/** How far (relatively to its size) a shell's bounds may stand out of another's and still lie within them. */
const BOUNDS_MARGIN = 1e-5;

/** The model, and the solids that the questions made which building the parts can use again. */
export interface ModelledShells {
  readonly model: ShellModel;
  /**
   * For a shell all of whose candidates lie in its hollows, the union of the
   * shells of its hollows (the space they take out of it), as one solid.
   */
  readonly hollowSpaces: ReadonlyMap<number, Manifold>;
}

/**
 * Models the shells, awaiting `nextTurn` (a turn of the page's event loop,
 * when one is due) between the library's long steps. The shells' solids stay
 * the caller's, as do those of `hollowSpaces`, which `keep` is given; every
 * other solid made here is deleted here.
 */
export async function modelShells(
  library: ManifoldToplevel,
  shells: readonly FacedShell[],
  nextTurn: () => Promise<void>,
  keep: (solid: Manifold) => void,
): Promise<ModelledShells> {
  const volumes = shells.map((shell) => shell.volume);
  const inward = shells.map((_, k) => k).filter((k) => volumes[k]! < 0);
  const hollowSpaces = new Map<number, Manifold>();
  if (inward.length === 0) return { model: { volumes, copies: new Map(), hollows: [] }, hollowSpaces };
  const asker = new Asker(library, shells);
  const copies = findCopies(asker, shells);
  await nextTurn();

  // Smallest first: an inward shell is held by the first shell found to hold it.
  const unheld = new Set(inward.filter((k) => !copies.has(k)));
  const holders = shells.map((_, k) => k).filter((k) => !copies.has(k)).sort((a, b) => Math.abs(volumes[a]!) - Math.abs(volumes[b]!));
  const found: Omit<Hollow, 'crosses'>[] = [];
  for (const j of holders) {
    const size = Math.abs(volumes[j]!);
    const margin = BOUNDS_MARGIN * boundsSize(shells[j]!.bounds);
    const candidates = [...unheld].filter((k) => k !== j && Math.abs(volumes[k]!) < size && boundsWithin(shells[k]!.bounds, shells[j]!.bounds, margin));
    if (candidates.length === 0) continue;
    const held = asker.hollowsHeldBy(j, candidates);
    for (const hollow of held.hollows) {
      found.push(hollow);
      for (const k of hollow.shells) unheld.delete(k);
    }
    if (held.space) {
      hollowSpaces.set(j, held.space);
      if (candidates.length > 1) keep(held.space);
    }
    await nextTurn();
  }

  // The parts whose surface a hollow crosses, among those that are parts whatever the rules make of the hollows.
  const holderOf = new Map<number, number>();
  for (const hollow of found) for (const k of hollow.shells) holderOf.set(k, hollow.holder);
  /** Whether shell `j` holds the hollow, through the shells that hold each other up from its holder. */
  const holds = (j: number, hollow: Omit<Hollow, 'crosses'>) => {
    for (let k: number | undefined = hollow.holder; k !== undefined; k = holderOf.get(k)) if (k === j) return true;
    return false;
  };
  const crosses = found.map((): number[] => []);
  const hollowBounds = found.map((hollow) => unitedBounds(hollow.shells.map((k) => shells[k]!.bounds)));
  for (let j = 0; j < shells.length; j++) {
    if (copies.has(j) || holderOf.has(j)) continue;
    const near = found.map((_, h) => h).filter((h) => !holds(j, found[h]!) && boundsOverlap(hollowBounds[h]!, shells[j]!.bounds));
    if (near.length === 0) continue;
    for (const h of asker.hollowsCrossing(j, near.map((h) => found[h]!.shells))) crosses[near[h]!]!.push(j);
    await nextTurn();
  }
  return { model: { volumes, copies, hollows: found.map((hollow, h) => ({ ...hollow, crosses: crosses[h]! })) }, hollowSpaces };
}

/**
 * The inward shells that fill the same space as another: of two shells of
 * about one volume and the same bounds whose shared space is all of both, the
 * inward one (the later, when both are).
 */
function findCopies(asker: Asker, shells: readonly FacedShell[]): Map<number, number> {
  const copies = new Map<number, number>();
  const size = (k: number) => Math.abs(shells[k]!.volume);
  const order = shells.map((_, k) => k).sort((a, b) => size(a) - size(b));
  for (let i = 0; i < order.length; i++) {
    for (let n = i + 1; n < order.length && size(order[n]!) - size(order[i]!) <= SAME_VOLUME_TOLERANCE * size(order[n]!); n++) {
      const [a, b] = [order[i]!, order[n]!].sort((x, y) => x - y) as [number, number];
      if (copies.has(a) || copies.has(b)) continue;
      // The copy is the inward one, the later when both are.
      const copy = shells[b]!.volume < 0 ? b : a;
      if (shells[copy]!.volume > 0) continue;
      const margin = BOUNDS_MARGIN * boundsSize(shells[a]!.bounds);
      if (!boundsWithin(shells[a]!.bounds, shells[b]!.bounds, margin) || !boundsWithin(shells[b]!.bounds, shells[a]!.bounds, margin)) continue;
      if (asker.sameSpace(a, b)) copies.set(copy, copy === a ? b : a);
    }
  }
  return copies;
}

/** A part of a mesh made by the library: its triangles (by number), bounds, volume, and the shells whose surface it holds. */
interface MeshPart {
  readonly triangles: number[];
  readonly bounds: Bounds;
  readonly volume: number;
  readonly shells: Set<number>;
}

/** A mesh made by the library, split by its edges into parts, with the shell each triangle came from (-1 for none). */
interface SplitMesh {
  readonly mesh: Mesh;
  readonly parts: readonly MeshPart[];
  readonly shellOf: Int32Array;
}

/** The library's questions about shells, each answered from a few of its operations. */
class Asker {
  private readonly shellOfId = new Map<number, number>();

  constructor(
    private readonly library: ManifoldToplevel,
    private readonly shells: readonly FacedShell[],
  ) {
    shells.forEach((shell, k) => this.shellOfId.set(shell.id, k));
  }

  /** Whether two shells fill the same space. */
  sameSpace(a: number, b: number): boolean {
    const shared = this.measured(this.shells[a]!.solid.intersect(this.shells[b]!.solid), (solid) => solid.volume());
    const largest = Math.max(Math.abs(this.shells[a]!.volume), Math.abs(this.shells[b]!.volume));
    return shared >= largest * (1 - RELATION_TOLERANCE);
  }

  /**
   * The hollows that shell `j` holds wholly, of the inward shells `candidates`:
   * their union split into spaces apart, each with its shells (those that hold
   * part of its surface, and those inside it that hold none), of which those
   * whose space the others cover lie in its empty space.
   */
  hollowsHeldBy(j: number, candidates: readonly number[]): { hollows: Omit<Hollow, 'crosses'>[]; space: Manifold | undefined } {
    const { answer, kept } = this.withUnion(candidates, (union) => {
      const spaces = this.spacesOf(union, candidates);
      const inside = this.insideVolumes(j, union, spaces);
      const held: Omit<Hollow, 'crosses'>[] = [];
      spaces.forEach((members, s) => {
        const part = union.parts[s]!;
        if (!(inside[s]! >= part.volume * (1 - RELATION_TOLERANCE))) return;
        held.push({ holder: j, shells: members, floating: this.floatingIn(members, union, s), volume: part.volume });
      });
      return { held, all: held.length === spaces.length };
    }, ({ all }) => all);
    return { hollows: answer.held, space: kept };
  }

  /**
   * Which of the groups of inward shells (hollows) cross the surface of shell
   * `j`: share some of its space, and neither hold it nor lie within it.
   */
  hollowsCrossing(j: number, groups: readonly (readonly number[])[]): number[] {
    const shells = groups.flat();
    const own = Math.abs(this.shells[j]!.volume);
    return this.withUnion(shells, (union) => {
      const spaces = this.spacesOf(union, shells);
      const inside = this.insideVolumes(j, union, spaces);
      const crossing = new Set<number>();
      spaces.forEach((members, s) => {
        const volume = union.parts[s]!.volume;
        const shared = inside[s]!;
        const crosses = shared > volume * RELATION_TOLERANCE && shared < volume * (1 - RELATION_TOLERANCE) && shared < own * (1 - RELATION_TOLERANCE);
        if (crosses) for (const k of members) crossing.add(k);
      });
      return groups.map((_, g) => g).filter((g) => groups[g]!.some((k) => crossing.has(k)));
    }).answer;
  }

  /**
   * Runs `ask` with the split mesh of the union of the shells (faced outward).
   * The union is deleted after, unless `keepFor` holds for the answer: then it
   * is `kept`, the caller's.
   */
  private withUnion<T>(
    members: readonly number[],
    ask: (union: SplitMesh & { solid: Manifold }) => T,
    keepFor: (answer: T) => boolean = () => false,
  ): { answer: T; kept: Manifold | undefined } {
    const solid = members.length === 1 ? this.shells[members[0]!]!.solid : this.library.Manifold.union(members.map((k) => this.shells[k]!.solid));
    let keep = false;
    try {
      const answer = ask({ ...this.split(solid.getMesh()), solid });
      keep = keepFor(answer);
      return { answer, kept: keep ? solid : undefined };
    } finally {
      if (members.length > 1 && !keep) solid.delete();
    }
  }

  /**
   * The members of each part of the union: those that hold some of its
   * surface, and each that holds none, in the part that holds it.
   */
  private spacesOf(union: SplitMesh, members: readonly number[]): number[][] {
    const spaces = union.parts.map((part) => members.filter((k) => part.shells.has(k)));
    for (const k of members) {
      if (union.parts.some((part) => part.shells.has(k))) continue;
      spaces[this.partHolding(union, k)]!.push(k);
    }
    return spaces;
  }

  /** The part of the union that holds shell `k`, which holds none of its surface. */
  private partHolding(union: SplitMesh, k: number): number {
    const bounds = this.shells[k]!.bounds;
    const margin = BOUNDS_MARGIN * boundsSize(bounds);
    let around = union.parts.map((_, p) => p).filter((p) => boundsWithin(bounds, union.parts[p]!.bounds, margin));
    // Rounding can leave its bounds a little out of those of the part that holds it.
    if (around.length === 0) around = union.parts.map((_, p) => p).filter((p) => boundsOverlap(bounds, union.parts[p]!.bounds));
    if (around.length <= 1) return around[0] ?? 0;
    // Parts apart can still hold each other's bounds: a point of the shell tells which one holds it.
    const point = pointsBehind(this.shells[k]!.mesh.positions, this.shells[k]!.mesh.triangles, [0]);
    return around.find((p) => windingNumbers(union.mesh.vertProperties, trianglesOf(union.mesh, union.parts[p]!.triangles), point)[0]! > 0) ?? around[0]!;
  }

  /** For each part of the union, the volume of the part of it that lies in shell `j`. */
  private insideVolumes(j: number, union: SplitMesh & { solid: Manifold }, spaces: readonly number[][]): Float64Array {
    const inside = new Float64Array(union.parts.length);
    const spaceOf = new Map<number, number>();
    spaces.forEach((members, s) => members.forEach((k) => spaceOf.set(k, s)));
    const pieces = this.measured(this.shells[j]!.solid.intersect(union.solid), (shared) => this.split(shared.getMesh()).parts);
    for (const piece of pieces) {
      const member = [...piece.shells].find((k) => spaceOf.has(k));
      if (member !== undefined) {
        inside[spaceOf.get(member)!]! += piece.volume;
        continue;
      }
      // Bounded by the surface of `j` alone: all of `j` lies inside a part; that part holds `j`, not the other way round.
      union.parts.forEach((part, s) => {
        if (boundsWithin(piece.bounds, part.bounds, BOUNDS_MARGIN * boundsSize(part.bounds))) inside[s] = -Infinity;
      });
    }
    return inside;
  }

  /**
   * The shells of part `s` of the union that lie wholly in the space of the
   * others: those that hold none of its surface, and those whose triangles in
   * it all lie on the surface of another from inside (a wall touched from
   * within, which the library keeps of either shell).
   */
  private floatingIn(members: readonly number[], union: SplitMesh, s: number): number[] {
    if (members.length < 2) return [];
    return members.filter((k) => {
      const own = union.parts[s]!.triangles.filter((t) => union.shellOf[t] === k);
      if (own.length === 0) return true;
      const points = pointsBehind(union.mesh.vertProperties, union.mesh.triVerts, own);
      const covered = new Uint8Array(own.length);
      for (const other of members) {
        if (other === k || !boundsOverlap(this.shells[other]!.bounds, this.shells[k]!.bounds)) continue;
        const mesh = this.shells[other]!.mesh;
        windingNumbers(mesh.positions, mesh.triangles, points).forEach((winding, i) => {
          if (winding > 0) covered[i] = 1;
        });
      }
      return covered.every((c) => c === 1);
    });
  }

  /**
   * The solid made by the library split into parts apart: its shells joined
   * across edges, each shell that faces inward (a void enclosed within, such as
   * the empty space that cavities around it leave) with the smallest shell
   * around it; each triangle with the shell it came from by the library's
   * record.
   */
  private split(mesh: Mesh): SplitMesh {
    const triangleCount = mesh.triVerts.length / 3;
    const shellOf = new Int32Array(triangleCount).fill(-1);
    for (let run = 0; run < mesh.runOriginalID.length; run++) {
      const shell = this.shellOfId.get(mesh.runOriginalID[run]!);
      if (shell !== undefined) shellOf.fill(shell, mesh.runIndex[run]! / 3, mesh.runIndex[run + 1]! / 3);
    }
    const { shellOf: pieceOf, shells: pieceCount } = shellsOfTriangles(mesh.triVerts, mesh.vertProperties.length / 3);
    const lists = Array.from({ length: pieceCount }, (): number[] => []);
    for (let t = 0; t < triangleCount; t++) lists[pieceOf[t]!]!.push(t);
    const pieces = lists.map((triangles): MeshPart => {
      const shells = new Set<number>();
      for (const t of triangles) if (shellOf[t]! >= 0) shells.add(shellOf[t]!);
      const piece = { positions: mesh.vertProperties, triangles: trianglesOf(mesh, triangles) };
      return { triangles, bounds: boundsOf(piece), volume: signedVolume(piece.positions, piece.triangles), shells };
    });
    const outer = pieces.map((_, p) => p).filter((p) => pieces[p]!.volume > 0).sort((a, b) => pieces[a]!.volume - pieces[b]!.volume);
    const outerPieces = outer.map((o) => pieces[o]!);
    const parts = new Map<number, MeshPart>(outer.map((o) => [o, pieces[o]!]));
    pieces.forEach((piece, p) => {
      if (piece.volume > 0) return;
      const around = this.smallestAround(mesh, piece, outerPieces);
      if (around < 0) {
        parts.set(p, piece);
        return;
      }
      // The outward piece stays as it was for the next void's question; the part is a copy that takes the void in.
      const o = outer[around]!;
      const part = parts.get(o)!;
      const joined = part === pieces[o] ? { ...part, triangles: [...part.triangles], shells: new Set(part.shells) } : part;
      for (const t of piece.triangles) joined.triangles.push(t);
      for (const k of piece.shells) joined.shells.add(k);
      parts.set(o, { ...joined, volume: joined.volume + piece.volume });
    });
    return { mesh, parts: [...parts.values()], shellOf };
  }

  /** Of the shells facing outward (smallest first), the first around the void: the number in the list, or -1. */
  private smallestAround(mesh: Mesh, hollow: MeshPart, outer: readonly MeshPart[]): number {
    const margin = BOUNDS_MARGIN * boundsSize(hollow.bounds);
    const point = pointsBehind(mesh.vertProperties, mesh.triVerts, [hollow.triangles[0]!]);
    return outer.findIndex((shell) => boundsWithin(hollow.bounds, shell.bounds, margin) &&
      windingNumbers(mesh.vertProperties, trianglesOf(mesh, shell.triangles), point)[0]! > 0);
  }

  /** Reads a solid made only to be measured, then deletes it. */
  private measured<T>(solid: Manifold, read: (solid: Manifold) => T): T {
    try {
      return read(solid);
    } finally {
      solid.delete();
    }
  }
}

/** The corners of the given triangles, three per triangle. */
function trianglesOf(mesh: Mesh, which: readonly number[]): Uint32Array {
  const list = new Uint32Array(3 * which.length);
  const corners = mesh.triVerts;
  for (let i = 0; i < which.length; i++) {
    const t = which[i]!;
    list[3 * i] = corners[3 * t]!;
    list[3 * i + 1] = corners[3 * t + 1]!;
    list[3 * i + 2] = corners[3 * t + 2]!;
  }
  return list;
}

function unitedBounds(list: readonly Bounds[]): Bounds {
  const bounds = new Float64Array(BOUNDS_SIZE);
  emptyBounds(bounds);
  for (const each of list) {
    for (let axis = 0; axis < 3; axis++) {
      bounds[axis] = Math.min(bounds[axis]!, each[axis]!);
      bounds[axis + 3] = Math.max(bounds[axis + 3]!, each[axis + 3]!);
    }
  }
  return bounds;
}
