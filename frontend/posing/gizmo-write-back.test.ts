import { Bone, Euler, Quaternion, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import type { RestPoseMaps } from '../rig/rest-pose';
import { createBoneControl } from './bone-controls';
import { poseBones } from './bone-posing';
import { mirroredAngleDegrees, moveWriteBack, rotationWriteBack } from './gizmo-write-back';

const DEG = Math.PI / 180;

/** A bone at the given rest rotation, its rest maps, then turned by `turn` about its own axes, as the gizmo does. */
function turnedBone(rest: Euler, turn: Quaternion) {
  const bone = new Bone();
  bone.rotation.copy(rest);
  bone.position.set(0.2, 1, -0.4);
  const maps: RestPoseMaps = {
    restRotations: new Map([[bone.uuid, bone.rotation.clone()]]),
    restQuaternions: new Map([[bone.uuid, bone.quaternion.clone()]]),
    restPositions: new Map([[bone.uuid, bone.position.clone()]]),
    restScales: new Map([[bone.uuid, bone.scale.clone()]]),
  };
  bone.quaternion.multiply(turn);
  return { bone, maps };
}

describe('rotation write-back', () => {
  it.each([
    ['zero rest', new Euler(0, 0, 0)],
    ['turned rest in XYZ', new Euler(0.1, 0.2, 0.3)],
    ['turned rest in ZYX', new Euler(-0.7, 0.4, 1.2, 'ZYX')],
  ])('lets pose application reproduce the dragged rotation exactly (%s)', (_name, rest) => {
    const turn = new Quaternion().setFromEuler(new Euler(0.9, -0.5, 2.1));
    const { bone, maps } = turnedBone(rest, turn);
    const dragged = bone.quaternion.clone();
    const result = rotationWriteBack(maps.restQuaternions.get(bone.uuid)!, maps.restRotations.get(bone.uuid)!, bone.quaternion, bone.rotation);
    expect(result.gizmoQuaternion.length()).toBeCloseTo(1, 12);

    const control = Object.assign(createBoneControl(), { hasGizmoQuaternion: true });
    control.gizmoQuaternion.copy(result.gizmoQuaternion);
    [control.rx, control.ry, control.rz] = result.angles;
    poseBones([bone], new Map([[bone.uuid, control]]), maps);
    bone.quaternion.toArray().forEach((value, i) => expect(value).toBeCloseTo(dragged.toArray()[i]!, 12));
  });

  it('turns a bone by 120 degrees about X while rx reads the slider limit', () => {
    const { bone, maps } = turnedBone(new Euler(), new Quaternion().setFromAxisAngle(new Vector3(1, 0, 0), 120 * DEG));
    const result = rotationWriteBack(maps.restQuaternions.get(bone.uuid)!, maps.restRotations.get(bone.uuid)!, bone.quaternion, bone.rotation);
    expect(result.angles[0]).toBe(100);
    expect(result.angles[1]).toBeCloseTo(0, 9);
    expect(result.angles[2]).toBeCloseTo(0, 9);
    expect(2 * Math.acos(result.gizmoQuaternion.w) / DEG).toBeCloseTo(120, 9);
  });
});

describe('mirrored slider angle', () => {
  it.each([
    ['a small turn', 30, 0, 30],
    ['a turn past the limit', 120, 0, 100],
    ['a turn past the negative limit', -135, 0, -100],
    ['from a turned rest', 50, 20, 30],
    ['across ±180 the short way', -170, 170, 20],
    ['across ±180 the other way', 170, -170, -20],
    ['a full turn', 360, 0, 0],
  ])('%s: %d° from %d° reads %d', (_name, current, rest, shown) => {
    expect(mirroredAngleDegrees(current * DEG, rest * DEG)).toBeCloseTo(shown, 9);
  });

  it('reads 0 for angles that are not numbers', () => {
    expect(mirroredAngleDegrees(Number.NaN, 0)).toBe(0);
  });
});

describe('move write-back', () => {
  it('is the offset from rest in the parent space, not clamped to the sliders', () => {
    expect(moveWriteBack(new Vector3(3.5, 1, -2), new Vector3(0.5, 1, 0.25))).toEqual([3, 0, -2.25]);
  });
});
