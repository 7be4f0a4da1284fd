// The exported files of fixed posed models, pinned byte for byte (SHA-256 of
// the bake + write of each): a change that makes the bake or the writer faster
// must leave every file exactly as it was. The poses are set from exact
// quaternions and positions, so no trigonometry of the engine enters them.
import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  Bone,
  BufferAttribute,
  BufferGeometry,
  Group,
  Matrix4,
  Mesh,
  Skeleton,
  SkinnedMesh,
  Texture,
  type Object3D,
} from 'three';
import { bakeExportGroup } from './posed-bake';
import { writeBinaryStl } from './stl-writer';
import { buildQM3DModel } from '../rig/native-rig';
import { skinNativeRig } from '../rig/native-skinning';
import type { NativeRig } from '../rig/native-rig-types';
import {
  installLoaderStubs,
  loadGltfModel,
  parseFbx,
  parseGltf,
  readArrayBuffer,
  readFixtureText,
  REAL_MODELS_FOLDER,
  FIXTURES_FOLDER,
  skinnedMeshesOf,
} from '../../tests/support/model-loaders';
import { join } from 'node:path';

afterEach(() => vi.restoreAllMocks());

function quiet(): void {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
}

function sha256(bytes: Uint8Array): string {
  return createHash('sha256').update(bytes).digest('hex');
}

/** Turns every `step`-th bone by an exact, normalised quaternion that differs per bone. */
function poseBones(bones: readonly Bone[], step: number): void {
  bones.forEach((bone, k) => {
    if (k % step !== 0) return;
    bone.quaternion.set(0.05 * ((k % 5) + 1), -0.03 * ((k % 3) + 1), 0.02 * ((k % 7) + 1), 1).normalize();
    bone.position.x += 0.001 * (k % 4);
  });
}

function meshesUnder(root: Object3D): Mesh[] {
  const meshes: Mesh[] = [];
  root.traverse((object) => {
    if ((object as Mesh).isMesh) meshes.push(object as Mesh);
  });
  return meshes;
}

/** The file of one group made of every mesh under the root, in a model group of scale 1.5 at (0.2, 0, -0.4). */
function exportOf(root: Object3D, name: string): Uint8Array {
  const modelGroup = new Group();
  modelGroup.scale.setScalar(1.5);
  modelGroup.position.set(0.2, 0, -0.4);
  modelGroup.add(root);
  modelGroup.updateMatrixWorld(true);
  const geometries = bakeExportGroup({ name, meshes: meshesUnder(root) });
  try {
    return writeBinaryStl(geometries, name);
  } finally {
    for (const geometry of geometries) geometry.dispose();
  }
}

/**
 * A skinned strip whose values reach every branch of the bake and the writer:
 * weights to renormalise and ones within 1e-6 of 1, indices past the bone list
 * and fractional ones, a slot without a bone inverse, a projective inverse bind
 * matrix (when asked for), coordinates that are not finite, degenerate triangles, and an index
 * that names no vertex.
 */
function edgeCaseSkinnedMesh(projective: boolean): Group {
  const group = new Group();
  const bones = [new Bone(), new Bone(), new Bone()];
  bones[1]!.position.set(0, 1, 0);
  bones[2]!.position.set(0, 1, 0);
  bones[0]!.add(bones[1]!);
  bones[1]!.add(bones[2]!);
  group.add(bones[0]!);
  const points = [
    [0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [0, 2, 0], [1, 2, 0],
    [0.5, 0.5, 0.5], [0.5, 0.5, 0.5], [2, 2, 2], [Number.NaN, 1, 1], [Number.POSITIVE_INFINITY, 0, 0], [3e38, 3e38, 0],
  ];
  const skinIndex = [
    [0, 1, 0, 0], [1, 2, 0, 0], [0, 1, 2, 0], [2, 0, 0, 0], [5, 1, 0, 0], [1.5, 2, 0, 0],
    [0, 1, 2, 1], [2, 2, 0, 0], [1, 0, 0, 0], [0, 0, 0, 0], [1, 0, 0, 0], [2, 0, 0, 0],
  ];
  const skinWeight = [
    [0.5, 0.5, 0, 0], [0.25, 0.25, 0, 0], [1.0000005, 0, 0, 0], [0.3, 0.3, 0.3, 0], [1, 1, 0, 0], [0.6, 0.4, 0, 0],
    [0.1, 0.2, 0.3, 0.4], [0, 0, 0, 0], [2, 0, 0, 0], [1, 0, 0, 0], [1, 0, 0, 0], [1, 0, 0, 0],
  ];
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(points.flat()), 3));
  geometry.setAttribute('skinIndex', new BufferAttribute(new Float32Array(skinIndex.flat()), 4));
  geometry.setAttribute('skinWeight', new BufferAttribute(new Float32Array(skinWeight.flat()), 4));
  geometry.setIndex([0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 6, 7, 8, 0, 0, 1, 9, 10, 11, 2, 5, 40, 6, 8]);
  const mesh = new SkinnedMesh(geometry);
  mesh.position.set(0.1, 0.2, 0.3);
  group.add(mesh);
  group.updateMatrixWorld(true);
  const inverses = bones.map((bone) => bone.matrixWorld.clone().invert());
  if (projective) inverses[1] = new Matrix4().set(1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, 0.01, 0, 1);
  mesh.bind(new Skeleton(bones, [inverses[0]!, inverses[1]!, inverses[2]!]));
  mesh.skeleton.boneInverses.length = 2; // slot 2 has no inverse: the identity stands in
  poseBones(bones, 1);
  return group;
}

function qm3dFigure(): Group {
  const root = buildQM3DModel(JSON.parse(readFixtureText('figure.qm3d')), 'figure.qm3d', {
    prettifyFileName: (name) => name,
    createTexture: () => new Texture(),
    log: () => {},
  });
  const rig = root.userData['quillmoorCustomRig'] as NativeRig;
  poseBones(rig.bones, 2);
  root.updateMatrixWorld(true);
  skinNativeRig(rig);
  return root;
}

describe('exported bytes of fixed posed models', () => {
  const cases: [name: string, load: () => Promise<Object3D> | Object3D, sha: string][] = [
    ['Fox', async () => {
      const gltf = await loadGltfModel('Fox.glb');
      poseBones(skinnedMeshesOf(gltf)[0]!.skeleton.bones, 3);
      return gltf.scene;
    }, 'a3fc8e8c1895806cd0b299cd17c1d9e68a83a696d39422be40237abf0cada56b'],
    ['RiggedSimple', async () => {
      installLoaderStubs();
      const gltf = await loadGltfModel('RiggedSimple.gltf');
      poseBones(skinnedMeshesOf(gltf)[0]!.skeleton.bones, 1);
      return gltf.scene;
    }, '19dbb418957e7e2ff8a3c3b332670b00577cee95de896dac3804c61df4fb71ab'],
    ['Knight', async () => {
      installLoaderStubs();
      const gltf = await parseGltf(readArrayBuffer(join(FIXTURES_FOLDER, 'Knight.glb')));
      for (const mesh of skinnedMeshesOf(gltf)) poseBones(mesh.skeleton.bones, 2);
      return gltf.scene;
    }, '5ab6d93cd6358513041d32be417a45deeedcbd28ddffc3988c49d7a44af6c2f2'],
    ['huesitos', () => {
      installLoaderStubs();
      const model = parseFbx(readArrayBuffer(join(REAL_MODELS_FOLDER, 'fbx', 'huesitos.fbx')));
      const bones: Bone[] = [];
      model.traverse((object) => {
        if ((object as Bone).isBone) bones.push(object as Bone);
      });
      poseBones(bones, 2);
      return model;
    }, 'be79b93f9ef74b4aa14cb6e9ea039ffd470798fa78c73f4a05c300eb874da721'],
    ['QM3D figure', qm3dFigure, '1fc80366c5df165087f1a2e8b79a6d00a39694e70ac07ab101ddc31f08d8c2ba'],
    ['edge cases', () => edgeCaseSkinnedMesh(false), '6c9a46f395a1336584ef4a706bc997ab800d09c74f15d6e8664ea1ce00073de9'],
    ['edge cases, projective inverse bind matrix', () => edgeCaseSkinnedMesh(true), '269f62bae83d1a2f648c49c88cf24ff99f9488306f0a3720fb445a2e2fc0aaa3'],
  ];

  it.each(cases)('%s', async (name, load, sha) => {
    quiet();
    const bytes = exportOf(await load(), `Quillmoor3D_${name.replace(/\W/g, '_')}`);
    expect(sha256(bytes)).toBe(sha);
  });
});
