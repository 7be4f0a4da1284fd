// Frees the GPU resources of a removed model: the geometry and material(s)
// of the root and of everything under it, the textures those materials use,
// and the bone textures of skinned meshes' skeletons.
import type { Material, Object3D, Texture } from 'three';
import { walkObjects } from '../rig/object-walk';
import { isSkinnedMesh } from './model-parts';

interface Disposable {
  dispose(): void;
}

function isTexture(value: unknown): value is Texture {
  return typeof value === 'object' && value !== null && (value as Texture).isTexture === true;
}

function materialsOf(object: Object3D): Material[] {
  const material: unknown = (object as { material?: unknown }).material;
  if (Array.isArray(material)) return material.filter((entry): entry is Material => Boolean(entry));
  return material ? [material as Material] : [];
}

/** Disposes everything under `root` (the root included); each resource once. */
export function disposeObjectTree(root: Object3D): void {
  const resources = new Set<Disposable>();
  walkObjects(root, (object) => {
    const geometry: unknown = (object as { geometry?: unknown }).geometry;
    if (geometry && typeof (geometry as Disposable).dispose === 'function') resources.add(geometry as Disposable);
    for (const material of materialsOf(object)) {
      resources.add(material);
      for (const value of Object.values(material)) {
        if (isTexture(value)) resources.add(value);
      }
    }
    if (isSkinnedMesh(object) && object.skeleton) resources.add(object.skeleton);
  });
  for (const resource of resources) resource.dispose();
}
