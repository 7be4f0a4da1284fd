// Reading one bone entry of a smart pose. The entries come from model metadata
// as they stand, so every value is checked here: numbers may be written as
// text, missing or unreadable offsets and angles count as 0, factors as 1.
import { Quaternion } from 'three';
import { boneControlFields, defaultFieldValue, type BoneControlField } from '../posing/bone-controls';
import { readNumber } from '../rig/qm3d-values';
import type { SmartPoseBone } from '../scene/model-types';

/** The pose that one entry sets on its bone, at full amount. */
export interface SmartPoseBoneValues {
  values: Record<BoneControlField, number>;
  /** The rotation over rest as a unit quaternion, when the entry carries one. */
  gizmoQuaternion: Quaternion | null;
}

/** A finite number from the value (text counts), else the fallback. */
function readPoseNumber(value: unknown, fallback: number): number {
  const n = readNumber(value);
  return Number.isFinite(n) ? n : fallback;
}

const IDENTITY = [0, 0, 0, 1] as const;

/**
 * The entry's gizmo quaternion, normalised. A component that is missing or no
 * finite number takes the identity's value; a quaternion of length 0 is the
 * identity.
 */
export function readGizmoQuaternion(value: unknown): Quaternion {
  const list = Array.isArray(value) ? value : [];
  const [x, y, z, w] = IDENTITY.map((fallback, i) => readPoseNumber(list[i], fallback)) as [number, number, number, number];
  const q = new Quaternion(x, y, z, w);
  const length = q.length();
  if (!Number.isFinite(length) || length === 0) return q.identity();
  return q.normalize();
}

/** The values of one entry; the quaternion only when `hasGizmoQuaternion` is true. */
export function readSmartPoseBoneValues(entry: SmartPoseBone): SmartPoseBoneValues {
  const values = {} as Record<BoneControlField, number>;
  for (const field of boneControlFields) values[field] = readPoseNumber(entry[field], defaultFieldValue(field));
  const gizmoQuaternion = entry.hasGizmoQuaternion === true ? readGizmoQuaternion(entry.gizmoQuaternion) : null;
  return { values, gizmoQuaternion };
}
