// The boolean union of a baked scene list, for the "merged" export: each input is
// prepared as a clean copy and made a solid, and the solids are unioned from left
// to right by manifold-3d, whose result is closed and consistently oriented by
// construction.
import { Box3, BufferAttribute, BufferGeometry, Vector3, type InterleavedBufferAttribute } from 'three';
import { mergeVertices } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import type { Manifold, Mesh } from 'manifold-3d';
import type { InputVolume, MeshFacts } from './merge-acceptance';
import { computeIndexedNormals, normalArrayOf } from '../rig/native-normals';
import { loadManifold } from './manifold-runtime';
import { hasUnmadeVertexNormals } from './posed-bake';
import { signedVolume } from './shell-measure';
import { shellFacingInward, type WrongSide } from './solid-sides';
import { stlTriangleCount } from './stl-writer';
import { describeLibraryError, solidOfGeometry } from './union-solid';

/** Points of an input closer than this are one vertex (in STL units). */
const WELD_TOLERANCE = 1e-5;

/**
 * A copy with positions and normals only, no groups; an input without an index is
 * welded by position first. Normals and bounds are computed anew.
 */
export function prepareUnionInput(geometry: BufferGeometry): BufferGeometry {
  let copy = new BufferGeometry();
  const position = geometry.getAttribute('position');
  if (!position) throw new Error('A scene geometry has no positions to merge');
  copy.setAttribute('position', position.clone());
  // Every normal of the copy is computed anew below, so normals that the bake
  // has not made yet are not made for it here; a triangle list's are dropped.
  const normal = geometry.index && !hasUnmadeVertexNormals(geometry) ? geometry.getAttribute('normal') : undefined;
  if (normal) copy.setAttribute('normal', normal.clone());
  if (geometry.index) copy.setIndex(geometry.index.clone());
  copy.clearGroups();
  if (!copy.index) {
    // Welded by position alone: a triangle list's normals differ per face and
    // would keep every corner apart. Fresh normals follow below.
    const welded = mergeVertices(copy, WELD_TOLERANCE);
    copy.dispose();
    copy = welded;
  }
  return withFreshNormalsAndBounds(copy);
}

/** A scene's union and what its check reads. */
export interface SceneUnion {
  readonly geometry: BufferGeometry;
  /** The volume that the union's triangles enclose as wound. */
  readonly volume: number;
  /** A shell of the union that does not face outward from it, if any. */
  readonly wrongSide: WrongSide | undefined;
  /** Of each input's own solid (its shells faced and unioned), in input order: its volume and the least it must hold. */
  readonly inputVolumes: readonly InputVolume[];
  /** The inputs' pairs of twin triangles (on corners at the same places, wound opposite ways). */
  readonly twins: number;
}

/** Turns of the page's event loop within one input's solid come no closer together than this. */
const INPUT_TURN_INTERVAL_MS = 50;

/**
 * Unions the geometries from left to right, awaiting `nextTurn` (one turn of the
 * page's event loop) after each step; a single input gives its own solid. Rejects
 * when an input is not a closed solid or a step fails. The inputs are not
 * changed; the caller owns (and disposes) the result's geometry.
 */
export async function unionGeometries(
  geometries: readonly BufferGeometry[],
  nextTurn: () => Promise<void>,
): Promise<SceneUnion | null> {
  const inputs = geometries.filter((geometry) => stlTriangleCount(geometry) > 0);
  if (inputs.length === 0) return null;
  const library = await loadManifold();
  const inputVolumes: InputVolume[] = [];
  let twins = 0;
  const turnWhenDue = pacedTurns(nextTurn, INPUT_TURN_INTERVAL_MS);
  const solidOf = async (k: number): Promise<Manifold> => {
    const prepared = prepareUnionInput(inputs[k]!);
    try {
      const input = await solidOfGeometry(library, prepared, `Scene geometry ${k + 1} of ${inputs.length}`, turnWhenDue);
      inputVolumes.push({ volume: input.solid.volume(), least: input.leastVolume });
      twins += input.twins;
      return input.solid;
    } finally {
      prepared.dispose();
    }
  };

  let result = await solidOf(0);
  try {
    for (let k = 1; k < inputs.length; k++) {
      const next = await solidOf(k);
      let union: Manifold;
      try {
        union = result.add(next);
      } finally {
        next.delete();
      }
      result.delete();
      result = union;
      const status = result.status();
      if (status !== 'NoError') throw new Error(`The union of scene geometries 1 to ${k + 1} failed: ${status}`);
      await nextTurn();
    }
    const mesh = result.getMesh();
    return {
      geometry: geometryOf(mesh),
      volume: signedVolume(mesh.vertProperties, mesh.triVerts),
      wrongSide: shellFacingInward(mesh.vertProperties, mesh.triVerts),
      inputVolumes,
      twins,
    };
  } catch (error) {
    if (error instanceof Error) throw error;
    throw new Error(`The union failed: ${describeLibraryError(error)}`, { cause: error });
  } finally {
    result.delete();
  }
}

/**
 * A turn of the page's event loop when `interval` milliseconds have passed
 * since the last one, so that many short steps do not each wait for one.
 */
function pacedTurns(nextTurn: () => Promise<void>, interval: number): () => Promise<void> {
  let last = performance.now();
  return async () => {
    if (performance.now() - last < interval) return;
    await nextTurn();
    last = performance.now();
  };
}

/** What the acceptance rules read of geometries taken together, with `twins` pairs of twin triangles among them counted once. */
export function meshFacts(geometries: readonly BufferGeometry[], twins = 0): MeshFacts {
  const box = new Box3();
  let triangles = 0;
  let hasPositions = geometries.length > 0;
  for (const geometry of geometries) {
    const position = geometry.getAttribute('position');
    if (!position) {
      hasPositions = false;
      continue;
    }
    triangles += stlTriangleCount(geometry);
    if (!geometry.boundingBox) geometry.computeBoundingBox();
    box.union(geometry.boundingBox!);
  }
  const size = box.isEmpty() ? new Vector3() : box.getSize(new Vector3());
  return { hasPositions, triangles: triangles - twins, extent: [size.x, size.y, size.z] };
}

/** A solid's mesh as an indexed geometry with normals and bounds. */
function geometryOf(mesh: Mesh): BufferGeometry {
  const geometry = new BufferGeometry();
  // The inputs carry positions alone, so each vertex of the result has x, y, z
  // only. The library's arrays are new ones, not views of its memory.
  geometry.setAttribute('position', new BufferAttribute(mesh.vertProperties, 3));
  geometry.setIndex(new BufferAttribute(mesh.triVerts, 1));
  return withFreshNormalsAndBounds(geometry);
}

function withFreshNormalsAndBounds(geometry: BufferGeometry): BufferGeometry {
  if (!computePlainNormals(geometry)) geometry.computeVertexNormals();
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
  return geometry;
}

/**
 * computeVertexNormals over the arrays (the same values) for a geometry without
 * normals, of plain 32-bit positions and an index of whole triangles; false,
 * with nothing done, for any other.
 */
function computePlainNormals(geometry: BufferGeometry): boolean {
  const position = geometry.getAttribute('position') as BufferAttribute | InterleavedBufferAttribute | undefined;
  const index = geometry.index;
  if (!position || !index || geometry.getAttribute('normal')) return false;
  if ((position as InterleavedBufferAttribute).isInterleavedBufferAttribute || position.itemSize !== 3) return false;
  const positions = position.array;
  const triangles = index.array;
  if (!(positions instanceof Float32Array) || index.count % 3 !== 0) return false;
  if (!(triangles instanceof Uint32Array || triangles instanceof Uint16Array)) return false;
  computeIndexedNormals(positions, triangles, position.count, normalArrayOf(geometry, position.count));
  geometry.getAttribute('normal').needsUpdate = true;
  return true;
}
