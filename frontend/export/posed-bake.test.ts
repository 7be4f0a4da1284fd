import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  Bone,
  BoxGeometry,
  BufferAttribute,
  BufferGeometry,
  Group,
  Matrix4,
  Mesh,
  Object3D,
  Quaternion,
  Skeleton,
  SkinnedMesh,
  Vector3,
} from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { mergeVertices } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import {
  MISSING_SKIN_ATTRIBUTES_WARNING,
  bakeExportGroup,
  isUnderSkinnedMesh,
} from './posed-bake';
import { prepareUnionInput } from './scene-union';
import { writeBinaryStl } from './stl-writer';
import { loadGltfModel, skinnedMeshesOf } from '../../tests/support/model-loaders';

afterEach(() => vi.restoreAllMocks());

function quiet() {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
}

type Influence = [bone: number, weight: number];

/**
 * A skinned mesh in a group at (0, 0, 5): bone 0 at the group's origin, bone 1 one
 * unit above it, bound at rest. Each vertex gets its own influences (at most four).
 */
function skinnedFixture(points: number[][], influences: Influence[][], options: { floatIndices?: boolean } = {}) {
  const group = new Group();
  group.position.set(0, 0, 5);
  const bone0 = new Bone();
  const bone1 = new Bone();
  bone1.position.set(0, 1, 0);
  bone0.add(bone1);
  group.add(bone0);

  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(points.flat()), 3));
  const indices = options.floatIndices ? new Float32Array(points.length * 4) : new Uint16Array(points.length * 4);
  const weights = new Float32Array(points.length * 4);
  influences.forEach((list, v) =>
    list.forEach(([bone, weight], j) => {
      indices[4 * v + j] = bone;
      weights[4 * v + j] = weight;
    }),
  );
  geometry.setAttribute('skinIndex', new BufferAttribute(indices, 4));
  geometry.setAttribute('skinWeight', new BufferAttribute(weights, 4));

  const mesh = new SkinnedMesh(geometry);
  group.add(mesh);
  group.updateMatrixWorld(true);
  mesh.bind(new Skeleton([bone0, bone1]));
  return { group, mesh, bone0, bone1 };
}

function positionsOf(geometry: BufferGeometry): number[][] {
  const position = geometry.getAttribute('position');
  return Array.from({ length: position.count }, (_, i) => [position.getX(i), position.getY(i), position.getZ(i)]);
}

/** The mesh as the export bakes it alone, or null when it gives nothing. */
function bakedAlone(mesh: Mesh): BufferGeometry | null {
  return bakeExportGroup({ name: 'Alone', meshes: [mesh] })[0] ?? null;
}

/**
 * Where the bake puts the world point (x, y, z), as 32-bit floats: at
 * (1000 x, −1000 z, 1000 y), the turn into STL axes and millimetres.
 */
function stlPoint([x, y, z]: readonly number[]): number[] {
  const [fx, fy, fz] = [x!, y!, z!].map(Math.fround) as [number, number, number];
  return [Math.fround(1000 * fx), Math.fround(-1000 * fz) + 0, Math.fround(1000 * fy)];
}

/** three's own CPU skinning of vertex i, carried into world space. */
function referencePosition(mesh: SkinnedMesh, i: number): Vector3 {
  const v = new Vector3().fromBufferAttribute(mesh.geometry.getAttribute('position'), i);
  return mesh.applyBoneTransform(i, v).applyMatrix4(mesh.matrixWorld);
}

/** referencePosition, on in STL space. */
function stlReference(mesh: SkinnedMesh, i: number): Vector3 {
  const world = referencePosition(mesh, i);
  return new Vector3(1000 * world.x, -1000 * world.z, 1000 * world.y);
}

function snapshotGeometry(geometry: BufferGeometry) {
  const arrays = Object.entries(geometry.attributes).map(([name, a]) => [name, Array.from(a.array)]);
  return { arrays, index: geometry.index ? Array.from(geometry.index.array) : null, box: geometry.boundingBox };
}

describe('the turn into STL space', () => {
  it('turns +90° about X and scales by 1000: (1, 2, 3) becomes (1000, -3000, 2000)', () => {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array([1, 2, 3, 0, 0, 0, -1, 0.5, 0]), 3));
    expect(positionsOf(bakedAlone(new Mesh(geometry))!)).toEqual([
      [1000, -3000, 2000],
      [0, 0, 0],
      [-1000, 0, 500],
    ]);
  });

  it('makes the normals anew, so a face turned up in the scene faces +Z', () => {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 0, 0, 1, 1, 0, 0]), 3));
    geometry.setAttribute('normal', new BufferAttribute(new Float32Array(9).fill(7), 3));
    const normal = bakedAlone(new Mesh(geometry))!.getAttribute('normal');
    expect([normal.getX(0), normal.getY(0), normal.getZ(0)]).toEqual([0, 0, 1]);
  });

  it('gives a geometry without positions none', () => {
    const geometry = new BufferGeometry();
    geometry.setIndex([0, 1, 2]);
    expect(Object.keys(bakedAlone(new Mesh(geometry))!.attributes)).toEqual([]);
  });
});

describe('the vertex normals of a baked geometry', () => {
  /** A bent strip, baked: four triangles sharing vertices, in STL space. */
  function bakedStrip(): BufferGeometry {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5, 0, 2, 1, 1, 2, 1]), 3));
    geometry.setIndex([0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4]);
    const [baked] = bakeExportGroup({ name: 'Strip', meshes: [new Mesh(geometry)] });
    return baked!;
  }
  /** What three's computeVertexNormals gives for the same positions and index. */
  function eagerNormals(geometry: BufferGeometry): number[] {
    const copy = new BufferGeometry();
    copy.setAttribute('position', geometry.getAttribute('position').clone());
    copy.setIndex(geometry.index!.clone());
    copy.computeVertexNormals();
    return Array.from(copy.getAttribute('normal').array);
  }

  it('are made when first read, by any road, and are those three computes', () => {
    const roads: [string, (g: BufferGeometry) => ArrayLike<number>][] = [
      ['getAttribute', (g) => g.getAttribute('normal').array],
      ['attributes', (g) => g.attributes['normal']!.array],
      ['a walk over the attributes', (g) => Object.fromEntries(Object.entries(g.attributes))['normal']!.array],
      ['a clone', (g) => g.clone().getAttribute('normal').array],
      ['mergeVertices', (g) => mergeVertices(g.toNonIndexed(), 1e-5).getAttribute('normal').array],
    ];
    for (const [road, read] of roads) {
      const baked = bakedStrip();
      expect(Object.keys(baked.attributes), road).toEqual(['position', 'normal']);
      if (road === 'mergeVertices') expect(read(baked).length).toBeGreaterThan(0);
      else expect(Array.from(read(baked)), road).toEqual(eagerNormals(baked));
    }
  });

  it('are an ordinary attribute once read, set or deleted', () => {
    const read = bakedStrip();
    expect(read.getAttribute('normal')).toBe(read.getAttribute('normal'));
    const replaced = bakedStrip();
    const own = new BufferAttribute(new Float32Array(18), 3);
    replaced.setAttribute('normal', own);
    expect(replaced.getAttribute('normal')).toBe(own);
    const deleted = bakedStrip();
    deleted.deleteAttribute('normal');
    expect(Object.keys(deleted.attributes)).toEqual(['position']);
  });
});

describe('isUnderSkinnedMesh', () => {
  const skinned = new SkinnedMesh(new BufferGeometry());
  const child = new Mesh();
  const between = new Group();
  const grandchild = new Mesh();
  skinned.add(child, between);
  between.add(grandchild);
  const bone = new Bone();
  const onBone = new Mesh();
  bone.add(onBone);
  new Group().add(bone);
  it.each([
    { label: 'a mesh without parent', mesh: new Mesh(), under: false },
    { label: 'the skinned mesh itself', mesh: skinned, under: false },
    { label: 'a child of a skinned mesh', mesh: child, under: true },
    { label: 'a grandchild of a skinned mesh', mesh: grandchild, under: true },
    { label: 'a mesh parented to a bone', mesh: onBone, under: false },
  ])('$label: $under', ({ mesh, under }) => {
    expect(isUnderSkinnedMesh(mesh)).toBe(under);
  });
});

describe('the bake of a skinned mesh: weights and influences', () => {
  // Bone 1 is moved by +1 in x; bone 0 stays. The vertex (0, 2, 0) lies at (0, 2, 5)
  // in the world; bone 1 alone carries it to (1, 2, 5).
  const p = [0, 2, 0];
  it.each<{ label: string; influences: Influence[]; expected: number[]; floatIndices?: boolean }>([
    { label: 'bone 1 alone', influences: [[1, 1]], expected: [1, 2, 5] },
    { label: '0.5 and 0.5 (not renormalised)', influences: [[0, 0.5], [1, 0.5]], expected: [0.5, 2, 5] },
    { label: '0.25 and 0.25 (divided by 0.5)', influences: [[0, 0.25], [1, 0.25]], expected: [0.5, 2, 5] },
    {
      label: '1.0000005 (within 1e-6 of 1, used as it is)',
      influences: [[1, 1.0000005]],
      expected: [1, 2, 5].map((c) => c * Math.fround(1.0000005)),
    },
    { label: '1.000002 (renormalised)', influences: [[1, 1.000002]], expected: [1, 2, 5] },
    { label: 'every weight 0 (unposed)', influences: [[1, 0], [0, 0]], expected: [0, 2, 5] },
    { label: 'a negative weight only (unposed)', influences: [[1, -1]], expected: [0, 2, 5] },
    { label: 'a negative weight is skipped', influences: [[0, -0.5], [1, 1]], expected: [1, 2, 5] },
    { label: 'a NaN weight counts as 0', influences: [[0, NaN], [1, 1]], expected: [1, 2, 5] },
    { label: 'a slot past the bone list (unposed)', influences: [[7, 1]], expected: [0, 2, 5] },
    { label: 'a negative slot', influences: [[-1, 1]], expected: [0, 2, 5], floatIndices: true },
    { label: 'a NaN slot', influences: [[NaN, 1], [1, 1]], expected: [1, 2, 5], floatIndices: true },
    { label: 'a fractional slot', influences: [[0.5, 1]], expected: [0, 2, 5], floatIndices: true },
  ])('$label', ({ influences, expected, floatIndices }) => {
    quiet();
    const { mesh, bone1 } = skinnedFixture([p], [influences], { floatIndices });
    bone1.position.x += 1;
    expect(positionsOf(bakedAlone(mesh)!)).toEqual([stlPoint(expected)]);
  });

  it('moves a share whose slot holds no bone, or has no inverse, with the identity', () => {
    quiet();
    const { mesh, bone1 } = skinnedFixture([p, p], [[[0, 0.5], [1, 0.5]], [[1, 0.5], [0, 0.5]]]);
    bone1.position.x += 1;
    const missingBone = skinnedFixture([p], [[[0, 0.5], [1, 0.5]]]);
    missingBone.bone1.position.x += 1;
    (missingBone.mesh.skeleton.bones as (Bone | undefined)[])[0] = undefined;
    const missingInverse = skinnedFixture([p], [[[0, 0.5], [1, 0.5]]]);
    missingInverse.bone0.position.x += 3;
    missingInverse.mesh.skeleton.boneInverses.length = 1;
    missingInverse.bone1.updateMatrixWorld();

    expect(positionsOf(bakedAlone(mesh)!)).toEqual([[0.5, 2, 5], [0.5, 2, 5]].map(stlPoint));
    expect(positionsOf(bakedAlone(missingBone.mesh)!)).toEqual([stlPoint([0.5, 2, 5])]);
    // Bone 0 moves by 3 and takes its share along; bone 1 has no inverse and stays.
    expect(positionsOf(bakedAlone(missingInverse.mesh)!)).toEqual([stlPoint([1.5, 2, 5])]);
  });

  it('refreshes the world matrices of the whole tree before it reads the bones', () => {
    quiet();
    const { group, mesh, bone1 } = skinnedFixture([p], [[[1, 1]]]);
    const root = new Object3D();
    root.add(group);
    bone1.position.x += 1;
    group.position.y = 10; // neither change has reached the world matrices yet
    expect(positionsOf(bakedAlone(mesh)!)).toEqual([stlPoint([1, 12, 5])]);
  });
});

describe('the bake of a skinned mesh against three SkinnedMesh.applyBoneTransform', () => {
  it('matches a posed fixture of turned and moved bones, and leaves its geometry as it was', () => {
    quiet();
    const points = [
      [0, 0, 0],
      [1, 1, 0],
      [-1, 2, 1],
      [0.5, 3, -2],
      [2, 0.5, 0.5],
    ];
    const influences: Influence[][] = [[[0, 1]], [[0, 0.25], [1, 0.75]], [[1, 1]], [[1, 0.5], [0, 0.5]], [[0, 0.75], [1, 0.25]]];
    const { group, mesh, bone0, bone1 } = skinnedFixture(points, influences);
    mesh.geometry.setIndex([0, 1, 2, 2, 3, 4]);
    const before = snapshotGeometry(mesh.geometry);
    bone0.rotation.set(0.3, -0.2, 0.9);
    bone1.quaternion.setFromAxisAngle(new Vector3(1, 0, 0), 1.1);
    bone1.position.set(0.5, 1.2, -0.3);
    bone1.scale.set(1.5, 1, 0.8);
    group.scale.setScalar(2);
    group.quaternion.setFromAxisAngle(new Vector3(0, 1, 0), 0.7);

    const baked = bakedAlone(mesh)!;
    const result = positionsOf(baked);
    points.forEach((_, i) => {
      const reference = stlReference(mesh, i);
      expect(result[i][0]).toBeCloseTo(reference.x, 2);
      expect(result[i][1]).toBeCloseTo(reference.y, 2);
      expect(result[i][2]).toBeCloseTo(reference.z, 2);
    });
    expect(Array.from(baked.index!.array)).toEqual([0, 1, 2, 2, 3, 4]);
    expect(Object.keys(baked.attributes)).toEqual(['position', 'normal']);
    expect(baked.boundingBox).not.toBeNull();
    expect(baked.boundingSphere).not.toBeNull();
    expect(snapshotGeometry(mesh.geometry)).toEqual(before);
  });

  it.each(['RiggedSimple.glb', 'Fox.glb'])('matches the posed real model %s', async (fileName) => {
    quiet();
    const gltf = await loadGltfModel(fileName);
    const [mesh] = skinnedMeshesOf(gltf);
    const scene = new Group();
    scene.add(gltf.scene);
    scene.updateMatrixWorld(true);
    const rest = positionsOf(bakedAlone(mesh)!);
    const before = snapshotGeometry(mesh.geometry);

    const bones = mesh.skeleton.bones;
    const turn = new Quaternion();
    bones.forEach((bone, k) => {
      if (k === 0) return;
      turn.setFromAxisAngle(new Vector3(k % 3, 1, (k + 1) % 2).normalize(), 0.35);
      bone.quaternion.multiply(turn);
    });
    scene.position.set(3, -1, 2);
    scene.updateMatrixWorld(true);

    const baked = bakedAlone(mesh)!;
    const result = positionsOf(baked);
    baked.computeBoundingBox();
    const size = baked.boundingBox!.getSize(new Vector3()).length();
    let largestMove = 0;
    result.forEach((position, i) => {
      const reference = stlReference(mesh, i);
      expect(reference.distanceTo(new Vector3(...position))).toBeLessThan(1e-5 * size);
      largestMove = Math.max(largestMove, new Vector3(...rest[i]).distanceTo(reference));
    });
    expect(largestMove).toBeGreaterThan(0.05 * size); // the pose really moved the mesh
    expect(snapshotGeometry(mesh.geometry)).toEqual(before);
  });
});

describe('the bake of a skinned mesh: fallbacks and console lines', () => {
  it('gives nothing without positions or without a skeleton', () => {
    quiet();
    const noPosition = new SkinnedMesh(new BufferGeometry());
    noPosition.skeleton = new Skeleton([]);
    const noSkeleton = new SkinnedMesh(new BoxGeometry());
    expect(bakedAlone(noPosition)).toBeNull();
    expect(bakedAlone(noSkeleton)).toBeNull();
  });

  it('warns and copies the static world geometry without skin attributes', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array([1, 2, 3, 4, 5, 6]), 3));
    geometry.setAttribute('uv', new BufferAttribute(new Float32Array(4), 2));
    geometry.addGroup(0, 2, 0);
    const mesh = new SkinnedMesh(geometry);
    mesh.skeleton = new Skeleton([new Bone()]);
    mesh.position.set(10, 0, 0);

    const baked = bakedAlone(mesh)!;
    expect(warn).toHaveBeenCalledWith(MISSING_SKIN_ATTRIBUTES_WARNING);
    expect(MISSING_SKIN_ATTRIBUTES_WARNING).toBe(
      'Index 3 direct skin bake: missing skinIndex/skinWeight; falling back to static world geometry.',
    );
    expect(log).not.toHaveBeenCalled();
    expect(positionsOf(baked)).toEqual([[11, 2, 3], [14, 5, 6]].map(stlPoint));
    expect(Object.keys(baked.attributes)).toEqual(['position', 'normal']);
    expect(baked.groups).toEqual([]);
    expect(baked.boundingBox).not.toBeNull();
  });

  it('logs the vertex and bone counts: 5000 vertices, 60 bones', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const bones = Array.from({ length: 60 }, () => new Bone());
    bones.slice(1).forEach((bone, k) => bones[k].add(bone));
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array(5000 * 3), 3));
    geometry.setAttribute('skinIndex', new BufferAttribute(new Uint16Array(5000 * 4), 4));
    geometry.setAttribute('skinWeight', new BufferAttribute(new Float32Array(5000 * 4).fill(0.25), 4));
    const mesh = new SkinnedMesh(geometry);
    mesh.add(bones[0]);
    mesh.bind(new Skeleton(bones));
    bakedAlone(mesh);
    expect(log).toHaveBeenCalledWith('Index 3 direct skin bake: 5000 vertices, 60 bones.');
  });

  it('reads normalised 8-bit weights as fractions', () => {
    quiet();
    const { mesh, bone1 } = skinnedFixture([[0, 2, 0]], [[[1, 1]]]);
    mesh.geometry.setAttribute('skinWeight', new BufferAttribute(new Uint8Array([128, 127, 0, 0]), 4, true));
    mesh.geometry.setAttribute('skinIndex', new BufferAttribute(new Uint8Array([0, 1, 0, 0]), 4));
    bone1.position.x += 1;
    const [[x]] = positionsOf(bakedAlone(mesh)!);
    expect(x).toBeCloseTo((1000 * 127) / 255, 3);
  });
});

describe('bakeExportGroup', () => {
  it('bakes skinned and plain meshes in order, skips meshes under a skinned mesh, ignores visibility', () => {
    quiet();
    const { group, mesh: skinned, bone1 } = skinnedFixture([[0, 2, 0], [0, 0, 0], [1, 0, 0]], [[[1, 1]], [[0, 1]], [[0, 1]]]);
    const underSkinned = new Mesh(new BoxGeometry());
    skinned.add(underSkinned);
    const onBone = new Mesh(new BoxGeometry(1, 1, 1));
    bone1.add(onBone);
    const plainGeometry = new BufferGeometry();
    plainGeometry.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), 3));
    plainGeometry.setAttribute('skinIndex', new BufferAttribute(new Uint16Array(12), 4));
    plainGeometry.setAttribute('skinWeight', new BufferAttribute(new Float32Array(12), 4));
    plainGeometry.setIndex([0, 1, 2]);
    const plain = new Mesh(plainGeometry);
    plain.position.set(0, 1, 0);
    plain.visible = false;
    group.add(plain);
    skinned.visible = false;
    bone1.position.x += 1;
    group.updateMatrixWorld(true);
    const plainBefore = snapshotGeometry(plainGeometry);

    const baked = bakeExportGroup({ name: 'Test', meshes: [skinned, underSkinned, plain, onBone] });
    expect(baked).toHaveLength(3);
    // The fixture's group stands at z = 5, which STL space turns into y = -5000.
    expect(positionsOf(baked[0])[0]).toEqual([1000, -5000, 2000]);
    expect(positionsOf(baked[1])).toEqual([
      [0, -5000, 1000],
      [1000, -5000, 1000],
      [0, -5000, 2000],
    ]);
    expect(Array.from(baked[1].index!.array)).toEqual([0, 1, 2]);
    expect(Object.keys(baked[1].attributes).sort()).toEqual(['normal', 'position']);
    // The box on bone 1 follows the bone's move by +1 in x.
    baked[2].computeBoundingBox();
    expect(baked[2].boundingBox!.getCenter(new Vector3()).toArray().map((c) => Math.round(c))).toEqual([1000, -5000, 1000]);
    expect(snapshotGeometry(plainGeometry)).toEqual(plainBefore);
  });

  it('leaves the model as it was through what reads the baked index (the writer, the union), export after export', () => {
    quiet();
    const { mesh, bone1 } = skinnedFixture([[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]], [[[0, 1]], [[1, 1]], [[0, 0.5], [1, 0.5]], [[1, 1]]]);
    mesh.geometry.setIndex([0, 1, 2, 2, 1, 3]);
    bone1.rotation.z = 0.4;
    const before = snapshotGeometry(mesh.geometry);
    const exportOnce = () => {
      const baked = bakeExportGroup({ name: 'Test', meshes: [mesh] });
      const bytes = writeBinaryStl(baked, 'Test');
      prepareUnionInput(baked[0]).dispose();
      for (const geometry of baked) geometry.dispose();
      return bytes;
    };
    const first = exportOnce();
    expect(exportOnce()).toEqual(first);
    expect(snapshotGeometry(mesh.geometry)).toEqual(before);
  });

  it('gives an empty list for a group without meshes', () => {
    expect(bakeExportGroup({ name: 'Empty', meshes: [] })).toEqual([]);
  });

  it('exports a QM3D-style base mesh under a root turned -90° about X in its file axes, × 1000', () => {
    const root = new Group();
    root.rotation.x = -Math.PI / 2;
    const fileCoordinates = [0, 0, 0, 0.1, 0, 0, 0, 0.2, 0.3];
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(new Float32Array(fileCoordinates), 3));
    const base = new Mesh(geometry);
    const preview = new Mesh(geometry.clone());
    base.add(preview); // the textured preview belongs to no export group
    root.add(base);
    root.updateMatrixWorld(true);
    const [stl] = bakeExportGroup({ name: 'Robot', meshes: [base] });
    positionsOf(stl)
      .flat()
      .forEach((c, i) => expect(c).toBeCloseTo(fileCoordinates[i] * 1000, 3));
  });

  it('doubles the output when the model group is scaled by 2', async () => {
    quiet();
    const gltf = await loadGltfModel('Fox.glb');
    const [mesh] = skinnedMeshesOf(gltf);
    const modelGroup = new Group();
    modelGroup.add(gltf.scene);
    mesh.skeleton.bones[5].rotation.z += 0.6;
    modelGroup.updateMatrixWorld(true);
    const once = positionsOf(bakeExportGroup({ name: 'Fox', meshes: [mesh] })[0]);
    modelGroup.scale.setScalar(2);
    modelGroup.updateMatrixWorld(true);
    const twice = positionsOf(bakeExportGroup({ name: 'Fox', meshes: [mesh] })[0]);
    once.forEach((p, i) => p.forEach((c, k) => expect(twice[i][k]).toBeCloseTo(2 * c, 1)));
  });

  it('writes a posed real model that three STLLoader reads back vertex for vertex', async () => {
    quiet();
    const gltf = await loadGltfModel('Fox.glb');
    const [mesh] = skinnedMeshesOf(gltf);
    mesh.skeleton.bones[8].rotation.x += 0.8;
    gltf.scene.updateMatrixWorld(true);
    const baked = bakeExportGroup({ name: 'Fox', meshes: [mesh] });
    const bytes = writeBinaryStl(baked, 'Quillmoor3D_Fox_Fox');
    const loaded = new STLLoader().parse(bytes.buffer);

    expect(bytes.byteLength).toBe(84 + 50 * (1728 / 3));
    expect(Array.from(loaded.getAttribute('position').array)).toEqual(Array.from(baked[0].getAttribute('position').array));

    // Independently: three's skinning, then +90° about X and × 1000.
    const loadedPositions = loaded.getAttribute('position');
    for (let i = 0; i < loadedPositions.count; i += 97) {
      const reference = stlReference(mesh, i);
      expect(new Vector3().fromBufferAttribute(loadedPositions, i).distanceTo(reference)).toBeLessThan(0.5);
    }
  });
});

describe('a mesh whose world matrix mirrors', () => {
  const STL_SPACE = new Matrix4().makeScale(1000, 1000, 1000).multiply(new Matrix4().makeRotationX(Math.PI / 2));

  /** A closed 1 × 2 × 3 box (6 m³, facing outward), indexed or as a triangle list. */
  function box(indexed: boolean): BufferGeometry {
    const geometry = new BoxGeometry(1, 2, 3);
    return indexed ? geometry : geometry.toNonIndexed();
  }

  /** The box skinned to two bones one unit apart: its top face to the upper one, the rest to the lower. */
  function skinnedBox(indexed: boolean): SkinnedMesh {
    const geometry = box(indexed);
    const count = geometry.getAttribute('position').count;
    const indices = new Uint16Array(4 * count);
    const weights = new Float32Array(4 * count);
    for (let v = 0; v < count; v++) {
      indices[4 * v] = geometry.getAttribute('position').getY(v) > 0 ? 1 : 0;
      weights[4 * v] = 1;
    }
    geometry.setAttribute('skinIndex', new BufferAttribute(indices, 4));
    geometry.setAttribute('skinWeight', new BufferAttribute(weights, 4));
    const mesh = new SkinnedMesh(geometry);
    const lower = new Bone();
    const upper = new Bone();
    upper.position.y = 1;
    lower.add(upper);
    mesh.add(lower);
    mesh.updateMatrixWorld(true);
    mesh.bind(new Skeleton([lower, upper]));
    // The top face slides along x: a shear, which keeps the volume.
    upper.position.x = 0.4;
    return mesh;
  }

  /** The mesh under a parent with the given scale, itself scaled as given. */
  function placed(mesh: Mesh, own: [number, number, number], parent: [number, number, number]): Mesh {
    const group = new Group();
    group.scale.set(...parent);
    group.position.set(2, 0.5, -1);
    mesh.scale.set(...own);
    group.add(mesh);
    group.updateMatrixWorld(true);
    return mesh;
  }

  /** Corner i of the mesh as three draws it, in STL space. */
  function threeCorner(mesh: Mesh, i: number): Vector3 {
    if ((mesh as SkinnedMesh).isSkinnedMesh) return referencePosition(mesh as SkinnedMesh, i).applyMatrix4(STL_SPACE);
    return new Vector3().fromBufferAttribute(mesh.geometry.getAttribute('position'), i).applyMatrix4(mesh.matrixWorld).applyMatrix4(STL_SPACE);
  }

  /** The signed volume enclosed by a triangle list (x, y, z per corner), positive when it faces outward. */
  function signedVolume(xyz: ArrayLike<number>): number {
    let volume = 0;
    for (let t = 0; t + 8 < xyz.length; t += 9) {
      const [ax, ay, az, bx, by, bz, cx, cy, cz] = Array.from({ length: 9 }, (_, k) => xyz[t + k]!);
      volume += (ax! * (by! * cz! - bz! * cy!) - ay! * (bx! * cz! - bz! * cx!) + az! * (bx! * cy! - by! * cx!)) / 6;
    }
    return volume;
  }

  const plain = (indexed: boolean) => () => new Mesh(box(indexed));
  const skinned = (indexed: boolean) => () => skinnedBox(indexed);
  it.each<{ label: string; make: () => Mesh; own: [number, number, number]; parent: [number, number, number]; turned: boolean }>([
    { label: 'plain, indexed, -1 on x', make: plain(true), own: [-1, 1, 1], parent: [1, 1, 1], turned: true },
    { label: 'plain, a triangle list, -1 on all three axes', make: plain(false), own: [-1, -1, -1], parent: [1, 1, 1], turned: true },
    { label: 'plain, indexed, under a parent with -2 on y', make: plain(true), own: [1, 1, 1], parent: [1, -2, 1], turned: true },
    { label: 'plain, indexed, two mirrors (-1 on x and on z): not turned', make: plain(true), own: [-1, 1, 1], parent: [1, 1, -1], turned: false },
    { label: 'plain, unmirrored: not turned', make: plain(false), own: [1, 1, 1], parent: [1, 1, 1], turned: false },
    { label: 'skinned, indexed, under a parent with -1 on x', make: skinned(true), own: [1, 1, 1], parent: [-1, 1, 1], turned: true },
    { label: 'skinned, a triangle list, -1 on z', make: skinned(false), own: [1, 1, -1], parent: [1, 1, 1], turned: true },
    { label: 'skinned, indexed, two mirrors: not turned', make: skinned(true), own: [1, -1, 1], parent: [-1, 1, 1], turned: false },
  ])('$label: faces outward, each triangle written as three draws it', ({ make, own, parent, turned }) => {
    quiet();
    const mesh = placed(make(), own, parent);
    const volumeScale = Math.abs(own[0] * own[1] * own[2] * parent[0] * parent[1] * parent[2]);
    const before = snapshotGeometry(mesh.geometry);

    const baked = bakeExportGroup({ name: 'Box', meshes: [mesh] });
    const file = new STLLoader().parse(writeBinaryStl(baked, 'Box').buffer).getAttribute('position');
    expect(signedVolume(file.array) / (6e9 * volumeScale)).toBeCloseTo(1, 5);

    // Corner by corner: three's A, B, C, or A, C, B for a mirrored mesh.
    const index = mesh.geometry.index;
    const order = turned ? [0, 2, 1] : [0, 1, 2];
    for (let corner = 0; corner < file.count; corner++) {
      const k = corner - (corner % 3) + order[corner % 3]!;
      const expected = threeCorner(mesh, index ? index.getX(k) : k);
      expect(new Vector3().fromBufferAttribute(file, corner).distanceTo(expected)).toBeLessThan(1e-3);
    }
    if (index) expect(baked[0]!.index!.array === index.array).toBe(!turned);
    expect(snapshotGeometry(mesh.geometry)).toEqual(before);
  });
});
