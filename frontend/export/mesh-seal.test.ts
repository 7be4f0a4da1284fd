import { describe, expect, it } from 'vitest';
import { sealTriangles, weldPoints } from './mesh-seal';

type P = [number, number, number];
const P0: P = [0, 0, 0], P1: P = [2, 0, 0], P2: P = [0, 2, 0], P3: P = [0, 0, 2];
const M: P = [1, 0, 0]; // on the edge P0–P1

/** A triangle list (three corners each) as flat coordinates. */
const soup = (...triangles: P[][]) => triangles.flat(2);

/** Directed edges of the sealed index without their opposite. */
function openEdgesOf(index: Uint32Array): number {
  const edges = new Set<string>();
  for (let k = 0; k < index.length; k += 3) for (let e = 0; e < 3; e++) edges.add(`${index[k + e]}>${index[k + ((e + 1) % 3)]}`);
  let open = 0;
  for (const edge of edges) {
    const [a, b] = edge.split('>');
    if (!edges.has(`${b}>${a}`)) open++;
  }
  return open;
}

/** The signed volume enclosed by the sealed triangles. */
function volumeOf(positions: Float32Array, index: Uint32Array): number {
  let volume = 0;
  for (let k = 0; k < index.length; k += 3) {
    const [a, b, c] = [0, 1, 2].map((j) => positions.subarray(3 * index[k + j]!, 3 * index[k + j]! + 3));
    volume += (a![0]! * (b![1]! * c![2]! - b![2]! * c![1]!) - a![1]! * (b![0]! * c![2]! - b![2]! * c![0]!) +
      a![2]! * (b![0]! * c![1]! - b![1]! * c![0]!)) / 6;
  }
  return volume;
}

// Outward faces of the tetrahedron P0 P1 P2 P3 (volume 4/3).
const bottom: P[] = [P0, P2, P1];
const front: P[] = [P0, P1, P3];
const left: P[] = [P0, P3, P2];
const slope: P[] = [P1, P2, P3];

describe('sealTriangles', () => {
  it.each([
    ['a closed solid as it is', soup(bottom, front, left, slope), 4],
    ['one face split at a point of an edge its neighbour does not have (a T-junction)',
      soup([P0, P2, M], [M, P2, P1], front, left, slope), 6],
    ['a corner computed twice, a few bits apart', soup(bottom, [P0, P1, [0, 0, 2 + 1e-9]], left, slope), 4],
    ['a needle of no area along an edge', soup(bottom, front, left, slope, [P0, M, P1]), 4],
    ['a face missing (a gap left by a cut)', soup(bottom, front, left), 4],
  ])('closes %s', (_case, triangles, count) => {
    const sealed = sealTriangles(triangles, null, 1e-6);
    expect(sealed.openEdges).toBe(0);
    expect(openEdgesOf(sealed.index)).toBe(0);
    expect(sealed.index.length / 3).toBe(count);
    expect(volumeOf(sealed.positions, sealed.index)).toBeCloseTo(4 / 3, 6);
  });

  it('reads triangles through an index', () => {
    const corners = [P0, P1, P2, P3].flat();
    const sealed = sealTriangles(corners, [0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3], 1e-6);
    expect(sealed).toMatchObject({ openEdges: 0 });
    expect(sealed.index.length).toBe(12);
  });

  it('rejects a tolerance that is not positive', () => {
    expect(() => sealTriangles([], null, 0)).toThrow(/tolerance/);
  });
});

describe('weldPoints', () => {
  it('makes points closer than the tolerance one, and keeps others apart', () => {
    const { points, ids } = weldPoints([0, 0, 0, 0, 0, 5e-7, 0, 0, 2e-6, 1, 1, 1], 1e-6);
    expect(Array.from(ids)).toEqual([0, 0, 1, 2]);
    expect(points).toHaveLength(9);
  });
});
