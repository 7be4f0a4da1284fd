// Which bone of a model each entry of a smart pose sets. Root bones carry the
// model's placement and size, so a smart pose never touches them.
import type { Bone } from 'three';
import { isRootBone } from '../scene/name-rules';
import { isSmartPoseBone } from '../scene/model-metadata';
import type { SmartPose, SmartPoseBone } from '../scene/model-types';
import { readSmartPoseBoneValues, type SmartPoseBoneValues } from './smart-pose-values';

type PoseBone = Pick<Bone, 'name' | 'uuid'>;

/** The first bone named exactly as the entry's `bone`, else the first whose uuid is its `uuid`, else null. */
export function findSmartPoseBone<B extends PoseBone>(bones: readonly B[], entry: SmartPoseBone): B | null {
  const { bone: name, uuid } = entry;
  if (typeof name === 'string') {
    const byName = bones.find((bone) => bone.name === name);
    if (byName) return byName;
  }
  if (typeof uuid === 'string') return bones.find((bone) => bone.uuid === uuid) ?? null;
  return null;
}

export interface SmartPoseTarget<B> {
  bone: B;
  entry: SmartPoseBoneValues;
}

/**
 * The pose's entries that set a bone, in order: entries that are not objects,
 * match no bone of the list, a root bone or a bone without a control
 * (`hasControl`) are left out.
 */
export function smartPoseTargets<B extends PoseBone>(
  bones: readonly B[],
  pose: SmartPose,
  hasControl: (bone: B) => boolean,
): SmartPoseTarget<B>[] {
  const targets: SmartPoseTarget<B>[] = [];
  for (const raw of pose.bones) {
    if (!isSmartPoseBone(raw)) continue;
    const bone = findSmartPoseBone(bones, raw);
    if (!bone || isRootBone(bone) || !hasControl(bone)) continue;
    targets.push({ bone, entry: readSmartPoseBoneValues(raw) });
  }
  return targets;
}
