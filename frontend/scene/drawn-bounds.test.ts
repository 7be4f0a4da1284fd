import { describe, expect, it } from 'vitest';
import {
  Bone,
  BoxGeometry,
  Box3,
  BufferAttribute,
  BufferGeometry,
  Group,
  InstancedMesh,
  Matrix4,
  Mesh,
  Points,
  Skeleton,
  SkinnedMesh,
  SphereGeometry,
  Vector3,
  type Object3D,
} from 'three';
import { drawnWorldBox } from './drawn-bounds';
import { centerOnFloor, groundModel } from './scene-placement';

/**
 * A model as the glTF reader leaves it: a unit box skinned whole to one bone,
 * the mesh node turned -90° about X (so its bind pose lies on its side), bound
 * with the identity and never rendered, its bone a sibling of the mesh.
 */
function skinnedModel(boneAt: Vector3): { root: Group; mesh: SkinnedMesh; bone: Bone } {
  const geometry = new BoxGeometry(1, 4, 1).translate(0, 2, 0);
  const count = geometry.getAttribute('position').count;
  geometry.setAttribute('skinIndex', new BufferAttribute(new Uint16Array(count * 4), 4));
  geometry.setAttribute('skinWeight', new BufferAttribute(new Float32Array(count * 4).map((_, i) => (i % 4 === 0 ? 1 : 0)), 4));
  const root = new Group();
  const bone = new Bone();
  bone.position.copy(boneAt);
  const mesh = new SkinnedMesh(geometry);
  mesh.rotation.x = -Math.PI / 2;
  root.add(bone, mesh);
  mesh.bind(new Skeleton([bone], [new Matrix4()]), new Matrix4());
  return { root, mesh, bone };
}

/** The lowest world height of the skinned box as the shader draws it: bone × inverse × bind matrix × vertex. */
function drawnLowest(mesh: SkinnedMesh): number {
  mesh.parent!.updateMatrixWorld(true);
  const skin = new Matrix4().multiplyMatrices(mesh.skeleton.bones[0]!.matrixWorld, mesh.skeleton.boneInverses[0]!).multiply(mesh.bindMatrix);
  const position = mesh.geometry.getAttribute('position');
  let lowest = Infinity;
  for (let i = 0; i < position.count; i++) lowest = Math.min(lowest, new Vector3().fromBufferAttribute(position, i).applyMatrix4(skin).y);
  return lowest;
}

/** The world x and z of the skinned box's centre as drawn: its bone's (the box is centred on it). */
function drawnCentreXZ(mesh: SkinnedMesh): [number, number] {
  mesh.parent!.updateMatrixWorld(true);
  const centre = new Vector3().setFromMatrixPosition(mesh.skeleton.bones[0]!.matrixWorld);
  return [centre.x, centre.z];
}

/** The lowest world height of a plain mesh's vertices. */
function vertexLowest(object: Object3D): number {
  object.updateWorldMatrix(true, true);
  let lowest = Infinity;
  object.traverse((child) => {
    const position = (child as Mesh).geometry?.getAttribute('position');
    if (!position) return;
    for (let i = 0; i < position.count; i++) lowest = Math.min(lowest, new Vector3().fromBufferAttribute(position, i).applyMatrix4(child.matrixWorld).y);
  });
  return lowest;
}

describe('the drawn box of a skinned mesh', () => {
  it('follows the bones, not the bind pose, before the mesh was ever rendered', () => {
    const { root } = skinnedModel(new Vector3(0, -3, 0));
    const box = drawnWorldBox(root);
    // Upright, 4 tall, standing on the bone at y = -3.
    expect(box.min.toArray().map((v) => +v.toFixed(9))).toEqual([-0.5, -3, -0.5]);
    expect(box.max.toArray().map((v) => +v.toFixed(9))).toEqual([0.5, 1, 0.5]);
  });

  it('grounds a model whose skinned shape lies below its bind box, and again after a pose lowers it', () => {
    const { root, mesh, bone } = skinnedModel(new Vector3(0, -3, 0));
    const group = new Group();
    group.add(root);
    groundModel(root);
    expect(drawnLowest(mesh)).toBeCloseTo(0, 9);
    // A pose that lowers the model by 0.5: one more Ground Model sets it back.
    bone.position.y -= 0.5;
    expect(drawnLowest(mesh)).toBeCloseTo(-0.5, 9);
    groundModel(group);
    expect(drawnLowest(mesh)).toBeCloseTo(0, 9);
  });

  it('centres the group by the drawn shape', () => {
    const { root, mesh } = skinnedModel(new Vector3(5, 2, -7));
    const group = new Group();
    group.add(root);
    const box = centerOnFloor(group)!;
    box.getCenter(new Vector3()).toArray().forEach((value, axis) => expect(value).toBeCloseTo([0, 2, 0][axis]!, 9));
    expect(drawnLowest(mesh)).toBeCloseTo(0, 9);
    drawnCentreXZ(mesh).forEach((value) => expect(value).toBeCloseTo(0, 9));
  });
});

describe('the drawn box of a plain mesh', () => {
  it('stands a turned ball on its lowest vertex, not on the corner of its turned geometry box', () => {
    const ball = new Mesh(new SphereGeometry(1, 16, 8));
    ball.rotation.z = Math.PI / 4;
    const root = new Group();
    root.add(ball);
    groundModel(root);
    expect(vertexLowest(root)).toBeCloseTo(0, 9);
  });
});

describe('the drawn box of a whole tree', () => {
  it('is three\'s precise box of every kind of node: plain, skinned, morphed, points, instanced, empty', () => {
    const { root, bone } = skinnedModel(new Vector3(1, -2, 0.5));
    bone.rotation.set(0.4, 0.2, -0.3);
    const morphed = new Mesh(new BoxGeometry(1, 1, 1));
    morphed.geometry.morphAttributes['position'] = [morphed.geometry.getAttribute('position').clone().applyMatrix4(new Matrix4().makeScale(3, 1, 1))];
    morphed.updateMorphTargets();
    morphed.morphTargetInfluences![0] = 0.5;
    morphed.position.set(-4, 1, 0);
    const points = new Points(new SphereGeometry(0.5, 6, 4));
    points.position.set(0, 6, 0);
    const instanced = new InstancedMesh(new BoxGeometry(1, 1, 1), undefined, 2);
    instanced.setMatrixAt(1, new Matrix4().makeTranslation(0, 0, -9));
    const chain = new Group();
    chain.rotation.y = 0.7;
    chain.add(new Mesh(new SphereGeometry(1, 8, 6)), new Mesh(new BufferGeometry()));
    root.add(morphed, points, instanced, chain);
    root.scale.setScalar(2);

    const box = drawnWorldBox(root);
    expect(box).toEqual(new Box3().setFromObject(root, true));
  });
});
