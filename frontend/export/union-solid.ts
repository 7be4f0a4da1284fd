// Turns one prepared scene geometry into a solid of the boolean library: its
// coincident vertices welded by the library's own merge, its double-sided
// shells kept once, its shells made solids one by one, each faced outward (or
// kept as a cavity, where the library's intersection proves it wholly inside a
// part and outside that part's cavities), then the union of its own parts (a
// model is often several closed parts that overlap, such as body, head and
// hair). A geometry that is not closed, has an edge shared by more than two
// triangles, has a shell with no inside to tell, or a shell that the library
// makes nothing of, is refused, never repaired.
import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute } from 'three';
import type { Manifold, ManifoldToplevel } from 'manifold-3d';
import { foldDoubleSided, splitShells, weldedTriangles } from './mesh-shells';
import { leastSolidVolume, planShells, type ShellMesh, type ShellPlan, type ShellRelation, type SolidPart } from './shell-orientation';
import { turnedIndex } from './triangle-turn';

/**
 * How far (relatively) the space that two shells share may miss the whole of
 * one of them and still count as all of it: rounding, and a vertex snapped onto
 * a wall whose 32-bit coordinates round it out by about 6e-8 of its size.
 */
const RELATION_TOLERANCE = 1e-6;

/** A scene geometry that the library does not take as a closed solid. */
export class NotASolidError extends Error {
  override name = 'NotASolidError';
}

/** An input's solid and the least volume it must hold (told apart from the plan that made it). */
export interface InputSolid {
  /** Owned (and deleted) by the caller. */
  readonly solid: Manifold;
  /** Told from the shells' volumes and what the library proved of them (see leastSolidVolume). */
  readonly leastVolume: number;
}

/**
 * The solid of an indexed or non-indexed geometry (whole triangles only).
 * `label` names the geometry in an error.
 */
export function solidOfGeometry(library: ManifoldToplevel, geometry: BufferGeometry, label: string): InputSolid {
  const position = geometry.getAttribute('position');
  if (!position) throw new NotASolidError(`${label} has no positions`);
  const vertProperties = positionsOf(position);
  const corners = geometry.index ? geometry.index.count : position.count;
  const whole = corners - (corners % 3);
  // The library only reads the arrays it is given, so plain ones are passed as they are.
  let triVerts: Uint32Array;
  if (geometry.index) {
    const { array } = geometry.index;
    triVerts = array instanceof Uint32Array && array.length === whole ? array : Uint32Array.from(array.subarray(0, whole));
  } else {
    triVerts = new Uint32Array(whole);
    for (let k = 0; k < whole; k++) triVerts[k] = k;
  }

  const welding = new library.Mesh({ numProp: 3, vertProperties, triVerts });
  welding.merge();
  const welded = weldedTriangles(triVerts, welding.mergeFromVert, welding.mergeToVert);
  const meshes = splitShells(vertProperties, foldDoubleSided(vertProperties, welded));
  const name = (k: number) => `shell ${k + 1} of ${meshes.length}`;
  const shells: Manifold[] = [];
  const made: Manifold[] = [];
  let result: Manifold | undefined;
  try {
    for (const [k, mesh] of meshes.entries()) {
      try {
        shells.push(new library.Manifold(new library.Mesh({ numProp: 3, vertProperties: mesh.positions, triVerts: mesh.triangles })));
      } catch (error) {
        const cause = describeLibraryError(error);
        throw new NotASolidError(`${label} is not a closed solid (${meshes.length > 1 ? `${name(k)}: ${cause}` : cause})`, { cause: error });
      }
    }
    const emptied = shells.findIndex((shell) => shell.isEmpty());
    if (emptied >= 0) {
      throw new NotASolidError(
        `${label} is not a solid: the boolean library makes nothing of ${name(emptied)} ` +
          `(${meshes[emptied]!.triangles.length / 3} triangles)`,
      );
    }
    const relations = new ShellRelations(library, shells, meshes, made);
    const plan = planShells(meshes, relations.relate);
    if (plan.kind === 'unclear') {
      throw new NotASolidError(
        `${label} is not a solid: ${name(plan.shell)} encloses almost no volume ` +
          `(${plan.volume.toPrecision(3)}), so its inside cannot be told from its outside`,
      );
    }
    const misplaced = misplacedShell(plan, meshes.length);
    if (misplaced !== undefined) throw new NotASolidError(`${label}: the plan of its solid ${misplaced}`);

    const parts = plan.parts.map((part) => {
      const solid = relations.solidOf(part);
      if (solid.isEmpty()) throw new NotASolidError(`${label} is not a solid: the boolean library makes nothing of the part of ${name(part.shell)}`);
      return solid;
    });
    result = parts.length === 1 ? parts[0]! : library.Manifold.union(parts);
    if (result.isEmpty()) throw new NotASolidError(`${label} is not a solid: the union of its parts is nothing`);
    return { solid: result, leastVolume: leastSolidVolume(plan.volumes, relations.holders, relations.copies, relations.heldVolume) };
  } finally {
    for (const held of [...shells, ...made]) if (held !== result) held.delete();
  }
}

/**
 * Why the plan does not place every shell exactly once (as a part, in a
 * cavity, or as a copy of another), or undefined when it does.
 */
function misplacedShell(plan: Extract<ShellPlan, { kind: 'parts' }>, count: number): string | undefined {
  const placed = new Uint32Array(count);
  for (const { shell, cavities } of plan.parts) for (const k of [shell, ...cavities.flat()]) placed[k]! += 1;
  for (const k of plan.copies) placed[k]! += 1;
  const k = placed.findIndex((times) => times !== 1);
  if (k < 0) return undefined;
  return `places shell ${k + 1} of ${count} ${placed[k] === 0 ? 'nowhere' : `${placed[k]} times`}`;
}

/**
 * Where an inward shell lies against another shell, told by the volume of the
 * library's intersection of the two, each faced outward; what it proves is
 * kept: the shells that hold each inward shell wholly, and the inward shells
 * that fill the same space as another. The inward shells that it faces outward
 * are kept too, and added to `made` for the caller to delete, as are the parts
 * it builds.
 */
class ShellRelations {
  /** Inward shells faced outward, by shell. */
  private readonly faced = new Map<number, Manifold>();
  /** For each inward shell, the shells proven to hold it wholly. */
  readonly holders = new Map<number, number[]>();
  /** Inward shells proven to fill the same space as another. */
  readonly copies = new Set<number>();
  /** The library's volume of each shell asked about, as wound. */
  private readonly volumes = new Map<number, number>();

  constructor(
    private readonly library: ManifoldToplevel,
    private readonly shells: readonly Manifold[],
    private readonly meshes: readonly ShellMesh[],
    private readonly made: Manifold[],
  ) {}

  readonly relate = (inward: number, other: number): ShellRelation => {
    const shared = volumeOnce(this.facedSolid(inward).intersect(this.facedSolid(other)));
    const own = Math.abs(this.volumeOf(inward));
    const theirs = Math.abs(this.volumeOf(other));
    const holdsIt = shared >= own * (1 - RELATION_TOLERANCE);
    // A shell and its twin wound the other way (a double-sided mesh) fill the same space.
    if (holdsIt && shared >= theirs * (1 - RELATION_TOLERANCE)) {
      this.copies.add(inward);
      return 'same';
    }
    if (holdsIt) {
      const holders = this.holders.get(inward);
      if (holders) holders.push(other);
      else this.holders.set(inward, [other]);
      return 'within';
    }
    return shared >= theirs * (1 - RELATION_TOLERANCE) || shared <= own * RELATION_TOLERANCE ? 'clear' : 'crossing';
  };

  /** The volume of the union of the inward shells, each faced outward. */
  readonly heldVolume = (inward: readonly number[]): number =>
    inward.length === 1 ? Math.abs(this.volumeOf(inward[0]!)) : volumeOnce(this.library.Manifold.union(inward.map((k) => this.facedSolid(k))));

  /**
   * The library's solid of a part: its shell faced outward, less its cavities;
   * a cavity of one shell is kept in the part's mesh as it is wound, the union
   * of overlapping ones is taken out of it.
   */
  solidOf(part: SolidPart): Manifold {
    const apart = part.cavities.filter((group) => group.length === 1).map(([k]) => k!);
    const overlapping = part.cavities.filter((group) => group.length > 1);
    let solid = apart.length === 0 ? this.facedSolid(part.shell) : this.keep(solidOfMesh(this.library, partMesh(part, apart, this.meshes)));
    for (const group of overlapping) {
      const hollow = this.library.Manifold.union(group.map((k) => this.facedSolid(k)));
      solid = this.keep(solid.subtract(hollow));
      hollow.delete();
    }
    return solid;
  }

  private volumeOf(k: number): number {
    let volume = this.volumes.get(k);
    if (volume === undefined) this.volumes.set(k, (volume = this.shells[k]!.volume()));
    return volume;
  }

  /** The shell as a solid facing outward: the library's own shell, or one built turned round. */
  private facedSolid(k: number): Manifold {
    if (this.volumeOf(k) > 0) return this.shells[k]!;
    let faced = this.faced.get(k);
    if (!faced) this.faced.set(k, (faced = this.keep(solidOfMesh(this.library, partMesh({ shell: k, turned: true, cavities: [] }, [], this.meshes)))));
    return faced;
  }

  /** A solid made here, deleted with the others by the caller. */
  private keep(solid: Manifold): Manifold {
    this.made.push(solid);
    return solid;
  }
}

/** The volume of a solid made only to be measured, which is then deleted. */
function volumeOnce(solid: Manifold): number {
  try {
    return solid.volume();
  } finally {
    solid.delete();
  }
}

function solidOfMesh(library: ManifoldToplevel, mesh: { vertProperties: Float32Array; triVerts: Uint32Array }): Manifold {
  const input = new library.Mesh({ numProp: 3, ...mesh });
  input.merge();
  return new library.Manifold(input);
}

/** One mesh of a part's shell (turned round when it faces inward) and the given cavities as they are wound. */
function partMesh(part: SolidPart, cavities: readonly number[], meshes: readonly ShellMesh[]): { vertProperties: Float32Array; triVerts: Uint32Array } {
  const pieces = [part.shell, ...cavities].map((k) => meshes[k]!);
  const vertProperties = new Float32Array(pieces.reduce((sum, piece) => sum + piece.positions.length, 0));
  const triVerts = new Uint32Array(pieces.reduce((sum, piece) => sum + piece.triangles.length, 0));
  let vertices = 0;
  let corners = 0;
  pieces.forEach((piece, k) => {
    vertProperties.set(piece.positions, 3 * vertices);
    const triangles = k === 0 && part.turned ? (turnedIndex(piece.triangles) as Uint32Array) : piece.triangles;
    for (let i = 0; i < triangles.length; i++) triVerts[corners + i] = triangles[i]! + vertices;
    vertices += piece.positions.length / 3;
    corners += triangles.length;
  });
  return { vertProperties, triVerts };
}

/** x, y, z of every vertex: the attribute's own array when it is exactly that, else a new one. */
function positionsOf(position: BufferAttribute | InterleavedBufferAttribute): Float32Array {
  const { array } = position as BufferAttribute;
  if (!(position as InterleavedBufferAttribute).isInterleavedBufferAttribute && position.itemSize === 3 && array instanceof Float32Array) {
    return array.length === position.count * 3 ? array : array.slice(0, position.count * 3);
  }
  const copy = new Float32Array(position.count * 3);
  for (let i = 0; i < position.count; i++) {
    copy[3 * i] = position.getX(i);
    copy[3 * i + 1] = position.getY(i);
    copy[3 * i + 2] = position.getZ(i);
  }
  return copy;
}

/** The library's status name (such as "NotManifold") or the error's own text. */
export function describeLibraryError(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}
