// The rest pose: each posable bone's rotation, quaternion, position and scale
// as its model was added, keyed by bone uuid. Poses are applied over it.
import type { Bone, Euler, Quaternion, Vector3 } from 'three';
import { sceneRig, type SceneRig } from './scene-rig';

export interface RestPoseMaps {
  restRotations: Map<string, Euler>;
  /** An entry here marks the bone as captured. */
  restQuaternions: Map<string, Quaternion>;
  restPositions: Map<string, Vector3>;
  restScales: Map<string, Vector3>;
}

export const restRotations = new Map<string, Euler>();
export const restQuaternions = new Map<string, Quaternion>();
export const restPositions = new Map<string, Vector3>();
export const restScales = new Map<string, Vector3>();

/** The page's rest maps. */
export const pageRestPose: RestPoseMaps = { restRotations, restQuaternions, restPositions, restScales };

/** Copies the transform of every bone of the rig not captured before; captured bones keep their first record. */
export function captureRestPose(rig: SceneRig | null = sceneRig, maps: RestPoseMaps = pageRestPose): void {
  if (rig === null) return;
  for (const bone of rig.bones) captureBone(bone, maps);
}

function captureBone(bone: Bone, maps: RestPoseMaps): void {
  if (maps.restQuaternions.has(bone.uuid)) return;
  maps.restRotations.set(bone.uuid, bone.rotation.clone());
  maps.restQuaternions.set(bone.uuid, bone.quaternion.clone());
  maps.restPositions.set(bone.uuid, bone.position.clone());
  maps.restScales.set(bone.uuid, bone.scale.clone());
}

/** Drops the records of the given bones (a removed model's). */
export function forgetRestPose(boneUuids: Iterable<string>, maps: RestPoseMaps = pageRestPose): void {
  for (const uuid of boneUuids) {
    maps.restRotations.delete(uuid);
    maps.restQuaternions.delete(uuid);
    maps.restPositions.delete(uuid);
    maps.restScales.delete(uuid);
  }
}

export function clearRestPose(maps: RestPoseMaps = pageRestPose): void {
  maps.restRotations.clear();
  maps.restQuaternions.clear();
  maps.restPositions.clear();
  maps.restScales.clear();
}
