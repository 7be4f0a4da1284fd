import { describe, expect, it } from 'vitest';
import {
  formatSliderLabel,
  modelSizeRange,
  moveRange,
  rangeShownValue,
  rotationRange,
  scaleRange,
} from './slider-values';

describe('rangeShownValue', () => {
  it.each([
    ['move offset beyond the end', moveRange, 1.5, 1],
    ['move offset below the start', moveRange, -2.5, -1],
    ['move offset between steps', moveRange, 0.123, 0.12],
    ['move offset halfway between steps goes up', moveRange, 0.005, 0.01],
    ['move offset that binary arithmetic puts just under a half step', moveRange, 1.005 - 1, 0.01],
    ['rotation between whole degrees', rotationRange, 30.4, 30],
    ['rotation of 57.4 degrees', rotationRange, 57.4, 57],
    ['rotation past the end', rotationRange, 150, 100],
    ['negative rotation rounds toward the nearer step', rotationRange, -7.4, -7],
    ['scale below its minimum', scaleRange, 0.2, 0.5],
    ['scale counted in steps from its minimum', scaleRange, 1.234, 1.23],
    ['model size', modelSizeRange, 1.5, 1.5],
    ['a value that is no number shows the middle', rotationRange, Number.NaN, 0],
  ])('%s', (_case, range, value, shown) => {
    expect(rangeShownValue(value, range)).toBe(shown);
  });

  it('never shows negative zero', () => {
    expect(Object.is(rangeShownValue(-0.001, moveRange), 0)).toBe(true);
  });
});

describe('formatSliderLabel', () => {
  it.each([
    ['-7', '\u00b0', '-7\u00b0'],
    ['30', '\u00b0', '30\u00b0'],
    ['-0.4', '\u00b0', '0\u00b0'],
    ['1.5', '\u00d7', '1.50\u00d7'],
    ['1', '\u00d7', '1.00\u00d7'],
    ['0', '', '0.00'],
    ['-0.25', '', '-0.25'],
    ['1', undefined, '1.00'],
  ])('%s with suffix %j reads %s', (value, suffix, label) => {
    expect(formatSliderLabel(value, suffix)).toBe(label);
  });
});
