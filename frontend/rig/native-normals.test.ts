import { describe, expect, it } from 'vitest';
import { BufferAttribute, BufferGeometry } from 'three';
import { computeFlatNormals, computeIndexedNormals, normalArrayOf } from './native-normals';
import { readFixtureText } from '../../tests/support/model-loaders';
import { seededRandom } from '../../tools/fixtures/seeded-random';


/** Positions in -scale..scale, some points repeated so that triangles can be degenerate. */
function randomPositions(random: () => number, count: number, scale = 10): Float32Array {
  const positions = new Float32Array(count * 3).map(() => (random() - 0.5) * 2 * scale);
  for (let k = 3; k < count; k += 7) positions.copyWithin(k * 3, (k - 1) * 3, k * 3);
  return positions;
}

/** Triangles over the first `used` of the vertices, some naming one corner twice. */
function randomTriangles(random: () => number, triangles: number, used: number): number[] {
  const index = Array.from({ length: triangles * 3 }, () => Math.floor(random() * used));
  for (let t = 5; t < triangles; t += 11) index[t * 3 + 1] = index[t * 3]!;
  return index;
}

function threeNormals(positions: Float32Array, index: Uint16Array | Uint32Array | null): Float32Array {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(positions.slice(), 3));
  if (index !== null) geometry.setIndex(new BufferAttribute(index, 1));
  geometry.computeVertexNormals();
  return geometry.getAttribute('normal').array as Float32Array;
}

function maxDifference(a: Float32Array, b: Float32Array): number {
  expect(a.length).toBe(b.length);
  let max = 0;
  for (let i = 0; i < a.length; i++) max = Math.max(max, Math.abs(a[i]! - b[i]!));
  return max;
}

const figure = JSON.parse(readFixtureText('figure.qm3d')) as { vertices: number[]; indices: number[]; preview_vertices: number[] };
const random = seededRandom(7);
const randomMesh = randomPositions(random, 3000);

describe('computeIndexedNormals matches three.js computeVertexNormals', () => {
  it.each([
    ['the fixture figure', new Float32Array(figure.vertices), new Uint16Array(figure.indices)],
    ['a random mesh with unused vertices and degenerate triangles, 16-bit index', randomMesh, new Uint16Array(randomTriangles(random, 4000, 2900))],
    ['the same with a 32-bit index', randomMesh, new Uint32Array(randomTriangles(random, 4000, 2900))],
    ['no triangles', randomMesh.slice(0, 9), new Uint16Array(0)],
  ])('%s', (_, positions, index) => {
    const count = positions.length / 3;
    const normals = new Float32Array(count * 3).fill(5); // stale values are replaced
    computeIndexedNormals(positions, index, count, normals);
    expect(maxDifference(normals, threeNormals(positions, index))).toBeLessThanOrEqual(1e-6);
  });

  it('gives a corner named twice in a triangle that face once', () => {
    const positions = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]);
    const index = new Uint16Array([0, 1, 2, 0, 0, 3]);
    const normals = new Float32Array(12);
    computeIndexedNormals(positions, index, 4, normals);
    expect(Array.from(normals)).toEqual(Array.from(threeNormals(positions, index)));
  });
});

describe('computeFlatNormals matches three.js computeVertexNormals without index', () => {
  it.each([
    ['the fixture preview', new Float32Array(figure.preview_vertices)],
    ['a random triangle soup with degenerate triangles', randomPositions(random, 3000)],
    ['huge coordinates', randomPositions(random, 300, 1e18)],
  ])('%s', (_, positions) => {
    const count = positions.length / 3;
    const normals = new Float32Array(count * 3);
    computeFlatNormals(positions, count, normals);
    expect(maxDifference(normals, threeNormals(positions, null))).toBeLessThanOrEqual(1e-6);
  });

  it('zeroes the corners of an incomplete last triangle', () => {
    const normals = new Float32Array(15).fill(5);
    computeFlatNormals(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 2, 2, 2]), 5, normals);
    expect(Array.from(normals)).toEqual([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0]);
  });
});

describe('normalArrayOf', () => {
  it('reuses a normal list of the right size and replaces one of another size', () => {
    const geometry = new BufferGeometry();
    const fitting = new BufferAttribute(new Float32Array(6), 3);
    geometry.setAttribute('normal', fitting);
    const version = fitting.version;
    expect(normalArrayOf(geometry, 2)).toBe(fitting.array);
    expect(fitting.version).toBeGreaterThan(version);
    const replaced = normalArrayOf(geometry, 3);
    expect(replaced.length).toBe(9);
    expect(geometry.getAttribute('normal').array).toBe(replaced);
  });
});
