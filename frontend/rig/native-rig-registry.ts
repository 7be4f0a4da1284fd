// The page-wide list of native rigs in the scene, and the set of every rig
// that the QM3D builder made (so that a `quillmoorCustomRig` value that came
// from somewhere else, such as glTF extras, is never taken for a rig).
import type { Object3D } from 'three';
import type { NativeRig } from './native-rig-types';
import { skinNativeRig } from './native-skinning';
import { walkObjects } from './object-walk';

/** Every native rig of the scene, in the order built. */
export const sceneNativeRigs: NativeRig[] = [];

const builtRigs = new WeakSet<object>();

/** Records a rig made by the QM3D builder. */
export function markNativeRig(rig: NativeRig): void {
  builtRigs.add(rig);
}

/** Whether a value is a rig made by the QM3D builder. */
export function isNativeRig(value: unknown): value is NativeRig {
  return typeof value === 'object' && value !== null && builtRigs.has(value);
}

/** Takes out of `sceneNativeRigs` every rig held by an object under `root` (the root included). */
export function forgetNativeRigsUnder(root: Object3D): void {
  const held = new Set<unknown>();
  walkObjects(root, (object) => {
    held.add(object.userData['quillmoorCustomRig']);
  });
  for (let i = sceneNativeRigs.length - 1; i >= 0; i--) {
    if (held.has(sceneNativeRigs[i])) sceneNativeRigs.splice(i, 1);
  }
}

export function clearSceneNativeRigs(): void {
  sceneNativeRigs.length = 0;
}

/** Skins every rig of `sceneNativeRigs`, in list order. */
export function skinAllNativeRigs(): void {
  for (const rig of sceneNativeRigs) skinNativeRig(rig);
}
