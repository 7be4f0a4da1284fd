// What a gizmo drag step writes into a bone's control. Pure three.js maths.
import { MathUtils, Quaternion, type Euler, type Vector3 } from 'three';

/** The Rotation sliders' range; the angles written back are held to it. */
const gizmoAngleLimit = 100;

/**
 * One angle of the sliders after a gizmo turn: current minus rest in degrees,
 * taken as the equivalent angle in [-180, 180) (a turn across ±180° is a small
 * one, not a near-full one) and clamped to ±100. Not finite: 0.
 */
export function mirroredAngleDegrees(currentRadians: number, restRadians: number): number {
  const degrees = (currentRadians - restRadians) * MathUtils.RAD2DEG;
  if (!Number.isFinite(degrees)) return 0;
  const wrapped = ((((degrees + 180) % 360) + 360) % 360) - 180;
  return MathUtils.clamp(wrapped, -gizmoAngleLimit, gizmoAngleLimit);
}

export interface RotationWriteBack {
  /** inverse(rest) × current, normalised: the exact offset that pose application reproduces. */
  gizmoQuaternion: Quaternion;
  /** rx, ry, rz for the sliders; they only stand in for the quaternion. */
  angles: [number, number, number];
}

export function rotationWriteBack(
  restQuaternion: Quaternion,
  restRotation: Euler,
  currentQuaternion: Quaternion,
  currentRotation: Euler,
): RotationWriteBack {
  const gizmoQuaternion = restQuaternion.clone().invert().multiply(currentQuaternion).normalize();
  return {
    gizmoQuaternion,
    angles: [
      mirroredAngleDegrees(currentRotation.x, restRotation.x),
      mirroredAngleDegrees(currentRotation.y, restRotation.y),
      mirroredAngleDegrees(currentRotation.z, restRotation.z),
    ],
  };
}

/** tx, ty, tz after a move step: position minus rest, in the parent's space, not clamped. */
export function moveWriteBack(position: Vector3, restPosition: Vector3): [number, number, number] {
  return [position.x - restPosition.x, position.y - restPosition.y, position.z - restPosition.z];
}
