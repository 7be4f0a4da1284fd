// World-space boxes of what the frame draws now. Every vertex is carried into
// the world as the renderer places it: skinned meshes by their bones' current
// transforms, morphed meshes with their influences. A box that three.js
// computed once and kept (a skinned mesh's own bounding box) is never used.
import { Box3, Vector3, type BufferGeometry, type InstancedMesh, type Mesh, type Object3D, type SkinnedMesh } from 'three';
import { expandByPosedVertices } from './posed-vertex-box';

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

const vertex = new Vector3();
const keptBox = new Box3();

/**
 * What three's `Box3.expandByObject(node, true)` adds for the node itself,
 * without its children: each vertex as drawn (a skinned mesh's in one loop,
 * see posed-vertex-box.ts), or, for an instanced mesh or a geometry without
 * positions, the box that three keeps for it. The node's world matrix is
 * current (`updateDrawnState`), so three's update of it is left out.
 */
function expandByNode(box: Box3, node: Object3D): void {
  const geometry = (node as Mesh).geometry as BufferGeometry | undefined;
  if (geometry === undefined) return;
  const position = geometry.getAttribute('position');
  const instanced = node as InstancedMesh;
  if (position !== undefined && instanced.isInstancedMesh !== true) {
    if (isSkinnedMesh(node) && expandByPosedVertices(box, node)) return;
    for (let i = 0; i < position.count; i++) {
      if ((node as Mesh).isMesh === true) (node as Mesh).getVertexPosition(i, vertex);
      else vertex.fromBufferAttribute(position, i);
      box.expandByPoint(vertex.applyMatrix4(node.matrixWorld));
    }
    return;
  }
  if (instanced.boundingBox !== undefined) {
    if (instanced.boundingBox === null) instanced.computeBoundingBox();
    keptBox.copy(instanced.boundingBox!);
  } else {
    if (geometry.boundingBox === null) geometry.computeBoundingBox();
    keptBox.copy(geometry.boundingBox!);
  }
  box.union(keptBox.applyMatrix4(node.matrixWorld));
}

/**
 * The world box of the object and everything under it (hidden objects
 * included), from their current vertices: `Box3.setFromObject(object, true)`,
 * walked without recursion.
 */
export function drawnWorldBox(object: Object3D): Box3 {
  updateDrawnState(object);
  const box = new Box3();
  const pending: Object3D[] = [object];
  for (let node = pending.pop(); node; node = pending.pop()) {
    expandByNode(box, node);
    for (const child of node.children) pending.push(child);
  }
  return box;
}
