// Turning round the corner order of a triangle mesh, for a mesh whose world
// matrix mirrors: each triangle (A, B, C) becomes (A, C, B).
import type { TypedArray } from 'three';

/**
 * A copy of the index with the 2nd and 3rd entry of each whole triple swapped;
 * one or two entries left over at the end are copied as they are.
 */
export function turnedIndex(index: TypedArray): TypedArray {
  const turned = index.slice();
  for (let i = 0, end = index.length - (index.length % 3); i < end; i += 3) {
    turned[i + 1] = index[i + 2]!;
    turned[i + 2] = index[i + 1]!;
  }
  return turned;
}

/**
 * Swaps, in place, the 2nd and 3rd vertex of each whole triangle of a list of
 * x, y, z points taken three at a time; a vertex or two left over stay.
 */
export function turnTriangleList(xyz: Float32Array): void {
  for (let o = 0, end = xyz.length - (xyz.length % 9); o < end; o += 9) {
    for (let k = 3; k < 6; k++) {
      const b = xyz[o + k]!;
      xyz[o + k] = xyz[o + k + 3]!;
      xyz[o + k + 3] = b;
    }
  }
}
