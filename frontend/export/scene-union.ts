// The boolean union of a baked scene list, for the "merged" export: each input is
// prepared as a clean solid, the inputs are unioned from left to right by
// three-bvh-csg, and each step's seams are sealed so that the next step (and the
// slicer) gets a closed surface.
import { Box3, BufferAttribute, BufferGeometry, Vector3 } from 'three';
import { mergeVertices } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import { ADDITION, Brush, Evaluator } from 'three-bvh-csg';
import type { MeshFacts } from './merge-acceptance';
import { sealTriangles } from './mesh-seal';
import { stlTriangleCount } from './stl-writer';

/** Points of an input closer than this are one vertex (in STL units). */
export const WELD_TOLERANCE = 1e-5;
/** A seam's points closer than this share of the result's diagonal are one. */
export const SEAL_TOLERANCE_SHARE = 1e-6;

/**
 * A copy with positions and normals only, no groups; an input without an index is
 * welded by position first. Normals and bounds are computed anew.
 */
export function prepareUnionInput(geometry: BufferGeometry): BufferGeometry {
  let copy = new BufferGeometry();
  const position = geometry.getAttribute('position');
  if (!position) throw new Error('A scene geometry has no positions to merge');
  copy.setAttribute('position', position.clone());
  const normal = geometry.getAttribute('normal');
  if (normal) copy.setAttribute('normal', normal.clone());
  if (geometry.index) copy.setIndex(geometry.index.clone());
  copy.clearGroups();
  if (!copy.index) {
    // Welded by position alone: a triangle list's normals differ per face and
    // would keep every corner apart. Fresh normals follow below.
    copy.deleteAttribute('normal');
    const welded = mergeVertices(copy, WELD_TOLERANCE);
    copy.dispose();
    copy = welded;
  }
  return withFreshNormalsAndBounds(copy);
}

/**
 * Unions the geometries from left to right; after each step the result is sealed,
 * its normals recomputed, and `nextTurn` awaited (one turn of the page's event
 * loop). A single input gives its prepared copy. The inputs are not changed; the
 * caller owns (and disposes) the result.
 */
export async function unionGeometries(
  geometries: readonly BufferGeometry[],
  nextTurn: () => Promise<void>,
): Promise<BufferGeometry | null> {
  const solids = geometries.filter((geometry) => stlTriangleCount(geometry) > 0);
  if (solids.length === 0) return null;
  const evaluator = new Evaluator();
  evaluator.attributes = ['position', 'normal'];
  evaluator.useGroups = false;

  let result = prepareUnionInput(solids[0]!);
  for (let i = 1; i < solids.length; i++) {
    const next = prepareUnionInput(solids[i]!);
    try {
      const union = evaluator.evaluate(new Brush(result), new Brush(next), ADDITION).geometry;
      result.dispose();
      result = sealed(union);
      union.dispose();
    } finally {
      next.dispose();
    }
    await nextTurn();
  }
  return result;
}

/** What the acceptance rules read of geometries taken together. */
export function meshFacts(geometries: readonly BufferGeometry[]): MeshFacts {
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
  return { hasPositions, triangles, extent: [size.x, size.y, size.z] };
}

/** The union step's triangles with its seams closed, as a new indexed geometry. */
function sealed(union: BufferGeometry): BufferGeometry {
  const position = union.getAttribute('position');
  // The evaluator's arrays may be longer than what it drew; only the draw range counts.
  const used = Math.min(position.count, union.drawRange.count) * 3;
  const coordinates = (position.array as Float32Array).subarray(0, used);
  let extent = 0;
  if (used > 0) {
    union.computeBoundingBox();
    extent = union.boundingBox!.getSize(new Vector3()).length();
  }
  const geometry = new BufferGeometry();
  if (extent > 0) {
    const mesh = sealTriangles(coordinates, null, extent * SEAL_TOLERANCE_SHARE);
    geometry.setAttribute('position', new BufferAttribute(mesh.positions, 3));
    geometry.setIndex(new BufferAttribute(mesh.index, 1));
  } else {
    geometry.setAttribute('position', new BufferAttribute(new Float32Array(0), 3));
  }
  return withFreshNormalsAndBounds(geometry);
}

function withFreshNormalsAndBounds(geometry: BufferGeometry): BufferGeometry {
  geometry.computeVertexNormals();
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
  return geometry;
}
