// The scene rig: every posable bone of the scene (bones of skinned meshes'
// skeletons and of QM3D native rigs) and one update that brings every
// deformation up to date.
import type { Bone, Object3D, Skeleton, SkinnedMesh } from 'three';
import type { NativeRig } from './native-rig-types';
import { isNativeRig } from './native-rig-registry';
import { skinNativeRig } from './native-skinning';
import { walkObjects } from './object-walk';

export interface SceneRig {
  /** Each posable bone once: skeletons' bones first, then the native rigs' bones. */
  bones: Bone[];
  skeletons: Skeleton[];
  nativeRigs: NativeRig[];
  /** Updates every skeleton, then skins every native rig. The caller updates world matrices first. */
  update: () => void;
}

/** The current scene rig; null before the first model with a rig and after Clear All. */
export let sceneRig: SceneRig | null = null;

/** The bones of the current scene rig; none without one. */
export function sceneRigBones(): readonly Bone[] {
  return sceneRig?.bones ?? [];
}

export function setSceneRig(rig: SceneRig | null): void {
  sceneRig = rig;
}

function isSkinnedMesh(object: Object3D): object is SkinnedMesh {
  return (object as SkinnedMesh).isSkinnedMesh === true;
}

/**
 * Gathers the native rigs (user data `quillmoorCustomRig`, rigs made by the
 * QM3D builder only) and the skeletons of skinned meshes under `modelGroup`,
 * depth first, parents before children; null when there is neither.
 */
export function buildSceneRig(modelGroup: Object3D | null | undefined): SceneRig | null {
  if (!modelGroup) return null;
  const nativeRigs: NativeRig[] = [];
  const skeletons: Skeleton[] = [];
  walkObjects(modelGroup, (object) => {
    const rig: unknown = object.userData['quillmoorCustomRig'];
    if (isNativeRig(rig) && !nativeRigs.includes(rig)) nativeRigs.push(rig);
  });
  walkObjects(modelGroup, (object) => {
    if (isSkinnedMesh(object) && object.skeleton && !skeletons.includes(object.skeleton)) {
      skeletons.push(object.skeleton);
    }
  });
  if (skeletons.length === 0 && nativeRigs.length === 0) return null;

  const bones: Bone[] = [];
  const listed = new Set<string>();
  const list = (bone: Bone | undefined): void => {
    if (bone && !listed.has(bone.uuid)) {
      listed.add(bone.uuid);
      bones.push(bone);
    }
  };
  for (const skeleton of skeletons) skeleton.bones.forEach(list);
  for (const rig of nativeRigs) rig.bones.forEach(list);

  return {
    bones,
    skeletons,
    nativeRigs,
    update: () => {
      for (const skeleton of skeletons) skeleton.update();
      for (const rig of nativeRigs) skinNativeRig(rig);
    },
  };
}
