import { Bone, Euler, Quaternion, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { captureRestPose, type RestPoseMaps } from '../rig/rest-pose';
import type { SceneRig } from '../rig/scene-rig';
import { createBoneControl, type BoneControl } from './bone-controls';
import { poseBones, resetBones } from './bone-posing';

const DEG = Math.PI / 180;

function emptyMaps(): RestPoseMaps {
  return { restRotations: new Map(), restQuaternions: new Map(), restPositions: new Map(), restScales: new Map() };
}

/** hip → spine → _helper, each with a rest transform that is not the identity. */
function chain() {
  const hip = new Bone();
  hip.name = 'Hips';
  hip.position.set(0, 1, 0);
  hip.rotation.set(0.1, 0.2, 0.3);
  const spine = new Bone();
  spine.name = 'Spine';
  spine.position.set(0, 0.5, 0.1);
  spine.rotation.set(0, 0, 0.4, 'ZYX');
  spine.scale.set(2, 1, 1);
  const helper = new Bone();
  helper.name = '_helper';
  helper.position.set(0, 0.3, 0);
  hip.add(spine);
  spine.add(helper);
  const bones = [hip, spine, helper];
  const rest = emptyMaps();
  captureRestPose({ bones } as SceneRig, rest);
  const controls = new Map<string, BoneControl>([
    [hip.uuid, createBoneControl()],
    [spine.uuid, createBoneControl()],
  ]);
  return { hip, spine, helper, bones, rest, controls };
}

function expectQuaternion(actual: Quaternion, expected: Quaternion): void {
  expect(Math.abs(actual.dot(expected))).toBeCloseTo(1, 12);
}

describe('poseBones', () => {
  it('puts every bone exactly at rest when the controls hold their defaults', () => {
    const { bones, rest, controls, spine } = chain();
    spine.position.set(5, 5, 5);
    spine.quaternion.set(0, 1, 0, 0);
    spine.scale.set(3, 3, 3);
    poseBones(bones, controls, rest);
    for (const bone of bones) {
      expect(bone.quaternion.equals(rest.restQuaternions.get(bone.uuid)!)).toBe(true);
      expect(bone.position.equals(rest.restPositions.get(bone.uuid)!)).toBe(true);
      expect(bone.scale.equals(rest.restScales.get(bone.uuid)!)).toBe(true);
    }
  });

  it('adds offsets to the rest position, multiplies factors into the rest scale and turns about the rest axes', () => {
    const { bones, rest, controls, hip, spine } = chain();
    Object.assign(controls.get(spine.uuid)!, { tx: 0.25, ty: -0.5, rx: 30, sx: 1.5, sy: 0.5 });
    poseBones(bones, controls, rest);
    expect(spine.position.toArray()).toEqual([0.25, 0, 0.1]);
    expect(spine.scale.toArray()).toEqual([3, 0.5, 1]);
    const offset = new Quaternion().setFromEuler(new Euler(30 * DEG, 0, 0, 'ZYX'));
    expectQuaternion(spine.quaternion, rest.restQuaternions.get(spine.uuid)!.clone().multiply(offset));
    expect(hip.quaternion.equals(rest.restQuaternions.get(hip.uuid)!)).toBe(true);
  });

  it('combines the angles in the bone\u2019s own rotation order', () => {
    const { bones, rest, controls, spine } = chain();
    Object.assign(controls.get(spine.uuid)!, { rx: 40, ry: 25, rz: -60 });
    poseBones(bones, controls, rest);
    const restQ = rest.restQuaternions.get(spine.uuid)!;
    const zyx = restQ.clone().multiply(new Quaternion().setFromEuler(new Euler(40 * DEG, 25 * DEG, -60 * DEG, 'ZYX')));
    const xyz = restQ.clone().multiply(new Quaternion().setFromEuler(new Euler(40 * DEG, 25 * DEG, -60 * DEG, 'XYZ')));
    expectQuaternion(spine.quaternion, zyx);
    expect(Math.abs(spine.quaternion.dot(xyz))).toBeLessThan(0.999);
  });

  it('uses the gizmo quaternion in place of the angles while it stands in for them', () => {
    const { bones, rest, controls, hip } = chain();
    const gizmo = new Quaternion().setFromAxisAngle(new Vector3(1, 0, 0), 120 * DEG);
    Object.assign(controls.get(hip.uuid)!, { rx: 100, hasGizmoQuaternion: true, gizmoQuaternion: gizmo.clone() });
    poseBones(bones, controls, rest);
    expectQuaternion(hip.quaternion, rest.restQuaternions.get(hip.uuid)!.clone().multiply(gizmo));

    controls.get(hip.uuid)!.hasGizmoQuaternion = false;
    poseBones(bones, controls, rest);
    const euler = new Quaternion().setFromEuler(new Euler(100 * DEG, 0, 0, 'XYZ'));
    expectQuaternion(hip.quaternion, rest.restQuaternions.get(hip.uuid)!.clone().multiply(euler));
  });

  it('keeps a helper bone at its rest local transform, following its posed parent', () => {
    const { bones, rest, controls, spine, helper, hip } = chain();
    Object.assign(controls.get(spine.uuid)!, { rz: 45, ty: 0.2 });
    Object.assign(controls.get(hip.uuid)!, { rx: -20 });
    helper.position.set(9, 9, 9);
    poseBones(bones, controls, rest);
    hip.updateMatrixWorld(true);
    expect(helper.position.toArray()).toEqual([0, 0.3, 0]);
    const expected = new Vector3(0, 0.3, 0).applyMatrix4(spine.matrixWorld);
    expect(helper.getWorldPosition(new Vector3()).distanceTo(expected)).toBeLessThan(1e-12);
  });

  it('depends only on rest and controls, never on the pose before', () => {
    const { bones, rest, controls, spine } = chain();
    Object.assign(controls.get(spine.uuid)!, { rx: 10, tx: 0.1 });
    poseBones(bones, controls, rest);
    const once = spine.matrix.compose(spine.position, spine.quaternion, spine.scale).clone();
    poseBones(bones, controls, rest);
    poseBones(bones, controls, rest);
    expect(spine.matrix.compose(spine.position, spine.quaternion, spine.scale).equals(once)).toBe(true);
  });

  it('adds angles to the current Euler rotation of a bone without a rest quaternion, and scales from 1 without a rest scale', () => {
    const bone = new Bone();
    bone.rotation.set(0.1, 0, 0);
    bone.scale.set(4, 4, 4);
    const control = { ...createBoneControl(), rx: 90, sx: 2 };
    poseBones([bone], new Map([[bone.uuid, control]]), emptyMaps());
    expect(bone.rotation.x).toBeCloseTo(0.1 + Math.PI / 2, 12);
    expect(bone.scale.toArray()).toEqual([2, 1, 1]);
  });
});

describe('resetBones', () => {
  it('copies the rest parts that were captured and leaves the others', () => {
    const bone = new Bone();
    const rest = emptyMaps();
    rest.restRotations.set(bone.uuid, new Euler(0.5, 0, 0, 'YXZ'));
    rest.restScales.set(bone.uuid, new Vector3(2, 2, 2));
    bone.position.set(1, 2, 3);
    resetBones([bone], rest);
    expect(bone.rotation.x).toBe(0.5);
    expect(bone.rotation.order).toBe('YXZ');
    expect(bone.scale.x).toBe(2);
    expect(bone.position.toArray()).toEqual([1, 2, 3]);
  });
});
