import { beforeEach, describe, expect, it } from 'vitest';
import { Group, Texture, type BufferAttribute } from 'three';
import { readFixtureText } from '../../tests/support/model-loaders';
import { buildQM3DModel } from './native-rig';
import type { NativeRig } from './native-rig-types';
import { clearSceneNativeRigs, forgetNativeRigsUnder, sceneNativeRigs, skinAllNativeRigs } from './native-rig-registry';
import { PACKED_MATRIX_SIZE, packSkinningMatrix, skinNativeRig, skinVertexPositions } from './native-skinning';

const translation = (x: number, y: number, z: number) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1];
const env = { prettifyFileName: (name: string) => name, createTexture: () => new Texture(), log: () => {} };

function build(fields: Record<string, unknown>): NativeRig {
  const root = buildQM3DModel({ format: 'Quillmoor3DNativeRig', version: 1, ...fields }, 'rig.qm3d', env);
  return root.userData['quillmoorCustomRig'] as NativeRig;
}

const positionsOf = (rig: NativeRig) => Array.from(rig.mesh.geometry.getAttribute('position').array).map((v) => +v.toFixed(5));
const pointOf = (rig: NativeRig, k: number) => positionsOf(rig).slice(k * 3, k * 3 + 3);

/** Six top-level bones at (k, 0, 0) and one vertex per influence list, all at (1, 1, 1). */
function sixBoneRig(influences: [number, number][][]): NativeRig {
  const starts = [0];
  const bones: number[] = [];
  const values: number[] = [];
  for (const list of influences) {
    for (const [bone, weight] of list) {
      bones.push(bone);
      values.push(weight);
    }
    starts.push(bones.length);
  }
  return build({
    bones: [0, 1, 2, 3, 4, 5].map((k) => ({ name: `B${k}`, rest_matrix: translation(k, 0, 0) })),
    vertices: influences.flatMap(() => [1, 1, 1]),
    weight_starts: starts,
    weight_bones: bones,
    weight_values: values,
  });
}

beforeEach(clearSceneNativeRigs);

describe('skinNativeRig', () => {
  it('blends influences normalised by their weight sum', () => {
    const rig = sixBoneRig([
      [[2, 1]],
      [[5, 1]],
      [[2, 0.3], [5, 0.3]],
      [[2, 0.2], [5, 0.2]],
      [[2, 0.5], [5, 0.5]],
      [[2, 0.25], [5, 0.25], [0, 0.5]],
    ]);
    rig.bones[2]!.position.x += 1;
    rig.bones[5]!.position.y += 2;
    skinNativeRig(rig);
    expect(pointOf(rig, 0)).toEqual([2, 1, 1]);
    expect(pointOf(rig, 1)).toEqual([1, 3, 1]);
    expect(pointOf(rig, 2)).toEqual([1.5, 2, 1]);
    expect(pointOf(rig, 3)).toEqual(pointOf(rig, 4));
    expect(pointOf(rig, 5)).toEqual([1.25, 1.5, 1]);
  });

  it('keeps vertices without usable influences at their file position in every pose', () => {
    const rig = sixBoneRig([[], [[1, 0], [2, 0]], [[3, -1]], [[6, 1], [65535, 1]]]);
    rig.bones.forEach((bone) => bone.rotateZ(1).translateX(3));
    skinNativeRig(rig);
    expect(positionsOf(rig)).toEqual(new Array(12).fill(1));
  });

  it('skips influences past the end of the weight lists and vertices without an end offset', () => {
    const rig = build({
      bones: [{ rest_matrix: translation(0, 0, 0) }],
      vertices: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      weight_starts: [0, 1, 1, 4294967295, 7],
      weight_bones: [0, 0],
      weight_values: [1],
    });
    rig.bones[0]!.position.set(5, 0, 0);
    skinNativeRig(rig);
    expect(positionsOf(rig)).toEqual([5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  });

  it('writes positions in the root space in place, so moving or resizing the root changes nothing', () => {
    const rig = build(JSON.parse(readFixtureText('figure.qm3d')));
    const positions = rig.mesh.geometry.getAttribute('position') as BufferAttribute;
    const array = positions.array;
    const atRest = positionsOf(rig);
    const version = positions.version;
    const group = new Group();
    group.add(rig.root);
    group.scale.setScalar(2);
    group.position.set(3, 4, 5);
    rig.root.rotateY(1);
    rig.root.scale.setScalar(0.5);
    group.updateMatrixWorld(true);
    skinNativeRig(rig);
    expect(rig.mesh.geometry.getAttribute('position').array).toBe(array);
    expect(positions.version).toBeGreaterThan(version);
    expect(positionsOf(rig)).toEqual(atRest);

    // Moving the root bone moves every weighted vertex with it; the loose vertex stays.
    rig.bones[0]!.position.z += 1;
    skinNativeRig(rig);
    const moved = positionsOf(rig);
    const last = atRest.length / 3 - 1;
    for (let k = 0; k < last; k++) expect(moved[k * 3 + 2]).toBeCloseTo(atRest[k * 3 + 2]! + 1, 5);
    expect(pointOf(rig, last)).toEqual(atRest.slice(last * 3));
    expect(rig.mesh.geometry.boundingBox!.max.z).toBeCloseTo(2.75, 5);
    expect(rig.previewMesh!.geometry.boundingBox!.max.z).toBeCloseTo(2.75, 5);
  });

  it('recomputes normals after a turn', () => {
    const rig = build({
      bones: [{ rest_matrix: translation(0, 0, 0) }],
      vertices: [0, 0, 0, 1, 0, 0, 0, 1, 0],
      indices: [0, 1, 2],
      weight_starts: [0, 1, 2, 3],
      weight_bones: [0, 0, 0],
      weight_values: [1, 1, 1],
    });
    expect(Array.from(rig.mesh.geometry.getAttribute('normal').array.slice(0, 3))).toEqual([0, 0, 1]);
    rig.bones[0]!.rotateX(Math.PI / 2);
    skinNativeRig(rig);
    expect(Array.from(rig.mesh.geometry.getAttribute('normal').array.slice(0, 3)).map((v) => +v.toFixed(5))).toEqual([0, -1, 0]);
  });

  it('moves preview vertices with their source vertex, except those whose source is no base vertex', () => {
    const rig = build({
      bones: [{ rest_matrix: translation(0, 0, 0) }],
      vertices: [0, 0, 0, 1, 0, 0, 0, 1, 0],
      weight_starts: [0, 1, 2, 3],
      weight_bones: [0, 0, 0],
      weight_values: [1, 1, 1],
      preview_vertices: [0, 0, 0, 1, 0, 0, 9, 9, 9],
      preview_source_vertices: [0, 1, 3],
    });
    rig.bones[0]!.position.set(0, 0, 2);
    skinNativeRig(rig);
    expect(Array.from(rig.previewMesh!.geometry.getAttribute('position').array)).toEqual([0, 0, 2, 1, 0, 2, 9, 9, 9]);
  });

  it('does nothing for a mesh without position data', () => {
    const rig = build({ vertices: [1, 2, 3] });
    rig.mesh.geometry.deleteAttribute('position');
    expect(() => skinNativeRig(rig)).not.toThrow();
  });
});

describe('the rig list', () => {
  it('skins every listed rig and forgets the rigs of a removed model', () => {
    const first = sixBoneRig([[[1, 1]]]);
    const second = sixBoneRig([[[1, 1]]]);
    expect(sceneNativeRigs).toEqual([first, second]);
    first.bones[1]!.position.x += 1;
    second.bones[1]!.position.x += 2;
    skinAllNativeRigs();
    expect([pointOf(first, 0), pointOf(second, 0)]).toEqual([[2, 1, 1], [3, 1, 1]]);
    const group = new Group();
    group.add(second.root);
    forgetNativeRigsUnder(group);
    expect(sceneNativeRigs).toEqual([first]);
  });
});

describe('skinVertexPositions', () => {
  it('transforms by the packed rows of a column-major matrix', () => {
    const matrices = new Float64Array(PACKED_MATRIX_SIZE);
    // Turn of 90° about Z, then a move by (10, 20, 30).
    packSkinningMatrix([0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1], matrices, 0);
    const target = new Float32Array(3);
    skinVertexPositions(new Float32Array([1, 2, 3]), target, 1, new Uint32Array([0, 1]), new Uint16Array([0]), new Float32Array([1]), matrices, 1);
    expect(Array.from(target)).toEqual([8, 21, 33]);
  });

  it('keeps the rest position when the blend overflows', () => {
    const matrices = new Float64Array(PACKED_MATRIX_SIZE);
    packSkinningMatrix([1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], matrices, 0);
    const target = new Float32Array(3);
    skinVertexPositions(new Float32Array([1e30, 2, 3]), target, 1, new Uint32Array([0, 1]), new Uint16Array([0]), new Float32Array([1]), matrices, 1);
    expect(Array.from(target)).toEqual([Math.fround(1e30), 2, 3]);
  });
});
