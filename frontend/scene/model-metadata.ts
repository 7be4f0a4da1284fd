// Model metadata (`quillmoor3d` in user data) and the smart poses copied out
// of it when a model is added.
import type { Object3D } from 'three';
import type { SmartPose, SmartPoseBone } from './model-types';
import { walkObjects } from '../rig/object-walk';

const METADATA_KEY = 'quillmoor3d';
const DEFAULT_SMART_POSE_NAME = 'Smart Pose';

function isSet(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** The object's own metadata, else the first met depth first below it (parents before children), else null. */
export function findModelMetadata(object: Object3D | null | undefined): unknown {
  if (!object) return null;
  let found: unknown = null;
  walkObjects(object, (current) => {
    const value: unknown = current.userData?.[METADATA_KEY];
    if (!isSet(value)) return false;
    found = value;
    return true;
  });
  return found;
}

function isPlainEntry(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A bone entry that can name a bone: an object (not a list). Other entries set nothing. */
export function isSmartPoseBone(entry: unknown): entry is SmartPoseBone {
  return isPlainEntry(entry);
}

/** A one-level copy of a bone entry: objects and lists are copied, other values kept as they are. */
function copyBoneEntry(entry: unknown): unknown {
  if (Array.isArray(entry)) return [...(entry as unknown[])];
  return isPlainEntry(entry) ? { ...entry } : entry;
}

/**
 * A pose name as text: what String gives, or the object's own tag
 * ("[object Object]") where String throws, as it does for an object whose
 * `toString` and `valueOf` are not functions or throw.
 */
function poseNameText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/**
 * The smart poses of a metadata object, each with the next id from `takeId`.
 * No poses unless `smartPoses` is a list. A pose's name is its `name` as
 * text (null gives "null"), "Smart Pose" when missing or empty; its bones are
 * one-level copies of every entry of its `bones` list (none when that is not
 * a list), entries that are not objects included: they count among the
 * pose's bones and set no bone.
 */
export function copySmartPoses(metadata: unknown, takeId: () => number): SmartPose[] {
  if (!isPlainEntry(metadata)) return [];
  const poses: unknown = metadata['smartPoses'];
  if (!Array.isArray(poses)) return [];
  return poses.map((entry: unknown) => {
    const pose = isPlainEntry(entry) ? entry : {};
    const rawName: unknown = pose['name'];
    const text = rawName === undefined ? '' : poseNameText(rawName);
    const name = text === '' ? DEFAULT_SMART_POSE_NAME : text;
    const rawBones: unknown = pose['bones'];
    const bones = Array.isArray(rawBones) ? rawBones.map(copyBoneEntry) : [];
    return { id: takeId(), name, bones };
  });
}
