import { describe, expect, it } from 'vitest';
import { BoxGeometry, BufferAttribute, BufferGeometry, PlaneGeometry } from 'three';
import { boxCorners, boxTriangles, type Vec3 } from '../../tools/fixtures/boxes';
import { loadManifold } from './manifold-runtime';
import { NotASolidError, solidOfGeometry } from './union-solid';

/** Boxes as one geometry: shared corners per box, outward triangles, optionally without the last `missing` triangles. */
function boxes(spans: [Vec3, Vec3][], missing = 0): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(spans.flatMap(([min, max]) => boxCorners(min, max).flat())), 3));
  const index = spans.flatMap((_, k) => boxTriangles(8 * k));
  geometry.setIndex(index.slice(0, index.length - 3 * missing));
  return geometry;
}

/** The geometry as a triangle list with one more triangle on its edge from (0,0,0) to (1,0,0). */
function withFin(geometry: BufferGeometry): BufferGeometry {
  const list = geometry.toNonIndexed().getAttribute('position').array as Float32Array;
  const fin = new BufferGeometry();
  fin.setAttribute('position', new BufferAttribute(Float32Array.from([...list, 0, 0, 0, 1, 0, 0, 0.5, -1, 0]), 3));
  return fin;
}

const unit: [Vec3, Vec3] = [[0, 0, 0], [1, 1, 1]];

describe('solidOfGeometry', () => {
  it.each([
    ['a triangle list, every corner its own vertex', boxes([unit]).toNonIndexed(), 1, 1],
    ['an indexed box whose faces keep their own corners (split normals)', new BoxGeometry(1, 1, 1), 1, 1],
    ['two overlapping shells in one mesh, unioned', boxes([[[0, 0, 0], [2, 2, 2]], [[1, 1, 1], [3, 3, 3]]]), 1, 8 + 8 - 1],
    ['a shell wholly inside another', boxes([[[0, 0, 0], [4, 4, 4]], [[1, 1, 1], [2, 2, 2]]]), 1, 64],
    ['two shells apart, kept apart', boxes([unit, [[3, 0, 0], [4, 1, 1]]]), 2, 2],
  ])('makes a solid of %s', async (_case, geometry, shells, volume) => {
    const library = await loadManifold();
    const solid = solidOfGeometry(library, geometry, 'Scene geometry 1');
    try {
      expect(solid.status()).toBe('NoError');
      expect(solid.volume()).toBeCloseTo(volume, 5);
      const parts = solid.decompose();
      expect(parts).toHaveLength(shells);
      for (const part of parts) part.delete();
    } finally {
      solid.delete();
    }
  });

  it.each([
    ['an open box (one triangle missing)', boxes([unit], 1), /^Scene geometry 2 is not a closed solid \(Not manifold\)$/],
    ['a single plane', new PlaneGeometry(1, 1), /^Scene geometry 2 is not a closed solid \(Not manifold\)$/],
    ['a box with a fin on one edge (three triangles on it)', withFin(boxes([unit])),
      /^Scene geometry 2 is not a closed solid \(Not manifold\)$/],
    ['a geometry without positions', new BufferGeometry(), /^Scene geometry 2 has no positions$/],
  ])('refuses %s, with the cause', async (_case, geometry, message) => {
    const library = await loadManifold();
    let refusal: unknown;
    try {
      solidOfGeometry(library, geometry, 'Scene geometry 2').delete();
    } catch (error) {
      refusal = error;
    }
    expect(refusal).toBeInstanceOf(NotASolidError);
    expect((refusal as Error).message).toMatch(message);
  });
});
