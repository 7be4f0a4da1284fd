import { describe, expect, it } from 'vitest';
import { boxCorners, boxTriangles, type Vec3 } from '../../tools/fixtures/boxes';
import { foldDoubleSided, splitShells, weldedTriangles } from './mesh-shells';
import { signedVolume } from './shell-measure';
import { turnedIndex } from './triangle-turn';

/** Each triangle (A, B, C) as (A, C, B). */
const turned = (triangles: number[]) => [...turnedIndex(Uint32Array.from(triangles))];

/** Each triangle with its reverse right after it, the first of each pair wound outward when `outwardFirst` holds for it. */
const interleaved = (triangles: number[], outwardFirst: (t: number) => boolean) =>
  Array.from({ length: triangles.length / 3 }, (_, t) => {
    const [a, b, c] = triangles.slice(3 * t, 3 * t + 3) as [number, number, number];
    return outwardFirst(t) ? [a, b, c, a, c, b] : [a, c, b, a, b, c];
  }).flat();

const corners = (...boxes: [Vec3, Vec3][]) => new Float32Array(boxes.flatMap(([min, max]) => boxCorners(min, max).flat()));
const unit: [Vec3, Vec3] = [[0, 0, 0], [1, 1, 1]];
const box = boxTriangles(0);
const second = boxTriangles(8);

/** The mesh with every triangle on three corners of its own, at the places of the corners it had. */
const flat = (positions: Float32Array, triangles: number[]): [Float32Array, number[]] =>
  [Float32Array.from(triangles.flatMap((k) => [...positions.subarray(3 * k, 3 * k + 3)])), triangles.map((_, k) => k)];

/** Box 1 of 2, whose corner 7 is box 2's corner 0: the +x face of box 1 and the -x face of box 2 at x = 1 match. */
const besideUnit: [Vec3, Vec3] = [[1, 0, 0], [2, 1, 1]];

describe('foldDoubleSided', () => {
  it.each([
    ['a box wound both ways, its reverse after it', corners(unit), [...box, ...turned(box)], 12, 1],
    ['a box wound both ways, its reverse first', corners(unit), [...turned(box), ...box], 12, 1],
    ['a box whose pairs come one after the other, the first wound either way', corners(unit), interleaved(box, (t) => t % 3 !== 0), 12, 1],
    ['a box and, beside it, a double-sided box', corners(unit, [[3, 0, 0], [4, 1, 1]]), [...box, ...second, ...turned(second)], 24, 2],
    // Box 2's corner 0 is box 1's corner 7 (1, 1, 1): they touch at that corner only.
    ['a double-sided box touching a box at one corner', corners(unit, [[1, 1, 1], [2, 2, 2]]),
      [...box, ...[...second, ...turned(second)].map((k) => (k === 8 ? 7 : k))], 24, 2],
    // Its twin on corners of its own at the same places: box 2 is box 1 again.
    ['a box and its reverse on corners of their own', corners(unit, unit), [...box, ...turned(second)], 12, 1],
    ['a box wound both ways, every triangle on corners of its own', ...flat(corners(unit), [...turned(box), ...box]), 12, 1],
  ])('keeps %s once, facing outward', (_case, positions, triangles, count, volume) => {
    const { triangles: folded, twins } = foldDoubleSided(positions, Uint32Array.from(triangles));
    expect([folded.length / 3, twins]).toEqual([count, triangles.length / 3 - count]);
    expect(signedVolume(positions, folded)).toBeCloseTo(volume, 6);
    // No triangle is there twice, by the places of its corners.
    const keys = Array.from({ length: count }, (_, t) => [...folded.subarray(3 * t, 3 * t + 3)].map((k) => positions.subarray(3 * k, 3 * k + 3).join()).sort().join());
    expect(new Set(keys).size).toBe(count);
  });

  it.each([
    ['a mesh without twins', corners(unit), box],
    ['an open sheet wound both ways', corners(unit), [0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3]],
    // Two boxes side by side whose shared square is written once for each, wound opposite ways.
    ['a wall between two chambers', corners(unit, besideUnit),
      [...box, ...second.map((k) => [8, 10, 12, 14].includes(k) ? [1, 3, 5, 7][[8, 10, 12, 14].indexOf(k)]! : k)]],
    ['a double-sided box that shares an edge with another triangle', corners(unit), [...box, ...turned(box), 0, 1, 7]],
  ])('leaves %s as it is', (_case, positions, triangles) => {
    const input = Uint32Array.from(triangles);
    expect([...foldDoubleSided(positions, input).triangles]).toEqual(triangles);
  });
});

describe('splitShells', () => {
  it('splits shells that share no corner, each with its own corners, in the order of their first triangles', () => {
    const positions = corners([[5, 5, 5], [6, 6, 6]], unit);
    const shells = splitShells(positions, Uint32Array.from([...second, ...box]));
    expect(shells.map((shell) => [shell.positions.length / 3, shell.triangles.length / 3, signedVolume(shell.positions, shell.triangles)]))
      .toEqual([[8, 12, expect.closeTo(1, 6)], [8, 12, expect.closeTo(1, 6)]]);
    expect(Math.min(...shells[0]!.positions)).toBe(0);
    expect(Math.min(...shells[1]!.positions)).toBe(5);
  });

  it('splits shells that meet only at a corner, the corner in each', () => {
    const positions = corners(unit, [[1, 1, 1], [2, 2, 2]]);
    const shells = splitShells(positions, Uint32Array.from([...box, ...second.map((k) => (k === 8 ? 7 : k))]));
    expect(shells.map((shell) => [shell.positions.length / 3, signedVolume(shell.positions, shell.triangles)]))
      .toEqual([[8, expect.closeTo(1, 6)], [8, expect.closeTo(1, 6)]]);
    expect(shells.map((shell) => [...shell.positions].some((_, k, xyz) => k % 3 === 0 && xyz.slice(k, k + 3).every((v) => v === 1))))
      .toEqual([true, true]);
  });

  it('keeps one shell joined across its edges as it is', () => {
    const triangles = Uint32Array.from(box);
    const [shell, ...rest] = splitShells(corners(unit), triangles);
    expect(rest).toEqual([]);
    expect(shell!.triangles).toBe(triangles);
  });

  it('welds corners as the merge tells, following a chain', () => {
    const welded = weldedTriangles(Uint32Array.from([0, 1, 2, 3, 4, 5]), Uint32Array.from([3, 4, 5]), Uint32Array.from([0, 5, 2]));
    expect([...welded]).toEqual([0, 1, 2, 0, 2, 2]);
  });

  it('welds a merge of hundreds of thousands of corners', () => {
    const count = 300_000;
    const from = Uint32Array.from({ length: count }, (_, k) => count + k);
    const welded = weldedTriangles(Uint32Array.from({ length: 2 * count }, (_, k) => k), from, Uint32Array.from(from, (k) => k - count));
    expect(welded.every((corner, k) => corner === k % count)).toBe(true);
  });
});
