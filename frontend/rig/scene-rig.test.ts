import { join } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { Bone, BufferAttribute, BufferGeometry, Group, Object3D, Skeleton, SkinnedMesh, Texture, Vector3, type Mesh } from 'three';
import {
  FIXTURES_FOLDER,
  REAL_MODELS_FOLDER,
  installLoaderStubs,
  parseFbx,
  parseGltf,
  readArrayBuffer,
  readFixtureText,
} from '../../tests/support/model-loaders';
import { buildQM3DModel } from './native-rig';
import { clearSceneNativeRigs } from './native-rig-registry';
import { buildSceneRig } from './scene-rig';

const environment = { prettifyFileName: (name: string) => name, createTexture: () => new Texture(), log: () => {} };

function skinnedMeshes(root: Object3D): SkinnedMesh[] {
  const found: SkinnedMesh[] = [];
  root.traverse((object) => {
    if ((object as SkinnedMesh).isSkinnedMesh) found.push(object as SkinnedMesh);
  });
  return found;
}

/** Whether turning the most-weighted bone of the mesh moves one of its vertices. */
function turningABoneMovesTheMesh(mesh: SkinnedMesh): boolean {
  const skinIndex = mesh.geometry.getAttribute('skinIndex');
  const skinWeight = mesh.geometry.getAttribute('skinWeight');
  let vertex = 0;
  while (vertex < skinWeight.count && !(skinWeight.getX(vertex) > 0.5)) vertex++;
  const bone = mesh.skeleton.bones[skinIndex.getX(vertex)]!;
  let top: Object3D = mesh;
  while (top.parent) top = top.parent;
  const at = () => {
    top.updateMatrixWorld(true);
    mesh.skeleton.update();
    return mesh.getVertexPosition(vertex, new Vector3()).applyMatrix4(mesh.matrixWorld);
  };
  const before = at();
  bone.rotateZ(Math.PI / 3);
  bone.position.x += 0.5;
  const after = at();
  return before.distanceTo(after) > 1e-4;
}

function inGroup(root: Object3D): Group {
  const group = new Group();
  group.add(root);
  return group;
}

beforeAll(installLoaderStubs);
beforeEach(clearSceneNativeRigs);

describe('loading real models with three loaders in Node', () => {
  it.each([
    ['gltf/Box.glb', 0, 0],
    ['gltf/Box.gltf', 0, 0],
    ['gltf/RiggedSimple.glb', 1, 2],
    ['gltf/RiggedSimple.gltf', 1, 2],
    ['gltf/Fox.glb', 1, 24],
    ['gltf/Fox.gltf', 1, 24],
  ])('%s has %i skinned meshes with %i bones in its scene rig', async (file, meshCount, boneCount) => {
    const path = join(REAL_MODELS_FOLDER, file);
    const gltf = await parseGltf(file.endsWith('.gltf') ? readFileSync(path, 'utf8') : readArrayBuffer(path));
    const meshes = skinnedMeshes(gltf.scene);
    expect(meshes).toHaveLength(meshCount);
    const rig = buildSceneRig(inGroup(gltf.scene));
    if (meshCount === 0) {
      expect(rig).toBeNull();
      return;
    }
    expect(rig!.bones).toHaveLength(boneCount);
    expect(meshes.every(turningABoneMovesTheMesh)).toBe(true);
  });

  it.each([
    ['fbx/maya_game_sausage_7500_ascii.fbx', 1, 1],
    ['fbx/maya_poses_7700_ascii.fbx', 2, 2],
    ['fbx/huesitos.fbx', 1, 1],
  ])('%s has %i skinned meshes over %i skeletons', (file, meshCount, skeletonCount) => {
    const model = parseFbx(readArrayBuffer(join(REAL_MODELS_FOLDER, file)));
    const meshes = skinnedMeshes(model);
    expect(meshes).toHaveLength(meshCount);
    const rig = buildSceneRig(inGroup(model))!;
    expect(rig.skeletons).toHaveLength(skeletonCount);
    expect(rig.bones.length).toBeGreaterThanOrEqual(3);
    expect(meshes.every(turningABoneMovesTheMesh)).toBe(true);
  });
});

describe('fixtures', () => {
  it('Knight.glb: a body and a sword on two skeletons and a loose shield', async () => {
    const gltf = await parseGltf(readArrayBuffer(join(FIXTURES_FOLDER, 'Knight.glb')));
    const rig = buildSceneRig(inGroup(gltf.scene))!;
    // The body's two primitives share one skeleton, which is listed once.
    expect(rig.skeletons.map((s) => s.bones.map((b) => b.name))).toEqual([
      ['Root_Character', 'Spine', 'Head'],
      ['root_sword', 'Sword_Blade'],
    ]);
    expect(rig.bones.map((b) => b.name)).toEqual(['Root_Character', 'Spine', 'Head', 'root_sword', 'Sword_Blade']);
    const meshes: Mesh[] = [];
    gltf.scene.traverse((o) => (o as Mesh).isMesh && meshes.push(o as Mesh));
    expect(meshes.map((m) => [m.name, (m as SkinnedMesh).isSkinnedMesh === true])).toEqual([
      ['Body_1', true],
      ['Body_2', true],
      ['Sword', true],
      ['Shield', false],
    ]);
    const knight = gltf.scene.getObjectByName('Knight')!;
    expect(knight.userData['quillmoor3d']).toEqual({ smartPoses: [{ name: 'Salute', bones: [{ bone: 'Head', rx: 10 }] }] });
    expect(skinnedMeshes(gltf.scene).every(turningABoneMovesTheMesh)).toBe(true);
  });

  it('RiggedColumn.fbx: one skinned mesh on Hips, Spine and Head', () => {
    const model = parseFbx(readArrayBuffer(join(FIXTURES_FOLDER, 'RiggedColumn.fbx')));
    const [mesh] = skinnedMeshes(model);
    expect(mesh!.skeleton.bones.map((b) => b.name)).toEqual(['Hips', 'Spine', 'Head']);
    expect(mesh!.geometry.getAttribute('position').count).toBeGreaterThanOrEqual(12);
    expect(turningABoneMovesTheMesh(mesh!)).toBe(true);
  });
});

function skinnedMeshOn(skeleton: Skeleton): SkinnedMesh {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(3), 3));
  geometry.setAttribute('skinIndex', new BufferAttribute(new Uint16Array(4), 4));
  geometry.setAttribute('skinWeight', new BufferAttribute(new Float32Array([1, 0, 0, 0]), 4));
  const mesh = new SkinnedMesh(geometry);
  mesh.bind(skeleton);
  return mesh;
}

describe('buildSceneRig', () => {
  it('is null without a group, without rigs, and for bones without a skinned mesh', () => {
    expect(buildSceneRig(null)).toBeNull();
    const group = new Group();
    const bone = new Bone();
    group.add(bone);
    expect(buildSceneRig(group)).toBeNull();
  });

  it('lists skeletons once, then native rigs, each bone once where it first occurs', () => {
    const shared = new Bone();
    const a = new Bone();
    const b = new Bone();
    const first = new Skeleton([a, shared]);
    const second = new Skeleton([shared, b]);
    const group = new Group();
    group.add(a, b, shared, skinnedMeshOn(first), skinnedMeshOn(first), skinnedMeshOn(second));
    const qm3d = buildQM3DModel(JSON.parse(readFixtureText('figure.qm3d')), 'figure.qm3d', environment);
    group.add(qm3d);
    const rig = buildSceneRig(group)!;
    expect(rig.skeletons).toEqual([first, second]);
    expect(rig.nativeRigs).toEqual([qm3d.userData['quillmoorCustomRig']]);
    expect(rig.bones.slice(0, 3)).toEqual([a, shared, b]);
    expect(rig.bones.slice(3).map((bone) => bone.name)).toEqual([
      'Root', 'Hips', 'Head', 'Spine_01', 'Upper_Arm_L', 'Upper_Arm_R', 'Thigh_L', 'Thigh_R', '_ik_target', 'NEUTRAL-bone',
    ]);
  });

  it('finds a QM3D model without bones, and ignores a rig marker that the reader did not make', () => {
    const group = new Group();
    const forged = new Group();
    forged.userData['quillmoorCustomRig'] = { bones: [], root: forged };
    group.add(forged);
    expect(buildSceneRig(group)).toBeNull();
    group.add(buildQM3DModel({ format: 'Quillmoor3DNativeRig', version: 1 }, 'empty.qm3d', environment));
    const rig = buildSceneRig(group)!;
    expect(rig.nativeRigs).toHaveLength(1);
    expect(rig.bones).toEqual([]);
  });

  it('updates skeletons and skins the native rigs of the record', () => {
    const bone = new Bone();
    const skeleton = new Skeleton([bone]);
    const group = new Group();
    group.add(bone, skinnedMeshOn(skeleton));
    const qm3d = buildQM3DModel(JSON.parse(readFixtureText('figure.qm3d')), 'figure.qm3d', environment);
    group.add(qm3d);
    const rig = buildSceneRig(group)!;
    const head = rig.bones.find((b) => b.name === 'Head')!;
    const mesh = qm3d.userData['quillmoorCustomRig'].mesh as Mesh;
    const before = Float32Array.from(mesh.geometry.getAttribute('position').array);
    bone.position.set(1, 2, 3);
    head.position.x += 1;
    group.updateMatrixWorld(true);
    rig.update();
    expect(Array.from(skeleton.boneMatrices.slice(12, 15))).toEqual([1, 2, 3]);
    expect(mesh.geometry.getAttribute('position').array).not.toEqual(before);
  });
});
