import { describe, expect, it } from 'vitest';
import { aspectOf, coverFit, floorRepeatCount, floorRepeatLabel } from './backdrop-fit';

describe('coverFit', () => {
  it.each([
    ['a panorama behind 16:9 crops the sides', 16 / 9, 3, [0.5926, 1], [0.2037, 0]],
    ['a portrait image crops top and bottom', 16 / 9, 0.75, [1, 0.4219], [0, 0.2891]],
    ['equal aspects show the whole image', 4 / 3, 4 / 3, [1, 1], [0, 0]],
    ['a square image in a tall view crops the sides', 0.5, 1, [0.5, 1], [0.25, 0]],
  ])('%s', (_, view, image, repeat, offset) => {
    const fit = coverFit(view, image);
    fit.repeat.forEach((c, i) => expect(c).toBeCloseTo(repeat[i], 4));
    fit.offset.forEach((c, i) => expect(c).toBeCloseTo(offset[i], 4));
  });
});

describe('aspectOf', () => {
  it('takes a zero height as 1', () => {
    expect(aspectOf(300, 0)).toBe(300);
    expect(aspectOf(300, 200)).toBe(1.5);
  });
});

describe('floorRepeatCount', () => {
  it.each([
    ['6', 6], ['20', 20], ['1', 1], [12, 12], ['0', 1], ['', 1], ['abc', 1],
  ])('%j gives %s', (value, count) => expect(floorRepeatCount(value)).toBe(count));

  it('labels the count with ×', () => expect(floorRepeatLabel(12)).toBe('12×'));
});
