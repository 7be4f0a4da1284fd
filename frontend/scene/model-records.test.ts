import { describe, expect, it } from 'vitest';
import { clampModelScale } from './model-records';

describe('clampModelScale', () => {
  it.each([
    [0, 1],
    ['abc', 1],
    [Number.NaN, 1],
    [null, 1],
    [5, 3],
    [0.01, 0.1],
    [-2, 0.1],
    ['1.25', 1.25],
    [Infinity, 3],
  ])('reads %j as %s', (factor, size) => {
    expect(clampModelScale(factor)).toBe(size);
  });
});
