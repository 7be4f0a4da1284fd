import { describe, expect, it } from 'vitest';
import {
  Bone,
  Box3,
  BufferAttribute,
  BufferGeometry,
  Float32BufferAttribute,
  Group,
  InterleavedBuffer,
  InterleavedBufferAttribute,
  Matrix4,
  Skeleton,
  SkinnedMesh,
  Uint8BufferAttribute,
} from 'three';
import { expandByPosedVertices } from './posed-vertex-box';

/** A small deterministic random sequence, so that every run checks the same numbers. */
function sequence(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1664525 + 1013904223) % 4294967296;
    return state / 4294967296;
  };
}

interface MeshOptions {
  vertices?: number;
  bones?: number;
  /** Weights of each vertex; by default four random ones summing to about 1. */
  weights?: (random: () => number) => number[];
  bindMatrix?: Matrix4;
}

/** A skinned mesh of random vertices on a bone chain, posed, inside a moved and turned group. */
function posedMesh(options: MeshOptions = {}): SkinnedMesh {
  const random = sequence(7);
  const vertexCount = options.vertices ?? 500;
  const boneCount = options.bones ?? 6;
  const positions = Array.from({ length: 3 * vertexCount }, () => random() * 4 - 2);
  const indices = Array.from({ length: 4 * vertexCount }, () => Math.floor(random() * boneCount));
  const weights = Array.from({ length: vertexCount }, () => {
    if (options.weights) return options.weights(random);
    const raw = [random(), random(), random(), random()];
    const sum = raw.reduce((a, b) => a + b, 0);
    return raw.map((w) => w / sum);
  }).flat();
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(positions, 3));
  geometry.setAttribute('skinIndex', new BufferAttribute(new Uint16Array(indices), 4));
  geometry.setAttribute('skinWeight', new Float32BufferAttribute(weights, 4));

  const bones: Bone[] = [];
  for (let k = 0; k < boneCount; k++) {
    const bone = new Bone();
    bone.position.set(0, k === 0 ? 0 : 0.5, 0);
    if (k > 0) bones[k - 1]!.add(bone);
    bones.push(bone);
  }
  const mesh = new SkinnedMesh(geometry);
  const group = new Group();
  group.position.set(3, -1, 2);
  group.rotation.set(0.3, -1.1, 0.2);
  group.scale.setScalar(1.7);
  group.add(mesh, bones[0]!);
  group.updateMatrixWorld(true);
  mesh.bind(new Skeleton(bones), options.bindMatrix ?? mesh.matrixWorld);
  bones.forEach((bone, k) => bone.rotation.set(0.2 * k, -0.4, 0.35 * k));
  group.updateMatrixWorld(true);
  return mesh;
}

/** three's own box of the mesh's drawn vertices. */
function threeBox(mesh: SkinnedMesh): number[] {
  const box = new Box3().setFromObject(mesh, true);
  return [...box.min.toArray(), ...box.max.toArray()];
}

function loopBox(mesh: SkinnedMesh): number[] | null {
  const box = new Box3();
  if (!expandByPosedVertices(box, mesh)) return null;
  return [...box.min.toArray(), ...box.max.toArray()];
}

const perspective = new Matrix4().set(1, 0, 0, 0.1, 0, 1, 0, -0.2, 0, 0, 1, 0.05, 0.01, 0.02, -0.03, 1);

describe('the posed box of a skinned mesh in one loop', () => {
  it.each<[string, MeshOptions]>([
    ['weights that sum to 1', {}],
    ['weights that sum to less than 1 (three does not rescale them)', { weights: (r) => [0.3 * r(), 0.3 * r(), 0, 0] }],
    ['vertices without any weight', { weights: () => [0, 0, 0, 0] }],
    ['one bone per vertex', { weights: () => [1, 0, 0, 0] }],
    ['a bind matrix with a perspective row', { bindMatrix: perspective }],
    ['many vertices on many bones', { vertices: 20_000, bones: 40 }],
  ])('finds exactly three\'s box: %s', (_, options) => {
    const mesh = posedMesh(options);
    expect(loopBox(mesh)).toEqual(threeBox(mesh));
  });

  it('spreads a NaN weight to the box as three does', () => {
    const mesh = posedMesh({ vertices: 20, weights: (r) => (r() < 0.1 ? [Number.NaN, 1, 0, 0] : [1, 0, 0, 0]) });
    const box = loopBox(mesh);
    expect(box).toEqual(threeBox(mesh));
    expect(box!.some(Number.isNaN)).toBe(true);
  });

  it('grows a box that already holds something', () => {
    const mesh = posedMesh();
    const box = new Box3().setFromArray([100, 100, 100, 101, 101, 101]);
    expect(expandByPosedVertices(box, mesh)).toBe(true);
    const expected = new Box3().setFromObject(mesh, true).expandByPoint(box.max);
    expect(box.equals(expected)).toBe(true);
  });

  it('skips an influence of weight 0 on a bone slot that the skeleton lacks, as three does', () => {
    const mesh = posedMesh({ vertices: 50, bones: 3 });
    const indices = mesh.geometry.getAttribute('skinIndex') as BufferAttribute;
    const weights = mesh.geometry.getAttribute('skinWeight') as BufferAttribute;
    for (let v = 0; v < indices.count; v++) {
      indices.setW(v, 9);
      weights.setW(v, 0);
    }
    expect(loopBox(mesh)).toEqual(threeBox(mesh));
  });

  it.each<[string, (mesh: SkinnedMesh) => void]>([
    ['a weighted influence on a bone slot that the skeleton lacks', (mesh) => {
      (mesh.geometry.getAttribute('skinIndex') as BufferAttribute).setX(3, 9);
    }],
    ['morph targets', (mesh) => {
      mesh.geometry.morphAttributes['position'] = [mesh.geometry.getAttribute('position').clone()];
      mesh.updateMorphTargets();
    }],
    ['normalised byte weights', (mesh) => {
      const count = mesh.geometry.getAttribute('position').count;
      mesh.geometry.setAttribute('skinWeight', new Uint8BufferAttribute(new Uint8Array(4 * count).fill(64), 4, true));
    }],
    ['interleaved positions', (mesh) => {
      const position = mesh.geometry.getAttribute('position') as BufferAttribute;
      const buffer = new InterleavedBuffer(new Float32Array(position.array), 3);
      mesh.geometry.setAttribute('position', new InterleavedBufferAttribute(buffer, 3, 0));
    }],
  ])('leaves %s to three, the box untouched', (_, change) => {
    const mesh = posedMesh({ vertices: 50, bones: 3 });
    change(mesh);
    const box = new Box3();
    expect(expandByPosedVertices(box, mesh)).toBe(false);
    expect(box.isEmpty()).toBe(true);
  });
});
