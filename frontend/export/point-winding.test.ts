import { describe, expect, it } from 'vitest';
import { boxCorners, boxTriangles } from '../../tools/fixtures/boxes';
import { turnedIndex } from './triangle-turn';
import { pointsBehind, windingNumbers } from './point-winding';

const box = { positions: new Float32Array(boxCorners([0, 0, 0], [1, 1, 1]).flat()), triangles: Uint32Array.from(boxTriangles(0)) };
/** The octahedron of corners ±1 on each axis, wound outward: rays along x from its middle meet a corner. */
const octahedron = {
  positions: Float32Array.from([1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1]),
  triangles: Uint32Array.from([0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5]),
};

describe('windingNumbers', () => {
  it.each([
    ['inside a box', box, [0.5, 0.3, 0.7], 1],
    ['beside a box', box, [-1, 0.3, 0.7], 0],
    ['past a box', box, [2, 0.3, 0.7], 0],
    // The box's faces are cut along a diagonal, y = z on those facing x.
    ['inside a box, its ray through the diagonal of a face', box, [0.5, 0.4, 0.4], 1],
    ['beside a box, its ray through two diagonals', box, [-1, 0.4, 0.4], 0],
    ['inside an octahedron, its ray through a corner', octahedron, [0, 0, 0], 1],
    ['beside an octahedron, its ray through two corners', octahedron, [-2, 0, 0], 0],
    ['inside an octahedron, its ray through an edge', octahedron, [0, 0.5, 0], 1],
    ['beside an octahedron, its ray along two edges', octahedron, [-2, 0.5, 0], 0],
  ])('%s', (_case, mesh, point, winding) => {
    expect([...windingNumbers(mesh.positions, mesh.triangles, Float64Array.from(point))]).toEqual([winding]);
  });

  it('counts the other way round inside a mesh that faces inward, for many points at once', () => {
    // Strictly inside, spread through it.
    const points = Float64Array.from({ length: 3 * 400 }, (_, i) => (((i * 7919) % 997) + 1) / 999);
    const inward = windingNumbers(box.positions, turnedIndex(box.triangles) as Uint32Array, points);
    expect([...new Set(inward)]).toEqual([-1]);
  });

  it('puts a point just behind each triangle, inside the solid it faces out of', () => {
    const points = pointsBehind(box.positions, box.triangles, Array.from({ length: 12 }, (_, t) => t));
    expect([...windingNumbers(box.positions, box.triangles, points)]).toEqual(Array(12).fill(1));
  });
});
