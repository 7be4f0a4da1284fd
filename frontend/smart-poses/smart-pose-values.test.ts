import { describe, expect, it } from 'vitest';
import { readGizmoQuaternion, readSmartPoseBoneValues } from './smart-pose-values';

describe('readSmartPoseBoneValues', () => {
  it.each([
    ['missing values', {}, { tx: 0, rx: 0, sx: 1, sz: 1 }],
    ['null values', { tx: null, rx: null, sx: null }, { tx: 0, rx: 0, sx: 1 }],
    ['numbers as given, outside any slider range too', { tx: -0.25, rx: 150, sy: 2.5 }, { tx: -0.25, rx: 150, sy: 2.5 }],
    ['numbers written as text', { ty: ' 0.5 ', rz: '-30', sx: '2' }, { ty: 0.5, rz: -30, sx: 2 }],
    ['text, lists and objects that are no number', { tz: 'abc', ry: [1], sz: {}, sx: '' }, { tz: 0, ry: 0, sz: 1, sx: 1 }],
    ['values that are not finite', { rx: 'Infinity', sy: Number.NaN, tx: 1e400 }, { rx: 0, sy: 1, tx: 0 }],
    ['booleans', { rx: true, sx: false }, { rx: 0, sx: 1 }],
  ])('%s', (_case, entry, expected) => {
    expect(readSmartPoseBoneValues(entry).values).toMatchObject(expected);
  });

  it.each([
    ['absent', {}],
    ['false', { hasGizmoQuaternion: false, gizmoQuaternion: [0, 0, 1, 0] }],
    ['only truthy', { hasGizmoQuaternion: 'true', gizmoQuaternion: [0, 0, 1, 0] }],
  ])('carries no quaternion when hasGizmoQuaternion is %s', (_case, entry) => {
    expect(readSmartPoseBoneValues(entry).gizmoQuaternion).toBeNull();
  });

  it('normalises the quaternion when the flag is true', () => {
    const q = readSmartPoseBoneValues({ hasGizmoQuaternion: true, gizmoQuaternion: [0, 0, 3, 4] }).gizmoQuaternion!;
    q.toArray().forEach((value, i) => expect(value).toBeCloseTo([0, 0, 0.6, 0.8][i]!, 12));
    expect(q.length()).toBeCloseTo(1, 12);
  });
});

describe('readGizmoQuaternion', () => {
  it.each([
    ['missing', undefined, [0, 0, 0, 1]],
    ['no list', { x: 1 }, [0, 0, 0, 1]],
    ['of length 0', [0, 0, 0, 0], [0, 0, 0, 1]],
    ['short: the rest from the identity', [0, 0, 0], [0, 0, 0, 1]],
    ['with entries that are no number', ['a', null, 0, 2], [0, 0, 0, 1]],
    ['with text numbers', ['0', '0', '1', '0'], [0, 0, 1, 0]],
    ['not finite', [Number.POSITIVE_INFINITY, 0, 0, 1], [0, 0, 0, 1]],
  ])('%s', (_case, value, expected) => {
    expect(readGizmoQuaternion(value).toArray()).toEqual(expected);
  });
});
