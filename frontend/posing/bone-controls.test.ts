import { describe, expect, it } from 'vitest';
import { createBoneControl, setBoneControlValue, type BoneControl } from './bone-controls';

describe('setBoneControlValue', () => {
  function turnedByGizmo(): Map<string, BoneControl> {
    const control = createBoneControl();
    control.hasGizmoQuaternion = true;
    control.gizmoQuaternion.set(0, 0.6, 0, 0.8);
    return new Map([['arm', control]]);
  }

  it.each([
    ['rx', true],
    ['rz', true],
    ['tx', false],
    ['sy', false],
  ] as const)('%s: the gizmo rotation is replaced: %s', (name, replaced) => {
    const controls = turnedByGizmo();
    expect(setBoneControlValue('arm', name, 30, controls)).toBe(true);
    const control = controls.get('arm')!;
    expect(control[name]).toBe(30);
    expect(control.hasGizmoQuaternion).toBe(!replaced);
    expect(control.gizmoQuaternion.toArray()).toEqual(replaced ? [0, 0, 0, 1] : [0, 0.6, 0, 0.8]);
  });

  it('writes nothing for a bone without a control', () => {
    const controls = turnedByGizmo();
    expect(setBoneControlValue('gone', 'rx', 30, controls)).toBe(false);
    expect([...controls.keys()]).toEqual(['arm']);
  });
});
