// Turns one prepared scene geometry into a solid of the boolean library: its
// coincident vertices welded by the library's own merge, each of its shells
// faced outward (or kept as a cavity, where the library's intersection proves
// it wholly inside a part), then the union of its own shells (a model is often
// several closed parts that overlap, such as body, head and hair). A geometry
// that is not closed, has an edge shared by more than two triangles, or has a
// shell with no inside to tell, is refused, never repaired.
import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute } from 'three';
import type { Manifold, ManifoldToplevel } from 'manifold-3d';
import { leastSolidVolume, planShells, type ShellMesh, type ShellRelation, type SolidPart } from './shell-orientation';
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

  const mesh = new library.Mesh({ numProp: 3, vertProperties, triVerts });
  mesh.merge();
  let solid: Manifold;
  try {
    solid = new library.Manifold(mesh);
  } catch (error) {
    throw new NotASolidError(`${label} is not a closed solid (${describeLibraryError(error)})`, { cause: error });
  }
  const shells = solid.decompose();
  solid.delete();
  const made: Manifold[] = [];
  let result: Manifold | undefined;
  try {
    // One shell holds every triangle of the input, whose own arrays then serve
    // (unwelded, which changes no volume); more are read from the library.
    const meshes = shells.length === 1
      ? [{ positions: vertProperties, triangles: triVerts }]
      : shells.map((shell): ShellMesh => {
        const mesh = shell.getMesh();
        return { positions: mesh.vertProperties, triangles: mesh.triVerts };
      });
    const relations = new ShellRelations(library, shells, meshes, made);
    const plan = planShells(meshes, relations.relate);
    if (plan.kind === 'unclear') {
      throw new NotASolidError(
        `${label} is not a solid: shell ${plan.shell + 1} of ${shells.length} encloses almost no volume ` +
          `(${plan.volume.toPrecision(3)}), so its inside cannot be told from its outside`,
      );
    }
    const parts = plan.parts.map((part) => {
      if (part.cavities.length === 0) {
        if (!part.turned) return shells[part.shell]!;
        const faced = relations.faced.get(part.shell);
        if (faced) return faced;
      }
      const built = solidOfPart(library, part, meshes);
      made.push(built);
      return built;
    });
    result = parts.length === 1 ? parts[0]! : library.Manifold.union(parts);
    return { solid: result, leastVolume: leastSolidVolume(plan.volumes, relations.holders) };
  } finally {
    for (const held of [...shells, ...made]) if (held !== result) held.delete();
  }
}

/**
 * Where an inward shell lies against a part, told by the volume of the
 * library's intersection of the two, each faced outward; the parts proven to
 * hold each inward shell wholly are kept. The inward shells that it faces
 * outward are kept too, and added to `made` for the caller to delete.
 */
class ShellRelations {
  /** Inward shells faced outward, by shell. */
  readonly faced = new Map<number, Manifold>();
  /** For each inward shell, the parts proven to hold it wholly. */
  readonly holders = new Map<number, number[]>();
  /** The library's volume of each shell asked about, as wound. */
  private readonly volumes = new Map<number, number>();

  constructor(
    private readonly library: ManifoldToplevel,
    private readonly shells: readonly Manifold[],
    private readonly meshes: readonly ShellMesh[],
    private readonly made: Manifold[],
  ) {}

  readonly relate = (inward: number, part: number): ShellRelation => {
    const common = this.facedSolid(inward).intersect(this.facedSolid(part));
    const shared = common.volume();
    common.delete();
    const own = Math.abs(this.volumeOf(inward));
    // The same space, or the part inside it, is clear of it: a shell and its twin
    // wound the other way (a double-sided mesh) make no cavity.
    if (shared >= Math.abs(this.volumeOf(part)) * (1 - RELATION_TOLERANCE)) return 'clear';
    if (shared >= own * (1 - RELATION_TOLERANCE)) {
      const holders = this.holders.get(inward);
      if (holders) holders.push(part);
      else this.holders.set(inward, [part]);
      return 'within';
    }
    return shared <= own * RELATION_TOLERANCE ? 'clear' : 'crossing';
  };

  private volumeOf(k: number): number {
    let volume = this.volumes.get(k);
    if (volume === undefined) this.volumes.set(k, (volume = this.shells[k]!.volume()));
    return volume;
  }

  /** The shell as a solid facing outward: the library's own shell, or one built turned round. */
  private facedSolid(k: number): Manifold {
    if (this.volumeOf(k) > 0) return this.shells[k]!;
    let faced = this.faced.get(k);
    if (!faced) {
      faced = solidOfPart(this.library, { shell: k, turned: true, cavities: [] }, this.meshes);
      this.made.push(faced);
      this.faced.set(k, faced);
    }
    return faced;
  }
}

/** The library's solid of a part. */
function solidOfPart(library: ManifoldToplevel, part: SolidPart, meshes: readonly ShellMesh[]): Manifold {
  const mesh = new library.Mesh({ numProp: 3, ...partMesh(part, meshes) });
  mesh.merge();
  return new library.Manifold(mesh);
}

/** One mesh of a part's shell (turned round when it faces inward) and its cavities as they are wound. */
function partMesh(part: SolidPart, meshes: readonly ShellMesh[]): { vertProperties: Float32Array; triVerts: Uint32Array } {
  const pieces = [part.shell, ...part.cavities].map((k) => meshes[k]!);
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
