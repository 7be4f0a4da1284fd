// How bone controls become bone transforms: every bone rebuilt from its rest
// transform plus its offsets. Pure three.js math, no page state.
import { Euler, MathUtils, Quaternion, type Bone } from 'three';
import type { RestPoseMaps } from '../rig/rest-pose';
import type { BoneControl } from './bone-controls';

const offsetEuler = new Euler();
const offsetQuaternion = new Quaternion();

/** Every bone back to its captured rest transform; parts that were not captured stay as they are. */
export function resetBones(bones: readonly Bone[], rest: RestPoseMaps): void {
  for (const bone of bones) {
    const uuid = bone.uuid;
    const restQuaternion = rest.restQuaternions.get(uuid);
    if (restQuaternion) bone.quaternion.copy(restQuaternion);
    else {
      const restRotation = rest.restRotations.get(uuid);
      if (restRotation) bone.rotation.copy(restRotation);
    }
    const restPosition = rest.restPositions.get(uuid);
    if (restPosition) bone.position.copy(restPosition);
    const restScale = rest.restScales.get(uuid);
    if (restScale) bone.scale.copy(restScale);
  }
}

/** The rotation offset of a control: its gizmo quaternion, or its angles in the bone's rotation order. */
function rotationOffset(control: BoneControl, order: Euler['order'] | undefined, target: Quaternion): Quaternion {
  if (control.hasGizmoQuaternion && control.gizmoQuaternion) return target.copy(control.gizmoQuaternion);
  offsetEuler.set(
    control.rx * MathUtils.DEG2RAD,
    control.ry * MathUtils.DEG2RAD,
    control.rz * MathUtils.DEG2RAD,
    order || 'XYZ',
  );
  return target.setFromEuler(offsetEuler);
}

/**
 * Rebuilds each bone from rest plus its control, in list order: offsets added
 * to the rest position, rotation rest × offset (about the bone's own rest axes),
 * scale rest × factors. Bones without a control stay at rest. World matrices
 * are the caller's.
 */
export function poseBones(bones: readonly Bone[], controls: ReadonlyMap<string, BoneControl>, rest: RestPoseMaps): void {
  resetBones(bones, rest);
  for (const bone of bones) {
    const control = controls.get(bone.uuid);
    if (!control) continue;
    bone.position.x += control.tx;
    bone.position.y += control.ty;
    bone.position.z += control.tz;

    const restQuaternion = rest.restQuaternions.get(bone.uuid);
    if (restQuaternion) {
      rotationOffset(control, bone.rotation.order, offsetQuaternion);
      bone.quaternion.multiplyQuaternions(restQuaternion, offsetQuaternion);
    } else {
      bone.rotation.set(
        bone.rotation.x + control.rx * MathUtils.DEG2RAD,
        bone.rotation.y + control.ry * MathUtils.DEG2RAD,
        bone.rotation.z + control.rz * MathUtils.DEG2RAD,
      );
    }

    const restScale = rest.restScales.get(bone.uuid);
    bone.scale.set(
      (restScale ? restScale.x : 1) * control.sx,
      (restScale ? restScale.y : 1) * control.sy,
      (restScale ? restScale.z : 1) * control.sz,
    );
  }
}
