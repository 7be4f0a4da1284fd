// Turns one prepared scene geometry into a solid of the boolean library: its
// coincident vertices welded by the library's own merge, each of its shells
// faced outward (or kept as a cavity), then the union of its own shells (a model
// is often several closed parts that overlap, such as body, head and hair). A
// geometry that is not closed, has an edge shared by more than two triangles, or
// has a shell with no inside to tell, is refused, never repaired.
import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute } from 'three';
import type { Manifold, ManifoldToplevel } from 'manifold-3d';
import { planShells, type ShellMesh, type SolidPart } from './shell-orientation';
import { turnedIndex } from './triangle-turn';

/** A scene geometry that the library does not take as a closed solid. */
export class NotASolidError extends Error {
  override name = 'NotASolidError';
}

/**
 * The solid of an indexed or non-indexed geometry (whole triangles only); the
 * caller owns (and deletes) it. `label` names the geometry in an error.
 */
export function solidOfGeometry(library: ManifoldToplevel, geometry: BufferGeometry, label: string): Manifold {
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
    const plan = planShells(meshes);
    if (plan.kind === 'unclear') {
      throw new NotASolidError(
        `${label} is not a solid: shell ${plan.shell + 1} of ${shells.length} encloses almost no volume ` +
          `(${plan.volume.toPrecision(3)}), so its inside cannot be told from its outside`,
      );
    }
    const parts = plan.parts.map((part) => {
      if (!part.turned && part.cavities.length === 0) return shells[part.shell]!;
      const mesh = new library.Mesh({ numProp: 3, ...partMesh(part, meshes) });
      mesh.merge();
      const built = new library.Manifold(mesh);
      made.push(built);
      return built;
    });
    result = parts.length === 1 ? parts[0]! : library.Manifold.union(parts);
    return result;
  } finally {
    for (const held of [...shells, ...made]) if (held !== result) held.delete();
  }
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
