// Test helper: loads one of the shared sample models with three's GLTFLoader in Node.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Texture, type SkinnedMesh } from 'three';
import { GLTFLoader, type GLTF } from 'three/examples/jsm/loaders/GLTFLoader.js';

/** The shared real models beside the repository: ../shared/models/gltf. */
export const SHARED_GLTF_MODELS = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'shared', 'models', 'gltf');

/**
 * Parses a GLB or GLTF file from the shared models. Node cannot decode images, so
 * every texture is answered with an empty Texture before the loader tries to.
 */
export async function loadGltfModel(fileName: string): Promise<GLTF> {
  const file = readFileSync(join(SHARED_GLTF_MODELS, fileName));
  const data = file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength) as ArrayBuffer;
  const loader = new GLTFLoader();
  loader.register(() => ({ name: 'test_empty_textures', loadTexture: () => Promise.resolve(new Texture()) }));
  return loader.parseAsync(data, '');
}

export function skinnedMeshesOf(gltf: GLTF): SkinnedMesh[] {
  const meshes: SkinnedMesh[] = [];
  gltf.scene.traverse((object) => {
    if ((object as SkinnedMesh).isSkinnedMesh) meshes.push(object as SkinnedMesh);
  });
  return meshes;
}
