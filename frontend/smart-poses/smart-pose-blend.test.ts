import { Quaternion } from 'three';
import { describe, expect, it } from 'vitest';
import { createBoneControl } from '../posing/bone-controls';
import { poseAmountFromSlider, poseAmountLabel, writeBlendedControl } from './smart-pose-blend';
import { readSmartPoseBoneValues } from './smart-pose-values';

const quarterTurnZ = [0, 0, Math.SQRT1_2, Math.SQRT1_2];

describe('writeBlendedControl', () => {
  it.each([
    [1, { rx: 40, sx: 2, tz: 0.5 }],
    [0.5, { rx: 20, sx: 1.5, tz: 0.25 }],
    [0, { rx: 0, sx: 1, tz: 0 }],
  ])('scales offsets and angles by the amount and factors from 1 (amount %s)', (amount, expected) => {
    const control = createBoneControl();
    writeBlendedControl(control, readSmartPoseBoneValues({ rx: 40, sx: 2, tz: 0.5 }), amount);
    expect(control).toMatchObject({ ...expected, ry: 0, sy: 1, hasGizmoQuaternion: false });
  });

  it('turns the gizmo quaternion from the identity: exactly identity at 0 and the pose at 1', () => {
    const entry = readSmartPoseBoneValues({ hasGizmoQuaternion: true, gizmoQuaternion: quarterTurnZ });
    const control = createBoneControl();
    const angleAt = (t: number) => {
      writeBlendedControl(control, entry, t);
      return (2 * Math.acos(control.gizmoQuaternion.w) * 180) / Math.PI;
    };
    writeBlendedControl(control, entry, 0);
    expect(control.gizmoQuaternion.toArray()).toEqual([0, 0, 0, 1]);
    expect(control.hasGizmoQuaternion).toBe(true);
    writeBlendedControl(control, entry, 1);
    expect(control.gizmoQuaternion.toArray()).toEqual(entry.gizmoQuaternion!.toArray());
    expect(angleAt(0.5)).toBeCloseTo(45, 6);
  });

  it('takes the shorter arc for a quaternion written with negative w', () => {
    const control = createBoneControl();
    const negated = quarterTurnZ.map((v) => -v);
    writeBlendedControl(control, readSmartPoseBoneValues({ hasGizmoQuaternion: true, gizmoQuaternion: negated }), 0.5);
    const expected = new Quaternion().setFromAxisAngle({ x: 0, y: 0, z: 1 } as never, Math.PI / 4);
    expect(control.gizmoQuaternion.angleTo(expected)).toBeCloseTo(0, 6);
  });

  it('replaces an earlier entry whole: a later one without a quaternion leaves none', () => {
    const control = createBoneControl();
    writeBlendedControl(control, readSmartPoseBoneValues({ rx: 10, hasGizmoQuaternion: true, gizmoQuaternion: quarterTurnZ }), 1);
    writeBlendedControl(control, readSmartPoseBoneValues({ ry: 5 }), 1);
    expect(control).toMatchObject({ rx: 0, ry: 5, hasGizmoQuaternion: false });
    expect(control.gizmoQuaternion.toArray()).toEqual([0, 0, 0, 1]);
  });
});

describe('Pose Amount slider', () => {
  it.each([
    ['0', 0, '0%'],
    ['50', 0.5, '50%'],
    ['100', 1, '100%'],
    ['250', 1, '100%'],
    ['-5', 0, '0%'],
    ['', 0, '0%'],
    ['x', 0, '0%'],
    [33.4, 0.334, '33%'],
  ])('value %j reads as %s and shows %s', (value, amount, label) => {
    expect(poseAmountFromSlider(value)).toBeCloseTo(amount, 10);
    expect(poseAmountLabel(poseAmountFromSlider(value))).toBe(label);
  });
});
