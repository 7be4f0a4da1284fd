// What a model root holds: its meshes and bones, marked with the owning
// record's id.
import type { Bone, Mesh, Object3D, SkinnedMesh } from 'three';
import { walkObjects } from '../rig/object-walk';

export const MODEL_ID_KEY = 'quillmoorModelRecordId';
export const PREVIEW_ONLY_KEY = 'quillmoorPreviewOnly';

export interface ModelParts {
  /** Every mesh under the root that is not a display-only preview, depth first. */
  meshes: Mesh[];
  /** Every bone under the root and of its skinned meshes' skeletons, once each, in the order met. */
  bones: Bone[];
  boneUuids: Set<string>;
}

export function isMesh(object: Object3D): object is Mesh {
  return (object as Mesh).isMesh === true;
}

export function isBone(object: Object3D | null | undefined): object is Bone {
  return (object as Bone | null | undefined)?.isBone === true;
}

export function isSkinnedMesh(object: Object3D): object is SkinnedMesh {
  return (object as SkinnedMesh).isSkinnedMesh === true;
}

/**
 * Walks the root depth first, parents before children: marks every object,
 * and every bone of a skinned mesh's skeleton, with `modelId`, and gathers
 * the meshes and bones.
 */
export function collectModelParts(root: Object3D, modelId: number): ModelParts {
  const parts: ModelParts = { meshes: [], bones: [], boneUuids: new Set() };
  const addBone = (bone: Bone): void => {
    if (parts.boneUuids.has(bone.uuid)) return;
    parts.boneUuids.add(bone.uuid);
    parts.bones.push(bone);
  };
  walkObjects(root, (object) => {
    object.userData[MODEL_ID_KEY] = modelId;
    if (isMesh(object) && !object.userData[PREVIEW_ONLY_KEY]) parts.meshes.push(object);
    if (isBone(object)) addBone(object);
    if (isSkinnedMesh(object) && object.skeleton) {
      for (const bone of object.skeleton.bones) {
        if (!bone) continue;
        bone.userData[MODEL_ID_KEY] = modelId;
        addBone(bone);
      }
    }
  });
  return parts;
}

/** The uuids of the record's bones and of every bone under the root. */
export function modelBoneUuids(root: Object3D, recordBoneUuids: Iterable<string>): Set<string> {
  const uuids = new Set(recordBoneUuids);
  walkObjects(root, (object) => {
    if (isBone(object)) uuids.add(object.uuid);
  });
  return uuids;
}
