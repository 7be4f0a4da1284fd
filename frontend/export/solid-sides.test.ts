import { describe, expect, it } from 'vitest';
import { boxCorners, boxTriangles, type Vec3 } from '../../tools/fixtures/boxes';
import { shellFacingInward } from './solid-sides';
import { turnedIndex } from './triangle-turn';

/** Boxes in one mesh, each wound outward or inward. */
function boxes(...list: [Vec3, Vec3, 'outward' | 'inward'][]) {
  const positions = new Float32Array(list.flatMap(([min, max]) => boxCorners(min, max).flat()));
  const triangles = Uint32Array.from(list.flatMap(([, , side], k) => {
    const box = Uint32Array.from(boxTriangles(8 * k));
    return [...(side === 'inward' ? turnedIndex(box) : box)];
  }));
  return [positions, triangles] as const;
}

describe('shellFacingInward', () => {
  it.each([
    ['a box', boxes([[0, 0, 0], [1, 1, 1], 'outward']), undefined],
    ['a box with a cavity', boxes([[0, 0, 0], [4, 4, 4], 'outward'], [[1, 1, 1], [2, 2, 2], 'inward']), undefined],
    // As a model whose pose passes through itself gives it: the space they share is inside twice.
    ['a box through the top of another, each its own shell', boxes([[0, 0, 0], [4, 4, 4], 'outward'], [[1, 1, 1], [2, 2, 5], 'outward']), undefined],
    ['a box wound inward', boxes([[0, 0, 0], [1, 1, 1], 'inward']), { shell: 0, shells: 1 }],
    ['a box beside one wound inward', boxes([[0, 0, 0], [1, 1, 1], 'outward'], [[3, 0, 0], [4, 1, 1], 'inward']), { shell: 1, shells: 2 }],
    ['an outward box within a cavity\'s space', boxes([[0, 0, 0], [4, 4, 4], 'inward'], [[1, 1, 1], [2, 2, 2], 'outward']),
      { shell: 0, shells: 2 }],
  ])('%s', (_case, [positions, triangles], wrong) => {
    expect(shellFacingInward(positions, triangles)).toEqual(wrong);
  });
});
