// Turns one prepared scene geometry into a solid of the boolean library: its
// double-sided shells kept once, its coincident vertices welded by the
// library's own merge, its triangles split into shells by their edges, each
// shell made a solid facing outward, the shells modelled once (which holds
// which, see shell-model.ts) and placed by the rules of a nest (nest-rules.ts),
// then the union of its parts (a model is often several closed parts that
// overlap, such as body, head and hair). A geometry that is not closed, has an
// edge shared by more than two triangles, has a shell with no inside to tell,
// or a shell that the library makes nothing of, is refused, never repaired.
import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute } from 'three';
import type { Manifold, ManifoldToplevel } from 'manifold-3d';
import { foldDoubleSided, splitShells, weldedTriangles } from './mesh-shells';
import { leastSolidVolume, planShells, type ShellPlan } from './nest-rules';
import { measureShells } from './shell-measure';
import { modelShells, type FacedShell } from './shell-model';
import { turnedIndex } from './triangle-turn';

/** A scene geometry that the library does not take as a closed solid. */
export class NotASolidError extends Error {
  override name = 'NotASolidError';
}

/** An input's solid, the least volume it must hold (told apart from the plan that made it), and its twins. */
export interface InputSolid {
  /** Owned (and deleted) by the caller. */
  readonly solid: Manifold;
  /** Told from the model of its shells (see leastSolidVolume). */
  readonly leastVolume: number;
  /** Its pairs of twin triangles (on corners at the same places, wound opposite ways). */
  readonly twins: number;
}

/**
 * The solid of an indexed or non-indexed geometry (whole triangles only),
 * awaiting `nextTurn` between the library's long steps. `label` names the
 * geometry in an error.
 */
export async function solidOfGeometry(
  library: ManifoldToplevel,
  geometry: BufferGeometry,
  label: string,
  nextTurn: () => Promise<void>,
): Promise<InputSolid> {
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

  // Twins are found by the places of their corners before any weld: the weld joins only open edges, and each twin closes its partner's.
  const folded = foldDoubleSided(vertProperties, triVerts);
  const welding = new library.Mesh({ numProp: 3, vertProperties, triVerts: folded.triangles });
  welding.merge();
  const meshes = splitShells(vertProperties, weldedTriangles(folded.triangles, welding.mergeFromVert, welding.mergeToVert));
  const measures = measureShells(meshes);
  const name = (k: number) => `shell ${k + 1} of ${meshes.length}`;
  await nextTurn();

  const faced: FacedShell[] = [];
  const made: Manifold[] = [];
  let result: Manifold | undefined;
  try {
    // Each shell's triangles carry an id of its own, which the library keeps in what it makes of them.
    const firstId = library.Manifold.reserveIDs(meshes.length);
    for (const [k, mesh] of meshes.entries()) {
      const volume = measures.kind === 'measured' ? measures.volumes[k]! : 0;
      const outward = volume < 0 ? { positions: mesh.positions, triangles: turnedIndex(mesh.triangles) as Uint32Array } : mesh;
      const input = new library.Mesh({
        numProp: 3,
        vertProperties: outward.positions,
        triVerts: outward.triangles,
        runIndex: Uint32Array.of(0, outward.triangles.length),
        runOriginalID: Uint32Array.of(firstId + k),
      });
      let solid: Manifold;
      try {
        solid = keep(made, new library.Manifold(input));
      } catch (error) {
        const cause = describeLibraryError(error);
        throw new NotASolidError(`${label} is not a closed solid (${meshes.length > 1 ? `${name(k)}: ${cause}` : cause})`, { cause: error });
      }
      if (solid.isEmpty()) {
        throw new NotASolidError(`${label} is not a solid: the boolean library makes nothing of ${name(k)} (${mesh.triangles.length / 3} triangles)`);
      }
      if (measures.kind === 'measured') faced.push({ solid, id: firstId + k, mesh: outward, volume, bounds: measures.bounds[k]! });
      if (mesh.triangles.length / 3 > LARGE_SHELL) await nextTurn();
    }
    if (measures.kind === 'unclear') {
      throw new NotASolidError(
        `${label} is not a solid: ${name(measures.shell)} encloses almost no volume ` +
          `(${measures.volume.toPrecision(3)}), so its inside cannot be told from its outside`,
      );
    }

    const { model, hollowSpaces } = await modelShells(library, faced, nextTurn, (solid) => made.push(solid));
    const plan = planShells(model);
    const misplaced = misplacedShell(plan, meshes.length);
    if (misplaced !== undefined) throw new NotASolidError(`${label}: the plan of its solid ${misplaced}`);

    const parts: Manifold[] = [];
    for (const part of plan.parts) {
      const shell = faced[part.shell]!.solid;
      const walls = part.cavities.flat();
      let solid = shell;
      if (walls.length > 0) {
        // The union of every hollow's shells, where the part keeps them all: what floats there lies in that space too.
        const keepsAll = part.cavities.length === model.hollows.filter((hollow) => hollow.holder === part.shell).length;
        const space = keepsAll ? hollowSpaces.get(part.shell) : undefined;
        const hollow = space ?? (walls.length === 1 ? faced[walls[0]!]!.solid : keep(made, library.Manifold.union(walls.map((k) => faced[k]!.solid))));
        solid = keep(made, shell.subtract(hollow));
        await nextTurn();
      }
      if (solid.isEmpty()) throw new NotASolidError(`${label} is not a solid: the boolean library makes nothing of the part of ${name(part.shell)}`);
      parts.push(solid);
    }
    result = parts.length === 1 ? parts[0]! : library.Manifold.union(parts);
    if (result.isEmpty()) throw new NotASolidError(`${label} is not a solid: the union of its parts is nothing`);
    return { solid: result, leastVolume: leastSolidVolume(model), twins: folded.twins };
  } finally {
    for (const held of made) if (held !== result) held.delete();
  }
}

/** Shells of more triangles than this give the page a turn once they are made. */
const LARGE_SHELL = 50_000;

/** A solid made here, deleted with the others. */
function keep(made: Manifold[], solid: Manifold): Manifold {
  made.push(solid);
  return solid;
}

/**
 * Why the plan does not place every shell exactly once (as a part, in a
 * cavity, or as a copy of another), or undefined when it does.
 */
function misplacedShell(plan: ShellPlan, count: number): string | undefined {
  const placed = new Uint32Array(count);
  for (const { shell, cavities } of plan.parts) for (const k of [shell, ...cavities.flat()]) placed[k]! += 1;
  for (const k of plan.copies) placed[k]! += 1;
  const k = placed.findIndex((times) => times !== 1);
  if (k < 0) return undefined;
  return `places shell ${k + 1} of ${count} ${placed[k] === 0 ? 'nowhere' : `${placed[k]} times`}`;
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
