import { beforeEach, describe, expect, it } from 'vitest';
import { BufferAttribute, BufferGeometry, Matrix4, Texture, type Mesh } from 'three';
import { BOUNDS_SIZE, emptyBounds, expandBoundsByRange, storeBounds } from './native-bounds';
import { buildQM3DModel } from './native-rig';
import type { NativeRig } from './native-rig-types';
import { clearSceneNativeRigs } from './native-rig-registry';
import { skinNativeRig } from './native-skinning';
import { readFixtureText } from '../../tests/support/model-loaders';
import { seededRandom } from '../../tools/fixtures/seeded-random';


/** Bounding box and sphere as three.js computes them, for the geometry's current positions. */
function threeBounds(source: BufferGeometry): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', source.getAttribute('position').clone());
  if (source.index !== null) geometry.setIndex(source.index.clone());
  geometry.computeVertexNormals();
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
  return geometry;
}

function expectSameBounds(actual: BufferGeometry, expected: BufferGeometry): void {
  const a = actual.boundingBox!;
  const e = expected.boundingBox!;
  expect([...a.min.toArray(), ...a.max.toArray()]).toEqual([...e.min.toArray(), ...e.max.toArray()]);
  expect(actual.boundingSphere!.center.toArray()).toEqual(expected.boundingSphere!.center.toArray());
  expect(actual.boundingSphere!.radius).toBeCloseTo(expected.boundingSphere!.radius, 6);
}

function expectSameShape(mesh: Mesh): void {
  const expected = threeBounds(mesh.geometry);
  expectSameBounds(mesh.geometry, expected);
  const normals = mesh.geometry.getAttribute('normal').array;
  const reference = expected.getAttribute('normal').array;
  expect(normals.length).toBe(reference.length);
  let worst = 0;
  for (let i = 0; i < normals.length; i++) worst = Math.max(worst, Math.abs(normals[i]! - reference[i]!));
  expect(worst).toBeLessThanOrEqual(1e-6);
}

describe('storeBounds matches three.js computeBoundingBox and computeBoundingSphere', () => {
  const random = seededRandom(3);
  it.each([
    ['random points', new Float32Array(3000).map(() => (random() - 0.3) * 40)],
    ['one point', new Float32Array([1, -2, 3])],
    ['no point', new Float32Array(0)],
  ])('%s', (_, positions) => {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(positions, 3));
    const bounds = new Float64Array(BOUNDS_SIZE);
    emptyBounds(bounds);
    expandBoundsByRange(positions, 0, positions.length / 3, bounds);
    storeBounds(geometry, bounds, positions, positions.length / 3);
    expectSameBounds(geometry, threeBounds(geometry));
  });
});

const env = { prettifyFileName: (name: string) => name, createTexture: () => new Texture(), log: () => {} };

function build(document: Record<string, unknown>): NativeRig {
  const root = buildQM3DModel({ format: 'Quillmoor3DNativeRig', version: 3, ...document }, 'rig.qm3d', env);
  return root.userData['quillmoorCustomRig'] as NativeRig;
}

/** A random rig of four chained bones whose preview has one corner per triangle corner of the base mesh. */
function randomRig(previewSource: (base: number, corner: number) => number): Record<string, unknown> {
  const random = seededRandom(11);
  const vertexCount = 400;
  const vertices = Array.from({ length: vertexCount * 3 }, () => (random() - 0.5) * 4);
  const indices = Array.from({ length: 700 * 3 }, (_, i) => (i < vertexCount ? i : Math.floor(random() * vertexCount)));
  const weightBones: number[] = [];
  const weightValues: number[] = [];
  const weightStarts = [0];
  for (let k = 0; k < vertexCount; k++) {
    weightBones.push(k % 4, (k + 1) % 4);
    weightValues.push(random(), random());
    weightStarts.push(weightBones.length);
  }
  const sources = indices.map((base, corner) => previewSource(base, corner));
  return {
    bones: [0, 1, 2, 3].map((k) => ({
      name: `B${k}`,
      parent: k - 1,
      rest_matrix: new Matrix4().makeTranslation(0, 0, k * 0.5).toArray(),
    })),
    vertices,
    indices,
    weight_starts: weightStarts,
    weight_bones: weightBones,
    weight_values: weightValues,
    preview_vertices: sources.flatMap((s) => (s < vertexCount ? vertices.slice(s * 3, s * 3 + 3) : [9, -9, 9])),
    preview_source_vertices: sources,
  };
}

function pose(rig: NativeRig): void {
  rig.bones.forEach((bone, k) => {
    bone.rotateX(0.3 * (k + 1)).rotateZ(-0.2 * k);
    bone.position.y += 0.1 * k;
  });
  skinNativeRig(rig);
}

beforeEach(clearSceneNativeRigs);

describe('skinNativeRig leaves the normals and bounds three.js would compute', () => {
  it.each([
    ['the fixture figure (a loose base vertex that the preview does not use)', () => JSON.parse(readFixtureText('figure.qm3d'))],
    ['a preview that uses every base vertex', () => randomRig((base) => base)],
    ['a preview with corners that keep their own position', () => randomRig((base, corner) => (corner % 13 === 4 ? 4_000_000 + corner : base))],
  ])('%s', (_, document) => {
    const rig = build(document());
    for (const step of [0, 1]) {
      if (step === 1) pose(rig);
      expectSameShape(rig.mesh);
      expectSameShape(rig.previewMesh!);
    }
  });

  it('keeps the geometry objects between calls', () => {
    const rig = build(randomRig((base) => base));
    const geometry = rig.previewMesh!.geometry;
    const kept = [geometry.getAttribute('normal').array, geometry.boundingBox, geometry.boundingSphere];
    pose(rig);
    const now = [geometry.getAttribute('normal').array, geometry.boundingBox, geometry.boundingSphere];
    now.forEach((object, k) => expect(object).toBe(kept[k]));
  });
});
