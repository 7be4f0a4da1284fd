import { describe, expect, it, vi } from 'vitest';
import { BoxGeometry, BufferAttribute, BufferGeometry, Group, Mesh, Quaternion, Vector3 } from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { boxCorners, boxTriangles, type Vec3 } from '../../tools/fixtures/boxes';
import { loadGltfModel, skinnedMeshesOf } from '../../tests/support/model-loaders';
import { MERGE_CONFIRM_TEXT } from './merge-acceptance';
import { exportMergedScene, type MergedExportEnvironment } from './merged-export';
import { bakeExportGroup, hasUnmadeVertexNormals } from './posed-bake';
import { prepareUnionInput, unionGeometries } from './scene-union';
import { writeBinaryStl } from './stl-writer';
import { turnedIndex } from './triangle-turn';

// The split as it is, unless a test makes it what it once was.
vi.mock('./mesh-shells', async (original) => {
  const actual = await original<typeof import('./mesh-shells')>();
  return { ...actual, splitShells: vi.fn(actual.splitShells) };
});

/** A closed box of 8 shared corners and 12 outward triangles. */
function closedBox(min: Vec3, max: Vec3): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(boxCorners(min, max).flat()), 3));
  geometry.setIndex(boxTriangles(0));
  return geometry;
}

/** The triangles of an STL file as three's STLLoader reads them. */
function readBack(geometry: BufferGeometry): Float32Array {
  const bytes = writeBinaryStl([geometry], 'union');
  return new STLLoader().parse(bytes.buffer).getAttribute('position').array as Float32Array;
}

/**
 * Closedness by exact coordinates, as a slicer reads a file: the directed edges
 * without their opposite, and the number of edge-connected parts.
 */
function shellFacts(triangles: Float32Array): { openEdges: number; parts: number; volume: number } {
  const ids = new Map<string, number>();
  const corner = (i: number) => {
    const key = `${triangles[3 * i]},${triangles[3 * i + 1]},${triangles[3 * i + 2]}`;
    if (!ids.has(key)) ids.set(key, ids.size);
    return ids.get(key)!;
  };
  const count = triangles.length / 9;
  const corners = Array.from({ length: count * 3 }, (_, i) => corner(i));
  const edges = new Map<string, number>();
  for (let t = 0; t < count; t++) {
    for (let e = 0; e < 3; e++) edges.set(`${corners[3 * t + e]}>${corners[3 * t + ((e + 1) % 3)]}`, t);
  }
  let openEdges = 0;
  const parent = Array.from({ length: count }, (_, t) => t);
  const root = (t: number): number => (parent[t] === t ? t : (parent[t] = root(parent[t]!)));
  for (let t = 0; t < count; t++) {
    for (let e = 0; e < 3; e++) {
      const other = edges.get(`${corners[3 * t + ((e + 1) % 3)]}>${corners[3 * t + e]}`);
      if (other === undefined) openEdges++;
      else parent[root(t)] = root(other);
    }
  }
  const parts = new Set(parent.map((_, t) => root(t))).size;
  let volume = 0;
  for (let t = 0; t < count; t++) {
    const [ax, ay, az, bx, by, bz, cx, cy, cz] = triangles.subarray(9 * t, 9 * t + 9);
    volume += (ax! * (by! * cz! - bz! * cy!) - ay! * (bx! * cz! - bz! * cx!) + az! * (bx! * cy! - by! * cx!)) / 6;
  }
  return { openEdges, parts, volume };
}

const noWait = async () => {};

function normalsOf(geometry: BufferGeometry): number[] {
  return Array.from(geometry.getAttribute('normal').array);
}

/** The normals of three's computeVertexNormals for a copy of the positions and index. */
function threeNormalsOf(geometry: BufferGeometry): number[] {
  const copy = new BufferGeometry();
  copy.setAttribute('position', geometry.getAttribute('position').clone());
  if (geometry.index) copy.setIndex(geometry.index.clone());
  copy.computeVertexNormals();
  return normalsOf(copy);
}

describe('unionGeometries', () => {
  it.each([
    ['two boxes overlapping on every axis', [closedBox([0, 0, 0], [2, 2, 2]), closedBox([1, 1, 1], [3, 3, 3])], 8 + 8 - 1, 1],
    ['three boxes in a row, in millimetres', [
      closedBox([0, 0, 0], [1000, 400, 300]),
      closedBox([900, 100, -50], [1800, 300, 350]),
      closedBox([1700, -100, 0], [2500, 500, 300]),
    ], 1000 * 400 * 300 + 900 * 200 * 400 + 800 * 600 * 300 - 100 * 200 * 300 - 100 * 200 * 300, 1],
    ['two boxes in one place', [closedBox([0, 0, 0], [2, 2, 2]), closedBox([0, 0, 0], [2, 2, 2])], 8, 1],
    ['two boxes apart (two parts)', [closedBox([0, 0, 0], [1, 1, 1]), closedBox([2, 0, 0], [3, 1, 1])], 2, 2],
  ])('gives closed solids of the union\'s volume for %s, read back from its STL', async (_case, boxes, volume, parts) => {
    const turns = vi.fn(noWait);
    const union = (await unionGeometries(boxes, turns))!;
    const shell = shellFacts(readBack(union.geometry));
    expect(shell).toMatchObject({ openEdges: 0, parts });
    expect(Math.abs(shell.volume - volume) / volume).toBeLessThan(0.01);
    // The volumes that the result's check reads: the file's, and each input box's.
    expect(union.volume / shell.volume).toBeCloseTo(1, 6);
    // A box holds its whole volume, and no less.
    expect(union.inputVolumes.map(({ volume, least }, k) => [volume, least].map((v) => v / shellFacts(readBack(boxes[k]!)).volume)))
      .toEqual(boxes.map(() => [expect.closeTo(1, 6), expect.closeTo(1, 6)]));
    expect(turns.mock.calls.length).toBeGreaterThanOrEqual(boxes.length - 1);
    expect(Object.keys(union.geometry.attributes).sort()).toEqual(['normal', 'position']);
  });

  it('leaves its inputs as they were', async () => {
    const a = closedBox([0, 0, 0], [2, 2, 2]);
    const b = closedBox([1, 1, 1], [3, 3, 3]);
    const before = [a, b].map((g) => Array.from(g.getAttribute('position').array));
    await unionGeometries([a, b], noWait);
    expect([a, b].map((g) => Array.from(g.getAttribute('position').array))).toEqual(before);
    expect([a, b].map((g) => Object.keys(g.attributes))).toEqual([['position'], ['position']]);
  });

  it('rejects when an input is not a closed solid, naming it', async () => {
    const open = closedBox([1, 1, 1], [3, 3, 3]);
    open.setIndex(Array.from(open.index!.array).slice(3));
    await expect(unionGeometries([closedBox([0, 0, 0], [2, 2, 2]), open], noWait)).rejects.toThrow(
      /^Scene geometry 2 of 2 is not a closed solid \(Not manifold\)$/,
    );
  });

  it('passes over inputs without a whole triangle and gives nothing when none has one', async () => {
    const sliver = new BufferGeometry();
    sliver.setAttribute('position', new BufferAttribute(new Float32Array(6), 3));
    expect(await unionGeometries([sliver, new BufferGeometry()], noWait)).toBeNull();
    const single = (await unionGeometries([sliver, closedBox([0, 0, 0], [1, 1, 1])], noWait))!;
    expect(single.geometry.index!.count / 3).toBe(12);
  });
});

describe('prepareUnionInput', () => {
  it('welds a triangle list by position alone and keeps positions and normals only', () => {
    const list = new BoxGeometry(1, 1, 1).toNonIndexed();
    list.addGroup(0, 18, 0);
    const prepared = prepareUnionInput(list);
    expect(Object.keys(prepared.attributes).sort()).toEqual(['normal', 'position']);
    expect(prepared.getAttribute('position').count).toBe(8);
    expect(prepared.index!.count).toBe(36);
    expect(prepared.groups).toEqual([]);
    expect(prepared.boundingBox).not.toBeNull();
    expect(prepared.boundingSphere).not.toBeNull();
  });

  it('keeps an indexed input\'s own vertices', () => {
    const prepared = prepareUnionInput(new BoxGeometry(1, 1, 1));
    expect(prepared.getAttribute('position').count).toBe(24);
  });

  it.each([
    ['an indexed input with normals of its own', () => new BoxGeometry(1, 2, 3, 2, 3, 4)],
    ['a triangle list', () => new BoxGeometry(1, 2, 3, 2, 3, 4).toNonIndexed()],
    ['a baked input whose normals are not made yet', () => bakeExportGroup({ name: 'Box', meshes: [new Mesh(closedBox([0, 0, 0], [1, 2, 3]))] })[0]!],
    ['an input with a 16-bit index', () => {
      const box = closedBox([0, 0, 0], [1, 2, 3]);
      box.setIndex(new BufferAttribute(Uint16Array.from(box.index!.array), 1));
      return box;
    }],
  ])('gives %s the normals that three computes for the copy', (_case, make) => {
    const prepared = prepareUnionInput(make());
    expect(normalsOf(prepared)).toEqual(threeNormalsOf(prepared));
  });

  it('leaves the normals that the bake has not made yet unmade', () => {
    const [baked] = bakeExportGroup({ name: 'Box', meshes: [new Mesh(closedBox([0, 0, 0], [1, 2, 3]))] });
    prepareUnionInput(baked!);
    expect(hasUnmadeVertexNormals(baked!)).toBe(true);
  });
});

describe('the union\'s normals', () => {
  it('are the ones that three computes for its triangles', async () => {
    const result = (await unionGeometries([closedBox([0, 0, 0], [2, 2, 2]), closedBox([1, 1, 1], [3, 4, 5])], noWait))!.geometry;
    expect(normalsOf(result)).toEqual(threeNormalsOf(result));
  });
});

/** A merged export's page facilities that record what it downloads, asks (always declined) and reports. */
function recordingEnvironment() {
  const downloads: { fileName: string; bytes: Uint8Array }[] = [];
  const questions: string[] = [];
  const failures: unknown[] = [];
  const env: MergedExportEnvironment = {
    setStatus: () => {},
    setLoadingOverlay: () => {},
    downloadBytes: (bytes, fileName) => {
      downloads.push({ fileName, bytes });
    },
    wait: noWait,
    confirm: (text) => {
      questions.push(text);
      return false;
    },
    reportMergeFailure: (error) => failures.push(error),
  };
  return { env, downloads, questions, failures };
}

describe('exportMergedScene of shells that once misled it', () => {
  /** An outward box [0, 1]³ and an inward box [1, 3]³ that share the corner (1, 1, 1) as one vertex. */
  function pinchedPair(): BufferGeometry {
    const geometry = new BufferGeometry();
    const corners = [...boxCorners([0, 0, 0], [1, 1, 1]), ...boxCorners([1, 1, 1], [3, 3, 3]).slice(1)];
    geometry.setAttribute('position', new BufferAttribute(new Float32Array(corners.flat()), 3));
    geometry.setIndex([...boxTriangles(0), ...turnedIndex(Uint32Array.from(boxTriangles(7)))]);
    return geometry;
  }

  it('a model wound both ways throughout keeps every surface once, and the triangle rule counts its twins once', async () => {
    const box = closedBox([0, 0, 0], [1, 2, 3]);
    const triangles = box.index!.array;
    box.setIndex([...triangles, ...turnedIndex(triangles)]);
    const { env, downloads, failures } = recordingEnvironment();
    await exportMergedScene([box], 'Box', 1, env);
    expect(failures).toEqual([]);
    const read = new STLLoader().parse(downloads[0]!.bytes.slice().buffer);
    expect(shellFacts(read.getAttribute('position').array as Float32Array)).toMatchObject({ openEdges: 0, parts: 1, volume: expect.closeTo(6, 5) });
  });

  it('shells that share a corner, taken as one shell as they once were, leave a part facing inward: refused', async () => {
    const { splitShells } = await import('./mesh-shells');
    vi.mocked(splitShells).mockImplementationOnce((positions, triangles) => [{ positions, triangles }]);
    const { env, downloads, questions, failures } = recordingEnvironment();
    await exportMergedScene([pinchedPair()], 'Pair', 1, env);
    expect({ downloads, questions, failures: failures.map(String) }).toEqual({
      downloads: [],
      questions: [MERGE_CONFIRM_TEXT],
      failures: ['MergeRejectedError: Boolean result rejected: shell 1 of 2 of the merged solid faces inward'],
    });
  });

  it('the same shells apart: the box and the inward box turned, with the solid\'s volume', async () => {
    const { env, downloads, failures } = recordingEnvironment();
    await exportMergedScene([pinchedPair()], 'Pair', 1, env);
    expect(failures).toEqual([]);
    const read = new STLLoader().parse(downloads[0]!.bytes.slice().buffer);
    expect(shellFacts(read.getAttribute('position').array as Float32Array).volume).toBeCloseTo(9, 5);
  });
});

describe('exportMergedScene of a real skinned model', () => {
  it.each([
    ['two overlapping posed copies: one closed part', 20, 0.3, 1],
    ['two copies in one place: the union keeps half the triangles and is rejected', 0, 0, null],
  ])('Fox.glb, %s', async (_case, offset, turn, parts) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const copies = await Promise.all([0, 1].map(() => loadGltfModel('Fox.glb')));
    const scene = new Group();
    copies.forEach((gltf, k) => {
      const [mesh] = skinnedMeshesOf(gltf);
      const bend = new Quaternion().setFromAxisAngle(new Vector3(0, 0, 1), turn * k);
      mesh.skeleton.bones.forEach((bone, b) => b % 4 === 2 && bone.quaternion.multiply(bend));
      gltf.scene.position.x = k * offset; // the Fox is about 130 units long: the copies overlap
      scene.add(gltf.scene);
    });
    scene.updateMatrixWorld(true);
    const sceneList = copies.flatMap((gltf) => bakeExportGroup({ name: 'Fox', meshes: skinnedMeshesOf(gltf) }));

    const { env, downloads, questions, failures } = recordingEnvironment();
    await expect(exportMergedScene(sceneList, 'Fox', 2, env)).resolves.toBe(true);
    if (parts === null) {
      expect(downloads).toEqual([]);
      expect(questions).toEqual([MERGE_CONFIRM_TEXT]);
      expect(failures.map(String)).toEqual([expect.stringMatching(/^MergeRejectedError: Boolean result rejected: only 4\d\.\d% of source/)]);
      return;
    }
    expect(downloads.map((d) => d.fileName)).toEqual(['Quillmoor3D_Fox_Merged_Scene.stl']);
    expect(questions).toEqual([]);
    const bytes = downloads[0]!.bytes;
    const read = new STLLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
    expect(shellFacts(read.getAttribute('position').array as Float32Array)).toMatchObject({ openEdges: 0, parts });
  }, 60_000);
});
