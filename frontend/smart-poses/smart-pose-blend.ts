// The blend of a smart pose from rest (amount 0) to the full pose (amount 1),
// and the Pose Amount slider's reading.
import { Quaternion } from 'three';
import { boneControlFields, type BoneControl } from '../posing/bone-controls';
import type { SmartPoseBoneValues } from './smart-pose-values';

/** The slider's value (0 to 100) as an amount in 0..1; 0 when it is no number. */
export function poseAmountFromSlider(value: string | number): number {
  const amount = Number(value) / 100;
  if (Number.isNaN(amount)) return 0;
  return Math.min(1, Math.max(0, amount));
}

/** The slider's label: the amount as a whole percent. */
export function poseAmountLabel(amount: number): string {
  return `${Math.round(amount * 100)}%`;
}

/**
 * Writes the entry's values at amount t into the control: offsets and angles
 * scaled by t, factors from 1 towards their value, the gizmo quaternion turned
 * from the identity towards the entry's along the shorter arc. Without a
 * quaternion in the entry the control holds none, so that a later entry for
 * the same bone replaces an earlier one whole.
 */
export function writeBlendedControl(control: BoneControl, entry: SmartPoseBoneValues, t: number): void {
  for (const field of boneControlFields) {
    const value = entry.values[field];
    control[field] = field.startsWith('s') ? 1 + (value - 1) * t : t * value;
  }
  if (!control.gizmoQuaternion) control.gizmoQuaternion = new Quaternion();
  if (entry.gizmoQuaternion) {
    control.hasGizmoQuaternion = true;
    control.gizmoQuaternion.identity().slerp(entry.gizmoQuaternion, t);
  } else {
    control.hasGizmoQuaternion = false;
    control.gizmoQuaternion.identity();
  }
}
