import { describe, expect, it } from 'vitest';
import { isBoneControlName, isRotationControl, readNonZeroNumber } from './control-values';

describe('isBoneControlName', () => {
  it.each([
    ['tx', true], ['rz', true], ['sz', true],
    ['', false], [null, false], [undefined, false], ['TX', false], ['rw', false],
    ['__proto__', false], ['constructor', false], ['hasGizmoQuaternion', false],
  ] as const)('%s -> %s', (name, expected) => {
    expect(isBoneControlName(name)).toBe(expected);
  });

  it('treats only the three angles as rotations', () => {
    expect(['rx', 'ry', 'rz', 'tx', 'sx'].map((n) => isRotationControl(n as never))).toEqual([true, true, true, false, false]);
  });
});

describe('readNonZeroNumber', () => {
  it.each([
    ['3', 3], ['12', 12], [' 7 ', 7], ['2.5', 2.5],
    ['0', null], ['', null], ['abc', null], [null, null], [undefined, null], ['Infinity', null], ['NaN', null],
  ] as const)('%s -> %s', (text, expected) => {
    expect(readNonZeroNumber(text)).toBe(expected);
  });
});
