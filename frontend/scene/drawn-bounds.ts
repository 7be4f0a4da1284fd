// World-space boxes of what the frame draws now. Every vertex is carried into
// the world as the renderer places it: skinned meshes by their bones' current
// transforms, morphed meshes with their influences. A box that three.js
// computed once and kept (a skinned mesh's own bounding box) is never used.
import { Box3, type Object3D, type SkinnedMesh } from 'three';

function isSkinnedMesh(object: Object3D): object is SkinnedMesh {
  return (object as SkinnedMesh).isSkinnedMesh === true;
}

/**
 * Brings the object, its parents and everything under it up to date as a
 * render would: world matrices, each skinned mesh's bind inverse (which only
 * `updateMatrixWorld` refreshes) and its skeleton, bones first, wherever the
 * bones sit in the scene.
 */
function updateDrawnState(object: Object3D): void {
  object.updateWorldMatrix(true, false);
  object.updateMatrixWorld(true);
  object.traverse((child) => {
    if (!isSkinnedMesh(child) || !child.skeleton) return;
    for (const bone of child.skeleton.bones) bone?.updateWorldMatrix(true, false);
    child.skeleton.update();
  });
}

/** The world box of the object and everything under it (hidden objects included), from their current vertices. */
export function drawnWorldBox(object: Object3D): Box3 {
  updateDrawnState(object);
  return new Box3().setFromObject(object, true);
}
